#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>

namespace velmora {

// The echo reference: what was played, for the canceller to subtract. One writer (the
// audio side) publishes its count after each sample; one reader (the capture thread) keeps
// its own count. Counts are 64-bit so that they never wrap in a session.
class RefRing
{
public:
    static constexpr int size = 32000; // 2 s at 16 kHz

    void write(qint16 sample)
    {
        const qint64 w = written_.load(std::memory_order_relaxed);
        ring_[size_t(w % size)].store(sample, std::memory_order_relaxed);
        written_.store(w + 1, std::memory_order_release);
    }
    qint64 written() const { return written_.load(std::memory_order_acquire); }

    // The next reference sample for a reader at `read`, in [-1, 1); 0 when nothing newer was
    // played. A reader fallen too far behind skips to 100 ms behind the newest sample.
    double pop(qint64& read) const
    {
        const qint64 w = written();
        if (w - read > size - 16)
            read = w - 1600;
        if (read >= w)
            return 0.0;
        return ring_[size_t(read++ % size)].load(std::memory_order_relaxed) / 32768.0;
    }

private:
    // Atomic slots: a reader that falls behind may meet the writer on a slot.
    std::array<std::atomic<qint16>, size> ring_{};
    std::atomic<qint64> written_{0};
};

} // namespace velmora
