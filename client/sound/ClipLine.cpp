// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/ClipLine.h"

#include <algorithm>

namespace velmora {

// Raises queued samples to the engine's rate with a filter split into one row of taps per output
// phase. Written samples wait in a ring under the mutex; the mixer takes one for every factor_
// output frames and adds the filtered value to the mix. Taking or discarding samples wakes a
// writer waiting for room.
ClipLine::ClipLine(int outputRate)
    : factor_(std::max(1, outputRate / rate)), taps_(interpolatorTaps(factor_, zeroCrossings)),
      ring_(size_t(capacity), 0), history_(size_t(2 * zeroCrossings), 0.0f)
{}

void ClipLine::discard()
{
    {
        std::lock_guard lock(mutex_);
        head_ = 0;
        count_ = 0;
    }
    room_.notify_all();
}

int ClipLine::buffered() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

bool ClipLine::mixInto(float* mix, int frames, int channels)
{
    const int length = 2 * zeroCrossings;
    bool consumed = false;
    {
        std::lock_guard lock(mutex_);
        // After 32 silent inputs the history holds only zeros, so skipping the filter changes
        // nothing.
        if (count_ == 0 && phase_ == 0 && silentInputs_ >= length)
            return true; // idle: nothing to add
        for (int frame = 0; frame < frames; ++frame) {
            if (phase_ == 0) {
                // Next input sample; an empty line feeds silence, so the sound rings out
                // instead of stopping with a click.
                float next = 0.0f;
                if (count_ > 0) {
                    next = ring_[size_t(head_)];
                    head_ = (head_ + 1) % capacity;
                    --count_;
                    consumed = true;
                }
                silentInputs_ = next == 0.0f ? std::min(silentInputs_ + 1, length) : 0;
                std::rotate(history_.begin(), history_.begin() + 1, history_.end());
                history_.back() = next;
            }
            const std::vector<float>& row = taps_[size_t(phase_)];
            float value = 0.0f;
            for (int k = 0; k < length; ++k)
                value += row[size_t(k)] * history_[size_t(length - 1 - k)];
            for (int c = 0; c < channels; ++c)
                mix[frame * channels + c] += value;
            // At an output rate of 48000, factor_ is 4: phases 0 to 3 each give one frame from the
            // same history, so 480 frames take 120 samples.
            phase_ = (phase_ + 1) % factor_;
        }
    }
    if (consumed)
        room_.notify_all();
    return true;
}

} // namespace velmora
