// SPDX-License-Identifier: GPL-3.0-or-later
// The session driver over the real client: what each `state` message makes the player meet
// (screens, speech, sounds, moves sent) in sequences of messages and presses, the game
// screen's rows, the real-time key hook, and views of the wrong shape.
#include "GameKit.h"

#include "app/ScreenId.h"
#include "base/Settings.h"
#include "common/GameTable.h"
#include "games/GameScreen.h"

#include <QKeyEvent>

using namespace velmora;
using namespace velmora::test;

namespace {

// The seats are the places in this list. The player sits at seat 2 in most sequences, so منى is
// the name that gives way to أنت, and سارة, علي and هدى are seats 0, 1 and 3.
const QString four = QStringLiteral(R"(["سارة","علي","منى","هدى"])");
const QString two = QStringLiteral(R"(["سارة","علي"])");
const QString opening = QStringLiteral("بدأت لعبة أونو. تخلص من كل أوراقك قبل الآخرين");

// An Uno view at a given turn; the hand and the table stay the same.
QString uno(int turn, bool mine, const QString& extra = {})
{
    // The turn and the myTurn flag are set apart from each other, so a caller has to keep them in
    // step: seat 2 is on turn with uno(2, true). Extra keys go in right after the counts and must
    // bring their own leading comma: ,"pend":2 gives "counts":[7,7,2,7],"pend":2}.
    return QStringLiteral(R"({"myTurn":%1,"turn":%2,"hand":["R5","G7"],"top":"R7","color":"R",)"
                          R"("counts":[7,7,2,7]%3})")
        .arg(mine ? u"true" : u"false")
        .arg(turn)
        .arg(extra);
}

QString over(int winner)
{
    // One arg call fills both places of %1, so the winner is also the seat on turn. The counts are
    // fixed: seat 0 holds no cards whoever wins. There is no hand, top card or colour here, which
    // shows in the status sentence of a finished game.
    return QStringLiteral(R"({"over":true,"winner":%1,"turn":%1,"counts":[0,3,4,5]})").arg(winner);
}

// Runs the steps of a sequence on a kit. Steps: "room GAME [TIMER]" (four seats), "room2 GAME"
// (two seats), "view SEAT JSON" (four names), "view2 SEAT JSON" (two names), "send JSON" (any
// message), "advance MS", "press LABEL", "key NAME", "log", "back", "rows" and "title" (noted
// in the record), "probe ID realtime|turns" (a test definition for a game id), "clear".
void run(GameKit& kit, const QStringList& steps)
{
    // The check macros return from this helper only, not from the test that called it. A failed
    // press or an unknown verb therefore ends the script early and marks the test as failed, and
    // the caller still goes on to its own comparison.
    for (const QString& step : steps) {
        // Only the first space divides a step. All that follows stays in one piece, so JSON and
        // row labels may hold spaces: "press وضعي أنا" gives the verb "press" and the label "وضعي
        // أنا".
        const QString verb = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        if (verb == u"room") {
            // A missing timer is an empty section, which toInt reads as 0: "room uno" has timer 0
            // and "room uno 15" has 15.
            kit.room(rest.section(u' ', 0, 0), rest.section(u' ', 1).toInt());
        } else if (verb == u"room2") {
            kit.room(rest, 0, two);
        } else if (verb == u"view") {
            kit.state(rest.section(u' ', 0, 0).toInt(), rest.section(u' ', 1), four);
        } else if (verb == u"view2") {
            kit.state(rest.section(u' ', 0, 0).toInt(), rest.section(u' ', 1), two);
        } else if (verb == u"send") {
            kit.dispatch(rest);
        } else if (verb == u"advance") {
            kit.advance(rest.toInt());
        } else if (verb == u"press") {
            QVERIFY2(kit.press(rest), qPrintable(QStringLiteral("no row %1").arg(rest)));
        } else if (verb == u"key") {
            // The letter S is the one name told apart; whatever else a step gives here is sent as
            // Escape.
            kit.key(rest == u"S" ? Qt::Key_S : Qt::Key_Escape);
        } else if (verb == u"log") {
            kit.t.app().showLog();
        } else if (verb == u"back") {
            kit.ui().back();
        } else if (verb == u"rows") {
            // Labels are noted without their hints, so a change in a hint alone does not show in a
            // sequence's record.
            kit.note(QStringLiteral("rows: ") + kit.labels().join(QStringLiteral(" / ")));
        } else if (verb == u"title") {
            kit.note(QStringLiteral("title: ") + kit.title());
        } else if (verb == u"probe") {
            // The step has to stand before the first view of that game, as it is the definition in
            // the registry that gives the view its rows and speech. A last word other than
            // "realtime" makes a turn-based definition.
            const QString id = rest.section(u' ', 0, 0);
            kit.games().defs().add(id, std::make_unique<ProbeDef>(kit.games(), kit, gameName(id),
                                                                  rest.endsWith(u"realtime")));
        } else if (verb == u"clear") {
            kit.clear();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
        }
    }
}

// The closing rows of a running game, in screen order, for expected lists that are joined with " /
// ". They suit only a client whose next-turn alert is still on, since the switch carries its state
// in its label.
QStringList tail(const QString& game = QStringLiteral("uno"))
{
    QStringList rows{QStringLiteral("تنبيه قرب دورك: مفعّل")};
    // The table tennis screen has no sound tour row, so its tail is one row shorter: four rows
    // against the five of other games.
    if (game != u"pingpong")
        rows.append(QStringLiteral("تعلّم الأصوات"));
    rows.append({QStringLiteral("بطاقة اللعبة"), QStringLiteral("كيف تلعب؟"),
                 QStringLiteral("انسحاب من اللعبة")});
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test and calls it once for every row of the slot with the
// same name and _data. The tests that need a client build their own GameKit, so no record, setting
// or focus passes from one row to the next.
class TestDriver : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a script and the whole record it must leave, in order. An extra redraw or a
    // sound in the wrong place fails a row just as a missing one does. A "clear" drops what the
    // setup steps recorded, so the expected list begins after it.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const QString toRoom = QStringLiteral("press العودة إلى الغرفة");
        const QString gameShown = QStringLiteral("shown: أونو");
        const QString door = QStringLiteral("played: door");
        const QString title = QStringLiteral("said (not logged): أونو");
        const QString whistle = QStringLiteral("played: whistle_start");
        const QString redrawn = QStringLiteral("redrawn: أونو");
        const QString myTurn = QStringLiteral("said: دورك");
        const QString turnSound = QStringLiteral("played: turn");
        const QString alert = QStringLiteral("said: استعد. دورك بعد هذا الدور");
        const QString lost = QStringLiteral("said: انتهت اللعبة. فاز سارة");
        const QString won = QStringLiteral("said: مبروك! فزت وربحت عشر عملات");
        const QString end = QStringLiteral("played: whistle_end");
        // Seat 2 is the player here, so a turn of 2 goes with mine set to true. The result is a
        // step for run(), not bare JSON.
        auto view = [](int turn, bool mine, const QString& extra = {}) {
            return QStringLiteral("view 2 ") + uno(turn, mine, extra);
        };
        // What a new game screen gives, in this order: the screen, its door sound, its title, the
        // starting whistle, then one logged sentence that joins the opening text and whose turn it
        // is. The turn is part of that sentence, so no turn sound comes with a first view.
        auto opened = [&](const QString& turn) {
            return QStringList{gameShown, door, title, whistle,
                               QStringLiteral("said: ") + opening + QStringLiteral(". ") + turn};
        };

        QTest::newRow("first view, another's turn")
            << QStringList{"room uno", "clear", view(0, false)}
            << opened(QStringLiteral("الدور على سارة"));
        // The 15 seconds come from the room's options and not from the view, and they are spoken
        // in Arabic-Indic digits.
        QTest::newRow("first view, my turn with a 15 s timer")
            << QStringList{"room uno 15", "clear", view(2, true)}
            << opened(QStringLiteral("دورك. معك ١٥ ثانية"));
        // The turn is announced on the change from seat 3 to seat 2. The second view differs only
        // in "pend" and the turn is still the player's, so it redraws the screen without a sound
        // or speech.
        QTest::newRow("my turn begins, and stays silent while it lasts")
            << QStringList{"room uno", view(3, false), "clear", view(2, true),
                           view(2, true, R"(,"pend":2)")}
            << QStringList{turnSound, myTurn, redrawn, redrawn};
        // Seat 1 plays right before seat 2, so the alert comes when the turn reaches 1. The same
        // turn sent again only redraws; without that rule each view within one turn would repeat
        // the alert.
        QTest::newRow("next-turn alert with four players")
            << QStringList{"room uno",     view(0, false), "clear",
                           view(1, false), view(1, false), view(2, true)}
            << QStringList{QStringLiteral("played: notify"),
                           alert,
                           redrawn,
                           redrawn,
                           turnSound,
                           myTurn,
                           redrawn};
        // With two seats, the other player's turn is always the one before the player's own. The
        // alert would come every round and tell nothing, so the view with turn 0 only redraws.
        QTest::newRow("no next-turn alert with two players")
            << QStringList{"room2 uno", QStringLiteral("view2 1 ") + uno(1, true), "clear",
                           QStringLiteral("view2 1 ") + uno(0, false),
                           QStringLiteral("view2 1 ") + uno(1, true)}
            << QStringList{redrawn, turnSound, myTurn, redrawn};
        // The press has to name the label as it reads before the change, with مفعّل. The view
        // after it has turn 1, which would give the alert if the switch were on, and here it
        // leaves a redraw and nothing else.
        QTest::newRow("next-turn alert switched off")
            << QStringList{"room uno", view(0, false), "press تنبيه قرب دورك: مفعّل",
                           "clear",    view(1, false), "rows"}
            << QStringList{redrawn,
                           QStringLiteral("rows: وضعي أنا / انتظر دورك / حالة اللعبة / تنبيه قرب "
                                          "دورك: متوقف / تعلّم الأصوات / بطاقة اللعبة / كيف تلعب؟ "
                                          "/ انسحاب من اللعبة")};
        // The end whistle sounds at once and the result follows 700 ms later. At 699 ms only the
        // noted title is there, and one more millisecond brings the sound and the sentence. The
        // second finished view must neither whistle again nor queue a second result, which the
        // last 5000 ms would bring out.
        QTest::newRow("game over twice, lost")
            << QStringList{"room uno",          view(0, false), "clear", "view 2 " + over(0),
                           "view 2 " + over(0), "advance 699",  "title", "advance 1",
                           "advance 5000"}
            << QStringList{end,
                           redrawn,
                           redrawn,
                           QStringLiteral("title: أونو"),
                           QStringLiteral("played: lose"),
                           lost};
        // The winner is seat 2, the player's own. The result rows are on the screen at once, while
        // the winning sound and the spoken result wait for the 700 ms.
        QTest::newRow("game won")
            << QStringList{"room uno",          view(0, false), "clear",
                           "view 2 " + over(2), "rows",         "advance 700"}
            << QStringList{end, redrawn,
                           QStringLiteral("rows: فزت! تمت إضافة عشر عملات / العودة إلى الغرفة / "
                                          "مغادرة الغرفة"),
                           QStringLiteral("played: win"), won};
        // Seat and winner are both -1 here, so comparing them alone would call the spectator the
        // winner. A seat below 0 must be ruled out first. The winner has no entry in the names
        // either, so the general word لاعب stands in.
        QTest::newRow("a spectator never wins")
            << QStringList{"room uno", "view -1 " + uno(0, false),
                           "clear",    R"(view -1 {"over":true,"winner":-1})",
                           "rows",     "advance 700"}
            << QStringList{end, redrawn,
                           QStringLiteral("rows: انتهت اللعبة. فاز لاعب / العودة إلى الغرفة / "
                                          "مغادرة الغرفة"),
                           QStringLiteral("played: lose"),
                           QStringLiteral("said: انتهت اللعبة. فاز لاعب")};
        // Going back to the room cancels the result that is waiting. The 700 ms then pass without
        // the losing sound or the sentence, which would otherwise be heard over the room screen.
        QTest::newRow("back to the room within 700 ms")
            << QStringList{"room uno",          view(0, false), "clear",
                           "view 2 " + over(0), toRoom,         "advance 700"}
            << QStringList{end, redrawn, QStringLiteral("shown: الغرفة"), door,
                           QStringLiteral("said (not logged): الغرفة. معك الآن ٤ لاعبين")};
        // Here the server's "left" message ends the stay, not a press of the player. The waiting
        // result has to go with it, so the record stays empty.
        QTest::newRow("the room left within 700 ms")
            << QStringList{"room uno", view(0, false), "view 2 " + over(0), "send {\"t\":\"left\"}",
                           "clear",    "advance 700"}
            << QStringList{};
        // Speech and sounds do not wait for the game screen to be on top, but drawing does: the
        // view leaves no redraw and the log keeps its title. On return the rows come from the
        // newest view, so the two cards of the hand are there although no earlier screen had drawn
        // them.
        QTest::newRow("covered by the log: turn announced, screen kept, rows fresh on return")
            << QStringList{"room uno",    view(3, false), "log",  "clear",
                           view(2, true), "title",        "back", "rows"}
            << QStringList{turnSound,
                           myTurn,
                           QStringLiteral("title: السجل"),
                           QStringLiteral("played: close"),
                           gameShown,
                           title,
                           QStringLiteral("rows: وضعي أنا / ترتيب الأوراق: كما وصلت / ٥ حمراء / "
                                          "٧ خضراء / حالة اللعبة / تنبيه قرب دورك: مفعّل / تعلّم "
                                          "الأصوات / بطاقة اللعبة / كيف تلعب؟ / انسحاب من اللعبة")};
        QTest::newRow("covered by the game card: the result is still spoken")
            << QStringList{"room uno", view(0, false),      "press بطاقة اللعبة",
                           "clear",    "view 2 " + over(0), "advance 700",
                           "title"}
            << QStringList{end, QStringLiteral("played: lose"), lost,
                           QStringLiteral("title: بطاقة اللعبة")};
        // A running view after a finished one begins a new game. The whistle and the opening
        // sentence come again, but the screen is the same one, so it is redrawn rather than shown
        // and neither the door sound nor the title is repeated.
        QTest::newRow("a new game after one ended, on the same screen")
            << QStringList{"room uno", view(0, false), "view 2 " + over(0), "advance 700",
                           "clear",    view(3, false), "view 2 " + over(2), "advance 700"}
            << QStringList{
                   whistle, QStringLiteral("said: ") + opening + QStringLiteral(". الدور على هدى"),
                   redrawn, end,
                   redrawn, QStringLiteral("played: win"),
                   won};
        // The new game drops the result still waiting from the last one, so the final 700 ms add
        // nothing. The player's turn is told inside the opening sentence and not by a turn sound
        // of its own.
        QTest::newRow("a new game while the last result is still awaited")
            << QStringList{"room uno", view(0, false), "view 2 " + over(0),
                           "clear",    view(2, true),  "advance 700"}
            << QStringList{whistle, QStringLiteral("said: ") + opening + QStringLiteral(". دورك"),
                           redrawn};
        // Turn 1 is the seat before the player's, yet no next-turn alert is expected: the first
        // view of a game only opens it. The return to the room ended the old screen, so this view
        // gives the full opening again.
        QTest::newRow("after the room, the next game is a new screen")
            << QStringList{"room uno", view(0, false), "view 2 " + over(0),
                           toRoom,     "clear",        view(1, false)}
            << opened(QStringLiteral("الدور على علي"));
        // The view has no round, target or mode, so the sentence falls back on round 1, a target
        // of 300 and the first mode. The counts [7,7,2,7] are read by seat, with seat 2 spoken as
        // أنت.
        QTest::newRow("status key speaks turn and status, not logged")
            << QStringList{"room uno", view(2, true), "clear", "key S"}
            << QStringList{QStringLiteral(
                   "said (not logged): دورك. على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٧. علي "
                   "معه ٧. أنت معه ٢. هدى معه ٧. الجولة ١ من هدف ٣٠٠، النمط الأول")};
        QTest::newRow("status key says nothing once the game is over")
            << QStringList{"room uno", view(2, true), "view 2 " + over(0), "clear", "key S"}
            << QStringList{};
        QTest::newRow("status key says nothing while the game is covered")
            << QStringList{"room uno", view(2, true), "log", "clear", "key S"} << QStringList{};
        // The key sends the request to leave and plays the closing sound. No other screen is shown
        // by the key press itself.
        QTest::newRow("back on the game screen leaves the room")
            << QStringList{"room uno", view(0, false), "clear", "key Escape"}
            << QStringList{QStringLiteral("played: close"),
                           QStringLiteral("sent: {\"t\":\"leave\"}")};

        // A definition of the test's own: the first view and the real-time path.
        QTest::newRow("the definition does not see the first view; each later one")
            << QStringList{"probe ludo turns", "room ludo", "clear", "view 2 {\"n\":1}",
                           "view 2 {\"n\":2}"}
            << QStringList{QStringLiteral("newGame"),
                           QStringLiteral("shown: لودو"),
                           door,
                           QStringLiteral("said (not logged): لودو"),
                           whistle,
                           QStringLiteral("said: بدأت التجربة. الدور على سارة"),
                           QStringLiteral("onState 2"),
                           QStringLiteral("redrawn: لودو")};
        // The second view moves the turn from 0 to 1, which in a turn-based game would bring the
        // alert for seat 2. Here only the definition is told, and the rows still read صف 1. A
        // change in "out" does redraw, and only then does the row catch up, from 1 to 3.
        QTest::newRow("real time: only the definition hears views that change nothing")
            << QStringList{"probe pingpong realtime",
                           "room pingpong",
                           R"(view 2 {"n":1,"turn":0,"out":[false,false]})",
                           "clear",
                           R"(view 2 {"n":2,"turn":1,"out":[false,false]})",
                           "rows",
                           R"(view 2 {"n":3,"turn":1,"out":[false,true]})",
                           "rows"}
            << QStringList{QStringLiteral("onState 2"),
                           QStringLiteral("rows: وضعي أنا / صف 1 / صف ثان / ") +
                               tail(QStringLiteral("pingpong")).join(QStringLiteral(" / ")),
                           QStringLiteral("onState 3"), QStringLiteral("redrawn: تنس الطاولة"),
                           QStringLiteral("rows: وضعي أنا / صف 3 / صف ثان / ") +
                               tail(QStringLiteral("pingpong")).join(QStringLiteral(" / "))};
        // The end breaks through the quiet of real time: the whistle comes before the definition
        // hears the view, the screen is redrawn after it, and the result follows 700 ms later as
        // in other games.
        QTest::newRow("real time: the end is heard")
            << QStringList{"probe pingpong realtime",
                           "room pingpong",
                           R"(view 2 {"n":1})",
                           "clear",
                           R"(view 2 {"n":2,"over":true,"winner":2})",
                           "advance 700"}
            << QStringList{end, QStringLiteral("onState 2"), QStringLiteral("redrawn: تنس الطاولة"),
                           QStringLiteral("played: win"), won};
        // Without a definition there is no opening sentence, and myTurn is not announced even when
        // true. The alert still works, since it needs only the turn: 1 comes right before seat 2.
        // This row holds only as long as no definition is registered for farkle; once one is, it
        // needs another game id.
        QTest::newRow("a game without a definition: whistles and the alert, no turn")
            << QStringList{"room farkle",
                           "clear",
                           R"(view 2 {"myTurn":true,"turn":0})",
                           R"(view 2 {"myTurn":true,"turn":1})",
                           "rows",
                           "view 2 " + over(1),
                           "advance 700"}
            << QStringList{QStringLiteral("shown: فاركل"),
                           door,
                           QStringLiteral("said (not logged): فاركل"),
                           whistle,
                           QStringLiteral("played: notify"),
                           alert,
                           QStringLiteral("redrawn: فاركل"),
                           QStringLiteral("rows: انسحاب من اللعبة"),
                           end,
                           QStringLiteral("redrawn: فاركل"),
                           QStringLiteral("played: lose"),
                           QStringLiteral("said: انتهت اللعبة. فاز علي")};
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        // A new kit for each row starts the clock, the settings and the record afresh.
        GameKit kit;
        run(kit, steps);
        QCOMPARE(kit.record, expected);
    }

    // Rows of the fixed head and tail, and what pressing them does.
    void screenRows_data()
    {
        // Each row names a game, a view, the label of a row to press and all that this one press
        // may add to the record.
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("expected");
        const QString turnView = uno(2, true);
        // The head row speaks twice: whose turn it is goes into the log, while the longer status
        // sentence does not.
        QTest::newRow("head row on my turn")
            << "uno" << turnView << "وضعي أنا"
            << QStringList{
                   "said: دورك",
                   "said (not logged): على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٧. علي معه ٧. "
                   "أنت معه ٢. هدى معه ٧. الجولة ١ من هدف ٣٠٠، النمط الأول"};
        QTest::newRow("head row on another's turn")
            << "uno" << uno(3, false) << "وضعي أنا"
            << QStringList{"said: الدور على هدى",
                           "said (not logged): على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٧. علي "
                           "معه ٧. أنت معه ٢. هدى معه ٧. الجولة ١ من هدف ٣٠٠، النمط الأول"};
        // Keys that the view lacks drop out of the speech. Without "turn" there is no sentence
        // about the turn, and without "counts" the status goes from the colour straight to the
        // round.
        QTest::newRow("head row without a turn key")
            << "uno"
            << R"({"myTurn":false,"top":"G1","color":"G"})"
            << "وضعي أنا"
            << QStringList{"said (not logged): على الطاولة ١ خضراء. اللون خضراء. الجولة ١ من هدف "
                           "٣٠٠، النمط الأول"};
        QTest::newRow("waiting row speaks the status of its view")
            << "uno" << uno(0, false) << "انتظر دورك"
            << QStringList{"said (not logged): على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٧. علي "
                           "معه ٧. أنت معه ٢. هدى معه ٧. الجولة ١ من هدف ٣٠٠، النمط الأول"};
        // The press names the sound, plays it, then moves the tour on. The redraw is needed
        // because the row's hint names the next sound.
        QTest::newRow("sound tour, first entry")
            << "uno" << uno(0, false) << "تعلّم الأصوات"
            << QStringList{"said: صوت دورك", "played: turn", "redrawn: أونو"};
        QTest::newRow("how to play")
            << "uno" << uno(0, false) << "كيف تلعب؟"
            << QStringList{
                   "said (not logged): العب ورقة تطابق اللون أو الرقم أو النوع. الأوراق السوداء "
                   "تغيّر اللون. إن لم تجد ورقة صالحة اسحب. من يتخلص من أوراقه أولًا يفوز"};
        QTest::newRow("how to play, a game without rules text")
            << "ludo"
            << R"({"n":1})"
            << "كيف تلعب؟" << QStringList{"said (not logged): لا يوجد شرح لهذه اللعبة بعد"};
        QTest::newRow("leaving the game") << "uno" << uno(0, false) << "انسحاب من اللعبة"
                                          << QStringList{"sent: {\"t\":\"leave\"}"};
        QTest::newRow("leaving a finished game's room")
            << "uno" << over(0) << "مغادرة الغرفة" << QStringList{"sent: {\"t\":\"leave\"}"};
        // A finished view has no top card or colour, so the table part reads as a zero with an
        // empty colour name. The counts [0,3,4,5] are still told seat by seat, with 4 for the
        // player at seat 2.
        QTest::newRow("result row speaks the status")
            << "uno" << over(0) << "انتهت اللعبة. فاز سارة"
            << QStringList{"said (not logged): على الطاولة ٠ . اللون . سارة معه ٠. علي معه ٣. أنت "
                           "معه ٤. هدى معه ٥. الجولة ١ من هدف ٣٠٠، النمط الأول"};
        QTest::newRow("game card") << "uno" << uno(0, false) << "بطاقة اللعبة"
                                   << QStringList{"played: open", "shown: بطاقة اللعبة",
                                                  "said (not logged): بطاقة اللعبة"};
        // The press only asks the server for the map. No screen is shown until an answer comes, so
        // the sent message is the whole record.
        QTest::newRow("board map of the property game")
            << "estate"
            << R"({"n":1})"
            << "خريطة اللوحة" << QStringList{"sent: {\"t\":\"boardmap\"}"};
    }
    void screenRows()
    {
        QFETCH(QString, game);
        QFETCH(QString, view);
        QFETCH(QString, press);
        QFETCH(QStringList, expected);
        GameKit kit;
        // Uno is tested with its real definition. The other games get the probe, whose rows and
        // status are known, so these rows do not depend on how those games are built.
        if (game != u"uno")
            kit.games().defs().add(
                game, std::make_unique<ProbeDef>(kit.games(), kit, gameName(game), false));
        kit.room(game);
        // The first view shows the screen; the second is the one the rows are read from.
        kit.state(2, view);
        kit.state(2, view);
        // Showing the screen left sounds and speech in the record. They are dropped here so that
        // what remains comes from the press.
        kit.clear();
        QVERIFY2(kit.press(press),
                 qPrintable(QStringLiteral("no row %1 in %2").arg(press, kit.labels().join(u'/'))));
        kit.record.removeAll(QStringLiteral("onState 1"));
        QCOMPARE(kit.record, expected);
    }

    void rowsAroundTheDefinitions()
    {
        // The full row list is compared, hints included, to fix the order: the head row, the
        // definition's own rows, the board map that this game adds, then the common tail. The
        // probe's rows have no hint and so stand without " | ".
        GameKit kit;
        kit.games().defs().add(
            QStringLiteral("estate"),
            std::make_unique<ProbeDef>(kit.games(), kit, gameName(u"estate"), false));
        kit.room(QStringLiteral("estate"));
        // The driver already offers one row while it waits for a view, but the client stays on the
        // room screen. It is the first state message that brings up the game.
        QCOMPARE(kit.games().rows().size(), 1); // no view yet
        QCOMPARE(kit.title(), QStringLiteral("الغرفة"));
        kit.state(0, R"({"n":4})");
        QCOMPARE(kit.title(), QStringLiteral("ملاك المدن"));
        QCOMPARE(kit.rows(),
                 (QStringList{"وضعي أنا | هل الدور عليك ثم حالة اللعبة", "صف 4", "صف ثان",
                              "خريطة اللوحة | كل المربعات الأربعين: الرقم والمجموعة والمالك والسعر",
                              "تنبيه قرب دورك: مفعّل | يخبرك قبل دورك بدور واحد في الألعاب ذات "
                              "الدور",
                              "تعلّم الأصوات | صوت دورك",
                              "بطاقة اللعبة | الاسم والنوع وعدد اللاعبين والهدف، مرسومة للعين "
                              "ومسموعة للأذن",
                              "كيف تلعب؟ | قوانين اللعبة",
                              "انسحاب من اللعبة | تغادر الغرفة ويأخذ بوت مكانك"}));
    }

    void loadingRowBeforeAnyView()
    {
        GameKit kit;
        kit.room(QStringLiteral("uno"));
        // The game screen is put up by hand, as no message would show it before a view has come.
        // The press then checks that the loading row is a real button that can be pressed with no
        // view behind it; what it does is not compared.
        kit.ui().show(kit.t.root->makeScreen(ScreenId::game));
        QCOMPARE(kit.labels(), QStringList{QStringLiteral("جارٍ تحميل اللعبة...")});
        QVERIFY(kit.press(QStringLiteral("جارٍ تحميل اللعبة...")));
    }

    void titleFallsBack_data()
    {
        // The title is looked for in the definition, then in the game table, and is the plain word
        // لعبة when neither knows the id. The Uno row cannot tell the first two sources apart,
        // because registryAgreesWithTheGameTable holds their names equal.
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("title");
        QTest::newRow("definition") << R"({"t":"room","room":{"game":"uno"}})"
                                    << "أونو";
        QTest::newRow("game table") << R"({"t":"room","room":{"game":"boxing"}})"
                                    << "ملاكمة";
        QTest::newRow("unknown game") << R"({"t":"room","room":{"game":"chess"}})"
                                      << "لعبة";
        // An empty text means that no room message is sent at all, so the state arrives at a
        // client that knows of no game.
        QTest::newRow("no room") << ""
                                 << "لعبة";
    }
    void titleFallsBack()
    {
        QFETCH(QString, room);
        QFETCH(QString, title);
        GameKit kit;
        if (!room.isEmpty())
            kit.dispatch(room);
        kit.state(0, R"({"turn":0})");
        QCOMPARE(kit.title(), title);
    }

    void tourCyclesThroughItsEntries()
    {
        GameKit kit;
        kit.room(QStringLiteral("uno"));
        kit.state(2, uno(0, false));
        QStringList hints;
        // The hint is read before each press, so it names the sound that the press is about to
        // play. The tour has nine entries, and the tenth round is there to meet the first one
        // again.
        for (int i = 0; i < 10; ++i) {
            const QString row = kit.rows().filter(QStringLiteral("تعلّم الأصوات")).value(0);
            hints.append(row.section(QStringLiteral(" | "), 1));
            QVERIFY(kit.press(QStringLiteral("تعلّم الأصوات")));
        }
        QCOMPARE(hints, (QStringList{"صوت دورك", "صوت وضع ورقة", "صوت السحب", "صوت الخلط والتوزيع",
                                     "صوت صافرة البداية", "صوت صافرة النهاية", "صوت الفوز",
                                     "صوت الخسارة", "صوت حركة غير مقبولة", "صوت دورك"}));
        // The place in the tour carries into the next game.
        kit.state(2, over(0));
        QVERIFY(kit.press(QStringLiteral("العودة إلى الغرفة")));
        kit.state(2, uno(0, false));
        // Ten presses on nine entries leave the place at 10 mod 9 = 1, the second entry. The way
        // through the room made a new game screen, so the place has to be kept outside the screen.
        QCOMPARE(kit.rows().filter(QStringLiteral("تعلّم الأصوات")).value(0),
                 QStringLiteral("تعلّم الأصوات | صوت وضع ورقة"));
    }

    void alertSwitchIsStored()
    {
        GameKit kit;
        Settings& settings = kit.t.root->settings();
        // The alert is on in a client with no stored choice; the presses below rely on it, since
        // the label they look for names the current state.
        QVERIFY(settings.flag(setting::nextAlert));
        kit.room(QStringLiteral("uno"));
        kit.state(2, uno(0, false));
        QVERIFY(kit.press(QStringLiteral("تنبيه قرب دورك: مفعّل")));
        QVERIFY(!settings.flag(setting::nextAlert));
        // The stored setting and the running driver have to change together. A driver that kept
        // its old value would go on alerting until the next start.
        QVERIFY(!kit.games().nextAlert());
        QVERIFY(kit.press(QStringLiteral("تنبيه قرب دورك: متوقف")));
        QVERIFY(settings.flag(setting::nextAlert));
        // A client started on a stored "off" begins with the alert off.
        settings.setFlag(setting::nextAlert, false);
        // A second driver on the same root has seen no press, so the stored setting is all it can
        // go by.
        Games fresh(*kit.t.root);
        QVERIFY(!fresh.nextAlert());
    }

    // The registry agrees with the one game table on ids, names and the real-time flag.
    void registryAgreesWithTheGameTable()
    {
        GameKit kit;
        const auto& entries = kit.games().defs().entries();
        // Without this check an empty registry would pass, as the loop below would have nothing to
        // compare.
        QVERIFY(!entries.empty());
        QStringList ids;
        for (const auto& [id, def] : entries) {
            const GameInfo* info = findGame(id);
            QVERIFY2(info, qPrintable(id + QStringLiteral(" should be in the game table")));
            QCOMPARE(def->title, info->name.toString());
            QCOMPARE(def->realtime, info->realtime);
            QVERIFY2(!ids.contains(id), qPrintable(id + QStringLiteral(" is registered twice")));
            ids.append(id);
        }
        QVERIFY(ids.contains(QStringLiteral("uno")));
    }

    // The names spoken for seats, whatever the names list holds.
    void seatNames_data()
    {
        // The six answers are for seats 0, 1, 2, 3, -1 and 1 << 30, in that order. The last two
        // can never be in a names list, so each row also tests the bounds.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("spoken");
        // An empty name and a number in the list both give the general word, just like a seat past
        // its end. The player's own seat is أنت although the list has a name for it.
        QTest::newRow("names and me")
            << R"({"t":"state","seat":1,"names":["سارة","علي","",7],"view":{"turn":0}})"
            << QStringList{"سارة", "أنت", "لاعب", "لاعب", "لاعب", "لاعب"};
        QTest::newRow("no seat counts as 0")
            << R"({"t":"state","names":["سارة","علي"],"view":{"turn":0}})"
            << QStringList{"أنت", "علي", "لاعب", "لاعب", "لاعب", "لاعب"};
        // Seat -1 is also one of the seats asked about. It must come out as لاعب and not as أنت,
        // although it equals the seat in the message.
        QTest::newRow("a spectator has no seat of its own")
            << R"({"t":"state","seat":-1,"names":["سارة","علي"],"view":{"turn":0}})"
            << QStringList{"سارة", "علي", "لاعب", "لاعب", "لاعب", "لاعب"};
        // The player's own seat needs no entry in the names: seat 3 is أنت even when the list
        // cannot be read at all.
        QTest::newRow("names not a list")
            << R"({"t":"state","seat":3,"names":"سارة","view":{"turn":0}})"
            << QStringList{"لاعب", "لاعب", "لاعب", "أنت", "لاعب", "لاعب"};
    }
    void seatNames()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, spoken);
        GameKit kit;
        kit.room(QStringLiteral("uno"));
        kit.dispatch(message);
        QStringList names;
        for (int seat : {0, 1, 2, 3, -1, 1 << 30})
            names.append(kit.games().nm(seat));
        QCOMPARE(names, spoken);
    }

    // Messages and views of the wrong shape: ignored when there is no view, else shown as far
    // as they can be read.
    void malformedStates_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("gameRows");
        QTest::newRow("no view") << R"({"t":"state","seat":0,"names":["a","b"]})"
                                 << "الغرفة" << QStringList{};
        QTest::newRow("view not an object")
            << R"({"t":"state","seat":0,"names":["a","b"],"view":[1,2]})"
            << "الغرفة" << QStringList{};
        // The four entries that are not strings are left out, and each of the three strings gives
        // a row. The cards behind a bad entry are still read, so one wrong value does not cost the
        // rest of the hand.
        QTest::newRow("hand of every kind")
            << R"({"t":"state","seat":0,"names":["a","b"],"view":{"myTurn":true,"top":"R1","color":"R","hand":["R2",5,null,{"c":"R3"},["G1"],"wild",""]}})"
            << "أونو"
            << QStringList{"ترتيب الأوراق: كما وصلت | اضغط للتبديل بين الترتيب",
                           "٢ حمراء | صالحة للعب", "وايلد | صالحة للعب", "٠  | غير صالحة الآن",
                           "حالة اللعبة"};
        // Turn 99 has no name and is spoken as لاعب. A hand that is text counts as no hand, so
        // neither a card nor the sorting row appears.
        QTest::newRow("hand not a list, seats out of range")
            << R"({"t":"state","seat":-4,"names":["a","b"],"view":{"myTurn":false,"turn":99,"hand":"R5","unoNeed":7,"counts":"x"}})"
            << "أونو" << QStringList{"انتظر دورك | الدور على لاعب", "حالة اللعبة"};
        // Text in place of true does not make it the player's turn, so the waiting row is shown.
        // The turn and the seat still come out as the same seat, which is why that row names the
        // player, أنت, as the one on turn.
        QTest::newRow("keys of the wrong kinds")
            << R"({"t":"state","seat":"one","names":[1,2],"view":{"myTurn":"yes","turn":"0","hand":["G4"],"pend":"many","unoNeed":"1","top":7,"color":["R"]}})"
            << "أونو"
            << QStringList{"انتظر دورك | الدور على أنت",
                           "قل أونو | معك ورقة واحدة. قل أونو قبل أن يلتقطك أحد", "حالة اللعبة"};
    }
    void malformedStates()
    {
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QStringList, gameRows);
        GameKit kit;
        kit.room(QStringLiteral("uno"));
        kit.dispatch(message);
        QCOMPARE(kit.title(), title);
        // The room's title marks the rows whose message has to be ignored. They end here, as there
        // is no game screen whose rows could be compared.
        if (title == u"الغرفة") {
            QVERIFY2(!kit.t.app().state(), "a message without a view should leave no state");
            return;
        }
        kit.dispatch(message); // the second view is drawn with the definition's rows
        QCOMPARE(kit.gameRows(), gameRows);
        // The status sentence and the head row read the same view.
        QVERIFY(kit.press(QStringLiteral("وضعي أنا")));
    }

    void hugeViewsStayBounded()
    {
        GameKit kit;
        kit.room(QStringLiteral("uno"));
        QStringList hand, counts;
        // Every card is red, from R0 to R9 over and over, so the rows can be counted by the
        // colour's name. Both lists have 20,000 entries, far more than a table can hold.
        for (int i = 0; i < 20'000; ++i) {
            hand.append(QStringLiteral("\"R%1\"").arg(i % 10));
            counts.append(QString::number(i));
        }
        const QString view =
            QStringLiteral(R"({"myTurn":true,"turn":0,"top":"R1","color":"R","hand":[%1],)"
                           R"("counts":[%2],"pend":2147483647,"round":-5})")
                .arg(hand.join(u','), counts.join(u','));
        // The first view opens the screen and the second draws the hand, as in the other tests
        // that read the definition's rows.
        kit.state(0, view);
        kit.state(0, view);
        // A hand holds at most the deck; a table seats no more than the driver reads.
        QCOMPARE(kit.gameRows().filter(QStringLiteral("حمراء")).size(), 108);
        kit.clear();
        kit.key(Qt::Key_S);
        QCOMPARE(kit.record.size(), 1);
        // The status sentence has this word once for each seat it tells, so counting it counts the
        // seats. The number has to stop at the limit although the view has 20,000 counts.
        QCOMPARE(kit.record.first().count(QStringLiteral(" معه ")), Games::maxSeats);
    }

    // The key hook: keys reach a real-time game's definition first, by the place of the key,
    // without modifiers, once per press; anything it does not take goes on as usual.
    void realtimeKeys_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("expected");
        // The focused row afterwards. A Left that goes on as usual moves a button's focus to
        // the next row, as Qt's buttons do in a right-to-left window.
        QTest::addColumn<int>("focus");
        QTest::newRow("arrow taken by the game") << "pingpong"
                                                 << "Left" << QStringList{"key 37"} << 0;
        // A note "key 40" means the key was offered, not that it was taken. The probe does not
        // take 40, so the window handles it afterwards and the focus moves from row 0 to row 1.
        QTest::newRow("arrow the game leaves moves the focus")
            << "pingpong"
            << "Down" << QStringList{"key 40"} << 1;
        QTest::newRow("space taken, the row is not pressed")
            << "pingpong"
            << "Space" << QStringList{"key 32"} << 0;
        QTest::newRow("letter taken: no status command") << "pingpong"
                                                         << "S" << QStringList{"key 83"} << 0;
        QTest::newRow("letter taken: no leave command") << "pingpong"
                                                        << "Q" << QStringList{"key 81"} << 0;
        QTest::newRow("letter left: the window's command runs")
            << "pingpong"
            << "P" << QStringList{"key 80", "said (not logged): لاعبو الغرفة: سارة، علي، منى، هدى"}
            << 0;
        // The keypad flag matters for digits but not for arrows: the keypad's left arrow is 37
        // like the other one, while keypad 4 in the next row is 96 + 4 = 100 and not 52.
        QTest::newRow("keypad arrow is the arrow") << "pingpong"
                                                   << "KeypadLeft" << QStringList{"key 37"} << 0;
        QTest::newRow("keypad digit") << "pingpong"
                                      << "Keypad4" << QStringList{"key 100"} << 0;
        QTest::newRow("Arabic layout letter by its key") << "pingpong"
                                                         << "ArabicS" << QStringList{"key 83"} << 0;
        QTest::newRow("Arabic-Indic digit") << "pingpong"
                                            << "Arabic3" << QStringList{"key 51"} << 0;
        // A key that the game took stays the game's until it is released. Its repeats are neither
        // offered again nor passed on, or the focus would wander while the player holds the arrow.
        QTest::newRow("held key: the repeats are swallowed")
            << "pingpong"
            << "Left,RepeatLeft,RepeatLeft" << QStringList{"key 37"} << 0;
        // The game left the first press, so the repeats go to the window too: one step for the
        // press and one for the repeat take the focus from 0 to 2. The definition is asked once
        // only.
        QTest::newRow("held key the game left: the repeats move the focus")
            << "pingpong"
            << "Down,RepeatDown" << QStringList{"key 40"} << 2;
        QTest::newRow("a repeat alone is never the game's") << "pingpong"
                                                            << "RepeatLeft" << QStringList{} << 1;
        QTest::newRow("Ctrl held: not offered") << "pingpong"
                                                << "CtrlLeft" << QStringList{} << 1;
        QTest::newRow("Shift held: not offered, the window's Shift+B runs")
            << "pingpong"
            << "ShiftB" << QStringList{"sent: {\"t\":\"banned\"}"} << 0;
        QTest::newRow("Alt held: not offered") << "pingpong"
                                               << "AltLeft" << QStringList{} << 1;
        // The probe would take both 37 and 83 here as well, but a turn-based game has no key hook.
        // S therefore reaches the status command, and the record has no "key" note.
        QTest::newRow("turn-based game: arrows move, S speaks")
            << "ludo"
            << "Down,S" << QStringList{"said (not logged): الدور على سارة. حالة 1"} << 1;
        QTest::newRow("covered game: not offered") << "pingpong"
                                                   << "Log,Left" << QStringList{} << -1;
    }
    void realtimeKeys()
    {
        QFETCH(QString, game);
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);
        QFETCH(int, focus);
        GameKit kit;
        // The real-time flag comes from the game table, so the game's id decides whether the hook
        // is active. The list holds the codes the probe takes: left, space, S, Q, keypad 4 and the
        // digit 3. Down (40) and P (80) are missing from it so that some keys are left to the
        // window.
        kit.games().defs().add(game, std::make_unique<ProbeDef>(
                                         kit.games(), kit, gameName(game), findGame(game)->realtime,
                                         QList<int>{37, 32, 83, 81, 100, 51}));
        kit.room(game);
        kit.state(2, R"({"n":1,"turn":0})");
        kit.t.settle();
        kit.clear();
        for (const QString& name : keys.split(u',')) {
            // The focus is asked for again before each key, because the key before it may have
            // moved it or opened another screen.
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            // Press and release go to the same widget even when the press moves the focus. The
            // release is needed too: a button is clicked by Space only when the key comes up. The
            // scan code is for letters whose key code alone does not tell which key was hit.
            auto send = [&](int key, Qt::KeyboardModifiers mods, const QString& text,
                            bool repeat = false, quint32 scan = 0) {
                QKeyEvent press(QEvent::KeyPress, key, mods, scan, 0, 0, text, repeat);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, mods, scan, 0, 0, text, repeat);
                QApplication::sendEvent(target, &release);
            };
            // A name of one letter is turned into its key by its distance from A: S is 18 letters
            // on, which gives Key_S. Longer names each need their own branch, and an unknown one
            // fails the test.
            if (name == u"Left")
                send(Qt::Key_Left, Qt::NoModifier, {});
            else if (name == u"Down")
                send(Qt::Key_Down, Qt::NoModifier, {});
            else if (name == u"Space")
                send(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            else if (name.size() == 1)
                send(Qt::Key_A + (name.at(0).unicode() - u'A'), Qt::NoModifier, name.toLower());
            else if (name == u"KeypadLeft")
                send(Qt::Key_Left, Qt::KeypadModifier, {});
            else if (name == u"Keypad4")
                send(Qt::Key_4, Qt::KeypadModifier, QStringLiteral("4"));
            else if (name == u"ArabicS") // the S key types س under the Arabic layout
                send(0x0633, Qt::NoModifier, QStringLiteral("س"), false, 39);
            else if (name == u"Arabic3")
                send(0x0663, Qt::NoModifier, QStringLiteral("٣"));
            else if (name == u"RepeatLeft")
                send(Qt::Key_Left, Qt::NoModifier, {}, true);
            else if (name == u"RepeatDown")
                send(Qt::Key_Down, Qt::NoModifier, {}, true);
            else if (name == u"CtrlLeft")
                send(Qt::Key_Left, Qt::ControlModifier, {});
            else if (name == u"AltLeft")
                send(Qt::Key_Left, Qt::AltModifier, {});
            else if (name == u"ShiftB")
                send(Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
            else if (name == u"Log")
                kit.t.app().showLog();
            else
                QFAIL("unknown key");
            QApplication::processEvents();
        }
        // Opening the log adds sounds and speech of its own, so this row checks only that the
        // probe was not asked. Its expected list and its focus of -1 are never compared.
        if (keys.startsWith(u"Log")) {
            // Only the log's own sounds, title and its focus moving with the arrow.
            QVERIFY2(kit.record.filter(QStringLiteral("key ")).isEmpty(),
                     "a covered game should not be offered keys");
            return;
        }
        QCOMPARE(kit.record, expected);
        QCOMPARE(kit.ui().focusedIndex(), focus);
    }

    void virtualKeys_data()
    {
        // The codes are the virtual key numbers of Windows, which differ from Qt's key values for
        // arrows, keypad digits and function keys. A code of 0 means that the key has none to
        // offer.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("code");
        const int none = Qt::NoModifier, keypad = Qt::KeypadModifier;
        QTest::newRow("Space") << int(Qt::Key_Space) << none << 32;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << 37;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 38;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << 39;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 40;
        QTest::newRow("A") << int(Qt::Key_A) << none << 65;
        QTest::newRow("Z") << int(Qt::Key_Z) << none << 90;
        QTest::newRow("0") << int(Qt::Key_0) << none << 48;
        // Keypad digits count from 96, so 9 is 105, while the digits of the main row count from
        // 48. The keypad flag is what tells the two apart, as Qt gives both the same key.
        QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 105;
        // Digits of other scripts count by their value: 0x06F7 is seven places after the Persian
        // zero, 0x06F0, which gives 48 + 7 = 55.
        QTest::newRow("Persian 7") << 0x06F7 << none << 55;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << keypad << 13;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 27;
        QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
        QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << 36;
        // The letter alone does not say which key typed it, so without a scan code the answer is
        // 0. The same letter sent with scan code 39 in realtimeKeys is found as S.
        QTest::newRow("Arabic letter without a scan code") << 0x0633 << none << 0;
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << none << 0;
    }
    void virtualKeys()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, code);
        // An event built this way has no native scan code, so the mapping has only the key and its
        // modifiers to work with.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(mods));
        QCOMPARE(Games::virtualKey(event), code);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// code has to be included below it. Without that the test would not link.
QTEST_MAIN(TestDriver)
#include "tst_driver.moc"
