/*
 * Passes 16-bit samples from a writing thread to the mixer through a mutex-guarded ring, raising
 * the rate by a whole factor on the way out. write() waits while the ring is full, and mixInto()
 * wakes it after taking samples.
 */
#include "voice/VoiceLine.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace velmora {

VoiceLine::VoiceLine(int outputRate, RefRing& ref)
    : factor_(std::max(1, outputRate / rate)), ref_(ref), ring_(size_t(capacity), 0)
{}

bool VoiceLine::write(QByteArrayView bytes, const std::function<bool()>& cut)
{
    const qsizetype samples = bytes.size() / 2;
    qsizetype done = 0;
    std::unique_lock lock(mutex_);
    while (done < samples) {
        // Called with mutex_ held, so the callback must not call back into this line.
        if (cut())
            return false;
        if (count_ == capacity) {
            // Short waits, so that the end of a session is seen while nothing drains the line.
            room_.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        while (count_ < capacity && done < samples) {
            ring_[size_t((head_ + count_) % capacity)] =
                qFromLittleEndian<qint16>(bytes.data() + 2 * done);
            ++count_;
            ++done;
        }
    }
    return true;
}

void VoiceLine::discard()
{
    std::lock_guard lock(mutex_);
    // head_ can stay where it is, since an empty ring may begin at any position.
    count_ = 0;
    room_.notify_all();
}

int VoiceLine::buffered() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

bool VoiceLine::mixInto(float* mix, int frames, int channels)
{
    std::unique_lock lock(mutex_);
    bool took = false;
    for (int f = 0; f < frames; ++f) {
        if (phase_ == 0) {
            if (count_ == 0) {
                // Nothing to play: the line is silent, and so is the reference.
                previous_ = current_ = 0.0f;
                // phase_ stays 0, so the next sample to arrive is taken at once and ramps up from
                // silence.
                continue;
            }
            const qint16 s = ring_[size_t(head_)];
            head_ = (head_ + 1) % capacity;
            --count_;
            took = true;
            ref_.write(s);
            previous_ = current_;
            current_ = float(s);
        }
        // With factor_ 3, a step from 0 to 300 gives 100, 200, 300: the new sample is reached on
        // the last phase.
        const float v = previous_ + (current_ - previous_) * float(phase_ + 1) / float(factor_);
        for (int c = 0; c < channels; ++c)
            mix[f * channels + c] += v;
        phase_ = (phase_ + 1) % factor_;
    }
    if (took)
        room_.notify_all();
    return true;
}

} // namespace velmora
