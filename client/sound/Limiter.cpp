// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Limiter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

namespace {

constexpr int window = Limiter::lookAhead + 1;

} // namespace

Limiter::Limiter(int sampleRate)
    : release_(1.0 - std::exp(-1.0 / (releaseSeconds * double(std::max(1, sampleRate)))))
{}

void Limiter::restart()
{
    reset(channels_);
}

void Limiter::reset(int channels)
{
    channels_ = channels;
    delay_.assign(size_t(lookAhead) * size_t(channels), 0.0f);
    delayAt_ = 0;
    minima_.assign(size_t(window), {0, 1.0f});
    minHead_ = 0;
    minCount_ = 0;
    frame_ = 0;
    envelope_ = 1.0;
    recent_.assign(size_t(window), 1.0f);
    recentAt_ = 0;
    recentSum_ = double(window);
    sinceExactSum_ = 0;
    lastGain_ = 1.0f;
}

void Limiter::process(const float* in, qint16* out, int frames, int channels)
{
    if (channels != channels_)
        reset(channels);
    for (int f = 0; f < frames; ++f, ++frame_) {
        const float* sample = in + size_t(f) * size_t(channels);
        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max(peak, std::abs(sample[c]));
        const float needed = peak > ceiling ? ceiling / peak : 1.0f;

        // Sliding minimum over this frame and the `lookAhead` before it.
        while (minCount_ > 0) {
            const int last = (minHead_ + minCount_ - 1) % window;
            if (minima_[size_t(last)].second < needed)
                break;
            --minCount_;
        }
        minima_[size_t((minHead_ + minCount_) % window)] = {frame_, needed};
        ++minCount_;
        if (minima_[size_t(minHead_)].first <= frame_ - window) {
            minHead_ = (minHead_ + 1) % window;
            --minCount_;
        }
        const double lowest = minima_[size_t(minHead_)].second;

        // Falls at once to what the window needs, rises back slowly: no pumping on the way up.
        envelope_ = std::min(lowest, envelope_ + (1.0 - envelope_) * release_);
        // The last thousandth would take seconds to close; the average below smooths the step.
        if (envelope_ > 0.999 && lowest == 1.0)
            envelope_ = 1.0;

        recentSum_ += envelope_ - recent_[size_t(recentAt_)];
        recent_[size_t(recentAt_)] = float(envelope_);
        recentAt_ = (recentAt_ + 1) % window;
        if (++sinceExactSum_ == 48000) {
            // Running sums drift; start again from the exact one now and then.
            recentSum_ = std::accumulate(recent_.begin(), recent_.end(), 0.0);
            sinceExactSum_ = 0;
        }
        // Every envelope value in the window is at most what the frame leaving now needs, so
        // their mean is too.
        const float gain = std::min(1.0f, float(recentSum_ / window));
        lastGain_ = gain;

        float* delayed = delay_.data() + size_t(delayAt_) * size_t(channels);
        qint16* target = out + size_t(f) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            const float value = gain == 1.0f ? delayed[c] : delayed[c] * gain;
            // Rounding of the running mean is all this bound ever catches.
            target[c] = qint16(std::lrint(std::clamp(value, -ceiling, ceiling)));
            delayed[c] = sample[c];
        }
        delayAt_ = (delayAt_ + 1) % lookAhead;
    }
}

} // namespace velmora
