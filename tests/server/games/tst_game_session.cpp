// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/GameSession.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace velmora;
using namespace velmora::server;

namespace {

// Plays whole card games through GameSession on a hand-driven clock, so hours of play pass without
// waiting. A Table owns the clock and the session and records what the callbacks report; advancing
// the clock lets the bots' and turn timers act. For a human seat, ViewPlayer turns that seat's
// view into a move, which the test hands to the session. Hooks such as afterChange are set before
// start where the first change matters, since starting a game already reports one. Fixed seeds
// make a failing game repeatable.
J obj(const QString& text)
{
    return asJ(Json::parse(text));
}

const QStringList botNames{"بوت سالم", "بوت نور", "بوت هادي", "بوت ريم"};

// Names are handed out in seat order and start again after four, so seat 4 shares the name of seat
// 0. With up to four bots, a name's index in botNames is its seat number.
QList<SeatInfo> bots(int n, const QString& speed = {})
{
    QList<SeatInfo> seats;
    for (int i = 0; i < n; ++i)
        seats.append({botNames[i % botNames.size()], true, speed});
    return seats;
}

// One table on a clock that moves only when the test says so, with what it told the room.
struct Table
{
    // Declared before the session, which holds on to it: members are built in this order and
    // destroyed in reverse, so the clock outlives the session.
    ManualClock clock{0};
    GameSession session{clock};
    int changes = 0;
    QList<GameEvent> events;
    QList<GameResult> results;
    std::function<void()> afterChange;

    Table()
    {
        // The count goes up before afterChange runs, because that hook may make a move and so
        // cause further changes from inside this one.
        session.onChange = [this] {
            ++changes;
            if (afterChange)
                afterChange();
        };
        session.onEvent = [this](const QString& text, int to) { events.append({text, to}); };
        session.onOver = [this](const GameResult& r) { results.append(r); };
    }

    // Dereferences the view without a check, so it is meant for a table whose game has been
    // started. Seat -1 gives the spectator's view.
    J view(int seat) const { return *session.state(seat).obj("view"); }

    // Moves time on until the game ends; false when nothing happened for a whole minute
    // while it still ran (a turn nobody takes).
    bool playToTheEnd(int minutes = 240)
    {
        // Each step is one minute of the table's clock, in which many bot moves can happen.
        // Running out of minutes also gives false, because the game is then not over.
        for (int m = 0; m < minutes && session.running(); ++m) {
            const int before = changes;
            clock.advance(60'000);
            if (changes == before && session.running())
                return false;
        }
        return session.over();
    }

    bool heard(const QString& text) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const GameEvent& e) { return e.text == text; });
    }
};

// A player who reads only the view, as the client does: the client's rule for which card is
// playable, its draw and pass rows, its call and catch rows.
struct ViewPlayer
{
    int seat;
    // Remembers that the call was sent for the present last card, so that next() goes on to an
    // ordinary move instead of calling again. Any other hand size clears it.
    bool called = false;

    static bool black(const QString& card) { return card == u"wild" || card == u"wild4"; }

    // A coloured card is a colour letter followed by its face: "R7" splits into "R" and "7". While
    // a draw is pending, a draw2 of any colour is the one answer. A wild4 needs a hand without the
    // current colour. With a wild on top the face compared is "ild", which no coloured card has,
    // so the colour decides.
    static bool playable(const J& v, const QString& card)
    {
        if (v.integer("pend") > 0)
            return !black(card) && card.mid(1) == u"draw2";
        if (card == u"wild4") {
            for (const Value& held : v.list("hand")) {
                if (!black(asStr(held)) && asStr(held).left(1) == v.str("color"))
                    return false;
            }
            return true;
        }
        if (card == u"wild")
            return true;
        return card.left(1) == v.str("color") || card.mid(1) == v.str("top").mid(1);
    }

    // Calling and catching are tried before the turn is looked at, since both can be due while
    // another seat is to move. Nothing is returned when this seat has nothing to do.
    std::optional<J> next(const J& v)
    {
        const List hand = v.list("hand");
        if (hand.size() != 1)
            called = false;
        if (hand.size() == 1 && !called) {
            called = true;
            return J{{"t", "uno"}};
        }
        const int need = v.integer("unoNeed", -1);
        // The default of -1 stands for nobody to catch, and a player does not catch their own
        // seat.
        if (need >= 0 && need != seat)
            return J{{"t", "uno_catch"}};
        if (!v.boolean("myTurn"))
            return std::nullopt;
        // Takes the first card that fits, in hand order, so the same view leads to the same move.
        // Repeatable games depend on that.
        for (const Value& c : hand) {
            const QString card = asStr(c);
            if (playable(v, card)) {
                J move{{"t", "uply"}, {"card", card}};
                // A black card has no colour of its own, so the move has to name one; green does
                // as well as another.
                if (black(card))
                    move.put("color", "G");
                return move;
            }
        }
        if (v.boolean("mustPlayDrawn"))
            return J{{"t", "upass"}};
        return J{{"t", "udraw"}};
    }
};

// Joins the spectator's view and then each seat's view into one string, so a difference in what
// anybody sees shows up in a single comparison.
QString allStates(const GameSession& s)
{
    QString out;
    for (int seat = -1; seat < s.seats().size(); ++seat)
        out += Json::write(s.state(seat));
    return out;
}

} // namespace

class GameSessionTest : public QObject
{
    Q_OBJECT
private slots:
    // Four bots play 1,000 whole matches under every rule set: none of their moves is
    // refused, no turn waits for ever, and the scores add up to the hands they won.
    void botsFinishFourBotGames()
    {
        const QStringList speeds{"fast", "", "slow"};
        // The remainders mix the rules. Seed 30 turns on stack, pass and the 3000 ms call time in
        // a fast room; seed 7 has all three off, no room pace, and a slow bot in seat 1.
        for (quint64 seed = 1; seed <= 1000; ++seed) {
            Table t;
            J opts;
            opts.put("stack", seed % 2 == 0);
            opts.put("pass", seed % 3 == 0);
            opts.put("callWin", seed % 5 == 0 ? 3000 : 0);
            opts.put("botSpeed", speeds[int(seed % 3)]);
            QList<SeatInfo> seats = bots(4);
            seats[1].speed = speeds[int((seed + 1) % 3)];
            QCOMPARE(t.session.start(QStringLiteral("uno"), opts, seats, seed), QString());
            QVERIFY2(t.playToTheEnd(), qPrintable(QStringLiteral("seed %1: a turn nobody took: %2")
                                                      .arg(seed)
                                                      .arg(Json::write(t.view(0)))));
            QCOMPARE(t.session.botRefusals(), 0);
            QCOMPARE(t.results.size(), 1);
            const GameResult& r = t.results.first();
            // The spectator's view can still be read after the end, and its winner and scores must
            // agree with the result that onOver delivered.
            const J end = t.view(-1);
            QCOMPARE(r.game, QStringLiteral("uno"));
            QVERIFY(end.boolean("over"));
            QCOMPARE(r.winner, end.integer("winner"));
            QList<int> shown;
            for (const Value& v : end.list("scores"))
                shown.append(asInt(v));
            QCOMPARE(shown, r.scores);
            // Adds the scores up a second time from the round-win lines told to the room,
            // independently of the totals the session keeps.
            QList<int> won(4, 0);
            for (const GameEvent& e : t.events) {
                const qsizetype at = e.text.indexOf(QStringLiteral(" فاز بالجولة "));
                if (at < 0)
                    continue;
                const int seat = int(botNames.indexOf(e.text.left(at)));
                QVERIFY2(seat >= 0, qPrintable(e.text));
                // The 5 skips the searched word together with its trailing space, so the text
                // starts at the points.
                const QString points = e.text.mid(e.text.indexOf(QStringLiteral("وربح ")) + 5);
                int n = 0;
                for (QChar c : points) {
                    if (c < u'٠' || c > u'٩')
                        break;
                    // Builds the number digit by digit: "٤٢" gives 4, then 4 * 10 + 2 = 42. The
                    // loop ends at the first character that is not such a digit.
                    n = n * 10 + (c.unicode() - u'٠');
                }
                // One and two points are written as words without a digit, so the loop above
                // leaves n at 0 for them.
                if (points.startsWith(QStringLiteral("نقطة واحدة")))
                    n = 1;
                else if (points.startsWith(QStringLiteral("نقطتين")))
                    n = 2;
                won[seat] += n;
            }
            QCOMPARE(won, r.scores);
            QVERIFY2(r.scores[r.winner] >= 300, "the winner reached the target");
            for (int s = 0; s < 4; ++s)
                QVERIFY2(s == r.winner || r.scores[s] < 300, "nobody else did");
        }
    }

    // A bot's own pace wins over the room's, an empty one falls back to the room, and a room
    // without one plays at 1500 ms. For a bot, "medium" means that same 1500 ms.
    void botsKeepTheirPace_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("delay");
        QTest::newRow("fast room") << "fast"
                                   << "" << 700;
        QTest::newRow("normal room") << "normal"
                                     << "" << 1500;
        QTest::newRow("room without a pace") << ""
                                             << "" << 1500;
        QTest::newRow("slow room") << "slow"
                                   << "" << 3000;
        QTest::newRow("a slow bot in a fast room") << "fast"
                                                   << "slow" << 3000;
        QTest::newRow("a medium bot") << "slow"
                                      << "medium" << 1500;
    }
    void botsKeepTheirPace()
    {
        QFETCH(QString, room);
        QFETCH(QString, own);
        QFETCH(int, delay);
        Table t;
        J opts;
        opts.put("botSpeed", room);
        QCOMPARE(t.session.start(QStringLiteral("uno"), opts, bots(4, own), 5), QString());
        const int started = t.changes;
        // Stops one millisecond short and then takes the last one, which pins the delay exactly: a
        // pace of 700 must be silent at 699 and act at 700.
        t.clock.advance(delay - 1);
        QVERIFY2(t.changes == started, "the bot is still thinking");
        t.clock.advance(1);
        QVERIFY2(t.changes == started + 1, "the bot moved at its pace");
        // Seat 0 opens this game. Its first move either hands the turn on or, after a draw, leaves
        // it deciding about the drawn card.
        QVERIFY(t.view(-1).integer("turn") != 0 || t.view(0).boolean("mustPlayDrawn"));
    }

    // A player whose turn time runs out is played for, and everyone hears it.
    void timedOutPlayerIsPlayedFor()
    {
        Table t;
        QList<SeatInfo> seats = bots(4);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        // When the player's turn began, or their last move within it.
        qint64 since = 0;
        bool mine = false;
        t.afterChange = [&] {
            const bool now = t.view(0).boolean("myTurn");
            // Only the step from not my turn to my turn sets the start, so other changes during
            // the turn do not push the expected deadline back.
            if (now && !mine)
                since = t.clock.now();
            mine = now;
        };
        QCOMPARE(t.session.start(QStringLiteral("uno"), obj(R"({"timer":15,"botSpeed":"fast"})"),
                                 seats, 3),
                 QString());
        // Goes in 10 ms steps so that it stops close to the start of the turn, with nearly all of
        // the 15 seconds left. The cap of 100,000 steps is 1,000 seconds of table time.
        auto waitForTurn = [&] {
            for (int i = 0; i < 100'000 && !mine && t.session.running(); ++i)
                t.clock.advance(10);
            return mine;
        };
        const QString timedOut = QStringLiteral("انتهى وقت سالم، فلعب الخادم مكانه");
        for (int turn = 0; turn < 3 && waitForTurn(); ++turn) {
            const size_t held = t.view(0).list("hand").size();
            // Forgets the lines of earlier turns, or the message from the last timeout would count
            // as heard too soon.
            t.events.clear();
            // Measured from the start of the turn and not from now, so time spent in waitForTurn
            // is allowed for. A turn begun at 700 is checked at 15,699 and runs out at 15,700.
            t.clock.advance(since + 14'999 - t.clock.now());
            QVERIFY2(mine && !t.heard(timedOut),
                     "nothing is played for the player within the time");
            t.clock.advance(1);
            QVERIFY2(t.heard(timedOut), "the room hears the server played for the player");
            QVERIFY2(!t.view(0).boolean("myTurn"), "the turn moved on");
            QVERIFY2(t.view(0).list("hand").size() != held, "a card was played or drawn");
        }
        QCOMPARE(t.session.botRefusals(), 0);

        // A player who moves within the time is not played for; each move of their own
        // starts the time again.
        ViewPlayer player{0};
        for (int turn = 0; turn < 3 && waitForTurn(); ++turn) {
            t.events.clear();
            // One turn can take several moves, such as a draw followed by a play. The change
            // reported from within move() updates mine, and that ends the loop.
            while (mine) {
                t.clock.advance(since + 14'000 - t.clock.now());
                QVERIFY(!t.heard(timedOut));
                const std::optional<J> m = player.next(t.view(0));
                QVERIFY(m);
                QCOMPARE(t.session.move(0, *m), QString());
                // Needed when the turn stays here, as the hook sets the start only for a new turn.
                // A draw at 14,000 allows the next move at 28,000, well past the first limit of
                // 15,000.
                since = t.clock.now();
            }
            QVERIFY(!t.heard(timedOut));
        }
    }

    // Without a turn time the table waits for the player as long as it takes.
    void noTimerWaits()
    {
        Table t;
        QList<SeatInfo> seats = bots(3);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        QCOMPARE(t.session.start(QStringLiteral("uno"), obj(R"({"timer":0})"), seats, 3),
                 QString());
        // Taken straight after the start. It can stay the same for an hour only because seat 0 has
        // the first turn, so no bot is due to move.
        const QString before = allStates(t.session);
        t.clock.advance(3'600'000);
        QCOMPARE(allStates(t.session), before);
    }

    // The same seed and the same moves give the same game, seen from every seat; a player
    // who follows the client's reading of the view is never refused.
    void sameSeedSameGame()
    {
        // Records the views of all seats after each change and adds refused moves to the caller's
        // count, which runs on over the three games.
        auto play = [](quint64 seed, QStringList& states, int& refusals) {
            Table t;
            QList<SeatInfo> seats = bots(4);
            seats[2] = {QStringLiteral("نور"), false, {}};
            ViewPlayer player{2};
            Clock::Timer think;
            t.afterChange = [&] {
                states.append(allStates(t.session));
                // The player answers two seconds after each change.
                think = t.clock.after(2000, [&] {
                    if (const std::optional<J> m = player.next(t.view(2))) {
                        if (!t.session.move(2, *m).isEmpty())
                            ++refusals;
                    }
                });
            };
            t.session.start(QStringLiteral("uno"), obj(R"({"stack":true,"callWin":3000})"), seats,
                            seed);
            const bool ended = t.playToTheEnd();
            // The pending answer refers to the table and the player, both local to this call, so
            // it must not be left to run.
            think.cancel();
            return ended;
        };
        QStringList first, second, other;
        int refusals = 0;
        QVERIFY(play(11, first, refusals));
        QVERIFY(play(11, second, refusals));
        QVERIFY(play(12, other, refusals));
        QCOMPARE(refusals, 0);
        // Guards against two nearly empty recordings passing as equal games.
        QVERIFY(first.size() > 50);
        QVERIFY2(first == second, "one seed and one set of moves, one game");
        QVERIFY2(first != other, "another seed, another game");
    }

    void statesForSeatsAndSpectators()
    {
        Table t;
        QList<SeatInfo> seats = bots(3);
        seats[1] = {QStringLiteral("نور"), false, {}};
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, seats, 9), QString());
        const J mine = t.session.state(1);
        QStringList keys;
        // The keys are compared in order, so moving a field within the state fails here as well.
        for (const auto& entry : mine.entries())
            keys.append(entry.first);
        QCOMPARE(keys, (QStringList{"seat", "names", "view"}));
        QCOMPARE(mine.integer("seat"), 1);
        QCOMPARE(Json::write(Value(mine.list("names"))),
                 QStringLiteral(R"(["بوت سالم","نور","بوت هادي"])"));
        // No time has passed since the start, so seat 1 still holds the seven cards it was dealt.
        QCOMPARE(mine.obj("view")->list("hand").size(), size_t(7));
        // The table has seats 0 to 2, so 3 is the first number past the end. It and 99 are
        // answered just like the spectator's -1.
        for (int outside : {-1, 3, 99}) {
            const J watcher = t.session.state(outside);
            QCOMPARE(watcher.integer("seat"), -1);
            QVERIFY2(watcher.obj("view")->list("hand").empty(), "a spectator sees no hand");
            QCOMPARE(watcher.obj("view")->list("counts").size(), size_t(3));
        }
    }

    void refusals()
    {
        Table t;
        // Before any start there is no turn to take, and a move gets a refusal code like any
        // other.
        QCOMPARE(t.session.move(0, obj(R"({"t":"udraw"})")), QStringLiteral("not_your_turn"));
        QCOMPARE(t.session.start(QStringLiteral("okey"), {}, bots(4), 1),
                 QStringLiteral("game_unavailable"));
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, bots(1), 1), QStringLiteral("illegal"));
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, bots(11), 1),
                 QStringLiteral("illegal"));
        QVERIFY2(t.changes == 0 && !t.session.running(), "a refused start starts nothing");

        QList<SeatInfo> seats = bots(2);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, seats, 1), QString());
        // These three seats cannot act here: 1 belongs to a bot, 2 does not exist at a table for
        // two, and -1 is a spectator, who may not even catch.
        QCOMPARE(t.session.move(1, obj(R"({"t":"udraw"})")), QStringLiteral("not_your_turn"));
        QCOMPARE(t.session.move(2, obj(R"({"t":"udraw"})")), QStringLiteral("not_your_turn"));
        QCOMPARE(t.session.move(-1, obj(R"({"t":"uno_catch"})")), QStringLiteral("not_your_turn"));
        // It is seat 0's turn, so the refusal is about the card, which arrives as an object where
        // text belongs.
        QCOMPARE(t.session.move(0, obj(R"({"t":"uply","card":{"x":1}})")),
                 QStringLiteral("illegal"));
        const int before = t.changes;
        QCOMPARE(t.session.move(0, obj(R"({"t":"uno"})")), QStringLiteral("no_uno"));
        QVERIFY2(t.changes == before, "a refused move changes no view");

        QVERIFY(t.playToTheEnd() == false); // the player never moves and there is no timer
        // With a bot in the seat that was holding things up the game runs to its end, which shows
        // that the refused moves did no lasting harm.
        t.session.setSeat(0, {QStringLiteral("بوت سالم"), true, QStringLiteral("fast")});
        QVERIFY(t.playToTheEnd());
        QCOMPARE(t.session.move(0, obj(R"({"t":"udraw"})")), QStringLiteral("not_your_turn"));
    }

    // A player who leaves mid-game is replaced by a bot, which plays on under its own name.
    void botTakesOverASeat()
    {
        Table t;
        QList<SeatInfo> seats = bots(3);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, seats, 21), QString());
        // A minute is plenty for the bots to bring the turn round to seat 0. No timer was asked
        // for, so the seat is still waiting afterwards.
        t.clock.advance(60'000);
        QVERIFY(t.view(0).boolean("myTurn"));
        const int before = t.changes;
        t.session.setSeat(0, {QStringLiteral("بوت سالم"), true, {}});
        // Changing the seat counts as one change in itself, before the new bot has made any move.
        QCOMPARE(t.changes, before + 1);
        QCOMPARE(asStr(t.session.state(1).list("names").front()), QStringLiteral("بوت سالم"));
        t.events.clear();
        // Neither the room nor the new bot names a pace, so its first move is due after the
        // default 1500 ms.
        t.clock.advance(1500);
        QVERIFY2(std::any_of(t.events.begin(), t.events.end(),
                             [](const GameEvent& e) {
                                 return e.to == -1 &&
                                        e.text.startsWith(QStringLiteral("بوت سالم "));
                             }),
                 "the bot moved for the seat, and is named as it is now");
        QVERIFY(t.playToTheEnd());
        QCOMPARE(t.results.first().seats[0].name, QStringLiteral("بوت سالم"));
        QVERIFY(t.results.first().seats[0].bot);
    }

    // A player down to one card who does not call is caught by a bot: at the bot's pace
    // once the room's time to call has run out, never before.
    void catchWaitsForTheTimeToCall_data()
    {
        QTest::addColumn<int>("callWin");
        QTest::newRow("open") << 0;
        QTest::newRow("three seconds") << 3000;
        QTest::newRow("five seconds") << 5000;
    }
    void catchWaitsForTheTimeToCall()
    {
        QFETCH(int, callWin);
        int caught = 0;
        // Not each seed brings the player down to one card and into a catch, so games are played
        // until three catches are seen or forty seeds are used up.
        for (quint64 seed = 1; seed <= 40 && caught < 3; ++seed) {
            Table t;
            QList<SeatInfo> seats = bots(2);
            seats[0] = {QStringLiteral("سالم"), false, {}};
            ViewPlayer player{0};
            Clock::Timer think;
            // The time at which the player's own move left one card, or -1 while the hand has any
            // other size.
            qint64 downToOne = -1;
            t.afterChange = [&] {
                const J v = t.view(0);
                if (v.list("hand").size() != 1)
                    downToOne = -1;
                // The player takes ten seconds over each turn and never calls.
                if (v.boolean("myTurn") && !think.pending()) {
                    think = t.clock.after(10'000, [&] {
                        // Makes next() believe the call was already sent, so a player with one
                        // card left goes on to a normal move and stays open to being caught.
                        player.called = true;
                        std::optional<J> m = player.next(t.view(0));
                        // next() offers a catch before a turn move, so catches are sent first
                        // until it comes up with the actual move.
                        while (m && m->str("t") == u"uno_catch") {
                            t.session.move(0, *m);
                            m = player.next(t.view(0));
                        }
                        if (m && t.session.move(0, *m).isEmpty() &&
                            t.view(0).list("hand").size() == 1)
                            downToOne = t.clock.now();
                    });
                }
            };
            // Replaces the recorder that Table installed, so the table's events list stays empty
            // in this test. The check inside returns from the lambda alone; Qt Test still marks
            // the test as failed.
            t.session.onEvent = [&](const QString& text, int) {
                if (text.startsWith(QStringLiteral("بوت نور التقط سالم"))) {
                    ++caught;
                    // A bot due to move as the time runs out catches at once.
                    QVERIFY2(t.clock.now() >= downToOne + callWin &&
                                 t.clock.now() <= downToOne + callWin + 1500,
                             qPrintable(QStringLiteral("caught %1 ms after the last card but one")
                                            .arg(t.clock.now() - downToOne)));
                }
            };
            J opts;
            opts.put("callWin", callWin);
            QCOMPARE(t.session.start(QStringLiteral("uno"), opts, seats, seed), QString());
            QVERIFY(t.playToTheEnd());
            think.cancel();
        }
        QVERIFY2(caught >= 3, "the player was caught now and then");
    }

    // Whatever arrives as a move, the table neither breaks nor lets a seat act out of turn,
    // and the game still plays to its end.
    void junkMovesNeverBreakTheTable()
    {
        Table t;
        QList<SeatInfo> seats = bots(4);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        seats[2] = {QStringLiteral("نور"), false, {}};
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, seats, 77), QString());
        // The fixed seed gives the same stream of junk on each run, so a failure can be repeated.
        QRandomGenerator random(5);
        const QStringList types{"uply", "udraw", "upass", "uno", "uno_catch", "", "state", "x"};
        const QList<Value> junk{Value(),
                                Value(true),
                                Value(3.5),
                                Value(-1),
                                Value("R7"),
                                Value("wild"),
                                Value("G"),
                                Value(List{Value("R")}),
                                Value(J{{"card", "R7"}}),
                                Value(QString(5000, u'x'))};
        int taken = 0;
        for (int i = 0; i < 3000 && t.session.running(); ++i) {
            // Gives -1 to 4, which covers a spectator, the four real seats and one seat past the
            // end.
            const int seat = int(random.bounded(6)) - 1;
            const J before = t.view(seat);
            J m;
            m.put("t", types[random.bounded(int(types.size()))]);
            for (const char* key : {"card", "color", "uno"}) {
                if (random.bounded(2))
                    m.put(key, junk[random.bounded(int(junk.size()))]);
            }
            // Half the time a card the seat does hold, and a real colour.
            const List hand = before.list("hand");
            // Random values alone would rarely make a legal move. Seats without a visible hand,
            // such as the spectator's, skip this.
            if (!hand.empty() && random.bounded(2)) {
                m.put("card", hand[random.bounded(int(hand.size()))]);
                m.put("color", QString(QStringLiteral("RGBY")[random.bounded(4)]));
            }
            const QString code = t.session.move(seat, m);
            if (code.isEmpty()) {
                ++taken;
                QVERIFY2(seat == 0 || seat == 2, "only a seated player's move is taken");
            } else {
                // A refused move must leave that seat's view exactly as it was, down to the
                // written text.
                QCOMPARE(Json::write(t.view(seat)), Json::write(before));
            }
            // 1500 ms is one default bot pace, so the bots get to move between the junk and the
            // turn keeps coming back to the players.
            if (i % 10 == 0)
                t.clock.advance(1500);
        }
        QVERIFY2(taken > 0, "some of the moves were good ones");
        // No more moves are sent for these seats, so bots have to take them over for the game to
        // finish.
        t.session.setSeat(0, {QStringLiteral("بوت سالم"), true, {}});
        t.session.setSeat(2, {QStringLiteral("بوت نور"), true, {}});
        QVERIFY(t.playToTheEnd());
        QCOMPARE(t.session.botRefusals(), 0);
    }

    // The room may end the session from inside any of its callbacks.
    void callbacksMayEndTheSession()
    {
        ManualClock clock(0);
        auto session = std::make_unique<GameSession>(clock);
        int events = 0;
        // The fifth event destroys the session while it is still inside the call that reports it,
        // so the session must not touch its own members once this returns.
        session->onEvent = [&](const QString&, int) {
            if (++events == 5)
                session.reset();
        };
        QCOMPARE(session->start(QStringLiteral("uno"), {}, bots(4), 2), QString());
        // The clock outlives the session, so a timer left behind would fire somewhere in these ten
        // minutes. The count staying at 5 shows that no further event came.
        clock.advance(600'000);
        QVERIFY2(!session && events == 5, "nothing ran after the session was gone");

        // A move made from inside onChange is taken and its change told after.
        Table t;
        QList<SeatInfo> seats = bots(2);
        seats[0] = {QStringLiteral("سالم"), false, {}};
        ViewPlayer player{0};
        int refused = 0;
        // Set before the start, so the player may answer the very first change. Each accepted move
        // reports a change of its own, and the hook then looks for the next move.
        t.afterChange = [&] {
            if (const std::optional<J> m = player.next(t.view(0)))
                refused += t.session.move(0, *m).isEmpty() ? 0 : 1;
        };
        QCOMPARE(t.session.start(QStringLiteral("uno"), {}, seats, 4), QString());
        QVERIFY(t.playToTheEnd());
        QCOMPARE(refused, 0);
        QCOMPARE(t.results.size(), 1);
    }
};

QTEST_GUILESS_MAIN(GameSessionTest)
#include "tst_game_session.moc"
