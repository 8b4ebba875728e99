// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace velmora {

// Keeps delayed and repeating calls in one list that the clock owns and its handles reach through
// weak pointers, so a handle can outlive the clock. New calls enter through add, which announces
// the change. The real clock then arms a single-shot timer for the earliest due time, while the
// manual clock steps its own time from one due time to the next. Both end in runDue, which picks
// the calls that are due and runs them.
struct Clock::Timer::Schedule
{
    struct Entry
    {
        quint64 id;
        qint64 due;
        qint64 period; // 0 for a single call
        std::function<void()> fn;
    };
    std::vector<Entry> entries;
    quint64 nextId = 1;
    Clock* clock = nullptr;

    Entry* find(quint64 id)
    {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [id](const Entry& e) { return e.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }
};

Clock::Timer::Timer(Timer&& other) noexcept
    : schedule_(std::move(other.schedule_)), id_(std::exchange(other.id_, 0))
{}

Clock::Timer& Clock::Timer::operator=(Timer&& other) noexcept
{
    // Without this test, moving a handle onto itself would cancel its own call.
    if (this != &other) {
        cancel();
        schedule_ = std::move(other.schedule_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Clock::Timer::cancel()
{
    // The handle lets go of the schedule first, so a second cancel does nothing. The clock is told
    // only if an entry was really removed; a single call that already ran has none left.
    auto schedule = schedule_.lock();
    schedule_.reset();
    if (!schedule || id_ == 0)
        return;
    auto& entries = schedule->entries;
    const quint64 id = std::exchange(id_, 0);
    const auto before = entries.size();
    std::erase_if(entries, [id](const Schedule::Entry& e) { return e.id == id; });
    if (entries.size() != before && schedule->clock)
        schedule->clock->scheduleChanged();
}

bool Clock::Timer::pending() const
{
    auto schedule = schedule_.lock();
    return schedule && schedule->find(id_);
}

Clock::Clock() : schedule_(std::make_shared<Timer::Schedule>())
{
    schedule_->clock = this;
}

Clock::~Clock()
{
    // A call run by runDue may destroy the clock while runDue still holds the schedule. The null
    // pointer tells that loop to stop and keeps cancel from calling a dead clock.
    schedule_->clock = nullptr;
}

Clock::Timer Clock::after(qint64 delayMs, std::function<void()> fn)
{
    return add(delayMs, 0, std::move(fn));
}

Clock::Timer Clock::every(qint64 periodMs, std::function<void()> fn)
{
    // A stored period of 0 means a single call, so a repeating one gets at least 1 ms.
    return add(periodMs, std::max<qint64>(periodMs, 1), std::move(fn));
}

Clock::Timer Clock::add(qint64 delayMs, qint64 periodMs, std::function<void()> fn)
{
    // Ids start at 1, which leaves 0 to mark an empty handle.
    const quint64 id = schedule_->nextId++;
    schedule_->entries.push_back(
        {id, now() + std::max<qint64>(delayMs, 0), periodMs, std::move(fn)});
    scheduleChanged();
    return Timer(schedule_, id);
}

qint64 Clock::nextDue() const
{
    qint64 due = -1;
    for (const auto& e : schedule_->entries) {
        if (due < 0 || e.due < due)
            due = e.due;
    }
    return due;
}

void Clock::runDue()
{
    // Keeps the schedule alive even if a call destroys the clock.
    auto schedule = schedule_;
    for (;;) {
        // Time is read again each round, so calls that fall due while others run are included.
        const qint64 time = now();
        auto& entries = schedule->entries;
        // Earliest first; among equal times, the one scheduled first (ids grow).
        auto next = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->due <= time && (next == entries.end() || it->due < next->due ||
                                    (it->due == next->due && it->id < next->id)))
                next = it;
        }
        if (next == entries.end())
            break;
        // The call may cancel itself or schedule others, so it runs from a copy.
        std::function<void()> fn = next->fn;
        if (next->period > 0) {
            // With a period of 100, a due time of 1000 and the time now 1350, 1100 is already
            // past, so the next call is due at 1450.
            next->due += next->period;
            // Far behind (the machine slept): one catch-up call, then the normal pace.
            if (next->due <= time)
                next->due = time + next->period;
        } else
            entries.erase(next);
        fn();
        if (!schedule->clock)
            return;
    }
    scheduleChanged();
}

RealClock::RealClock()
{
    elapsed_.start();
    wake_.setSingleShot(true);
    QObject::connect(&wake_, &QTimer::timeout, [this] { runDue(); });
}

void RealClock::scheduleChanged()
{
    const qint64 due = nextDue();
    if (due < 0) {
        wake_.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(due - now(), 0);
    // A wait too long for an int is cut short. The early wake finds nothing due, and runDue arms
    // the timer again for the rest.
    wake_.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = now_ + std::max<qint64>(ms, 0);
    for (qint64 due = nextDue(); due >= 0 && due <= target; due = nextDue()) {
        // With a call every 10 ms, advance(25) runs it at +10 and +20, then leaves the time at
        // +25.
        now_ = std::max(now_, due);
        runDue();
    }
    now_ = target;
}

} // namespace velmora
