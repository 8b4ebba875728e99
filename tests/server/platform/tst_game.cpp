// SPDX-License-Identifier: GPL-3.0-or-later
// Games at a room's table, over real sockets: a whole game of Uno against three bots, what
// seats and spectators see, whose moves count, and where the results go.

#include "ServerKit.h"

#include "games/Game.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

namespace {

// A macro, not a helper function, because QSKIP leaves only the function it is written in, and
// here that must be the test itself. The server it declares lives in the test's scope, so it must
// come before the players that take it: they are then destroyed first. It expands to several
// statements and cannot be the body of an unbraced if.
#define FIXTURE(f, ...)                                                                            \
    ServerFixture f{__VA_ARGS__};                                                                  \
    if (!f.ok())                                                                                   \
        QSKIP(qPrintable(f.skip()));

// Makes a public room and gives back the record from the server's reply, or an empty one when the
// reply holds none. Tests that bring in a second player read the room's id from it.
J create(Player& p, const QString& game, int max)
{
    p.skip();
    p.send(J{{u"t"_s, u"create"_s}, {u"max"_s, max}, {u"private"_s, false}, {u"game"_s, game}});
    return p.take(u"room"_s).obj(u"room"_s).value_or(J{});
}

// Reads what has already arrived and does not wait, so a caller that needs a newer state must wait
// for it first.
J lastState(const Player& p)
{
    const QList<J> states = p.all(u"state"_s);
    return states.isEmpty() ? J{} : states.last();
}

// A player with no state yet gives an empty view, not an error.
J lastView(const Player& p)
{
    return lastState(p).obj(u"view"_s).value_or(J{});
}

// A legal Uno move for a view, by the rules the client shows: follow colour or kind, answer a
// stack with a draw-two, keep a draw-four for when no card matches the colour.
J unoMove(const J& v)
{
    QStringList hand;
    for (const Value& c : v.list(u"hand"_s))
        hand.append(asStr(c));
    // A coloured card is one colour letter followed by its kind: "Rdraw2" splits into "R" and
    // "draw2". The colour to follow is read from its own field because a black card on top carries
    // none. With "wild" on top the kind becomes "ild", which no coloured card matches, so only the
    // colour counts.
    const QString color = v.str(u"color"_s);
    const QString topKind = v.str(u"top"_s).mid(1);
    const int pend = v.integer(u"pend"_s);
    auto black = [](const QString& c) { return c == u"wild"_s || c == u"wild4"_s; };
    bool colourInHand = false;
    // The whole hand is looked through before any card is chosen, since whether a draw-four may be
    // played depends on the cards after it too.
    for (const QString& c : hand)
        colourInHand = colourInHand || (!black(c) && c.left(1) == color);
    auto playable = [&](const QString& c) {
        // While a penalty is pending the colour does not matter: "Bdraw2" answers a red draw-two,
        // but neither black card does.
        if (pend > 0)
            return !black(c) && c.mid(1) == u"draw2"_s;
        if (c == u"wild4"_s)
            return !colourInHand;
        if (c == u"wild"_s)
            return true;
        return c.left(1) == color || c.mid(1) == topKind;
    };
    // The first playable card in hand order is taken, with no strategy: a wild that stands before
    // a matching coloured card is played first.
    for (const QString& c : hand) {
        if (!playable(c))
            continue;
        J move{{u"t"_s, u"uply"_s}, {u"card"_s, c}};
        // A black card's move must name the next colour. Red is named whatever the hand holds.
        if (black(c))
            move.put(u"color"_s, u"R"_s);
        return move;
    }
    // Reached only when no card in the hand can be played. After a draw the turn is passed;
    // otherwise a card is drawn, which is also how a pending penalty is taken.
    if (v.boolean(u"mustPlayDrawn"_s))
        return J{{u"t"_s, u"upass"_s}};
    return J{{u"t"_s, u"udraw"_s}};
}

// Plays the humans' turns with unoMove and lets the clock run for the bots, until the game is
// over for every human; false when it does not end.
bool playToEnd(ServerFixture& server, const QList<Player*>& humans, int* movesSent = nullptr,
               bool humansPlay = true)
{
    // A step either plays human turns or moves the clock, and the bound turns a game that hangs
    // into a false result instead of an endless test.
    for (int step = 0; step < 40'000; ++step) {
        // Only the listed humans are asked, each by their own last view. An empty list counts as
        // over at once.
        bool allOver = true;
        for (Player* p : humans)
            allOver = allOver && lastView(*p).boolean(u"over"_s);
        if (allOver)
            return true;
        bool moved = false;
        for (Player* p : humans) {
            // Read afresh for each player, since the move of the one before may have just handed
            // over the turn. Two humans can so both play within one step.
            const J v = lastView(*p);
            // With humansPlay false nobody sends anything, and each human turn has to run out on
            // the server's clock.
            if (!humansPlay || !v.boolean(u"myTurn"_s) || v.boolean(u"over"_s))
                continue;
            // Both counts are taken before sending, so an answer that comes quickly is still seen
            // as new.
            const int before = int(p->all(u"state"_s).size());
            const qsizetype errors = p->all(u"error"_s).size();
            const J move = unoMove(v);
            p->send(move);
            // Down to one card: call it before a bot catches it.
            if (move.str(u"t"_s) == u"uply"_s && v.list(u"hand"_s).size() == 2)
                p->send(J{{u"t"_s, u"uno"_s}});
            // Counts moves as sent, including one that is then refused, but not the call for the
            // last card.
            if (movesSent)
                ++*movesSent;
            // The move answered by a new state (or a refusal).
            (void)QTest::qWaitFor(
                [&] {
                    return p->all(u"state"_s).size() > before || p->all(u"error"_s).size() > errors;
                },
                5000);
            // A refusal means unoMove and the server disagree on the rules. unoMove depends on the
            // view alone, so calling it again here prints the very move that was refused.
            if (p->all(u"error"_s).size() > errors) {
                qWarning() << "refused:" << text(p->all(u"error"_s).last()) << text(unoMove(v))
                           << text(v);
                return false;
            }
            moved = true;
        }
        // The clock moves only when no human did. Without human moves it goes in larger leaps: a
        // turn of 15 seconds passes in 8 steps of 2000 ms instead of 60 steps of 250 ms.
        if (!moved)
            server.advance(humansPlay ? 250 : 2000, 250);
    }
    return false;
}

} // namespace

// Each test builds its own server and players, so none depends on what another left behind or on
// their order.
class GameTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeUnoGameAgainstThreeBots();
    void spectatorsSeeNoHand();
    // Qt Test pairs this with the test by name: the name plus "_data". Renaming one without the
    // other leaves the test without its rows.
    void movesCountOnlyForTheirOwnSeat_data();
    void movesCountOnlyForTheirOwnSeat();
    void aPlayerWhoLeavesIsReplacedByABot();
    void aTimedOutPlayerIsPlayedFor();
    void sittingOutARound();
    void unavailableGameDoesNotStart();
};

void GameTest::wholeUnoGameAgainstThreeBots()
{
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.enter(u"Lina"_s));
    create(p, u"uno"_s, 4);
    p.send(J{{u"t"_s, u"addbots"_s}, {u"count"_s, 3}, {u"speed"_s, u"fast"_s}});
    QVERIFY(QTest::qWaitFor([&] { return p.record().list(u"players"_s).size() == 4; }, 5000));
    p.send(J{{u"t"_s, u"start"_s}});
    const J first = p.take(u"state"_s);
    // The creator has seat 0 and the bots follow in order. The winner and turn checks below rely
    // on that seat.
    QCOMPARE(first.integer(u"seat"_s), 0);
    QCOMPARE(text(*first.find(u"names"_s)), u"[\"Lina\",\"بوت ١\",\"بوت ٢\",\"بوت ٣\"]"_s);
    QCOMPARE(first.obj(u"view"_s)->list(u"hand"_s).size(), size_t(7));
    QCOMPARE(p.record().boolean(u"started"_s), true);
    QCOMPARE(p.record().str(u"phase"_s), u"playing"_s);

    int moves = 0;
    QVERIFY2(playToEnd(server, {&p}, &moves), "the game comes to its end");
    QVERIFY2(moves > 5, "the human played");
    QCOMPARE(p.all(u"error"_s).size(), qsizetype(0));
    // Every view was this seat's: its turn only when the turn was its own.
    for (const J& s : p.all(u"state"_s)) {
        const J v = *s.obj(u"view"_s);
        QCOMPARE(s.integer(u"seat"_s), 0);
        if (v.boolean(u"myTurn"_s))
            QCOMPARE(v.integer(u"turn"_s), 0);
    }
    const J end = lastView(p);
    // The winner is a seat number, and either outcome is accepted. Every expected value below
    // follows from it: with winner 2, Lina has one game, no win and no coins; with winner 0, one
    // win and 10 coins.
    const int winner = end.integer(u"winner"_s);
    QVERIFY(winner >= 0 && winner < 4);

    // The room is open for the next game; the result went into the record, statistics,
    // history and coins.
    QVERIFY(QTest::qWaitFor([&] { return !p.record().boolean(u"started"_s); }, 5000));
    QCOMPARE(p.record().str(u"phase"_s), u"waiting"_s);
    const J me = *p.take(u"hello"_s).obj(u"me"_s);
    QCOMPARE(me.integer(u"wins"_s), winner == 0 ? 1 : 0);
    QCOMPARE(me.integer(u"coins"_s), winner == 0 ? 10 : 0);
    p.send(J{{u"t"_s, u"stats"_s}});
    const J stats = p.take(u"stats"_s);
    // Compared as written JSON, so the order of the keys and the absence of further ones are
    // checked as well.
    QCOMPARE(text(*stats.find(u"totals"_s)),
             u"{\"games\":1,\"wins\":"_s + QString::number(winner == 0 ? 1 : 0) + u"}"_s);
    QCOMPARE(text(*stats.find(u"games"_s)), u"[{\"game\":\"uno\",\"games\":1,\"wins\":"_s +
                                                QString::number(winner == 0 ? 1 : 0) + u"}]"_s);
    p.send(J{{u"t"_s, u"history"_s}});
    QCOMPARE(text(*p.take(u"history"_s).find(u"list"_s)),
             u"[{\"game\":\"uno\",\"won\":"_s + (winner == 0 ? u"true"_s : u"false"_s) + u"}]"_s);
    // A second game starts from the same room.
    p.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(QTest::qWaitFor([&] { return p.record().boolean(u"started"_s); }, 5000));
}

void GameTest::spectatorsSeeNoHand()
{
    FIXTURE(server);
    Player p(server), s(server);
    QVERIFY(p.enter(u"Lina"_s));
    QVERIFY(s.enter(u"Sami"_s));
    const J room = create(p, u"uno"_s, 4);
    p.send(J{{u"t"_s, u"addbots"_s}, {u"count"_s, 3}, {u"speed"_s, u"slow"_s}});
    p.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(!p.take(u"state"_s).isEmpty());
    s.send(J{{u"t"_s, u"spectate"_s}, {u"id"_s, room.str(u"id"_s)}});
    const J watched = *s.take(u"spectating"_s).obj(u"room"_s);
    QCOMPARE(text(*watched.find(u"specs"_s)), u"[\"Sami\"]"_s);
    const J seatless = s.take(u"state"_s);
    // The fallback 99 tells a missing seat from the -1 that stands for having none.
    QCOMPARE(seatless.integer(u"seat"_s, 99), -1);
    QCOMPARE(seatless.obj(u"view"_s)->list(u"hand"_s).size(), size_t(0));
    QCOMPARE(seatless.obj(u"view"_s)->boolean(u"myTurn"_s), false);
    // Following a seat: that seat's table, as its player hears it.
    s.send(J{{u"t"_s, u"watch"_s}, {u"seat"_s, 0}});
    const J followed = s.take(u"state"_s);
    QCOMPARE(followed.integer(u"seat"_s), 0);
    // Both hands are compared as text, so the follower must get the same cards in the same order
    // as the player.
    QCOMPARE(text(*followed.obj(u"view"_s)->find(u"hand"_s)), text(*lastView(p).find(u"hand"_s)));
    // The spectator's moves are nobody's.
    s.send(unoMove(*followed.obj(u"view"_s)));
    // When it is seat 0's turn the move sent is a legal one for that seat, so the refusal rests on
    // who sent it and not on the card.
    QCOMPARE(s.take(u"error"_s).str(u"msg"_s), u"not_your_turn"_s);
    // Players in the room are not told what a spectator follows.
    p.skip();
    // No seat 9 exists at a table of four.
    s.send(J{{u"t"_s, u"watch"_s}, {u"seat"_s, 9}});
    QCOMPARE(s.take(u"error"_s).str(u"msg"_s), u"illegal"_s);
    QVERIFY(!p.sees(u"event"_s, 100));
}

void GameTest::movesCountOnlyForTheirOwnSeat_data()
{
    // "who" selects the sender and the message; "error" is the expected code, and an empty one
    // means the move must be accepted.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("error");
    QTest::newRow("the player whose turn it is") << u"turn"_s << u""_s;
    QTest::newRow("another player at the table") << u"other"_s << u"not_your_turn"_s;
    QTest::newRow("a seat given in the move") << u"other with seat"_s << u"not_your_turn"_s;
    QTest::newRow("someone in the lobby") << u"lobby"_s << u"unknown"_s;
    QTest::newRow("a move of another game") << u"wrong game"_s << u"illegal"_s;
}

void GameTest::movesCountOnlyForTheirOwnSeat()
{
    QFETCH(QString, who);
    QFETCH(QString, error);
    FIXTURE(server);
    Player a(server), b(server), c(server);
    QVERIFY(a.enter(u"Amal"_s));
    QVERIFY(b.enter(u"Badr"_s));
    QVERIFY(c.enter(u"Chadi"_s));
    // Two seats for two humans leave no place for a bot, so no bot's move can add a state while
    // the test counts them.
    const J room = create(a, u"uno"_s, 2);
    b.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!b.take(u"room"_s).isEmpty());
    a.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(!a.take(u"state"_s).isEmpty());
    QVERIFY(!b.take(u"state"_s).isEmpty());
    // Either player may have the first turn, so the roles are taken from the view.
    Player& toMove = lastView(a).boolean(u"myTurn"_s) ? a : b;
    Player& waiting = &toMove == &a ? b : a;
    // Legal for the player to move. The rows with another sender send this same move, so only the
    // sender can be the reason for their refusal.
    const J move = unoMove(lastView(toMove));
    Player* sender = &toMove;
    J sent = move;
    // The prefix matches both "other" and "other with seat".
    if (who.startsWith(u"other"_s))
        sender = &waiting;
    // The waiting player claims the mover's seat. The expected error stays the same, so the field
    // gives no right to that seat.
    if (who == u"other with seat"_s)
        sent.put(u"seat"_s, lastState(toMove).integer(u"seat"_s));
    if (who == u"lobby"_s)
        sender = &c;
    // Sent by the player whose turn it is, so the refusal is about the kind of move and not about
    // the turn.
    if (who == u"wrong game"_s)
        sent = J{{u"t"_s, u"lmove"_s}, {u"token"_s, 0}};
    const int before = int(toMove.all(u"state"_s).size());
    sender->skip();
    sender->send(sent);
    if (error.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return toMove.all(u"state"_s).size() > before; }, 5000));
        QVERIFY(!sender->sees(u"error"_s, 100));
    } else {
        QCOMPARE(sender->take(u"error"_s).str(u"msg"_s), error);
        QVERIFY2(!toMove.sees(u"state"_s, 200), "nothing moved");
        // The total is compared too, to catch a state that arrived while the error was awaited.
        QCOMPARE(int(toMove.all(u"state"_s).size()), before);
    }
}

void GameTest::aPlayerWhoLeavesIsReplacedByABot()
{
    FIXTURE(server);
    Player a(server), b(server);
    QVERIFY(a.enter(u"Amal"_s));
    QVERIFY(b.enter(u"Badr"_s));
    // Three seats and two humans: the start fills the third with a bot, which is why the
    // replacement for Badr gets the next number.
    const J room = create(a, u"uno"_s, 3);
    b.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!b.take(u"room"_s).isEmpty());
    a.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(!b.take(u"state"_s).isEmpty());
    QCOMPARE(text(*lastState(a).find(u"names"_s)), u"[\"Amal\",\"Badr\",\"بوت ١\"]"_s);
    a.skip();
    b.send(J{{u"t"_s, u"leave"_s}});
    QVERIFY(!b.take(u"left"_s).isEmpty());
    // The new bot takes over Badr's place in the middle, so the other seats keep their numbers.
    QVERIFY(QTest::qWaitFor(
        [&] { return text(*lastState(a).find(u"names"_s)) == u"[\"Amal\",\"بوت ٢\",\"بوت ١\"]"_s; },
        5000));
    QVERIFY(a.take(u"event"_s).str(u"text"_s).contains(u"Badr"_s));
    QCOMPARE(text(*a.record().find(u"players"_s)), u"[\"Amal\",\"بوت ٢\",\"بوت ١\"]"_s);
    // The game goes on to its end with the bot in that seat; only Amal's result is kept.
    QVERIFY(playToEnd(server, {&a}));
    QVERIFY(QTest::qWaitFor([&] { return !a.record().boolean(u"started"_s); }, 5000));
    b.send(J{{u"t"_s, u"stats"_s}});
    QCOMPARE(text(*b.take(u"stats"_s).find(u"totals"_s)), u"{\"games\":0,\"wins\":0}"_s);
}

void GameTest::aTimedOutPlayerIsPlayedFor()
{
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.enter(u"Lina"_s));
    create(p, u"uno"_s, 2);
    p.send(J{{u"t"_s, u"setopt"_s}, {u"key"_s, u"timer"_s}, {u"value"_s, 15}});
    // The start waits until the room's record shows the new limit, so the game begins with it.
    QVERIFY(QTest::qWaitFor([&] { return p.record().obj(u"opts"_s)->integer(u"timer"_s) == 15; },
                            5000));
    p.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(!p.take(u"state"_s).isEmpty());
    // Wait for the human's turn, then let the time run out.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (lastView(p).boolean(u"myTurn"_s))
                return true;
            // The check itself drives the game: each time it finds that it is not Lina's turn, it
            // lets half a second pass on the server for the bot.
            server.advance(500);
            return false;
        },
        30'000));
    const int states = int(p.all(u"state"_s).size());
    p.skip();
    // 14 seconds stay below the limit of 15, and the 1.5 seconds added later bring the total to
    // 15.5, just past it.
    server.advance(14'000, 500);
    // Other events may come in this time; only a last event that tells of a timeout fails the
    // check.
    QVERIFY2(!p.sees(u"event"_s, 100) ||
                 !p.all(u"event"_s).last().str(u"text"_s).contains(u"انتهى وقت"_s),
             "not yet");
    server.advance(1500, 500);
    QVERIFY(QTest::qWaitFor(
        [&] {
            // All events are searched, since others can follow the one about the timeout.
            for (const J& e : p.all(u"event"_s)) {
                if (e.str(u"text"_s).contains(u"انتهى وقت Lina"_s))
                    return true;
            }
            return false;
        },
        5000));
    QVERIFY2(p.all(u"state"_s).size() > states, "the server's move changed the table");
    // Nobody has to move for the game to end.
    QVERIFY(playToEnd(server, {&p}, nullptr, false));
}

void GameTest::sittingOutARound()
{
    FIXTURE(server);
    Player a(server), b(server);
    QVERIFY(a.enter(u"Amal"_s));
    QVERIFY(b.enter(u"Badr"_s));
    const J room = create(a, u"uno"_s, 3);
    b.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!b.take(u"room"_s).isEmpty());
    // The name is written in other letter case than Badr entered it, so this also checks that case
    // does not matter.
    a.send(J{{u"t"_s, u"skip"_s}, {u"name"_s, u"BADR"_s}});
    QVERIFY(QTest::qWaitFor([&] { return b.record().list(u"skip"_s).size() == 1; }, 5000));
    a.send(J{{u"t"_s, u"start"_s}});
    // Badr watches this round: a seatless view, his name among the spectators.
    const J watched = b.take(u"state"_s);
    QCOMPARE(watched.integer(u"seat"_s, 99), -1);
    // Badr's place is not left empty: two bots fill the three seats beside Amal.
    QCOMPARE(text(*watched.find(u"names"_s)), u"[\"Amal\",\"بوت ١\",\"بوت ٢\"]"_s);
    QVERIFY(QTest::qWaitFor([&] { return b.record().boolean(u"started"_s); }, 5000));
    QCOMPARE(text(*b.record().find(u"specs"_s)), u"[\"Badr\"]"_s);
    QVERIFY2(b.all(u"spectating"_s).isEmpty(), "he stays a player of the room");
    QVERIFY(playToEnd(server, {&a}));
    // The round over, he has a seat again, in place of a bot.
    QVERIFY(QTest::qWaitFor([&] { return !b.record().boolean(u"started"_s); }, 5000));
    // He takes the place of the last bot, not the second seat he might have had by order of
    // joining.
    QCOMPARE(text(*b.record().find(u"players"_s)), u"[\"Amal\",\"بوت ١\",\"Badr\"]"_s);
    // Sitting out holds for one round: the list is empty again without anyone taking his name off
    // it.
    QCOMPARE(text(*b.record().find(u"skip"_s)), u"[]"_s);
    QCOMPARE(text(*b.record().find(u"specs"_s)), u"[]"_s);
}

void GameTest::unavailableGameDoesNotStart()
{
    // A game whose rules this server does not have yet, while there is one.
    if (server::makeGame(u"knights"_s))
        QSKIP("every game tried here has its rules now");
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.enter(u"Lina"_s));
    create(p, u"knights"_s, 2);
    p.send(J{{u"t"_s, u"start"_s}});
    const QString code = p.take(u"error"_s).str(u"msg"_s);
    // Either code counts as a refusal; any other is printed with the failure.
    QVERIFY2(code == u"game_unavailable"_s || code == u"illegal"_s, qPrintable(code));
    QVERIFY(!p.take(u"info"_s).isEmpty());
    QCOMPARE(p.record().boolean(u"started"_s), false);
    // A refused start must not fill the free seat with a bot, as a successful one does.
    QCOMPARE(text(*p.record().find(u"players"_s)), u"[\"Lina\"]"_s);
}

// The test class is declared in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(GameTest)
#include "tst_game.moc"
