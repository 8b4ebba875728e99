// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Uno.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::server;

namespace {

// Positions, options and messages are written as JSON text in the rows; this turns one such text
// into the object that start, setPosition and apply take.
J obj(const QString& text)
{
    return asJ(Json::parse(text));
}

// Values compared as the wire carries them, so 2 and 2.0 are one number.
QString wire(const Value& v)
{
    // The extra parse and write puts a value built in code and one read from a row through the
    // same steps, so equal values end up as equal text.
    return Json::write(Json::parse(Json::write(v)));
}

// The seats are numbered from 0, as in the moves and in the {p0}, {p1} marks of the announcements.
// The names given here appear in no expected text, since announcements carry the marks instead.
QList<SeatInfo> seatsOf(int n)
{
    QList<SeatInfo> seats;
    for (int i = 0; i < n; ++i)
        seats.append({QStringLiteral("لاعب %1").arg(i), false, {}});
    return seats;
}

// Sets a table in two steps: start deals a real hand from seed 1, then setPosition lays the row's
// position over it. An empty position keeps the deal. Rows leave out keys they do not care about,
// so a row whose result depends on the stock or the turn order should name them.
std::unique_ptr<Uno> table(const QString& opts, int seats, const QString& position)
{
    auto uno = std::make_unique<Uno>();
    uno->start(obj(opts), seatsOf(seats), 1);
    if (!position.isEmpty())
        uno->setPosition(obj(position));
    // Drops what start and setPosition announced, so that a later takeEvents returns the
    // announcements of the moves alone.
    uno->takeEvents();
    return uno;
}

// The keys of `expected` whose values `actual` does not have, for a failure message.
QStringList differences(const J& actual, const J& expected, const QString& where)
{
    // The loop runs over the expected keys, so a key that only `actual` has is ignored. That lets
    // a row name just the few keys it is about. A key that `actual` lacks counts as a difference
    // and is reported as "missing".
    QStringList out;
    for (const auto& [key, want] : expected.entries()) {
        const Value* got = actual.find(key);
        if (!got || wire(*got) != wire(want))
            out.append(
                QStringLiteral("%1.%2 is %3, expected %4")
                    .arg(where, key, got ? wire(*got) : QStringLiteral("missing"), wire(want)));
    }
    return out;
}

// Every card of one pack, each once, across hands, stock and pile.
bool holdsOnePack(const Uno& uno)
{
    // A drawn card still waiting to be played already lies in its player's hand, so the position's
    // "drawn" key is not counted; adding it would count that card twice.
    const J p = uno.position();
    QStringList cards;
    for (const Value& hand : p.list("hands")) {
        for (const Value& c : asList(hand))
            cards.append(asStr(c));
    }
    for (const char* pile : {"deck", "discard"}) {
        for (const Value& c : p.list(pile))
            cards.append(asStr(c));
    }
    QStringList pack = Uno::pack();
    std::sort(cards.begin(), cards.end());
    std::sort(pack.begin(), pack.end());
    // Both lists are sorted and keep their repeats, so a lost card, an extra one and a card
    // swapped for another all make them differ, while the order of the piles does not matter.
    return cards == pack;
}

// A number as the announcements write it: Arabic-Indic digits, or the words for one and two.
int spokenPoints(const QString& text)
{
    // Reads the points out of the sentence that ends a hand. The phrase searched for is five
    // characters long with its space, hence the offset below. Without the phrase the result is -1,
    // which no real score can equal; with the phrase but neither a number word nor a digit after
    // it, the result is 0.
    const qsizetype at = text.indexOf(QStringLiteral("وربح "));
    if (at < 0)
        return -1;
    const QString rest = text.mid(at + 5);
    if (rest.startsWith(QStringLiteral("نقطة واحدة")))
        return 1;
    if (rest.startsWith(QStringLiteral("نقطتين")))
        return 2;
    int n = 0;
    // Reads digits up to the first other character: "٨٢ نقطة" gives 8, then 8 * 10 + 2 = 82, and
    // stops at the space.
    for (QChar c : rest) {
        if (c < u'٠' || c > u'٩')
            break;
        n = n * 10 + (c.unicode() - u'٠');
    }
    return n;
}

} // namespace

// Uno's rules, position by position: each row sets a table, makes moves and checks the
// refusal codes and what the table holds after.
class UnoTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before moves() and then runs moves() once per row. The column names must
    // match the names fetched there, and each row must fill the columns in the order they are
    // added.
    void moves_data()
    {
        QTest::addColumn<QString>("opts");
        QTest::addColumn<int>("seats");
        QTest::addColumn<QString>("position");
        // [seat, message, refusal code ("" for taken)], in order.
        QTest::addColumn<QString>("moves");
        // Keys of the position after; view0, view1 and spectator hold keys of those views.
        QTest::addColumn<QString>("after");

        // Against R7, seat 0 holds a card of the same colour (R5), one of the same number (G7) and
        // one that fits neither (G2). No turn is given, and the rows built on it count on seat 0
        // being the one to play.
        const QString three = R"({"hands":[["R5","G2","G7"],["B1","B2"],["Y1","Y2"]],
                                  "top":"R7"})";

        // Legal and illegal plays.
        QTest::newRow("same colour") << "{}" << 3 << three << R"([[0,{"t":"uply","card":"R5"},""]])"
                                     << R"({"turn":1,"discard":["R7","R5"],"color":"R",
                   "hands":[["G2","G7"],["B1","B2"],["Y1","Y2"]]})";
        // The colour in force follows the card played, so it moves from R to G.
        QTest::newRow("same number, other colour")
            << "{}" << 3 << three << R"([[0,{"t":"uply","card":"G7"},""]])"
            << R"({"turn":1,"color":"G","discard":["R7","G7"]})";
        // A refused move must leave the table as it was, so the hand, the pile and the turn are
        // all checked again.
        QTest::newRow("neither colour nor number")
            << "{}" << 3 << three << R"([[0,{"t":"uply","card":"G2"},"illegal"]])"
            << R"({"turn":0,"discard":["R7"],"hands":[["R5","G2","G7"],["B1","B2"],["Y1","Y2"]]})";
        QTest::newRow("a card not in the hand")
            << "{}" << 3 << three << R"([[0,{"t":"uply","card":"R9"},"illegal"]])"
            << R"({"discard":["R7"]})";
        // Playing, drawing and passing are all tied to the turn and give the same code, which
        // differs from the "illegal" given to the seat on turn for a bad move.
        QTest::newRow("not your turn")
            << "{}" << 3 << three << R"([[1,{"t":"uply","card":"B1"},"not_your_turn"],
                                         [1,{"t":"udraw"},"not_your_turn"],
                                         [1,{"t":"upass"},"not_your_turn"]])"
            << R"({"turn":0,"hands":[["R5","G2","G7"],["B1","B2"],["Y1","Y2"]]})";
        // A number where a card name belongs, a missing card, an unknown type, an empty message
        // and a list as the type: each must end in an ordinary refusal, with the table unchanged.
        QTest::newRow("malformed messages")
            << "{}" << 3 << three
            << R"([[0,{"t":"uply","card":7},"illegal"], [0,{"t":"uply"},"illegal"],
                   [0,{"t":"ufly"},"illegal"], [0,{},"illegal"], [0,{"t":["uply"]},"illegal"]])"
            << R"({"turn":0,"discard":["R7"]})";
        // With three seats, 3 is one past the last and -1 is the number a spectator's view uses.
        // The catch is tried as well because a seated player may catch out of turn, so the turn
        // alone would not stop it.
        QTest::newRow("a seat that is not at the table")
            << "{}" << 3 << three << R"([[3,{"t":"uply","card":"R5"},"not_your_turn"],
                   [-1,{"t":"uno_catch"},"not_your_turn"]])"
            << R"({"turn":0})";

        // Black cards and the colour choice.
        const QString blacks = R"({"hands":[["wild","wild4","G2"],["B1","B2"],["Y1","Y2"]],
                                   "top":"R7","deck":["Y5","Y6","Y7","Y8","Y9"]})";
        // The pile's top is now "wild", which names no colour, so the view has to carry the chosen
        // colour in a key of its own.
        QTest::newRow("wild, colour chosen")
            << "{}" << 3 << blacks << R"([[0,{"t":"uply","card":"wild","color":"B"},""]])"
            << R"({"turn":1,"color":"B","discard":["R7","wild"],
                   "view1":{"top":"wild","color":"B"}})";
        // The colour may be absent, unknown, empty or of the wrong type. In each case the wild
        // stays out of the pile and R stays in force.
        QTest::newRow("wild without a colour")
            << "{}" << 3 << blacks << R"([[0,{"t":"uply","card":"wild"},"illegal"],
                   [0,{"t":"uply","card":"wild","color":"P"},"illegal"],
                   [0,{"t":"uply","card":"wild","color":""},"illegal"],
                   [0,{"t":"uply","card":"wild","color":2},"illegal"]])"
            << R"({"turn":0,"color":"R","discard":["R7"]})";
        // Cards come off the front of the deck: seat 1 takes Y5 to Y8 and Y9 is left. The turn
        // then goes from 0 past 1 to 2. Seat 0 holds no red card, which is what makes the wild
        // four legal here.
        QTest::newRow("wild four: the next player draws four and loses the turn")
            << "{}" << 3 << blacks << R"([[0,{"t":"uply","card":"wild4","color":"G"},""]])"
            << R"({"turn":2,"color":"G","pend":0,"deck":["Y9"],
                   "hands":[["wild","G2"],["B1","B2","Y5","Y6","Y7","Y8"],["Y1","Y2"]]})";
        // R2 is of the colour in force, so the wild four is barred with a code of its own rather
        // than "illegal".
        QTest::newRow("wild four while holding the colour in force")
            << "{}" << 3 << R"({"hands":[["wild4","R2","G3"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"wild4","color":"G"},"wild4_blocked"]])"
            << R"({"turn":0,"color":"R","hands":[["wild4","R2","G3"],["B1"],["Y1"]]})";
        // G7 could be played on R7, yet the bar looks at colour alone, and there is no red card in
        // the hand.
        QTest::newRow("wild four: a card of the same number is no bar")
            << "{}" << 3 << R"({"hands":[["wild4","G7","G3"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"wild4","color":"G"},""]])"
            << R"({"turn":2})";
        // The top card gives no colour to match, so the position states B. R3 is refused against
        // it and B3 is taken by the same player, as a refusal does not use up the turn.
        QTest::newRow("after a wild, its colour rules")
            << "{}" << 3 << R"({"hands":[["R3","B3","G3"],["B1"],["Y1"]],"top":"wild","color":"B"})"
            << R"([[0,{"t":"uply","card":"R3"},"illegal"], [0,{"t":"uply","card":"B3"},""]])"
            << R"({"turn":1,"color":"B","discard":["wild","B3"]})";

        // Cards that move the turn.
        QTest::newRow("skip") << "{}" << 3
                              << R"({"hands":[["Rskip","G2"],["B1"],["Y1"]],"top":"R7"})"
                              << R"([[0,{"t":"uply","card":"Rskip"},""]])"
                              << R"({"turn":2,"dir":1})";
        // The direction flips before the turn moves: from seat 0 one step back wraps round to seat
        // 2.
        QTest::newRow("reverse with three")
            << "{}" << 3 << R"({"hands":[["Rrev","G2"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"Rrev"},""]])"
            << R"({"turn":2,"dir":-1})";
        QTest::newRow("play runs the other way after a reverse")
            << "{}" << 3 << R"({"hands":[["R5","G2"],["B1"],["Y1"]],"top":"R7","dir":-1})"
            << R"([[0,{"t":"uply","card":"R5"},""]])"
            << R"({"turn":2})";
        // With two players the reverse acts as a skip: the turn stays with seat 0 and the
        // direction stays 1 instead of flipping.
        QTest::newRow("reverse with two gives the turn back")
            << "{}" << 2 << R"({"hands":[["Rrev","G2"],["B1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"Rrev"},""]])"
            << R"({"turn":0,"dir":1})";
        // Two steps on from seat 0 at a table of two wrap round to seat 0 again.
        QTest::newRow("skip with two gives the turn back")
            << "{}" << 2 << R"({"hands":[["Rskip","G2"],["B1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"Rskip"},""]])"
            << R"({"turn":0})";
        // Seat 1 draws Y5 and Y6 as part of seat 0's move and loses the turn, so nothing is left
        // pending. The view shows mode 1 without stacking and mode 2 with it.
        QTest::newRow("draw two without stacking is drawn at once")
            << "{}" << 3
            << R"({"hands":[["Rdraw2","G2"],["B1"],["Y1"]],"top":"R7","deck":["Y5","Y6","Y7"]})"
            << R"([[0,{"t":"uply","card":"Rdraw2"},""]])"
            << R"({"turn":2,"pend":0,"hands":[["G2"],["B1","Y5","Y6"],["Y1"]],"deck":["Y7"],
                   "view1":{"mode":1,"pend":0}})";

        // Stacking draw-twos.
        const QString stack = R"({"stack":true})";
        // With stacking on, the two cards are only owed: pend is 2, seat 1's hand is unchanged,
        // and seat 1 gets the turn to answer or to take them.
        QTest::newRow("stacking: a draw two starts a stack")
            << stack << 3 << R"({"hands":[["Rdraw2","G2"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"Rdraw2"},""]])"
            << R"({"turn":1,"pend":2,"hands":[["G2"],["B1"],["Y1"]],
                   "view1":{"myTurn":true,"pend":2,"mode":2}})";
        // Seat 1 owes two cards and holds three kinds of card: a draw two that answers, an R5 that
        // would fit the colour on any other turn, and a wild four.
        const QString stacked = R"({"hands":[["G2"],["Gdraw2","R5","wild4"],["Y1"]],
                                    "top":"Rdraw2","pend":2,"turn":1,
                                    "deck":["B5","B6","B7","B8","B9"]})";
        // The debt grows and moves on: 2 + 2 = 4 is now owed by seat 2, and the colour becomes G.
        QTest::newRow("stacking: answered with another colour's draw two")
            << stack << 3 << stacked << R"([[1,{"t":"uply","card":"Gdraw2"},""]])"
            << R"({"turn":2,"pend":4,"color":"G","view2":{"pend":4,"myTurn":true}})";
        // The wild four is refused as "illegal" although seat 1 also holds a red card, which
        // without a stack would give "wild4_blocked". So the pending stack is what decides the
        // refusal.
        QTest::newRow("stacking: only a draw two answers")
            << stack << 3 << stacked << R"([[1,{"t":"uply","card":"R5"},"illegal"],
                   [1,{"t":"uply","card":"wild4","color":"B"},"illegal"]])"
            << R"({"turn":1,"pend":2})";
        // Seat 1 may draw here although it holds a playable Gdraw2; the rule against drawing over
        // a playable card does not apply to a stack. It takes the two cards owed, B5 and B6, and
        // the debt returns to 0.
        QTest::newRow("stacking: taking the stack ends the turn")
            << stack << 3 << stacked << R"([[1,{"t":"udraw"},""]])"
            << R"({"turn":2,"pend":0,"hands":[["G2"],["Gdraw2","R5","wild4","B5","B6"],["Y1"]]})";
        QTest::newRow("stacking: passing is no way out")
            << stack << 3 << stacked << R"([[1,{"t":"upass"},"illegal"]])"
            << R"({"turn":1,"pend":2})";
        // Stacking covers draw twos and not wild fours, so the outcome matches the row without
        // stacking: four cards drawn, nothing pending, the turn at seat 2.
        QTest::newRow("stacking: a wild four is drawn at once")
            << stack << 3 << blacks << R"([[0,{"t":"uply","card":"wild4","color":"G"},""]])"
            << R"({"turn":2,"pend":0,"hands":[["wild","G2"],["B1","B2","Y5","Y6","Y7","Y8"],["Y1","Y2"]]})";

        // Drawing and passing.
        QTest::newRow("drawing while holding a playable card")
            << "{}" << 3 << three << R"([[0,{"t":"udraw"},"illegal"]])"
            << R"({"turn":0})";
        // Neither G2 nor B3 fits R7, so the draw is allowed. R1 comes off the front of the deck
        // and fits, so the turn stays with seat 0 and R1 is kept as the drawn card. Only seat 0's
        // view may show the flag, as it would tell the others that the drawn card can be played.
        QTest::newRow("drawing a playable card: play it or pass")
            << "{}" << 3 << R"({"hands":[["G2","B3"],["B1"],["Y1"]],"top":"R7","deck":["R1","B5"]})"
            << R"([[0,{"t":"udraw"},""]])"
            << R"({"turn":0,"drawn":"R1","hands":[["G2","B3","R1"],["B1"],["Y1"]],
                   "view0":{"myTurn":true,"mustPlayDrawn":true},"view1":{"mustPlayDrawn":false}})";
        // A second draw is refused while the drawn card waits. Playing it clears "drawn", and with
        // it the flag in the view.
        QTest::newRow("playing the drawn card")
            << "{}" << 3 << R"({"hands":[["G2","B3"],["B1"],["Y1"]],"top":"R7","deck":["R1","B5"]})"
            << R"([[0,{"t":"udraw"},""], [0,{"t":"udraw"},"illegal"], [0,{"t":"uply","card":"R1"},""]])"
            << R"({"turn":1,"drawn":"","discard":["R7","R1"],"view0":{"mustPlayDrawn":false}})";
        // Passing is accepted here without the "pass" option because a card was drawn first. The
        // drawn card stays in the hand.
        QTest::newRow("passing after the draw")
            << "{}" << 3 << R"({"hands":[["G2","B3"],["B1"],["Y1"]],"top":"R7","deck":["R1","B5"]})"
            << R"([[0,{"t":"udraw"},""], [0,{"t":"upass"},""]])"
            << R"({"turn":1,"drawn":"","hands":[["G2","B3","R1"],["B1"],["Y1"]]})";
        // R5 was playable before the draw and stays playable after it, so the drawn R1 does not
        // have to be the card played. G3 is refused simply because it does not fit R7.
        QTest::newRow("passing allowed: after drawing over a playable card, either is played")
            << R"({"pass":true})" << 3
            << R"({"hands":[["R5","G3"],["B1"],["Y1"]],"top":"R7","deck":["R1"]})"
            << R"([[0,{"t":"udraw"},""], [0,{"t":"uply","card":"G3"},"illegal"],
                   [0,{"t":"uply","card":"R5"},""]])"
            << R"({"turn":1,"drawn":"","hands":[["G3","R1"],["B1"],["Y1"]]})";
        QTest::newRow("an unplayable drawn card ends the turn")
            << "{}" << 3 << R"({"hands":[["G2","B3"],["B1"],["Y1"]],"top":"R7","deck":["G9"]})"
            << R"([[0,{"t":"udraw"},""]])"
            << R"({"turn":1,"drawn":"","hands":[["G2","B3","G9"],["B1"],["Y1"]]})";
        QTest::newRow("passing without drawing")
            << "{}" << 3 << three << R"([[0,{"t":"upass"},"illegal"]])"
            << R"({"turn":0})";
        // The drawn G9 does not fit R7, so the turn ends at once, even though R5 in the same hand
        // could have been played.
        QTest::newRow("passing allowed: drawing over a playable card")
            << R"({"pass":true})" << 3
            << R"({"hands":[["R5"],["B1"],["Y1"]],"top":"R7","deck":["G9"]})"
            << R"([[0,{"t":"udraw"},""]])"
            << R"({"turn":1,"hands":[["R5","G9"],["B1"],["Y1"]]})";
        // R1 would fit R7, but a pass gives up the turn: the card is taken into the hand, "drawn"
        // stays empty and seat 1 is next.
        QTest::newRow("passing allowed: a pass draws one card")
            << R"({"pass":true})" << 3
            << R"({"hands":[["R5"],["B1"],["Y1"]],"top":"R7","deck":["R1"]})"
            << R"([[0,{"t":"upass"},""]])"
            << R"({"turn":1,"drawn":"","hands":[["R5","R1"],["B1"],["Y1"]]})";
        // The stock is empty and the pile holds only its top card, which cannot go back into the
        // stock. The draw is still accepted, so that a player with nothing to play is not stuck.
        QTest::newRow("nothing left to draw: the turn passes")
            << "{}" << 3 << R"({"hands":[["G2"],["B1"],["Y1"]],"top":"R7","deck":[]})"
            << R"([[0,{"t":"udraw"},""]])"
            << R"({"turn":1,"hands":[["G2"],["B1"],["Y1"]]})";
        // The top card R7 stays on the pile and the rest, here G1, becomes the stock. G1 is then
        // drawn at once, does not fit R7, and the turn ends with the stock empty again.
        QTest::newRow("an empty stock is refilled from the pile")
            << "{}" << 3
            << R"({"hands":[["G2"],["B1"],["Y1"]],"discard":["G1","R7"],"color":"R","deck":[]})"
            << R"([[0,{"t":"udraw"},""]])"
            << R"({"turn":1,"deck":[],"discard":["R7"],"hands":[["G2","G1"],["B1"],["Y1"]]})";
        // Neither seat has a card that fits R7 and neither can draw, so the hand ends on the
        // second empty draw. Seat 1 holds 1 point against 17 and scores the other hand, 9 + 8 =
        // 17. A new hand is then dealt.
        QTest::newRow("nobody can play or draw: the lightest hand wins")
            << "{}" << 2 << R"({"hands":[["G9","G8"],["B1"]],"top":"R7","deck":[]})"
            << R"([[0,{"t":"udraw"},""], [1,{"t":"udraw"},""]])"
            << R"({"scores":[0,17],"round":2,"view0":{"counts":[7,7]}})";

        // Calling Uno and catching.
        const QString twoLeft = R"({"hands":[["R5","G2"],["B1","B2"],["Y1","Y2"]],"top":"R7",
                                    "deck":["Y5","Y6"]})";
        // unoNeed is a seat number and not a flag: 0 means seat 0 can be caught, and -1 means
        // nobody can. No callWin is set, so the catch is open as soon as the card is played.
        QTest::newRow("the second-last card leaves the player open to a catch")
            << "{}" << 3 << twoLeft << R"([[0,{"t":"uply","card":"R5"},""]])"
            << R"({"uncalled":[0],"view1":{"unoNeed":0},"view0":{"unoNeed":0},
                   "spectator":{"unoNeed":0}})";
        QTest::newRow("calling with the card")
            << "{}" << 3 << twoLeft << R"([[0,{"t":"uply","card":"R5","uno":true},""]])"
            << R"({"uncalled":[],"view1":{"unoNeed":-1}})";
        // The turn has already gone to seat 1; a call does not depend on it and does not change
        // it.
        QTest::newRow("calling after the card, out of turn")
            << "{}" << 3 << twoLeft << R"([[0,{"t":"uply","card":"R5"},""], [0,{"t":"uno"},""]])"
            << R"({"uncalled":[],"turn":1,"view1":{"unoNeed":-1}})";
        // The call is tied to holding one card: with R5 and G2 both still in hand it comes too
        // early.
        QTest::newRow("calling with two cards")
            << "{}" << 3 << twoLeft << R"([[0,{"t":"uno"},"no_uno"]])"
            << R"({"uncalled":[]})";
        QTest::newRow("calling twice")
            << "{}" << 3 << twoLeft
            << R"([[0,{"t":"uply","card":"R5","uno":true},""], [0,{"t":"uno"},"no_uno"]])"
            << R"({"uncalled":[]})";
        // Starts after the mistake: seat 0 is down to one card without a call and seat 1 is to
        // play, so catches can be tried without the play that led here.
        const QString open = R"({"hands":[["G2"],["B1","B2"],["Y1","Y2"]],"top":"R7","turn":1,
                                 "uncalled":[0],"deck":["Y5","Y6"]})";
        // The penalty goes to seat 0, but the turn stays with the catcher. The two cards also
        // close the catch, so seat 0 cannot be caught a second time for the same miss.
        QTest::newRow("caught: two cards")
            << "{}" << 3 << open << R"([[1,{"t":"uno_catch"},""]])"
            << R"({"uncalled":[],"turn":1,"hands":[["G2","Y5","Y6"],["B1","B2"],["Y1","Y2"]],
                   "view1":{"unoNeed":-1}})";
        QTest::newRow("caught by a player out of turn")
            << "{}" << 3 << open << R"([[2,{"t":"uno_catch"},""]])"
            << R"({"turn":1,"hands":[["G2","Y5","Y6"],["B1","B2"],["Y1","Y2"]]})";
        // Seat 0 is the only one open to a catch, and one's own seat does not count. It stays open
        // for the others.
        QTest::newRow("catching oneself")
            << "{}" << 3 << open << R"([[0,{"t":"uno_catch"},"nothing_to_catch"]])"
            << R"({"uncalled":[0]})";
        QTest::newRow("catching nobody")
            << "{}" << 3 << twoLeft << R"([[1,{"t":"uno_catch"},"nothing_to_catch"]])"
            << R"({"hands":[["R5","G2"],["B1","B2"],["Y1","Y2"]]})";
        QTest::newRow("catching after the call")
            << "{}" << 3 << open
            << R"([[0,{"t":"uno"},""], [1,{"t":"uno_catch"},"nothing_to_catch"]])"
            << R"({"hands":[["G2"],["B1","B2"],["Y1","Y2"]]})";
        // Drawing B5 takes seat 0 back to two cards, so there is no longer a call to miss.
        QTest::newRow("a draw closes the catch")
            << "{}" << 3
            << R"({"hands":[["G2"],["B1"],["Y1"]],"top":"R7","uncalled":[0],"deck":["B5"]})"
            << R"([[0,{"t":"udraw"},""], [1,{"t":"uno_catch"},"nothing_to_catch"]])"
            << R"({"uncalled":[],"view1":{"unoNeed":-1}})";

        // End of a hand and the scores.
        QTest::newRow("the last card wins the hand and the others' cards")
            << "{}" << 3
            << R"({"hands":[["R5"],["G2","Y9","wild"],["Bskip","B1"]],"top":"R7","scores":[10,0,0]})"
            << R"([[0,{"t":"uply","card":"R5"},""]])"
            << R"({"scores":[92,0,0],"round":2,"opener":1,"turn":1,"over":false,
                   "view0":{"counts":[7,7,7],"round":2,"scores":[92,0,0],"myTurn":false},
                   "view1":{"myTurn":true}})";
        // Seat 1 takes Y5 and Y6 before the points are counted: 2 + 5 + 6 from seat 1 and 1 from
        // seat 2 make 14. Counting first would give 3.
        QTest::newRow("a last draw two is drawn before the count")
            << "{}" << 3 << R"({"hands":[["Rdraw2"],["G2"],["B1"]],"top":"R7","deck":["Y5","Y6"]})"
            << R"([[0,{"t":"uply","card":"Rdraw2"},""]])"
            << R"({"scores":[14,0,0],"round":2})";
        // Even with stacking on, the debt is not left waiting for an answer once the hand is won.
        // It is drawn and cleared, giving the same 14.
        QTest::newRow("stacking: a last draw two is drawn before the count")
            << stack << 3 << R"({"hands":[["Rdraw2"],["G2"],["B1"]],"top":"R7","deck":["Y5","Y6"]})"
            << R"([[0,{"t":"uply","card":"Rdraw2"},""]])"
            << R"({"scores":[14,0,0],"round":2,"pend":0})";
        // Seat 1 ends with 2 + 5 + 6 + 7 + 8 = 28, and seat 2's B1 makes it 29.
        QTest::newRow("a last wild four is drawn before the count")
            << "{}" << 3
            << R"({"hands":[["wild4"],["G2"],["B1"]],"top":"R7","deck":["Y5","Y6","Y7","Y8"]})"
            << R"([[0,{"t":"uply","card":"wild4","color":"Y"},""]])"
            << R"({"scores":[29,0,0]})";
        // 290 + 17 = 307 reaches the default target of 300. No new hand is dealt, so the round
        // stays 1 and the loser's cards are still shown. After that even a catch, normally free of
        // the turn, is refused with "not_your_turn".
        QTest::newRow("reaching the target ends the match")
            << "{}" << 2 << R"({"hands":[["R5"],["G9","G8"]],"top":"R7","scores":[290,40]})"
            << R"([[0,{"t":"uply","card":"R5"},""], [1,{"t":"udraw"},"not_your_turn"],
                   [1,{"t":"uno_catch"},"not_your_turn"]])"
            << R"({"scores":[307,40],"over":true,"winner":0,"round":1,
                   "view0":{"over":true,"winner":0,"myTurn":false,"hand":[]},
                   "view1":{"over":true,"winner":0,"myTurn":false,"hand":["G9","G8"]},
                   "spectator":{"over":true,"winner":0}})";
        // 90 + 17 = 107 would not end a match under the default target, so the row shows that the
        // option is used as well as shown in the view.
        QTest::newRow("the room's own target")
            << R"({"target":100})" << 2
            << R"({"hands":[["R5"],["G9","G8"]],"top":"R7","scores":[90,0]})"
            << R"([[0,{"t":"uply","card":"R5"},""]])"
            << R"({"scores":[107,0],"over":true,"winner":0,"view1":{"target":100}})";
    }

    // Plays one row. The refusal code is checked after each move, but the table is compared once,
    // after the last move, so a row with several moves describes its final state.
    void moves()
    {
        QFETCH(QString, opts);
        QFETCH(int, seats);
        QFETCH(QString, position);
        QFETCH(QString, moves);
        QFETCH(QString, after);
        auto uno = table(opts, seats, position);
        for (const Value& step : asList(Json::parse(moves))) {
            const List s = asList(step);
            const int seat = asInt(s.at(0));
            const QString code = uno->apply(seat, asJ(s.at(1)));
            // A failed check returns from the test, so later moves are not tried on a table that
            // has already gone wrong.
            QVERIFY2(code == asStr(s.at(2)), qPrintable(QStringLiteral("%1 by seat %2 gave '%3'")
                                                            .arg(wire(s.at(1)))
                                                            .arg(seat)
                                                            .arg(code)));
        }
        J expected = obj(after);
        QStringList wrong;
        // Keys of `after` with these names are compared with that seat's view; -1 is the
        // spectator. Any other key is taken as a key of the position itself.
        const QList<QPair<QString, int>> views{
            {"view0", 0}, {"view1", 1}, {"view2", 2}, {"spectator", -1}};
        J positionKeys;
        for (const auto& [key, value] : expected.entries()) {
            const auto view = std::find_if(views.begin(), views.end(),
                                           [&](const auto& v) { return v.first == key; });
            if (view != views.end())
                wrong += differences(uno->view(view->second), asJ(value), key);
            else
                positionKeys.put(key, value);
        }
        wrong += differences(uno->position(), positionKeys, QStringLiteral("position"));
        // The differences of the views and the position are gathered first, so one failure lists
        // them all.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    void announcements_data()
    {
        QTest::addColumn<QString>("opts");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("moves");
        // [to, text] in order; a text ending in "*" gives only how the announcement begins.
        QTest::addColumn<QString>("events");

        // The deck begins with Y5 and Y6 so that the text naming drawn cards can be written out in
        // full.
        const QString base = R"({"hands":[["R5","G2","Rdraw2","wild","B3"],["B1","B2"],["Y1","Y2"]],
                                 "top":"R7","deck":["Y5","Y6","G9"]})";
        QTest::newRow("a card") << "{}" << base << R"([[0,{"t":"uply","card":"R5"}]])"
                                << R"([[-1,"{p0} لعب ٥ حمراء"]])";
        QTest::newRow("a wild and its colour")
            << "{}" << base << R"([[0,{"t":"uply","card":"wild","color":"B"}]])"
            << R"([[-1,"{p0} لعب وايلد واختار اللون زرقاء"]])";
        // Three announcements in a fixed order: the play for all (-1), the drawn cards for seat 1
        // alone, then the count for all. The cards must not appear in a text sent to -1, or the
        // whole table would learn them.
        QTest::newRow("a draw two: only the drawer hears the cards")
            << "{}" << base << R"([[0,{"t":"uply","card":"Rdraw2"}]])"
            << R"([[-1,"{p0} لعب اسحب اثنتين حمراء"], [1,"سحبت ٥ صفراء، ٦ صفراء"],
                   [-1,"{p1} سحب بطاقتين وفقد دوره"]])";
        // Nobody has drawn yet, so there is no private text; the table is told what seat 1 owes
        // and how it may answer.
        QTest::newRow("a stacked draw two")
            << R"({"stack":true})" << base << R"([[0,{"t":"uply","card":"Rdraw2"}]])"
            << R"([[-1,"{p0} لعب اسحب اثنتين حمراء"],
                   [-1,"على {p1} أن يسحب بطاقتين أو يرد باسحب اثنتين"]])";
        QTest::newRow("a draw") << "{}"
                                << R"({"hands":[["G2"],["B1"],["Y1"]],"top":"R7","deck":["G9"]})"
                                << R"([[0,{"t":"udraw"}]])"
                                << R"([[0,"سحبت ٩ خضراء"], [-1,"{p0} سحب بطاقة"]])";
        // The position names no deck, so the card seat 2 draws is not fixed by the row and only
        // the start of its text can be checked.
        QTest::newRow("a skip and a reverse")
            << "{}"
            << R"({"hands":[["Rskip","Rrev","B1"],["B2"],["Y2"]],"top":"R7","turn":0})"
            << R"([[0,{"t":"uply","card":"Rskip"}], [2,{"t":"udraw"}]])"
            << R"([[-1,"{p0} لعب تخطي حمراء"], [-1,"تم تخطي دور {p1}"], [2,"سحبت*"],
                   [-1,"{p2} سحب بطاقة"]])";
        QTest::newRow("a card left and no call")
            << "{}"
            << R"({"hands":[["R5","G2"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"R5"}]])"
            << R"([[-1,"{p0} لعب ٥ حمراء"], [-1,"{p0} معه ورقة واحدة ولم يقل أونو"]])";
        // The call is part of the sentence about the play, so there is one announcement here,
        // where the row above has two.
        QTest::newRow("a call with the card")
            << "{}"
            << R"({"hands":[["R5","G2"],["B1"],["Y1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"R5","uno":true}]])"
            << R"([[-1,"{p0} لعب ٥ حمراء وقال أونو"]])";
        QTest::newRow("a catch")
            << "{}"
            << R"({"hands":[["G2"],["B1"],["Y1"]],"top":"R7","turn":1,"uncalled":[0],
                   "deck":["Y5","Y6"]})"
            << R"([[2,{"t":"uno_catch"}]])"
            << R"([[0,"سحبت ٥ صفراء، ٦ صفراء"],
                   [-1,"{p2} التقط {p0} قبل أن يقول أونو، فسحب بطاقتين"]])";
        // The points are 2 + 9 + 50 from seat 1 and 20 + 1 from seat 2, 82 in all. The next hand
        // is dealt afresh, so its opening card is left open with "*".
        QTest::newRow("the end of a hand")
            << "{}"
            << R"({"hands":[["R5"],["G2","Y9","wild"],["Bskip","B1"]],"top":"R7"})"
            << R"([[0,{"t":"uply","card":"R5"}]])"
            << R"([[-1,"{p0} لعب ٥ حمراء"], [-1,"{p0} فاز بالجولة ١ وربح ٨٢ نقطة"],
                   [-1,"بدأت الجولة ٢. على الطاولة *"]])";
        // 299 + 2 + 1 = 302. The hand is announced before the match, and no new round follows.
        QTest::newRow("the end of the match")
            << "{}"
            << R"({"hands":[["R5"],["G2"],["B1"]],"top":"R7","scores":[299,0,0]})"
            << R"([[0,{"t":"uply","card":"R5"}]])"
            << R"([[-1,"{p0} لعب ٥ حمراء"], [-1,"{p0} فاز بالجولة ١ وربح ٣ نقاط"],
                   [-1,"{p0} فاز بالمباراة بمجموع ٣٠٢ نقطة"]])";
    }

    // Runs a row's moves at a table of three and compares everything announced along the way as
    // one list. The moves have no refusal codes here, as all of them must be taken.
    void announcements()
    {
        QFETCH(QString, opts);
        QFETCH(QString, position);
        QFETCH(QString, moves);
        QFETCH(QString, events);
        auto uno = table(opts, 3, position);
        for (const Value& step : asList(Json::parse(moves))) {
            const List s = asList(step);
            QCOMPARE(uno->apply(asInt(s.at(0)), asJ(s.at(1))), QString());
        }
        const QList<GameEvent> got = uno->takeEvents();
        QStringList heard;
        for (const GameEvent& e : got)
            heard.append(QStringLiteral("[%1] %2").arg(e.to).arg(e.text));
        const List want = asList(Json::parse(events));
        // The sizes are compared first because the loop below indexes `got` by the positions of
        // `want`. The failure prints all that was heard, which shows a missing or extra
        // announcement at once.
        QVERIFY2(got.size() == qsizetype(want.size()), qPrintable(heard.join(u'\n')));
        for (size_t i = 0; i < want.size(); ++i) {
            const List w = asList(want[i]);
            QString text = asStr(w.at(1));
            const bool prefix = text.endsWith(u'*');
            if (prefix)
                text.chop(1);
            const GameEvent& e = got[qsizetype(i)];
            QVERIFY2(e.to == asInt(w.at(0)) && (prefix ? e.text.startsWith(text) : e.text == text),
                     qPrintable(heard.join(u'\n')));
        }
        QVERIFY2(uno->takeEvents().isEmpty(), "announcements are handed out once");
    }

    // The time a player has to call before a catch is allowed.
    void callWindow()
    {
        auto uno = table(R"({"callWin":3000})", 3,
                         R"({"hands":[["R5","G2"],["B1","B2"],["Y1","Y2"]],"top":"R7"})");
        // The game has no clock of its own here: it knows the time from tick. Setting it before
        // the play makes the time to call run from 10,000.
        uno->tick(10'000);
        QCOMPARE(uno->apply(0, obj(R"({"t":"uply","card":"R5"})")), QString());
        uno->takeEvents();
        // During the wait, the view, the catch and the announcements all behave as if no call had
        // been missed.
        QCOMPARE(uno->view(1).integer("unoNeed"), -1);
        QCOMPARE(uno->apply(1, obj(R"({"t":"uno_catch"})")), QStringLiteral("nothing_to_catch"));
        // 10,000 + 3,000 = 13,000 is when the game next needs a tick. The two ticks below test
        // both sides of that limit: one before it changes nothing and returns false, the limit
        // itself returns true.
        QCOMPARE(uno->wakeAt(), 13'000);
        QVERIFY2(!uno->tick(12'999), "still within the time to call");
        QVERIFY2(uno->tick(13'000), "the time to call ran out");
        QCOMPARE(uno->view(1).integer("unoNeed"), 0);
        // With the wait over nothing is scheduled, which wakeAt shows as -1.
        QCOMPARE(uno->wakeAt(), -1);
        const QList<GameEvent> told = uno->takeEvents();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].text, QStringLiteral("{p0} معه ورقة واحدة ولم يقل أونو"));
        QCOMPARE(uno->apply(1, obj(R"({"t":"uno_catch"})")), QString());
        // The G2 that was left and the two penalty cards.
        QCOMPARE(uno->view(0).list("hand").size(), size_t(3));

        // Called in time: nothing to catch when the time is up.
        uno = table(R"({"callWin":5000})", 3,
                    R"({"hands":[["R5","G2"],["B1","B2"],["Y1","Y2"]],"top":"R7"})");
        // The play at 1,000 sets the limit at 6,000, so the call at 5,999 is the last one in time.
        uno->tick(1000);
        QCOMPARE(uno->apply(0, obj(R"({"t":"uply","card":"R5"})")), QString());
        uno->tick(5999);
        QCOMPARE(uno->apply(0, obj(R"({"t":"uno"})")), QString());
        // The call cancels the wait itself, so the tick at 7,000 finds nobody to open to a catch.
        QCOMPARE(uno->wakeAt(), -1);
        uno->tick(7000);
        QCOMPARE(uno->view(1).integer("unoNeed"), -1);
    }

    // A fresh deal for every table size the game allows, and the view's keys.
    void deal()
    {
        // Twenty seeds for each size, because a rule such as opening on a number card could hold
        // by luck in a single deal.
        for (int seats = 2; seats <= 10; ++seats) {
            for (quint64 seed = 1; seed <= 20; ++seed) {
                Uno uno;
                uno.start(J{}, seatsOf(seats), seed);
                const J p = uno.position();
                QVERIFY2(holdsOnePack(uno), "a deal holds one whole pack");
                for (const Value& hand : p.list("hands"))
                    QCOMPARE(asList(hand).size(), size_t(Uno::handSize));
                // The last card of the pile is its top. A number card's name is two characters, a
                // colour letter and a digit, whereas "Rskip" or "wild" are longer. The first
                // letter must also be the colour in force.
                const QString top = asStr(p.list("discard").back());
                QVERIFY2(top.size() == 2 && top[1].isDigit(),
                         qPrintable(QStringLiteral("opened on %1, not a number card").arg(top)));
                QCOMPARE(p.str("color"), top.left(1));
                QCOMPARE(uno.toAct(), QList<int>{0});
            }
        }
        // Two games with the same seed must agree in the whole position, stock included; the third
        // shows that the seed really changes the deal.
        Uno a, b, c;
        a.start(J{}, seatsOf(4), 7);
        b.start(J{}, seatsOf(4), 7);
        c.start(J{}, seatsOf(4), 8);
        QVERIFY2(a.position() == b.position(), "one seed, one deal");
        QVERIFY2(!(a.position() == c.position()), "another seed, another deal");

        QStringList keys;
        const J view = a.view(1);
        for (const auto& entry : view.entries())
            keys.append(entry.first);
        // The lists are compared in order, so adding, dropping or moving a key of the view fails
        // here and this list must change with it.
        QCOMPARE(keys, (QStringList{"myTurn", "turn", "over", "winner", "hand", "top", "color",
                                    "pend", "mustPlayDrawn", "unoNeed", "counts", "scores", "out",
                                    "round", "target", "mode"}));
        QCOMPARE(a.view(1).list("hand").size(), size_t(7));
        // Seat 4 is one past the last at a table of four. It must be shown no cards, the same as
        // -1.
        QVERIFY2(a.view(-1).list("hand").empty() && a.view(4).list("hand").empty(),
                 "a spectator sees no hand");
        QVERIFY2(a.view(0).boolean("myTurn") && !a.view(1).boolean("myTurn") &&
                     !a.view(-1).boolean("myTurn"),
                 "only seat 0 opens");
        QCOMPARE(a.view(-1).list("counts").size(), size_t(4));
        QCOMPARE(a.view(2).integer("winner"), -1);
    }

    // Bots alone play whole matches for every table size and rule set: no move of theirs is
    // refused, the pack stays whole, and each hand's points are the ones announced.
    void botsPlayWholeMatches()
    {
        int matches = 0;
        for (quint64 seed = 1; seed <= 120; ++seed) {
            // seed % 9 runs from 0 to 8, giving 2 to 10 seats: seed 1 plays with three, seed 8
            // with ten, seed 9 with two.
            const int seats = 2 + int(seed % 9);
            J opts;
            // The two options together give four rule sets: seed 1 has neither, seed 2 stacking,
            // seed 3 passing and seed 6 both.
            opts.put("stack", seed % 2 == 0);
            opts.put("pass", seed % 3 == 0);
            Uno uno;
            uno.start(opts, seatsOf(seats), seed);
            uno.takeEvents();
            // The scores as they stood when the hand began; the gain of a hand is measured against
            // them.
            QList<int> before = uno.scores();
            int moves = 0;
            while (!uno.over()) {
                // A bound on the loop, so that bots which never finish a match fail the test
                // instead of hanging it.
                QVERIFY2(++moves < 20'000, "a match ends");
                // Those acting out of turn first, as the session schedules them.
                const int turn = uno.toAct().value(0);
                std::optional<J> m;
                int mover = -1;
                // Asks the seats in order and stops at the first that wants to act, such as for a
                // call or a catch. The seat on turn is left out, as its move would end the chance
                // for the others.
                for (int s = 0; s < seats && !m; ++s) {
                    if (s != turn && (m = uno.bot(s)))
                        mover = s;
                }
                if (!m) {
                    mover = turn;
                    m = uno.bot(mover);
                }
                QVERIFY2(m, "the seat whose turn it is always has a move");
                const QString code = uno.apply(mover, *m);
                if (!code.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("seed %1: %2 refused: %3")
                                         .arg(seed)
                                         .arg(Json::write(*m), code)));
                // Every so often, and at the end (whose hands are not dealt again).
                if (moves % 50 == 0 || uno.over())
                    QVERIFY2(holdsOnePack(uno), "the pack stays whole");
                // Emptied after every move, so the end of a hand is noticed on the very move that
                // caused it.
                const QList<GameEvent> events = uno.takeEvents();
                const bool handOver = std::any_of(events.begin(), events.end(), [](auto& e) {
                    return e.text.contains(QStringLiteral(" فاز بالجولة "));
                });
                if (handOver) {
                    // A hand's points must all go to one seat. Finding a second seat with a gain,
                    // or any loss, fails the test.
                    int gainer = -1;
                    for (int s = 0; s < seats; ++s) {
                        const int gain = uno.scores()[s] - before[s];
                        QVERIFY2(gain >= 0, "scores never fall");
                        if (gain > 0) {
                            QVERIFY2(gainer < 0, "one seat scores a hand");
                            gainer = s;
                        }
                    }
                    int told = -1;
                    for (const GameEvent& e : events) {
                        if (e.text.contains(QStringLiteral(" فاز بالجولة ")))
                            told = spokenPoints(e.text);
                    }
                    // Compares the spoken points with the real gain. If no score rose, the
                    // announcement must give 0; -1 would mean that it did not mention points at
                    // all.
                    QCOMPARE(told, gainer < 0 ? 0 : uno.scores()[gainer] - before[gainer]);
                    before = uno.scores();
                }
            }
            QVERIFY(uno.toAct().isEmpty());
            const QList<int> scores = uno.scores();
            // No target is set in the options, so the default of 300 applies.
            QVERIFY2(scores[uno.winner()] >= 300, "the winner reached the target");
            for (int s = 0; s < seats; ++s)
                QVERIFY2(s == uno.winner() || scores[s] < 300, "nobody else did");
            ++matches;
        }
        QCOMPARE(matches, 120);
    }

    // Number cards count their digit, coloured action cards 20 and black cards 50. The sums worked
    // out in the rows above rest on these values.
    void points_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("points");
        QTest::newRow("zero") << "R0" << 0;
        QTest::newRow("nine") << "Y9" << 9;
        QTest::newRow("skip") << "Gskip" << 20;
        QTest::newRow("reverse") << "Brev" << 20;
        QTest::newRow("draw two") << "Rdraw2" << 20;
        QTest::newRow("wild") << "wild" << 50;
        QTest::newRow("wild four") << "wild4" << 50;
    }
    void points()
    {
        QFETCH(QString, card);
        QFETCH(int, points);
        QCOMPARE(Uno::points(card), points);
    }

    void registry()
    {
        // The cast checks the concrete type, so a game of another kind under this name would fail
        // as well as a null result. Names that are not registered, the empty one included, must
        // give null.
        QVERIFY(dynamic_cast<Uno*>(makeGame(QStringLiteral("uno")).get()));
        QVERIFY(!makeGame(QStringLiteral("okey")));
        QVERIFY(!makeGame(QString()));
    }
};

// Runs the tests with a core application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(UnoTest)
#include "tst_uno.moc"
