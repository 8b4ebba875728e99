// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Uno.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace velmora::server {

using namespace Qt::StringLiterals;

namespace {

// The order matters: a letter's index here is its slot in the bots' colour tallies and in
// chooseColor's `letters`, and pack() follows it, so reordering also changes what a seed deals.
const QString colours = QStringLiteral("RGBY");

bool isBlack(QStringView card)
{
    return card == u"wild" || card == u"wild4";
}

// The colour letter of a card; empty for a black one. Views into the card, which the hot
// paths (the bots weigh every card at every change) compare without copying.
QStringView colourOf(QStringView card)
{
    return isBlack(card) ? QStringView() : card.left(1);
}

// The card without its first letter: a digit, skip, rev or draw2 (and "ild"/"ild4" for the
// black cards, which match nothing).
QStringView kindOf(QStringView card)
{
    return card.mid(1);
}

// True for a colour letter followed by exactly one digit, so R7 passes while Rskip, wild and an
// empty string do not.
bool isNumber(QStringView card)
{
    const QStringView kind = kindOf(card);
    return !isBlack(card) && kind.size() == 1 && kind[0].isDigit();
}

// Exactly one letter is accepted, so an empty or longer string sent by a client is no colour.
bool isColour(QStringView letter)
{
    return letter.size() == 1 && colours.contains(letter[0]);
}

const QSet<QString>& cardCodes()
{
    // Built once, on first use. The 108 cards of the pack collapse to 54 codes here: 13 for each
    // colour and the two black ones.
    static const QSet<QString> codes = [] {
        const QStringList all = Uno::pack();
        return QSet<QString>(all.begin(), all.end());
    }();
    return codes;
}

// Writes a number in Arabic-Indic digits by shifting each ASCII digit by its distance from 0;
// other characters, such as a minus sign, stay as they are.
QString arNum(qint64 n)
{
    QString text = QString::number(n);
    for (QChar& c : text) {
        if (c >= u'0' && c <= u'9')
            c = QChar(u'٠' + (c.unicode() - u'0'));
    }
    return text;
}

QString colourName(QStringView letter)
{
    if (letter == u"R")
        return QStringLiteral("حمراء");
    if (letter == u"G")
        return QStringLiteral("خضراء");
    if (letter == u"B")
        return QStringLiteral("زرقاء");
    if (letter == u"Y")
        return QStringLiteral("صفراء");
    return {};
}

// A card as the players hear it, the same words as their hands are read in.
QString cardText(const QString& card)
{
    if (card == u"wild")
        return QStringLiteral("وايلد");
    if (card == u"wild4")
        return QStringLiteral("وايلد اسحب أربعة");
    const QStringView kind = kindOf(card);
    QString word;
    if (kind == u"skip")
        word = QStringLiteral("تخطي");
    else if (kind == u"rev")
        word = QStringLiteral("عكس");
    else if (kind == u"draw2")
        word = QStringLiteral("اسحب اثنتين");
    else
        word = arNum(kind.toInt());
    return word + u' ' + colourName(card.left(1));
}

// "two cards" and the like, with the noun in the form its number takes.
QString cardsText(int n)
{
    // One and two have their own word forms and need no digits. Zero, which a draw from an
    // exhausted stock can give, takes the last form along with 11 and up.
    if (n == 1)
        return QStringLiteral("بطاقة");
    if (n == 2)
        return QStringLiteral("بطاقتين");
    if (n >= 3 && n <= 10)
        return arNum(n) + QStringLiteral(" بطاقات");
    return arNum(n) + QStringLiteral(" بطاقة");
}

QString pointsText(int n)
{
    // Same number forms as cardsText. A hand can be won for 0 points, which falls through to the
    // last line.
    if (n == 1)
        return QStringLiteral("نقطة واحدة");
    if (n == 2)
        return QStringLiteral("نقطتين");
    if (n >= 3 && n <= 10)
        return arNum(n) + QStringLiteral(" نقاط");
    return arNum(n) + QStringLiteral(" نقطة");
}

List intList(const QList<int>& values)
{
    List list;
    list.reserve(size_t(values.size()));
    for (int v : values)
        list.emplace_back(v);
    return list;
}

List textList(const QStringList& values)
{
    List list;
    for (const QString& v : values)
        list.push_back(v);
    return list;
}

// The card codes of a list, dropping anything that is not one.
QStringList cardsOf(const List& list)
{
    QStringList cards;
    for (const Value& v : list) {
        const QString card = asStr(v);
        if (cardCodes().contains(card))
            cards.append(card);
    }
    return cards;
}

} // namespace

// Each colour has one 0 and two each of 1 to 9, skip, rev and draw2, so 25 cards; four colours and
// eight black cards make 108. The order is fixed because the shuffle starts from it: another order
// would deal other hands from the same seed.
QStringList Uno::pack()
{
    QStringList cards;
    for (QChar c : colours) {
        const QString letter(c);
        cards.append(letter + u'0');
        for (int copy = 0; copy < 2; ++copy) {
            for (int digit = 1; digit <= 9; ++digit)
                cards.append(letter + QString::number(digit));
            cards.append(letter + QStringLiteral("skip"));
            cards.append(letter + QStringLiteral("rev"));
            cards.append(letter + QStringLiteral("draw2"));
        }
    }
    for (int i = 0; i < 4; ++i)
        cards.append(QStringLiteral("wild"));
    for (int i = 0; i < 4; ++i)
        cards.append(QStringLiteral("wild4"));
    return cards;
}

// What a card left in a hand is worth to the hand's winner: R7, Gskip and wild together count 7 +
// 20 + 50 = 77.
int Uno::points(const QString& card)
{
    if (isBlack(card))
        return 50;
    if (isNumber(card))
        return kindOf(card).toInt();
    return 20;
}

void Uno::start(const J& opts, const QList<SeatInfo>& seats, quint64 seed)
{
    // At least one seat, so the remainder in next() never divides by zero.
    seats_ = std::max<int>(int(seats.size()), 1);
    stack_ = opts.boolean("stack");
    pass_ = opts.boolean("pass");
    callWin_ = std::clamp<qint64>(opts.lng("callWin"), 0, 60'000);
    // A target outside 1 to 100,000 falls back to 300 instead of being clamped to the nearest
    // bound.
    target_ = opts.integer("target", 300);
    if (target_ < 1 || target_ > 100'000)
        target_ = 300;
    // Kept beside the generator because the bots' choices mix the seed with `moves_` and leave
    // `rng_` alone, so asking a bot for a move does not alter later shuffles.
    seed_ = seed;
    rng_ = Rng(seed);
    scores_ = QList<int>(seats_, 0);
    round_ = 1;
    opener_ = 0;
    over_ = false;
    winner_ = -1;
    moves_ = 0;
    events_.clear();
    dealHand();
}

// Sets up everything that belongs to one hand. Scores, round and opener outlast it, so the caller
// sets `opener_` and the generator before calling.
void Uno::dealHand()
{
    deck_ = pack();
    rng_.shuffle(deck_);
    hands_ = QList<QStringList>(seats_);
    for (int card = 0; card < handSize; ++card) {
        for (QStringList& hand : hands_) {
            if (!deck_.isEmpty())
                hand.append(deck_.takeFirst());
        }
    }
    // The hand opens on a number card: nobody starts under a penalty that nobody played,
    // and the colour in force is never a choice left open.
    discard_.clear();
    // Cards that cannot open go to the bottom in order: with wild, Rskip, G5 on top, G5 opens and
    // the other two end up last. Counting the tries stops the loop even if the stock holds no
    // number card.
    for (qsizetype tries = deck_.size(); tries > 0 && !isNumber(deck_.first()); --tries)
        deck_.append(deck_.takeFirst());
    if (!deck_.isEmpty())
        discard_.append(deck_.takeFirst());
    color_ = colourOf(top()).toString();
    turn_ = opener_;
    dir_ = 1;
    pend_ = 0;
    drawn_.clear();
    uncalled_ = QList<bool>(seats_, false);
    catchableAt_ = QList<qint64>(seats_, 0);
    exposedTold_ = QList<bool>(seats_, false);
    idlePasses_ = 0;
}

int Uno::next(int from, int steps) const
{
    // The remainder of a negative number is negative in C++, so the seat count is added and the
    // remainder taken again: with 4 seats, one step from seat 0 in direction -1 gives -1, then 3.
    return ((from + dir_ * steps) % seats_ + seats_) % seats_;
}

bool Uno::playable(int seat, const QString& card) const
{
    const bool black = isBlack(card);
    // A draw-two stack is answered with a draw-two or taken; a draw-four never joins it.
    if (pend_ > 0)
        return !black && kindOf(card) == u"draw2";
    // A draw-four is barred only by a held card of the colour in force. With R in force on top of
    // R5, holding G5 does not bar it, though G5 could be played too.
    if (card == u"wild4") {
        for (const QString& held : hands_[seat]) {
            if (colourOf(held) == color_)
                return false;
        }
        return true;
    }
    if (black)
        return true;
    // The colour is compared with `color_`, not with the top card, because a black card on top has
    // no colour of its own. Its kind matches no coloured card, so then the chosen colour alone
    // decides.
    return colourOf(card) == color_ || kindOf(card) == kindOf(top());
}

bool Uno::hasPlayable(int seat) const
{
    return std::any_of(hands_[seat].begin(), hands_[seat].end(),
                       [&](const QString& card) { return playable(seat, card); });
}

// Moves up to `count` cards from the stock to the hand and returns how many really came. Callers
// announce that number, since stock and pile together may hold too few.
int Uno::drawCards(int seat, int count)
{
    QStringList got;
    while (got.size() < count) {
        if (deck_.isEmpty()) {
            // The pile but its top card is shuffled into a new stock.
            if (discard_.size() < 2)
                break;
            // The top card stays out of the new stock because the next play is still matched
            // against it.
            const QString onTop = discard_.takeLast();
            deck_ = discard_;
            discard_ = {onTop};
            rng_.shuffle(deck_);
        }
        got.append(deck_.takeFirst());
    }
    hands_[seat].append(got);
    if (!got.isEmpty()) {
        // With a new card the hand is past one card, so no call is owed any more. When nothing
        // came the flag stays as it was.
        uncalled_[seat] = false;
        QStringList names;
        for (const QString& card : got)
            names.append(cardText(card));
        // The card names are addressed to the drawing seat; the callers tell the table only how
        // many were drawn.
        say(QStringLiteral("سحبت ") + names.join(QStringLiteral("، ")), seat);
    }
    return int(got.size());
}

// The seat a catch would hit: of those who owe a call and whose time to call has run out, the one
// exposed longest. Equal times go to the lower seat; -1 when there is none.
int Uno::unoNeed() const
{
    int found = -1;
    for (int s = 0; s < seats_; ++s) {
        if (uncalled_[s] && catchableAt_[s] <= now_ &&
            (found < 0 || catchableAt_[s] < catchableAt_[found]))
            found = s;
    }
    return found;
}

void Uno::tellExposed()
{
    for (int s = 0; s < seats_; ++s) {
        // `exposedTold_` limits the announcement to once per exposure; play() clears it when a
        // seat gets down to one card again without calling.
        if (uncalled_[s] && catchableAt_[s] <= now_ && !exposedTold_[s]) {
            exposedTold_[s] = true;
            say(seatName(s) + QStringLiteral(" معه ورقة واحدة ولم يقل أونو"));
        }
    }
}

bool Uno::tick(qint64 nowMs)
{
    // Time only moves forward here; an equal or earlier time changes nothing.
    if (nowMs <= now_)
        return false;
    now_ = nowMs;
    const qsizetype before = events_.size();
    tellExposed();
    // True only when a seat's time to call ran out and was announced, which is also when unoNeed()
    // can change through time alone.
    return events_.size() != before;
}

// The nearest moment still ahead at which a seat becomes catchable, or -1. A tick() at exactly
// that time announces it, since tellExposed() counts a time equal to `now_` as reached.
qint64 Uno::wakeAt() const
{
    qint64 at = -1;
    for (int s = 0; s < seats_; ++s) {
        if (uncalled_[s] && catchableAt_[s] > now_ && (at < 0 || catchableAt_[s] < at))
            at = catchableAt_[s];
    }
    return at;
}

QList<GameEvent> Uno::takeEvents()
{
    // The list is emptied as it is handed over, so no event is taken twice.
    return std::exchange(events_, {});
}

QList<int> Uno::toAct() const
{
    if (over_)
        return {};
    // Only the seat in turn is awaited, although apply() also takes `uno` and `uno_catch` from the
    // others.
    return {turn_};
}

J Uno::view(int seat) const
{
    // A seat outside the table sees an empty hand and no turn of its own. Other players' hands
    // show up only as the sizes in `counts`.
    const bool seated = seat >= 0 && seat < seats_;
    QList<int> counts;
    for (const QStringList& hand : hands_)
        counts.append(int(hand.size()));
    List out;
    for (int s = 0; s < seats_; ++s)
        out.push_back(false);
    J v;
    v.put(u"myTurn"_s, seated && !over_ && seat == turn_);
    v.put(u"turn"_s, turn_);
    v.put(u"over"_s, over_);
    v.put(u"winner"_s, winner_);
    v.put(u"hand"_s, seated ? textList(hands_[seat]) : List{});
    v.put(u"top"_s, top());
    v.put(u"color"_s, color_);
    v.put(u"pend"_s, pend_);
    // Set while the seat has drawn a playable card and not yet ended its turn. The rules then take
    // a play or a pass from it but no second draw.
    v.put(u"mustPlayDrawn"_s, seated && !over_ && seat == turn_ && !drawn_.isEmpty());
    v.put(u"unoNeed"_s, unoNeed());
    v.put(u"counts"_s, intList(counts));
    v.put(u"scores"_s, intList(scores_));
    // Nobody leaves an Uno hand: a player who goes is replaced by a bot.
    v.put(u"out"_s, std::move(out));
    v.put(u"round"_s, round_);
    v.put(u"target"_s, target_);
    // The room's variant: the second is the one where draw-twos stack.
    v.put(u"mode"_s, stack_ ? 2 : 1);
    return v;
}

// Returns an empty string when the move was taken, else the refusal code. An unknown type is
// refused before the seat is looked at.
QString Uno::apply(int seat, const J& move)
{
    static const QSet<QString> types{QStringLiteral("uply"), QStringLiteral("udraw"),
                                     QStringLiteral("upass"), QStringLiteral("uno"),
                                     QStringLiteral("uno_catch")};
    const QString type = move.str(u"t"_s);
    if (!types.contains(type))
        return QStringLiteral("illegal");
    if (over_ || seat < 0 || seat >= seats_)
        return QStringLiteral("not_your_turn");
    QString code;
    // Calling and catching come before the turn check because any seat may do them at any time
    // while the game runs.
    if (type == u"uno")
        code = callUno(seat);
    else if (type == u"uno_catch")
        code = catchUno(seat);
    else if (seat != turn_)
        code = QStringLiteral("not_your_turn");
    else if (type == u"uply")
        code = play(seat, move);
    else if (type == u"udraw")
        code = draw(seat);
    else
        code = pass(seat);
    if (code.isEmpty()) {
        // Only accepted moves count: bot choices and the reseeding in setPosition() depend on
        // `moves_`, so a refused message must leave them unchanged.
        ++moves_;
        if (!over_)
            tellExposed();
    }
    return code;
}

// All refusals come before the first change, so a refused play leaves the hand, the pile and the
// turn as they were.
QString Uno::play(int seat, const J& move)
{
    const QString card = move.str(u"card"_s);
    QStringList& hand = hands_[seat];
    // After a draw any playable card may follow, not only the one drawn: the players' hands
    // mark every playable card, and without `pass` the drawn card is the only one anyway.
    const qsizetype at = hand.indexOf(card);
    if (card.isEmpty() || at < 0)
        return QStringLiteral("illegal");
    const bool black = isBlack(card);
    const QString chosen = move.str(u"color"_s);
    if (black && !isColour(chosen))
        return QStringLiteral("illegal");
    // This code explains a draw-four held back by a card of the colour in force. On a pending
    // stack a draw-four gets the plain "illegal" below instead.
    if (pend_ == 0 && card == u"wild4" && !playable(seat, card))
        return QStringLiteral("wild4_blocked");
    if (!playable(seat, card))
        return QStringLiteral("illegal");

    hand.removeAt(at);
    discard_.append(card);
    drawn_.clear();
    idlePasses_ = 0;
    color_ = black ? chosen : colourOf(card).toString();
    // The `uno` flag counts only if this play leaves one card; with any other number left it is
    // ignored.
    const bool calls = hand.size() == 1 && move.boolean(u"uno"_s);
    QString text = seatName(seat) + QStringLiteral(" لعب ") + cardText(card);
    if (black)
        text += QStringLiteral(" واختار اللون ") + colourName(chosen);
    if (calls)
        text += QStringLiteral(" وقال أونو");
    say(text);
    uncalled_[seat] = hand.size() == 1 && !calls;
    if (uncalled_[seat]) {
        // The seat has `callWin_` milliseconds from now to call before others can catch it.
        catchableAt_[seat] = now_ + callWin_;
        exposedTold_[seat] = false;
    }

    const QStringView kind = kindOf(card);
    // The seat that the card's effect falls on. The branches below move on from it when that seat
    // loses its turn or the direction changes.
    int after = next(seat);
    if (kind == u"skip" || (kind == u"rev" && seats_ == 2)) {
        // With two players a reverse gives the turn straight back, as a skip does.
        say(QStringLiteral("تم تخطي دور ") + seatName(after));
        after = next(seat, 2);
    } else if (kind == u"rev") {
        // The direction must flip before next() is asked again: with 4 seats, seat 1 playing in
        // direction 1 is then followed by seat 0, not 2.
        dir_ = -dir_;
        say(QStringLiteral("انعكس اتجاه اللعب"));
        after = next(seat);
    } else if (kind == u"draw2" && stack_) {
        // The stack grows by two per card and passes to the next seat: a second draw-two makes it
        // 4, which that seat answers with another or draws in full.
        pend_ += 2;
        if (!hand.isEmpty()) {
            say(QStringLiteral("على ") + seatName(after) + QStringLiteral(" أن يسحب ") +
                cardsText(pend_) + QStringLiteral(" أو يرد باسحب اثنتين"));
        } else {
            // The hand is over: the stack is drawn and counted against the one it was for.
            const int got = drawCards(after, std::exchange(pend_, 0));
            say(seatName(after) + QStringLiteral(" سحب ") + cardsText(got));
        }
    } else if (kind == u"draw2" || card == u"wild4") {
        // Without stacking the cards are drawn at once and the seat is passed over: with 4 seats,
        // a draw-two from seat 0 costs seat 1 two cards and its turn, and seat 2 plays.
        const int got = drawCards(after, kind == u"draw2" ? 2 : 4);
        say(seatName(after) + QStringLiteral(" سحب ") + cardsText(got) +
            QStringLiteral(" وفقد دوره"));
        after = next(seat, 2);
    }
    // Checked after the card's effect, so cards drawn because of a final draw-two or draw-four are
    // in the hand when endHand() counts it. Returning here matters too: dealHand() may have set
    // the turn for a new hand, which `after` would overwrite.
    if (hand.isEmpty()) {
        endHand(seat);
        return {};
    }
    turn_ = after;
    return {};
}

QString Uno::draw(int seat)
{
    // One draw a turn: once a playable card was drawn, the seat can only play or pass.
    if (!drawn_.isEmpty())
        return QStringLiteral("illegal");
    if (pend_ > 0) {
        // The exchange clears the stack as it reads it, so the next seat is not asked to pay it
        // again. Taking a stack ends the turn even if a drawn card could be played.
        const int got = drawCards(seat, std::exchange(pend_, 0));
        say(seatName(seat) + QStringLiteral(" سحب ") + cardsText(got));
        passTurn();
        return {};
    }
    // A player who can play must, unless the room lets players forgo a turn.
    if (!pass_ && hasPlayable(seat))
        return QStringLiteral("illegal");
    if (drawCards(seat, 1) == 0) {
        nothingToDraw(seat);
        return {};
    }
    idlePasses_ = 0;
    say(seatName(seat) + QStringLiteral(" سحب بطاقة"));
    // drawCards() appends, so the last card is the one just drawn. If it can be played the turn
    // stays here with `drawn_` set; otherwise it moves on.
    const QString card = hands_[seat].last();
    if (playable(seat, card))
        drawn_ = card;
    else
        passTurn();
    return {};
}

QString Uno::pass(int seat)
{
    // After a draw, passing is open to the seat whatever the room's `pass` option says; the option
    // only governs passing without having drawn.
    if (!drawn_.isEmpty()) {
        say(seatName(seat) + QStringLiteral(" مرر الدور"));
        passTurn();
        return {};
    }
    if (!pass_)
        return QStringLiteral("illegal");
    // Forgoing a turn costs what drawing would: the stack, or one card kept unplayed.
    if (pend_ > 0)
        return draw(seat);
    if (drawCards(seat, 1) == 0) {
        nothingToDraw(seat);
        return {};
    }
    idlePasses_ = 0;
    say(seatName(seat) + QStringLiteral(" سحب بطاقة ومرر الدور"));
    passTurn();
    return {};
}

// Counts turns in which the stock gave nothing. A play or a drawn single card sets the count back
// to 0, so reaching `seats_` means the whole table went round without either.
void Uno::nothingToDraw(int seat)
{
    say(QStringLiteral("لا توجد أوراق للسحب، ومرر ") + seatName(seat) + QStringLiteral(" الدور"));
    // Nobody can play and nothing is left to draw: the hand goes to the lightest hand.
    if (++idlePasses_ >= seats_) {
        int lightest = 0;
        QList<int> weight(seats_, 0);
        for (int s = 0; s < seats_; ++s) {
            for (const QString& card : hands_[s])
                weight[s] += points(card);
            // Strictly less, so a tie goes to the lower seat: weights 12, 7, 7 pick seat 1. Seats
            // up to `s` are already fully weighed when compared.
            if (weight[s] < weight[lightest])
                lightest = s;
        }
        say(QStringLiteral("لا أحد يستطيع اللعب ولا السحب، فانتهت الجولة"));
        endHand(lightest);
        return;
    }
    passTurn();
}

// Ends a turn without a card being played. `drawn_` must be cleared, or the next seat would be
// refused its draw.
void Uno::passTurn()
{
    drawn_.clear();
    turn_ = next(turn_);
}

// The time limit is not checked: a late call still counts as long as nobody has caught the seat
// first.
QString Uno::callUno(int seat)
{
    if (hands_[seat].size() != 1 || !uncalled_[seat])
        return QStringLiteral("no_uno");
    uncalled_[seat] = false;
    say(seatName(seat) + QStringLiteral(" قال أونو"));
    return {};
}

QString Uno::catchUno(int seat)
{
    // The catcher does not name a target; the seat unoNeed() points to is caught, and nobody can
    // catch themselves.
    const int caught = unoNeed();
    if (caught < 0 || caught == seat)
        return QStringLiteral("nothing_to_catch");
    const int got = drawCards(caught, 2);
    // drawCards() clears the flag only when cards came, so it is cleared here too; otherwise, with
    // nothing to draw, the same seat could be caught again and again. The turn does not change.
    uncalled_[caught] = false;
    say(seatName(seat) + QStringLiteral(" التقط ") + seatName(caught) +
        QStringLiteral(" قبل أن يقول أونو، فسحب ") + cardsText(got));
    return {};
}

// Gives the winner the points of every other hand, then either ends the game or deals the next
// hand. The winner's own cards, which are left when nobody could go out, count for nothing.
void Uno::endHand(int handWinner)
{
    int gained = 0;
    for (int s = 0; s < seats_; ++s) {
        if (s == handWinner)
            continue;
        for (const QString& card : hands_[s])
            gained += points(card);
    }
    scores_[handWinner] += gained;
    say(seatName(handWinner) + QStringLiteral(" فاز بالجولة ") + arNum(round_) +
        QStringLiteral(" وربح ") + pointsText(gained));
    // When the target is reached no new hand is dealt to reset these, and a leftover flag would
    // keep wakeAt() or unoNeed() reporting a seat after the game.
    uncalled_.fill(false);
    drawn_.clear();
    pend_ = 0;
    if (scores_[handWinner] >= target_) {
        over_ = true;
        winner_ = handWinner;
        say(seatName(handWinner) + QStringLiteral(" فاز بالمباراة بمجموع ") +
            pointsText(scores_[handWinner]));
        return;
    }
    ++round_;
    // The opener moves on before dealing, because dealHand() copies it into `turn_`. It goes round
    // by seat number whatever the direction was: with 4 seats, 3 is followed by 0.
    opener_ = (opener_ + 1) % seats_;
    dealHand();
    say(QStringLiteral("بدأت الجولة ") + arNum(round_) + QStringLiteral(". على الطاولة ") +
        cardText(top()));
}

// Proposes a move without making it, or nothing when the seat has none to make. It changes no
// state, so asking twice in the same position gives the same answer.
std::optional<J> Uno::bot(int seat) const
{
    if (over_ || seat < 0 || seat >= seats_)
        return std::nullopt;
    // Looked at before the turn, so a bot catches another seat even when it is not its own turn.
    const int caught = unoNeed();
    if (caught >= 0 && caught != seat)
        return J{{u"t"_s, u"uno_catch"_s}};
    if (seat != turn_)
        return std::nullopt;
    const QStringList& hand = hands_[seat];
    // After a draw the bot plays the drawn card without weighing the rest of its hand.
    QString best = drawn_;
    if (best.isEmpty()) {
        // Dump points while the table is calm; hit the next player when they are close to
        // going out; keep the black cards, which fit anything, for last.
        const bool threat = hands_[next(seat)].size() <= 2;
        int held[4] = {0, 0, 0, 0};
        for (const QString& card : hand) {
            if (!isBlack(card))
                ++held[colours.indexOf(card[0])];
        }
        int bestScore = 0;
        for (const QString& card : hand) {
            if (!playable(seat, card))
                continue;
            int score;
            if (isBlack(card)) {
                score = (threat && card == u"wild4") ? 200 : 1;
            } else {
                // Colours the bot holds more of score higher. Holding R9, R2 and Gskip, all
                // playable, R9 gets 10 + 9 + 6 = 25 and Gskip 10 + 20 + 3 = 33; under threat Gskip
                // rises to 133.
                score = 10 + points(card) + 3 * held[colours.indexOf(card[0])];
                if (threat && !isNumber(card))
                    score += 100;
            }
            // The first playable card is taken whatever its score, and an equal score later does
            // not replace it.
            if (best.isEmpty() || score > bestScore) {
                best = card;
                bestScore = score;
            }
        }
    }
    if (best.isEmpty())
        return J{{u"t"_s, u"udraw"_s}};
    J move{{u"t"_s, u"uply"_s}, {u"card"_s, best}};
    if (isBlack(best))
        move.put(u"color"_s, chooseColor(seat));
    // Now and then a bot forgets to call, as people do, and can be caught.
    if (hand.size() == 2 && mix(seed_, quint64(moves_), quint64(seat)) % 6 != 0)
        move.put(u"uno"_s, true);
    return move;
}

QString Uno::chooseColor(int seat) const
{
    // The colour the bot holds most of, so its next turns are easy.
    int counts[4] = {0, 0, 0, 0};
    for (const QString& card : hands_[seat]) {
        if (!isBlack(card))
            ++counts[colours.indexOf(card[0])];
    }
    int best = -1;
    for (int c = 0; c < 4; ++c) {
        // Equal counts keep the colour that comes first in `colours`.
        if (counts[c] > 0 && (best < 0 || counts[c] > counts[best]))
            best = c;
    }
    // Reached only when no coloured card is held; the pick then follows from the seed and move
    // count.
    if (best < 0)
        best = int(mix(seed_, quint64(moves_)) % 4);
    static const QString letters[4] = {u"R"_s, u"G"_s, u"B"_s, u"Y"_s};
    return letters[best];
}

// The whole table, hidden hands and stock order included, unlike view(). Call deadlines are left
// out, so setPosition() treats each listed uncalled seat as catchable at once.
J Uno::position() const
{
    List hands;
    for (const QStringList& hand : hands_)
        hands.push_back(textList(hand));
    List uncalled;
    for (int s = 0; s < seats_; ++s) {
        if (uncalled_[s])
            uncalled.push_back(s);
    }
    return J{{"hands", std::move(hands)},
             {"deck", textList(deck_)},
             {"discard", textList(discard_)},
             {"color", color_},
             {"turn", turn_},
             {"dir", dir_},
             {"pend", pend_},
             {"drawn", drawn_},
             {"uncalled", std::move(uncalled)},
             {"scores", intList(scores_)},
             {"round", round_},
             {"opener", opener_},
             {"over", over_},
             {"winner", winner_}};
}

// Needs start() to have run, since it fills lists already sized to the seats. Unknown cards are
// dropped and numbers out of range are brought into range instead of refusing the position.
void Uno::setPosition(const J& p)
{
    const List hands = p.list("hands");
    for (int s = 0; s < seats_; ++s)
        hands_[s] = s < int(hands.size()) ? cardsOf(asList(hands[size_t(s)])) : QStringList{};
    discard_ = cardsOf(p.list("discard"));
    // A position may give just `top` in place of a whole pile.
    if (discard_.isEmpty() && cardCodes().contains(p.str("top")))
        discard_ = {p.str("top")};
    if (p.has("deck")) {
        deck_ = cardsOf(p.list("deck"));
    } else {
        // Without a given stock, it is the pack less the cards in the hands and the pile, in pack
        // order. One copy goes per card seen, so with one R5 in a hand the other stays in the
        // stock.
        deck_ = pack();
        for (const QStringList& hand : std::as_const(hands_)) {
            for (const QString& card : hand)
                deck_.removeOne(card);
        }
        for (const QString& card : std::as_const(discard_))
            deck_.removeOne(card);
    }
    color_ = p.str("color");
    if (!isColour(color_)) {
        const QString onTop = top();
        // Without a valid colour the top card decides; if that is black or absent, R is taken so
        // that a colour is in force.
        color_ = isColour(colourOf(onTop)) ? colourOf(onTop).toString() : QStringLiteral("R");
    }
    // Set before `drawn_` below, which is looked up in the hand of the seat in turn.
    turn_ = std::clamp(p.integer("turn"), 0, seats_ - 1);
    dir_ = p.integer("dir", 1) < 0 ? -1 : 1;
    pend_ = std::max(0, p.integer("pend"));
    drawn_ = hands_[turn_].contains(p.str("drawn")) ? p.str("drawn") : QString();
    uncalled_.fill(false);
    exposedTold_.fill(false);
    for (const Value& v : p.list("uncalled")) {
        const int s = asInt(v);
        if (s >= 0 && s < seats_ && hands_[s].size() == 1) {
            uncalled_[s] = true;
            catchableAt_[s] = now_;
            // Marked as already told, so loading a position does not announce the exposure again.
            exposedTold_[s] = true;
        }
    }
    const List scores = p.list("scores");
    for (int s = 0; s < seats_; ++s)
        scores_[s] = s < int(scores.size()) ? std::max(0, asInt(scores[size_t(s)])) : 0;
    round_ = std::max(1, p.integer("round", 1));
    opener_ = std::clamp(p.integer("opener"), 0, seats_ - 1);
    over_ = p.boolean("over");
    winner_ = over_ ? std::clamp(p.integer("winner"), 0, seats_ - 1) : -1;
    idlePasses_ = 0;
    // Later shuffles follow from the seed and how far the game had gone.
    rng_ = Rng(mix(seed_, quint64(moves_)));
}

} // namespace velmora::server
