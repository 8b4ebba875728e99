// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Mixer.h"

#include <algorithm>

namespace velmora {

// Attach and detach requests queue under the mutex; render() moves them into the list it mixes
// from unlocked, sums the inputs as floats and passes the sum through the limiter. An input leaves
// when it is removed, when its mixInto() returns false, or through dropTransient().
void Mixer::add(std::shared_ptr<AudioInput> input)
{
    if (!input)
        return;
    QMutexLocker lock(&mutex_);
    added_.push_back(std::move(input));
    ++count_;
}

void Mixer::remove(const AudioInput* input)
{
    QMutexLocker lock(&mutex_);
    const auto pending = std::find_if(added_.begin(), added_.end(),
                                      [input](const auto& p) { return p.get() == input; });
    if (pending != added_.end()) {
        added_.erase(pending);
        --count_;
        return;
    }
    // Already taken by a render, so only its address is queued for comparison; it still counts
    // until the next render.
    removed_.push_back(input);
}

void Mixer::dropTransient()
{
    QMutexLocker lock(&mutex_);
    const auto transient = [](const auto& p) { return !p->keepWhileSilent(); };
    std::erase_if(added_, transient);
    std::erase_if(active_, transient);
    count_ = int(added_.size() + active_.size());
    limiter_.restart();
}

int Mixer::inputCount() const
{
    QMutexLocker lock(&mutex_);
    return count_;
}

void Mixer::render(qint16* out, int frames, int channels)
{
    {
        // Take the requests under the lock, mix outside it: a caller attaching a sound waits
        // for a few pointer moves, never for a whole block of mixing.
        QMutexLocker lock(&mutex_);
        // Removals go before additions, so an input removed and then added again between two
        // renders stays.
        for (const AudioInput* gone : removed_)
            std::erase_if(active_, [gone](const auto& p) { return p.get() == gone; });
        removed_.clear();
        std::move(added_.begin(), added_.end(), std::back_inserter(active_));
        added_.clear();
        count_ = int(active_.size());
    }

    const size_t values = size_t(frames) * size_t(channels);
    sum_.assign(values, 0.0f);
    const size_t before = active_.size();
    std::erase_if(
        active_, [&](const auto& input) { return !input->mixInto(sum_.data(), frames, channels); });
    // Runs even with no inputs left: the zeroed sum pushes out the frames the limiter still holds
    // back.
    limiter_.process(sum_.data(), out, frames, channels);

    if (active_.size() != before) {
        QMutexLocker lock(&mutex_);
        // Subtracts rather than assigns, because add() may have raised the count during the
        // mixing: 3 counted, 1 added and 1 ended makes 3, not 2.
        count_ -= int(before - active_.size());
    }
}

} // namespace velmora
