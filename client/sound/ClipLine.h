// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioInput.h"
#include "sound/WavReader.h"

#include <QByteArrayView>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace velmora {

// The commentary's output line: 12 kHz 8-bit µ-law in, decoded and raised to the engine's rate
// on the way out. It holds at most 200 ms; a write blocks while it is full, which paces the
// writer at the speed of speech, just as a device line would.
class ClipLine : public AudioInput
{
public:
    static constexpr int rate = 12000;
    static constexpr int capacity = 2400; // bytes, 200 ms
    // Taps of the interpolating filter on each side of a sample (1 ms at the line's rate).
    static constexpr int zeroCrossings = 16;

    // `outputRate` must be a whole multiple of the line's rate.
    explicit ClipLine(int outputRate);

    enum class Written { All, Cut, TimedOut };
    // Queues `bytes`, waiting for room while the line is full. Gives up as soon as `cut()`
    // returns true (checked while waiting) or when no room came for `patience`, as happens
    // when the device has gone away and nothing drains the line.
    template <typename Cut>
    Written write(QByteArrayView bytes, Cut cut, std::chrono::milliseconds patience);
    // Forgets the audio that was written and not yet heard.
    void discard();
    // Bytes waiting to be heard.
    int buffered() const;

    bool mixInto(float* mix, int frames, int channels) override;
    bool keepWhileSilent() const override { return true; }

private:
    const int factor_;
    const std::vector<std::vector<float>> taps_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::vector<qint16> ring_; // decoded samples, `capacity` long
    int head_ = 0;             // next sample to play
    int count_ = 0;            // samples waiting
    // Interpolation state, owned by the audio thread: the newest input samples, newest last,
    // and how many silent samples have gone in since the last sound (the filter rings out).
    std::vector<float> history_;
    int phase_ = 0;
    int silentInputs_ = 2 * zeroCrossings;
};

template <typename Cut>
ClipLine::Written ClipLine::write(QByteArrayView bytes, Cut cut, std::chrono::milliseconds patience)
{
    qsizetype done = 0;
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex_);
    while (done < bytes.size()) {
        // Checked under the lock that discard() takes, so nothing is written after a stop.
        if (cut())
            return Written::Cut;
        if (count_ == capacity) {
            // Short waits, so that a cut is seen even while nothing drains the line.
            room_.wait_for(lock, std::chrono::milliseconds(5));
            if (count_ == capacity && std::chrono::steady_clock::now() >= deadline)
                return Written::TimedOut;
            continue;
        }
        while (count_ < capacity && done < bytes.size()) {
            ring_[size_t((head_ + count_) % capacity)] = mulawToLinear(quint8(bytes[done++]));
            ++count_;
        }
        deadline = std::chrono::steady_clock::now() + patience;
    }
    return Written::All;
}

} // namespace velmora
