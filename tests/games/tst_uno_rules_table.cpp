// SPDX-License-Identifier: GPL-3.0-or-later
// The client plays a whole match of Uno by keys against the server's own rules and bots: the
// reference server's game session (Uno's complete rules, three bots at their pace, the
// announcements) sits behind a loopback WebSocket and takes every move the client sends as
// the reference server will. Every move must be accepted, each of the player's turns is
// spoken once, and the result is heard. Time on both sides moves by hand, so the match is
// the same on every run.
#include "GameKit.h"
#include "UnoKeyPlayer.h"

#include "games/GameSession.h"
#include "support/TestServer.h"

#include <QElapsedTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int me = 1;
const QStringList seatNames{QStringLiteral("بوت سامي"), QStringLiteral("ليلى"),
                            QStringLiteral("بوت علي"), QStringLiteral("بوت مريم")};
const QStringList moveTypes{QStringLiteral("uply"), QStringLiteral("udraw"),
                            QStringLiteral("upass"), QStringLiteral("uno"),
                            QStringLiteral("uno_catch")};

// Runs the event loop until done() holds; false after the deadline.
template <typename Done> bool waitFor(Done done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

class TestUnoRulesTable : public QObject
{
    Q_OBJECT

private slots:
    void aWholeMatchAgainstTheRulesAndBots_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::newRow("seed 7") << quint64(7);
        QTest::newRow("seed 2024") << quint64(2024);
    }
    void aWholeMatchAgainstTheRulesAndBots()
    {
        QFETCH(quint64, seed);
        TestServer server;
        QVERIFY(server.start());
        GameKit kit([&server](RootOptions& options) { options.endpoints = {server.base()}; });
        TestRoot& t = kit.t;
        int handled = 0, sent = 0;
        QObject::connect(&t.root->net(), &Net::message, [&handled](const J&) { ++handled; });
        QObject::connect(&t.root->net(), &Net::sent, [&sent](const QString&) { ++sent; });
        t.secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-uno"));
        t.app().start();
        QTRY_COMPARE(kit.title(), QStringLiteral("الردهة"));
        QTRY_COMPARE(server.received().size(), 1); // the room list
        // Asked for once more before the connection opened, and dropped then.
        sent = int(server.received().size());

        // The table: the server's session, its state and events to this seat, and the moves.
        ManualClock tableClock;
        server::GameSession session(tableClock);
        int pushed = 0;
        int turnsBegun = 0;
        bool wasMine = false;
        QStringList refused;
        auto push = [&](const J& message) {
            server.push(Json::write(message));
            ++pushed;
        };
        session.onChange = [&] {
            J message{{QStringLiteral("t"), QStringLiteral("state")}};
            const J state = session.state(me);
            for (const auto& [key, value] : state.entries())
                message.put(key, value);
            const bool mine = asJ(*message.find(u"view")).boolean(QStringLiteral("myTurn"));
            turnsBegun += mine && !wasMine;
            wasMine = mine;
            push(message);
        };
        session.onEvent = [&](const QString& text, int to) {
            if (to == -1 || to == me)
                push(J{{QStringLiteral("t"), QStringLiteral("event")},
                       {QStringLiteral("text"), text}});
        };
        QObject::connect(&server, &TestServer::messageReceived, [&](const QString& text) {
            const J move = asJ(Json::parse(text));
            if (!moveTypes.contains(move.str(QStringLiteral("t"))))
                return;
            const QString code = session.move(me, move);
            if (!code.isEmpty()) {
                refused.append(text + QStringLiteral(" → ") + code);
                push(J{{QStringLiteral("t"), QStringLiteral("error")},
                       {QStringLiteral("msg"), code}});
            }
        });

        List players;
        QList<server::SeatInfo> seats;
        for (int s = 0; s < seatNames.size(); ++s) {
            players.push_back(seatNames[s]);
            seats.append({seatNames[s], s != me, QStringLiteral("fast")});
        }
        push(J{{QStringLiteral("t"), QStringLiteral("room")},
               {QStringLiteral("room"), J{{QStringLiteral("id"), QStringLiteral("r1")},
                                          {QStringLiteral("game"), QStringLiteral("uno")},
                                          {QStringLiteral("players"), players},
                                          {QStringLiteral("started"), true}}}});
        QVERIFY(waitFor([&] { return handled == pushed; }));
        kit.clear();
        QCOMPARE(
            session.start(QStringLiteral("uno"), J{{QStringLiteral("target"), 150}}, seats, seed),
            QString());

        UnoKeyPlayer player(t);
        int rounds = 0;
        for (; rounds < 20'000 && !session.over(); ++rounds) {
            // The client has heard everything the table said before it looks or acts.
            QVERIFY2(waitFor([&] { return handled == pushed; }), "the client fell behind");
            if (player.move().isEmpty()) {
                tableClock.advance(100); // the bots think
                continue;
            }
            QVERIFY2(waitFor([&] { return server.received().size() == sent; }),
                     qPrintable(QStringLiteral("the move should reach the table: %1 of %2; %3")
                                    .arg(server.received().size())
                                    .arg(sent)
                                    .arg(kit.record.mid(kit.record.size() - 8).join(u'\n'))));
        }
        QVERIFY2(
            session.over(),
            qPrintable(
                QStringLiteral("the match should end; %1 presses").arg(player.pressed.size())));
        QVERIFY(waitFor([&] { return handled == pushed; }));
        kit.advance(Games::resultDelayMs);

        QVERIFY2(refused.isEmpty(),
                 qPrintable(QStringLiteral("refused: ") + refused.join(QStringLiteral("; "))));
        QVERIFY2(player.pressed.size() > 10, "the player should have played the match");
        const QStringList said = kit.record.filter(QRegularExpression(QStringLiteral("^said: ")));
        const qsizetype turnsSpoken =
            said.filter(QRegularExpression(QStringLiteral("^said: (.*\\. )?دورك$"))).size();
        QCOMPARE(turnsSpoken, qsizetype(turnsBegun));
        const int winner = session.result()->winner;
        const QString result = winner == me
                                   ? QStringLiteral("said: مبروك! فزت وربحت عشر عملات")
                                   : QStringLiteral("said: انتهت اللعبة. فاز ") + seatNames[winner];
        QCOMPARE(said.count(result), 1);
        QCOMPARE(said.last(), result);
        qInfo("%d presses, %d turns, winner %s, %d rounds of the loop", int(player.pressed.size()),
              turnsBegun, qPrintable(seatNames[winner]), rounds);
    }
};

QTEST_MAIN(TestUnoRulesTable)
#include "tst_uno_rules_table.moc"
