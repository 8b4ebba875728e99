// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velmora;

// Pins down how timer calls behave on a Clock. Calls run in order of their due time and see that
// time as now. A call lasts only as long as the handle that owns it, and a running call may
// replace or cancel handles, its own included. The ManualClock cases move time by hand through
// advance, so their times are exact; the last case uses RealClock and needs a turning event loop.
class ClockTest : public QObject
{
    Q_OBJECT
private slots:
    void callsRunInTimeOrderWithTheirOwnTime()
    {
        ManualClock clock(0);
        QList<QPair<QString, qint64>> ran;
        auto late = clock.after(300, [&] { ran.append({"late", clock.now()}); });
        auto early = clock.after(100, [&] { ran.append({"early", clock.now()}); });
        auto tick = clock.every(120, [&] { ran.append({"tick", clock.now()}); });
        // Stops one unit before the late call is due. The next tick would come at 360, so exactly
        // three entries are expected.
        clock.advance(299);
        QCOMPARE(ran,
                 (QList<QPair<QString, qint64>>{{"early", 100}, {"tick", 120}, {"tick", 240}}));
        clock.advance(1);
        QCOMPARE(ran.last(), (QPair<QString, qint64>{"late", 300}));
        QCOMPARE(clock.now(), 300);
        QVERIFY2(!late.pending() && tick.pending(),
                 "a single call is spent once run; a repeating one stays");
    }

    void cancelledAndDroppedCallsNeverRun()
    {
        ManualClock clock(0);
        int runs = 0;
        auto kept = clock.after(50, [&] { ++runs; });
        kept.cancel();
        {
            // The handle dies at the closing brace and has to take its call along; left alive, it
            // would add 100 runs during the advance below.
            auto dropped = clock.every(10, [&] { ++runs; });
        }
        // Adds 100 instead of 1, so a stray run of either other call shows in the sum.
        Clock::Timer moved = clock.after(20, [&] { runs += 100; });
        Clock::Timer target = std::move(moved);
        moved.cancel(); // a moved-from handle owns nothing
        clock.advance(1000);
        QVERIFY2(runs == 100, "only the moved call should run, once");
    }

    // Reconnection and watchdog calls reschedule or cancel themselves from inside the call.
    void callsMayRescheduleAndCancelFromInside()
    {
        ManualClock clock(0);
        QList<qint64> times;
        Clock::Timer again;
        std::function<void()> step = [&] {
            times.append(clock.now());
            if (times.size() < 3)
                again = clock.after(30, step);
        };
        again = clock.after(30, step);
        Clock::Timer tick;
        int ticks = 0;
        tick = clock.every(10, [&] {
            if (++ticks == 2)
                tick.cancel();
        });
        Clock::Timer now;
        bool ranAtOnce = false;
        // The inner handle is kept outside the lambda, since a local one would be destroyed on
        // return and cancel its call.
        auto outer = clock.after(5, [&] { now = clock.after(0, [&] { ranAtOnce = true; }); });
        clock.advance(200);
        QCOMPARE(times, (QList<qint64>{30, 60, 90}));
        QVERIFY2(ticks == 2, "a repeating call that cancels itself should stop");
        QVERIFY2(ranAtOnce, "a call due at once, scheduled from a call, runs in the same advance");
    }

    void handleOutlivingItsClockIsHarmless()
    {
        Clock::Timer handle;
        {
            ManualClock clock;
            handle = clock.after(10, [] {});
            QVERIFY(handle.pending());
        }
        QVERIFY2(!handle.pending(), "a handle whose clock is gone is not pending");
        handle.cancel();
    }

    void realClockFiresOnTheEventLoop()
    {
        RealClock clock;
        QElapsedTimer wall;
        wall.start();
        bool fired = false;
        qint64 at = 0;
        auto t = clock.after(30, [&] {
            fired = true;
            at = clock.now();
        });
        QTRY_VERIFY2(fired, "the call should run from the event loop");
        // The wall-clock bound leaves 5 ms of slack, because the two clocks are started and read
        // at different moments.
        QVERIFY2(at >= 30 && wall.elapsed() >= 25, "the call should not run before its time");
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
