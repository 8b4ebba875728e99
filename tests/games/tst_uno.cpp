// SPDX-License-Identifier: GPL-3.0-or-later
// Uno on the client: the views of a game of Uno fed in as text, the rows they show, what
// pressing them sends, the colour choice, the hand orders and the status sentence.
#include "GameKit.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Seat numbers in the views index this list, so سارة is seat 0 and علي is seat 1.
const QString two = QStringLiteral(R"(["سارة","علي"])");
// The row for order 0, the order a fresh kit starts in. Its first half changes with the order, so
// tests that switch orders compare only the part before the bar, or skip the row.
const QString sortRow = QStringLiteral("ترتيب الأوراق: كما وصلت | اضغط للتبديل بين الترتيب");
const QString statusRow = QStringLiteral("حالة اللعبة");
const QString playable = QStringLiteral(" | صالحة للعب");
const QString notNow = QStringLiteral(" | غير صالحة الآن");

// A view of this player's turn (seat 2 of four) with these fields.
QString mine(const QString& fields)
{
    // The counts are fixed and don't follow the hand given in the fields. The status sentence
    // reads them from here, so a test that presses the status row hears ٣ for this player whatever
    // the hand holds.
    return QStringLiteral(R"({"myTurn":true,"turn":2,"counts":[5,5,3,5],%1})").arg(fields);
}

// The game screen of a four-seat Uno table, with the view drawn.
void play(GameKit& kit, const QString& view)
{
    // The kit has to be in an Uno room before a view arrives. As with every entry into a game in
    // these tests, two views go in before any rows are read.
    kit.room(QStringLiteral("uno"));
    kit.state(2, view);
    kit.state(2, view);
}

} // namespace

// Each slot with a _data partner runs once per row of that table, and every run builds its own
// GameKit, so no sort order or open colour choice leaks between cases. Tests look at the client in
// two ways: gameRows() gives the text on screen, and kit.record gives the effects in order
// (messages sent, sounds, speech, redraws).
class TestUno : public QObject
{
    Q_OBJECT

private slots:
    // On this player's turn the expected order is the sort row, the hand with a mark on each card,
    // a draw or pass row if one applies, the Uno call, then the status. While waiting, the sort
    // row and the cards give way to a line naming whose turn it is.
    void rows_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("rows");
        const QString uno = QStringLiteral("قل أونو | معك ورقة واحدة. قل أونو قبل أن يلتقطك أحد");
        // A pending draw overrides the usual matching: G5 has the colour in force and is still
        // refused, as is the wild draw four. The draw row appears although Rdraw2 is playable,
        // because taking the cards remains a choice; its number is pend, here 4.
        QTest::newRow("stacked draw-twos: only a draw-two answers")
            << mine(R"("hand":["Rdraw2","G5","wild4"],"top":"Gdraw2","color":"G","pend":4)")
            << QStringList{sortRow,
                           "اسحب اثنتين حمراء" + playable,
                           "٥ خضراء" + notNow,
                           "وايلد اسحب أربعة" + notNow,
                           "اسحب ٤ بطاقات | بدل الرد باسحب اثنتين",
                           statusRow};
        // Without the pending 2 both cards would be playable: the wild on anything, B2 by its
        // colour.
        QTest::newRow("stacked draw-twos with no answer")
            << mine(R"("hand":["wild","B2"],"top":"Bdraw2","color":"B","pend":2)")
            << QStringList{sortRow, "وايلد" + notNow, "٢ زرقاء" + notNow,
                           "اسحب ٢ بطاقات | بدل الرد باسحب اثنتين", statusRow};
        // B1 has the colour in force, B, and that alone blocks wild4. R9 plays no part in it.
        QTest::newRow("wild draw four held back by a card of the colour")
            << mine(R"("hand":["B1","wild4","R9"],"top":"B3","color":"B")")
            << QStringList{sortRow, "١ زرقاء" + playable, "وايلد اسحب أربعة" + notNow,
                           "٩ حمراء" + notNow, statusRow};
        // The plain wild is playable too but doesn't count as a card of the colour, so wild4 stays
        // allowed. No draw row appears, since something can be played.
        QTest::newRow("wild draw four when no card has the colour")
            << mine(R"("hand":["G5","wild4","wild"],"top":"R7","color":"R")")
            << QStringList{sortRow, "٥ خضراء" + notNow, "وايلد اسحب أربعة" + playable,
                           "وايلد" + playable, statusRow};
        // G7 matches the 7 on the table and Rskip matches the colour; G5 matches neither.
        QTest::newRow("same kind plays across colours")
            << mine(R"("hand":["G7","G5","Rskip"],"top":"R7","color":"R")")
            << QStringList{sortRow, "٧ خضراء" + playable, "٥ خضراء" + notNow,
                           "تخطي حمراء" + playable, statusRow};
        QTest::newRow("the colour chosen on a wild counts, not the wild")
            << mine(R"("hand":["Y4","Gskip"],"top":"wild","color":"Y")")
            << QStringList{sortRow, "٤ صفراء" + playable, "تخطي خضراء" + notNow, statusRow};
        QTest::newRow("nothing to play: draw a card")
            << mine(R"("hand":["G5","B2"],"top":"R7","color":"R")")
            << QStringList{sortRow, "٥ خضراء" + notNow, "٢ زرقاء" + notNow,
                           "اسحب بطاقة | لا توجد ورقة صالحة", statusRow};
        // mustPlayDrawn swaps the draw row for the pass row, even with a playable card in hand.
        QTest::newRow("drew a playable card: pass instead of draw")
            << mine(R"("hand":["G5","R2"],"top":"R7","color":"R","mustPlayDrawn":true)")
            << QStringList{sortRow, "٥ خضراء" + notNow, "٢ حمراء" + playable,
                           "تمرير الدور | سحبت ورقة صالحة. العبها أو مرر الدور", statusRow};
        // mustPlayDrawn also wins over pend: with 2 cards pending the row is still pass. The hand
        // has one card, so the Uno call comes between the pass and status rows.
        QTest::newRow("drew and nothing plays: still pass, never draw")
            << mine(R"("hand":["G5"],"top":"R7","color":"R","mustPlayDrawn":true,"pend":2)")
            << QStringList{sortRow, "٥ خضراء" + notNow,
                           "تمرير الدور | سحبت ورقة صالحة. العبها أو مرر الدور", uno, statusRow};
        QTest::newRow("one card on my turn")
            << mine(R"("hand":["R1"],"top":"R7","color":"R")")
            << QStringList{sortRow, "١ حمراء" + playable, uno, statusRow};
        QTest::newRow("one card while waiting")
            << QStringLiteral(R"({"myTurn":false,"turn":0,"hand":["R1"],"top":"G7","color":"G"})")
            << QStringList{"انتظر دورك | الدور على سارة", uno, statusRow};
        // unoNeed is a seat number, so 1 names علي. Two cards in hand mean no Uno call of one's
        // own.
        QTest::newRow("catching another player")
            << QStringLiteral(R"({"myTurn":false,"turn":3,"hand":["R1","G2"],"unoNeed":1})")
            << QStringList{"انتظر دورك | الدور على هدى",
                           "التقاط علي | لم يقل أونو. اضغط ليسحب بطاقتين", statusRow};
        // unoNeed 2 is this player's own seat, so there is no catch row; the Uno call comes from
        // the single card in hand.
        QTest::newRow("never catching myself")
            << QStringLiteral(R"({"myTurn":false,"turn":3,"hand":["R1"],"unoNeed":2})")
            << QStringList{"انتظر دورك | الدور على هدى", uno, statusRow};
        // The table has seats 0 to 3, so 4 is the first number past the end.
        QTest::newRow("no catch for a seat not at the table")
            << QStringLiteral(R"({"myTurn":false,"turn":3,"hand":["R1","R2"],"unoNeed":4})")
            << QStringList{"انتظر دورك | الدور على هدى", statusRow};
        // An empty hand has no playable card, so drawing is offered; the Uno call needs exactly
        // one card and stays away.
        QTest::newRow("empty hand on my turn")
            << mine(R"("hand":[],"top":"R7","color":"R")")
            << QStringList{sortRow, "اسحب بطاقة | لا توجد ورقة صالحة", statusRow};
    }
    // Whole lists are compared, so an extra row, a missing one or a changed order fails as surely
    // as a wrong mark.
    void rows()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, rows);
        GameKit kit;
        play(kit, view);
        QCOMPARE(kit.gameRows(), rows);
    }

    // The row column holds the label without the hint after the bar. The expected column is the
    // full record, so an effect that is not listed makes the case fail.
    void pressing_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected");
        const QString hand = QStringLiteral(R"("hand":["R5","G2","wild"],"top":"R7","color":"R")");
        // The card goes out by its code, with no colour field. No redraw is recorded: the hand on
        // screen stays as it is until another view arrives.
        QTest::newRow("a playable card is played")
            << mine(hand) << "٥ حمراء"
            << QStringList{"sent: {\"t\":\"uply\",\"card\":\"R5\"}", "played: place"};
        QTest::newRow("a card that cannot be played now")
            << mine(hand) << "٢ خضراء" << QStringList{"said: هذه الورقة غير صالحة الآن"};
        // Nothing is sent yet. The rows are redrawn as colours before the prompt is spoken.
        QTest::newRow("a wild asks for the colour first")
            << mine(hand) << "وايلد" << QStringList{"redrawn: أونو", "said: اختر اللون"};
        QTest::newRow("draw") << mine(R"("hand":["G2"],"top":"R7","color":"R")") << "اسحب بطاقة"
                              << QStringList{"sent: {\"t\":\"udraw\"}", "played: draw"};
        // The message is the same as for a single draw; the 6 shows in the label but is not sent.
        QTest::newRow("draw the stacked cards")
            << mine(R"("hand":["G2"],"top":"Rdraw2","color":"R","pend":6)") << "اسحب ٦ بطاقات"
            << QStringList{"sent: {\"t\":\"udraw\"}", "played: draw"};
        QTest::newRow("pass")
            << mine(R"("hand":["G2","R3"],"top":"R7","color":"R","mustPlayDrawn":true)")
            << "تمرير الدور" << QStringList{"sent: {\"t\":\"upass\"}"};
        // The call is open even though G2 can't be played on R7: it depends on the number of
        // cards, not on what is playable.
        QTest::newRow("call Uno") << mine(R"("hand":["G2"],"top":"R7","color":"R")") << "قل أونو"
                                  << QStringList{"sent: {\"t\":\"uno\"}"};
        // The message carries no seat, though the row names هدى from unoNeed 3.
        QTest::newRow("catch") << QStringLiteral(
                                      R"({"myTurn":false,"turn":0,"hand":["G2","R3"],"unoNeed":3})")
                               << "التقاط هدى" << QStringList{"sent: {\"t\":\"uno_catch\"}"};
        // Seats are read out in order, with this player's own name replaced by أنت. The view has
        // no round, target or mode, so the sentence falls back to round 1, target 300 and the
        // first variant.
        QTest::newRow("status")
            << mine(hand) << "حالة اللعبة"
            << QStringList{"said (not logged): على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٥. علي "
                           "معه ٥. أنت معه ٣. هدى معه ٥. الجولة ١ من هدف ٣٠٠، النمط الأول"};
    }
    void pressing()
    {
        QFETCH(QString, view);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        GameKit kit;
        play(kit, view);
        // Opening the game leaves its own entries in the record; clearing them leaves only what
        // the press causes.
        kit.clear();
        QVERIFY2(kit.press(row),
                 qPrintable(QStringLiteral("no row %1 in %2").arg(row, kit.labels().join(u'/'))));
        QCOMPARE(kit.record, expected);
    }

    void colourChoice()
    {
        GameKit kit;
        play(kit, mine(R"("hand":["wild","R5"],"top":"G3","color":"G")"));
        // Kept to compare with the hand after the choice is given up. The view sent in between
        // adds "pend":0, so the match also shows that a zero pend acts like a missing one.
        const QStringList cards = kit.gameRows();
        const QStringList colours{"اختار اللون حمراء", "اختار اللون خضراء", "اختار اللون زرقاء",
                                  "اختار اللون صفراء", "رجوع إلى أوراقي"};
        QVERIFY(kit.press(QStringLiteral("وايلد")));
        QCOMPARE(kit.gameRows(), colours);
        // A view that arrives meanwhile keeps the choice open.
        kit.state(2, mine(R"("hand":["wild","R5"],"top":"G3","color":"G","pend":0)"));
        QCOMPARE(kit.gameRows(), colours);

        kit.clear();
        QVERIFY(kit.press(QStringLiteral("اختار اللون زرقاء")));
        // The colour travels as its one-letter code beside the card. The choice closes as soon as
        // the move is sent, without waiting for a new view, which is why the redraw is in this
        // record.
        QCOMPARE(kit.record,
                 (QStringList{"sent: {\"t\":\"uply\",\"card\":\"wild\",\"color\":\"B\"}",
                              "played: place", "redrawn: أونو"}));
        QCOMPARE(kit.gameRows().first(), sortRow);
        QVERIFY2(!kit.games().mode, "sending the move closes the choice");

        // Giving the choice up sends nothing.
        QVERIFY(kit.press(QStringLiteral("وايلد")));
        kit.clear();
        QVERIFY(kit.press(QStringLiteral("رجوع إلى أوراقي")));
        QCOMPARE(kit.record, QStringList{"redrawn: أونو"});
        QCOMPARE(kit.gameRows(), cards);
    }

    void colourChoiceEndsWithTheGame_data()
    {
        QTest::addColumn<bool>("throughTheRoom");
        QTest::newRow("a new game on the same screen") << false;
        QTest::newRow("a new game screen") << true;
    }
    void colourChoiceEndsWithTheGame()
    {
        QFETCH(bool, throughTheRoom);
        GameKit kit;
        // No card here has the colour G, so wild4 is playable. With a G card in hand the press
        // would only say the card can't be played, and no choice would open.
        const QString view = mine(R"("hand":["wild4","R5"],"top":"G3","color":"G")");
        play(kit, view);
        QVERIFY(kit.press(QStringLiteral("وايلد اسحب أربعة")));
        // The choice must really be open here, or the later check that it is gone would pass for
        // nothing.
        QVERIFY(kit.games().mode);
        kit.state(2, QStringLiteral(R"({"over":true,"winner":0})"));
        if (throughTheRoom)
            QVERIFY(kit.press(QStringLiteral("العودة إلى الغرفة")));
        kit.state(2, view);
        QVERIFY2(!kit.games().mode, "a new game should forget the choice");
        kit.state(2, view);
        // A choice left open would put a colour row first instead of the sort row.
        QCOMPARE(kit.gameRows().first(), sortRow);
    }

    void handOrders_data()
    {
        QTest::addColumn<QString>("hand");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("as dealt") << R"(["Y2","wild","R9","B1","G3"])" << 0
                                  << QStringList{"٢ صفراء", "وايلد", "٩ حمراء", "١ زرقاء",
                                                 "٣ خضراء"};
        // Colours run red, green, blue, yellow, with wilds last; that is not the alphabetical
        // order of their letters.
        QTest::newRow("by colour")
            << R"(["Y2","wild","R9","B1","G3"])" << 1
            << QStringList{"٩ حمراء", "٣ خضراء", "١ زرقاء", "٢ صفراء", "وايلد"};
        // Within a colour the codes compare as text, so digits come before letters: R1, R9,
        // Rdraw2, Rskip. In the same way wild comes before wild4.
        QTest::newRow("by colour, then by code")
            << R"(["Rskip","wild4","R9","Rdraw2","wild","R1"])" << 1
            << QStringList{"١ حمراء",    "٩ حمراء", "اسحب اثنتين حمراء",
                           "تخطي حمراء", "وايلد",   "وايلد اسحب أربعة"};
        // The result matches comparing codes without their first letter: 0, 7, 7, draw2, ild,
        // ild4, rev, skip. That is why the wilds land between draw-two and reverse. The two sevens
        // tie and fall back to colour order, green before blue.
        QTest::newRow("by number, then by colour")
            << R"(["Rskip","B7","wild","Brev","Y0","Rdraw2","G7","wild4"])" << 2
            << QStringList{"٠ صفراء", "٧ خضراء",          "٧ زرقاء",   "اسحب اثنتين حمراء",
                           "وايلد",   "وايلد اسحب أربعة", "عكس زرقاء", "تخطي حمراء"};
        QTest::newRow("equal cards keep their order")
            << R"(["G7","R3","G7"])" << 2 << QStringList{"٣ حمراء", "٧ خضراء", "٧ خضراء"};
    }
    void handOrders()
    {
        QFETCH(QString, hand);
        QFETCH(int, order);
        QFETCH(QStringList, cards);
        GameKit kit;
        // Set before the game opens, so the first drawing already uses this order.
        kit.games().unoSort = order;
        play(kit, mine(QStringLiteral(R"("hand":%1,"top":"R7","color":"R")").arg(hand)));
        // Drops the sort row, whose text differs with each order.
        QStringList shown = kit.gameRows().mid(1);
        shown.removeLast(); // the status row
        // The draw row follows the cards only when none of them can be played on R7.
        if (shown.last().startsWith(QStringLiteral("اسحب بطاقة")))
            shown.removeLast();
        // Cuts the playable mark, leaving the card names, since only their order is tested.
        for (QString& row : shown)
            row = row.section(QStringLiteral(" | "), 0, 0);
        QCOMPARE(shown, cards);
    }

    void sortRowCyclesAndOutlivesTheGame()
    {
        GameKit kit;
        const QString view = mine(R"("hand":["Y2","R9"],"top":"R7","color":"R")");
        play(kit, view);
        QStringList labels;
        // Each label names the order in force when it is pressed, and the press moves on to the
        // next one. The first card afterwards shows the effect: by colour red 9 leads, by number
        // yellow 2 does, and as dealt yellow 2 does again.
        for (const QString& order : {QStringLiteral("كما وصلت"), QStringLiteral("حسب اللون"),
                                     QStringLiteral("حسب الرقم")}) {
            const QString label = QStringLiteral("ترتيب الأوراق: ") + order;
            QVERIFY2(kit.press(label), qPrintable(label));
            labels.append(kit.gameRows().value(1));
        }
        QCOMPARE(labels, (QStringList{"٩ حمراء | صالحة للعب", "٢ صفراء | غير صالحة الآن",
                                      "٢ صفراء | غير صالحة الآن"}));
        // The last two labels are equal, so they can't show that the third press went back to the
        // start; the stored order does.
        QCOMPARE(kit.games().unoSort, 0);
        // Moves to order 1, by colour, so what survives into the next game differs from the
        // starting order.
        QVERIFY(kit.press(QStringLiteral("ترتيب الأوراق: كما وصلت")));
        // The order stays for the next game.
        kit.state(2, QStringLiteral(R"({"over":true,"winner":0})"));
        QVERIFY(kit.press(QStringLiteral("العودة إلى الغرفة")));
        kit.state(2, view);
        kit.state(2, view);
        QCOMPARE(kit.gameRows().first().section(QStringLiteral(" | "), 0, 0),
                 QStringLiteral("ترتيب الأوراق: حسب اللون"));
    }

    void status_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<int>("seat");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("spoken");
        // The seat column decides which player is called أنت, here seat 1. Round, target and
        // variant are left out and take their defaults.
        QTest::newRow("two players: four parts")
            << two << 1 << R"({"top":"R7","color":"R","counts":[3,1]})"
            << "على الطاولة ٧ حمراء. اللون حمراء. سارة معه ٣. أنت معه ١. الجولة ١ من هدف ٣٠٠، "
               "النمط الأول";
        // The lists may be shorter than counts: منى at seat 2 has no score and no out mark, so her
        // part gives only her cards. A score that is present adds a total, and a true in out adds
        // that the player has left.
        QTest::newRow("scores shorter than counts, a seat out")
            << R"(["سارة","علي","منى"])" << 1
            << R"({"top":"Bskip","color":"B","counts":[3,1,5],"scores":[10,20],"out":[false,true]})"
            << "على الطاولة تخطي زرقاء. اللون زرقاء. سارة معه ٣ ومجموعه ١٠. أنت معه ١ ومجموعه ٢٠ "
               "وقد خرج. منى معه ٥. الجولة ١ من هدف ٣٠٠، النمط الأول";
        QTest::newRow("the colour chosen after a wild, the second variant")
            << two << 0
            << R"({"top":"wild","color":"Y","counts":[2,2],"round":3,"target":500,"mode":2})"
            << "على الطاولة وايلد. اللون صفراء. أنت معه ٢. علي معه ٢. الجولة ٣ من هدف ٥٠٠، النمط "
               "الثاني";
        // A missing colour leaves its name blank but keeps the sentence part. Empty counts drop
        // the player parts altogether, and mode 7 is read as the first variant.
        QTest::newRow("no colour yet, an unknown variant")
            << two << 0 << R"({"top":"G1","counts":[],"mode":7})"
            << "على الطاولة ١ خضراء. اللون . الجولة ١ من هدف ٣٠٠، النمط الأول";
        // Only a JSON true marks a player as out; the number 1 and the text "true" do not.
        QTest::newRow("out marks of other kinds count as not out")
            << two << 0 << R"({"top":"G1","color":"G","counts":[1,1],"out":[1,"true"]})"
            << "على الطاولة ١ خضراء. اللون خضراء. أنت معه ١. علي معه ١. الجولة ١ من هدف ٣٠٠، "
               "النمط الأول";
    }
    void status()
    {
        QFETCH(QString, names);
        QFETCH(int, seat);
        QFETCH(QString, view);
        QFETCH(QString, spoken);
        GameKit kit;
        // These views have no myTurn field or hand, and the status row must still be there to
        // press.
        kit.room(QStringLiteral("uno"), 0, names);
        kit.state(seat, view, names);
        kit.state(seat, view, names);
        kit.clear();
        QVERIFY(kit.press(statusRow));
        QCOMPARE(kit.record, QStringList{QStringLiteral("said (not logged): ") + spoken});
    }

    // Between two players a skip, a reverse or a draw card gives the next turn back to the
    // one who played it: that is a new turn and is announced.
    void turnComesBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");
        // myTurn and turn are the same in both views, so comparing them alone would miss the new
        // turn. What differs is the table, where Rskip replaced R7, and the hand, one card
        // shorter.
        QTest::newRow("played a skip")
            << R"({"myTurn":true,"turn":1,"hand":["Rskip","G2"],"top":"R7","color":"R"})"
            << R"({"myTurn":true,"turn":1,"hand":["G2"],"top":"Rskip","color":"R"})"
            << QStringList{"played: turn", "said: دورك", "redrawn: أونو"};
        // The top card is unchanged, the hand grew by one and mustPlayDrawn is set: the turn goes
        // on, so the rows are redrawn without a sound or speech.
        QTest::newRow("drew a card to play: the same turn")
            << R"({"myTurn":true,"turn":1,"hand":["G2"],"top":"R7","color":"R"})"
            << R"({"myTurn":true,"turn":1,"hand":["G2","R1"],"top":"R7","color":"R","mustPlayDrawn":true})"
            << QStringList{"redrawn: أونو"};
        QTest::newRow("the other's turn came and went")
            << R"({"myTurn":false,"turn":0,"hand":["G2"],"top":"R7","color":"R"})"
            << R"({"myTurn":true,"turn":1,"hand":["G2"],"top":"R3","color":"R"})"
            << QStringList{"played: turn", "said: دورك", "redrawn: أونو"};
    }
    void turnComesBack()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);
        GameKit kit;
        kit.room(QStringLiteral("uno"), 0, two);
        // A waiting view opens the game, so the before view arrives as an ordinary update on a
        // running game.
        kit.state(1, R"({"myTurn":false,"turn":0,"hand":["G2"],"top":"R7","color":"R"})", two);
        kit.state(1, before, two);
        // In two of the cases the before view starts a turn of its own; clearing keeps its effects
        // out of the comparison.
        kit.clear();
        kit.state(1, after, two);
        QCOMPARE(kit.record, expected);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// below the class; without it the program would not link.
QTEST_MAIN(TestUno)
#include "tst_uno.moc"
