// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records the test services' null sink through its monitor with parec, so a test hears what
// the client played.

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::test {

constexpr int rate = 48000;
// Samples above this are sound; the null sink's monitor is exact zeros otherwise.
constexpr int audible = 300;

// Records the null sink's monitor with parec, keeping when each block arrived.
class Monitor
{
public:
    bool start()
    {
        process_.start("parec", {"--device=velmora_monitor", "--latency-msec=20", "--raw",
                                 "--format=s16le", "--rate=48000", "--channels=1"});
        if (!process_.waitForStarted(5000))
            return false;
        clock_.start();
        return waitFor([this] { return !samples_.empty(); }, 5000);
    }
    ~Monitor()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }

    // Reads whatever arrived for `ms` milliseconds.
    void record(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            readSome(5);
    }
    template <typename F> bool waitFor(F done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            readSome(5);
        return done();
    }

    qsizetype size() const { return qsizetype(samples_.size()); }

    // Records until a whole quiet stretch of quietMs has been heard, for at most ms: what an
    // earlier engine left in the sink's buffers must have died out before a silence check.
    bool settleQuiet(int quietMs, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            const qsizetype from = size();
            record(quietMs);
            if (firstAudible(from) < 0)
                return true;
        }
        return false;
    }
    qint64 now() const { return clock_.elapsed(); }
    // The first audible sample at or after `from`, or -1.
    qsizetype firstAudible(qsizetype from) const
    {
        for (qsizetype i = from; i < size(); ++i)
            if (std::abs(samples_[i]) > audible)
                return i;
        return -1;
    }
    int magnitude(qsizetype i) const { return std::abs(int(samples_[size_t(i)])); }
    // The RMS of samples [from, to).
    double rms(qsizetype from, qsizetype to) const
    {
        double sum = 0;
        for (qsizetype i = from; i < to; ++i)
            sum += double(samples_[size_t(i)]) * samples_[size_t(i)];
        return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
    }
    // The largest magnitude from `from` on.
    int peak(qsizetype from) const
    {
        int best = 0;
        for (qsizetype i = from; i < size(); ++i)
            best = std::max(best, std::abs(int(samples_[i])));
        return best;
    }
    // How many samples from `from` on have a magnitude of at least `level`.
    qsizetype countAtLeast(qsizetype from, int level) const
    {
        return std::count_if(samples_.begin() + from, samples_.end(),
                             [level](qint16 s) { return std::abs(int(s)) >= level; });
    }
    // When the block holding sample `i` reached us, in ms on this monitor's clock.
    qint64 arrivalOf(qsizetype i) const
    {
        const auto block = std::upper_bound(arrivals_.begin(), arrivals_.end(), i,
                                            [](qsizetype v, const auto& a) { return v < a.first; });
        return block == arrivals_.end() ? -1 : block->second;
    }
    // The loudest 20 ms window from `from` on, as RMS.
    double loudestWindow(qsizetype from) const
    {
        const qsizetype window = rate / 50;
        double best = 0;
        for (qsizetype start = from; start + window <= size(); start += window / 2) {
            double sum = 0;
            for (qsizetype i = start; i < start + window; ++i)
                sum += double(samples_[i]) * samples_[i];
            best = std::max(best, std::sqrt(sum / window));
        }
        return best;
    }

private:
    void readSome(int ms)
    {
        process_.waitForReadyRead(ms);
        pending_ += process_.readAllStandardOutput();
        const qsizetype whole = pending_.size() / 2;
        if (whole == 0)
            return;
        for (qsizetype i = 0; i < whole; ++i)
            samples_.push_back(
                qint16(quint8(pending_[2 * i]) | (quint8(pending_[2 * i + 1]) << 8)));
        pending_.remove(0, whole * 2);
        arrivals_.emplace_back(size(), clock_.elapsed());
    }

    QProcess process_;
    QElapsedTimer clock_;
    QByteArray pending_;
    std::vector<qint16> samples_;
    // (samples received so far, time) after each read.
    std::vector<std::pair<qsizetype, qint64>> arrivals_;
};

} // namespace velmora::test
