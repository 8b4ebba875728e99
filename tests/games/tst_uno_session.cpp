// SPDX-License-Identifier: GPL-3.0-or-later
// A whole game of Uno played by keys over a real loopback WebSocket: the client signs in, the
// server seats it at a table with three bots and sends each seat's view as the game goes; a
// player who only hears the screen answers with Down and Enter. Every move the client sends
// must be the one the table accepts next, the turns are spoken once each, and the result is
// heard. The server here follows a script, so each step is checked as it happens;
// tst_uno_rules_table plays whole matches against the server's own rules and bots.
#include "GameKit.h"
#include "UnoKeyPlayer.h"

#include "support/TestServer.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const QString names = QStringLiteral(R"(["بوت سامي","ليلى","بوت علي","بوت مريم"])");
constexpr int me = 1;

QString view(int turn, const QString& hand, const QString& top, const QString& colour,
             const QString& extra = {})
{
    return QStringLiteral(R"({"t":"state","seat":%1,"names":%2,"view":{"myTurn":%3,"turn":%4,)"
                          R"("over":false,"winner":0,"hand":%5,"top":"%6","color":"%7",)"
                          R"("pend":0,"mustPlayDrawn":false,"unoNeed":-1,"counts":[5,%8,4,6],)"
                          R"("scores":[0,0,0,0],"out":[false,false,false,false],"round":1,)"
                          R"("target":300,"mode":1%9}})")
        .arg(me)
        .arg(names)
        .arg(turn == me ? u"true" : u"false")
        .arg(turn)
        .arg(hand, top, colour)
        .arg(hand.count(u',') + 1)
        .arg(extra);
}

// What the table sends, then the one move it accepts next ("" for none: the views go on).
struct Step
{
    QStringList views;
    QString move;
};

QList<Step> script()
{
    const QString hand = QStringLiteral(R"(["R5","G2","wild","Y1"])");
    return {
        {{QStringLiteral(R"({"t":"room","room":{"id":"r7","game":"uno","players":%1,)"
                         R"("started":true,"opts":{"timer":0}}})")
              .arg(names),
          view(0, hand, "R7", "R"), view(1, hand, "R7", "R")},
         R"({"t":"uply","card":"R5"})"},
        {{view(2, R"(["G2","wild","Y1"])", "R5", "R"), view(3, R"(["G2","wild","Y1"])", "R2", "R"),
          view(0, R"(["G2","wild","Y1"])", "B2", "B"), view(1, R"(["G2","wild","Y1"])", "B9", "B")},
         R"({"t":"uply","card":"wild","color":"G"})"},
        {{view(2, R"(["G2","Y1"])", "wild", "G", R"(,"unoNeed":2)")}, R"({"t":"uno_catch"})"},
        {{view(1, R"(["B4","Y1"])", "G5", "G")}, R"({"t":"udraw"})"},
        {{view(1, R"(["B4","Y1","G2"])", "G5", "G", R"(,"mustPlayDrawn":true)")},
         R"({"t":"uply","card":"G2"})"},
        {{view(2, R"(["B4","Y1"])", "G2", "G"), view(3, R"(["B4","Y1"])", "Y2", "Y"),
          view(0, R"(["B4","Y1"])", "Y8", "Y"), view(1, R"(["Y1"])", "Y3", "Y", R"(,"unoNeed":1)")},
         R"({"t":"uno"})"},
        {{view(1, R"(["Y1"])", "Y3", "Y")}, R"({"t":"uply","card":"Y1"})"},
        {{QStringLiteral(R"({"t":"state","seat":1,"names":%1,"view":{"myTurn":false,"turn":1,)"
                         R"("over":true,"winner":1,"hand":[],"top":"Y1","color":"Y",)"
                         R"("counts":[2,0,3,1],"scores":[0,57,0,0]}})")
              .arg(names)},
         {}},
    };
}

} // namespace

class TestUnoSession : public QObject
{
    Q_OBJECT

private slots:
    void aWholeGameByKeys()
    {
        TestServer server;
        QVERIFY(server.start());
        GameKit kit([&server](RootOptions& options) { options.endpoints = {server.base()}; });
        TestRoot& t = kit.t;
        int handled = 0;
        QObject::connect(&t.root->net(), &Net::message, [&handled](const J&) { ++handled; });
        t.secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-uno"));
        t.app().start();
        QTRY_COMPARE(kit.title(), QStringLiteral("الردهة"));
        QTRY_COMPARE(server.received(), QStringList{QStringLiteral(R"({"t":"list"})")});
        kit.clear();

        UnoKeyPlayer player(t);
        int pushed = 0;
        QStringList accepted;
        for (const Step& step : script()) {
            for (const QString& message : step.views) {
                server.push(message);
                ++pushed;
            }
            QTRY_COMPARE(handled, pushed);
            const int before = int(server.received().size());
            // A black card takes two presses: the card, then the colour.
            for (int presses = 0; !step.move.isEmpty() && presses < 3; ++presses) {
                if (server.received().size() > before)
                    break;
                QVERIFY2(!player.move().isEmpty(),
                         qPrintable(QStringLiteral("nothing to press for %1 on %2")
                                        .arg(step.move, kit.labels().join(u'/'))));
                QTest::qWait(0);
            }
            if (step.move.isEmpty())
                continue;
            QTRY_COMPARE(server.received().size(), before + 1);
            QCOMPARE(server.received().last(), step.move);
            accepted.append(step.move);
        }
        QCOMPARE(accepted.size(), 7);
        QVERIFY2(player.choice().isEmpty(), "nothing is left to press once the game is over");

        kit.advance(Games::resultDelayMs);
        const QStringList logged = kit.record.filter(QRegularExpression(QStringLiteral("^said: ")));
        QCOMPARE(logged,
                 (QStringList{
                     "said: بدأت لعبة أونو. تخلص من كل أوراقك قبل الآخرين. الدور على بوت سامي",
                     "said: دورك",
                     "said: استعد. دورك بعد هذا الدور",
                     "said: دورك",
                     "said: اختر اللون",
                     "said: دورك",
                     "said: استعد. دورك بعد هذا الدور",
                     "said: دورك",
                     "said: مبروك! فزت وربحت عشر عملات",
                 }));
        const QStringList sounds =
            kit.record.filter(QRegularExpression(QStringLiteral("^played: (?!open|close|door)")));
        QCOMPARE(sounds,
                 (QStringList{"played: whistle_start", "played: turn", "played: place",
                              "played: notify", "played: turn", "played: place", "played: turn",
                              "played: draw", "played: place", "played: notify", "played: turn",
                              "played: place", "played: whistle_end", "played: win"}));
        QCOMPARE(kit.labels().first(), QStringLiteral("فزت! تمت إضافة عشر عملات"));
    }
};

QTEST_MAIN(TestUnoSession)
#include "tst_uno_session.moc"
