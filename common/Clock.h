// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace velmora {

// The one source of time and delayed calls for the client: reconnection, the connection
// watchdog, time-outs and timed announcements all go through it, so a test can replace it
// with a ManualClock and move time on without sleeping. Used on the UI thread only.
class Clock
{
public:
    // A scheduled call. Destroying or cancelling the handle cancels the call; a handle that
    // outlives its clock does nothing.
    class Timer
    {
    public:
        Timer() = default;
        Timer(Timer&& other) noexcept;
        Timer& operator=(Timer&& other) noexcept;
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        ~Timer() { cancel(); }

        void cancel();
        // True while the call is still to come (a repeating call stays pending until
        // cancelled).
        bool pending() const;

    private:
        friend class Clock;
        struct Schedule;
        Timer(std::weak_ptr<Schedule> schedule, quint64 id)
            : schedule_(std::move(schedule)), id_(id)
        {}
        std::weak_ptr<Schedule> schedule_;
        quint64 id_ = 0;
    };

    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Milliseconds on a steady time line (never set back); only differences mean anything.
    virtual qint64 now() const = 0;

    // Calls fn once, delayMs from now.
    [[nodiscard]] Timer after(qint64 delayMs, std::function<void()> fn);
    // Calls fn every periodMs, the first time periodMs from now.
    [[nodiscard]] Timer every(qint64 periodMs, std::function<void()> fn);

protected:
    // Runs every call whose time has come, earliest first; calls scheduled while running
    // are run too when they are already due.
    void runDue();
    // When the next call is due, or -1 when none is scheduled.
    qint64 nextDue() const;
    // Told whenever the schedule changed, so a real clock can re-arm its timer.
    virtual void scheduleChanged() {}

private:
    Timer add(qint64 delayMs, qint64 periodMs, std::function<void()> fn);
    std::shared_ptr<Timer::Schedule> schedule_;
};

// Real time, on the event loop.
class RealClock final : public Clock
{
public:
    RealClock();
    qint64 now() const override { return elapsed_.elapsed(); }

protected:
    void scheduleChanged() override;

private:
    QElapsedTimer elapsed_;
    QTimer wake_;
};

// Time that moves only when a test says so. Calls run inside advance(), in time order,
// each with now() reading its own due time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 start = 1'000'000) : now_(start) {}
    qint64 now() const override { return now_; }
    void advance(qint64 ms);

private:
    qint64 now_;
};

} // namespace velmora
