#include "sound/ClipLine.h"

namespace velmora {

ClipLine::ClipLine(int outputRate)
    : factor_(std::max(1, outputRate / rate)), ring_(size_t(capacity), 0)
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
    bool consumed = false;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0 && !haveCurrent_ && previous_ == 0.0f)
            return true; // idle: nothing to add
        for (int frame = 0; frame < frames; ++frame) {
            if (phase_ == 0) {
                // Next input sample; on an empty line glide to silence instead of clicking.
                previous_ = current_;
                if (count_ > 0) {
                    current_ = ring_[size_t(head_)];
                    head_ = (head_ + 1) % capacity;
                    --count_;
                    haveCurrent_ = true;
                    consumed = true;
                } else {
                    current_ = 0.0f;
                    haveCurrent_ = false;
                }
            }
            const float value = previous_ + (current_ - previous_) * float(phase_) / float(factor_);
            for (int c = 0; c < channels; ++c)
                mix[frame * channels + c] += value;
            phase_ = (phase_ + 1) % factor_;
        }
    }
    if (consumed)
        room_.notify_all();
    return true;
}

} // namespace velmora
