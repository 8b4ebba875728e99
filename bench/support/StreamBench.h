// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces shared by benchmarks that stream stamped messages from a server thread to a
// client and report their latency: the stamp, the pacing, the statistics and the event loop.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace velmora::bench {

inline qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The message of the given type stamped with the time now: the tail is its JSON without the
// opening "{", and "sentAt" goes first after the type so it is cheap to stamp.
inline QByteArray stamped(const QByteArray& type, const QByteArray& tail)
{
    return "{\"t\":\"" + type + "\",\"sentAt\":" + QByteArray::number(nowMicros()) + ',' + tail;
}

// Calls send() `count` times at `rate` per second, catching up on the next tick when the
// thread was late, so that the rate holds on average.
class PacedSender : public QObject
{
public:
    explicit PacedSender(std::function<void()> send, QObject* parent = nullptr)
        : QObject(parent), send_(std::move(send))
    {
        pacer_ = new QTimer(this);
        pacer_->setTimerType(Qt::PreciseTimer);
        pacer_->setInterval(1);
        QObject::connect(pacer_, &QTimer::timeout, this, [this] { sendDue(); });
    }

    void start(int rate, int count)
    {
        rate_ = rate;
        count_ = count;
        sent_ = 0;
        clock_.start();
        pacer_->start();
    }

private:
    void sendDue()
    {
        const qint64 due =
            std::min<qint64>(count_, clock_.nsecsElapsed() * rate_ / 1'000'000'000 + 1);
        for (; sent_ < due; ++sent_)
            send_();
        if (sent_ >= count_)
            pacer_->stop();
    }

    std::function<void()> send_;
    QTimer* pacer_;
    QElapsedTimer clock_;
    int rate_ = 100;
    int count_ = 0;
    qint64 sent_ = 0;
};

struct Stats
{
    double median = 0, p99 = 0;
};

// The median and 99th percentile of the samples after the first `skipped` (the warm-up).
inline Stats statsOf(std::vector<qint64> samples, std::size_t skipped = 0)
{
    if (samples.size() > skipped)
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(skipped));
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return double(samples[std::size_t(q * double(samples.size() - 1))]);
    };
    return {at(0.5), at(0.99)};
}

// The length of each stream: VELMORA_BENCH_SECONDS, 3 s by default.
inline double streamSeconds()
{
    bool ok = false;
    const double s = qEnvironmentVariable("VELMORA_BENCH_SECONDS").toDouble(&ok);
    return ok && s > 0 ? s : 3.0;
}

// Runs the event loop, looking every checkMs (sleeping between), until done() or the time is up.
template <typename Done> bool spin(Done done, int ms, int checkMs)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    check.start(checkMs);
    loop.exec();
    return done();
}

} // namespace velmora::bench
