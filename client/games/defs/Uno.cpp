// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/defs/Uno.h"

#include "games/Games.h"
#include "games/Vocabulary.h"
#include "ui/Format.h"

#include <algorithm>

namespace velmora {

namespace {

// Turns a Uno view into menu rows, a spoken status and an extra turn announcement. items reads the
// view through Table::of, orders the hand with sorted and labels each card by Table::playable.
// Pressing a playable coloured card sends the move at once; pressing a playable black card stores
// it in g.mode and refreshes, and items then returns the rows of colourChoice instead of the hand.
// The pending choice and the sort order live in Games, so this class keeps no state of its own.
bool isBlack(QStringView code)
{
    return code == u"wild" || code == u"wild4";
}

QStringView kindOf(QStringView code)
{
    // "R7" gives "7" and "Rskip" gives "skip", but a black card loses a letter of its word: "wild"
    // gives "ild". The result is a view into the caller's string, which must outlive it.
    return code.mid(1);
}

QStringView colourOf(QStringView code)
{
    return code.left(1);
}

// R, G, B, Y in the order of the colour choice; the black cards after them.
int colourRank(QStringView code)
{
    // Black codes begin with a lower-case w, which UNO_COL does not hold, so they end up with rank
    // 4, as does an empty code.
    const QStringView letter = colourOf(code);
    for (int i = 0; i < int(UNO_COL.size()); ++i) {
        if (letter.size() == 1 && letter.front() == UNO_COL[size_t(i)].code)
            return i;
    }
    return int(UNO_COL.size());
}

// Indexed by unoSort with the numbering that sorted uses. A further order also needs the clamps
// and the modulo in items widened.
const QString sortNames[] = {QStringLiteral("كما وصلت"), QStringLiteral("حسب اللون"),
                             QStringLiteral("حسب الرقم")};

} // namespace

Uno::Uno(Games& games)
    : Def(games,
          {QStringLiteral("أونو"), QStringLiteral("بدأت لعبة أونو. تخلص من كل أوراقك قبل الآخرين"),
           QStringLiteral("العب ورقة تطابق اللون أو الرقم أو النوع. الأوراق السوداء تغيّر اللون. "
                          "إن لم تجد ورقة صالحة اسحب. من يتخلص من أوراقه أولًا يفوز")})
{}

Uno::Table Uno::Table::of(const J& v)
{
    Table t;
    // A view without a hand list leaves the hand empty, and items then builds no card rows.
    if (const Value* hand = v.find(u"hand"); hand && hand->listPtr()) {
        for (const Value& card : *hand->listPtr()) {
            // An entry that is no card code cannot be shown or played.
            if (const QString* code = card.string(); code && t.hand.size() < deckSize)
                t.hand.append(*code);
        }
    }
    t.top = v.str(QStringLiteral("top"));
    t.color = v.str(QStringLiteral("color"));
    t.pend = v.integer(QStringLiteral("pend"));
    t.mustPlayDrawn = v.boolean(QStringLiteral("mustPlayDrawn"));
    return t;
}

bool Uno::Table::playable(const QString& code) const
{
    // While a draw penalty is pending, only another draw2 answers it, whatever its colour. This
    // test comes first because it also rules out the black cards accepted further down.
    if (pend > 0)
        return !isBlack(code) && kindOf(code) == u"draw2";
    if (code == u"wild4") {
        // The wild4 is playable only when no coloured card in the hand has the current colour.
        // With colour R, holding G5 allows it and holding R2 forbids it; a match by number alone
        // does not count against it.
        return std::none_of(hand.begin(), hand.end(), [this](const QString& card) {
            return !isBlack(card) && colourOf(card) == color;
        });
    }
    if (code == u"wild")
        return true;
    // The colour is compared with the view's own colour field, because a black top card has no
    // colour letter. With R7 on top and colour R, both R2 and G7 pass, while G5 does not.
    return colourOf(code) == color || kindOf(code) == kindOf(top);
}

QStringList Uno::sorted(QStringList hand, int order)
{
    if (order == 1) {
        std::stable_sort(hand.begin(), hand.end(), [](const QString& a, const QString& b) {
            // Within a colour the codes compare as text, which puts digits before words: R2, R9,
            // Rdraw2, Rrev, Rskip.
            const int ra = colourRank(a), rb = colourRank(b);
            return ra != rb ? ra < rb : a < b;
        });
    } else if (order == 2) {
        std::stable_sort(hand.begin(), hand.end(), [](const QString& a, const QString& b) {
            // Kinds compare as text and colour breaks ties, so R5 comes before G5. The black cards
            // compare as "ild" and "ild4", which places them after draw2 and before rev.
            const QStringView ka = kindOf(a), kb = kindOf(b);
            return ka != kb ? ka < kb : colourRank(a) < colourRank(b);
        });
    }
    return hand;
}

QList<Item> Uno::colourChoice(const QString& card)
{
    QList<Item> items;
    for (const CodeName& colour : UNO_COL) {
        const QString letter = colour.code;
        items.append(
            {QStringLiteral("اختار اللون ") + QString::fromUtf16(colour.name),
             {},
             [this, card, letter] {
                 // The card and letter are captured by value because the row's action runs after
                 // this function has returned. send also closes the pending choice, so the next
                 // build shows the hand again.
                 g.send(QStringLiteral("uply"),
                        j({{QStringLiteral("card"), card}, {QStringLiteral("color"), letter}}),
                        QStringLiteral("place"));
             }});
    }
    items.append(g.back(QStringLiteral("رجوع إلى أوراقي")));
    return items;
}

QList<Item> Uno::items(const J& v)
{
    if (g.mode && g.mode->kind == u"wild")
        return colourChoice(asStr(g.mode->card));

    const Table t = Table::of(v);
    QList<Item> items;
    if (v.boolean(QStringLiteral("myTurn"))) {
        // The clamp keeps the index inside sortNames whatever value unoSort holds.
        const int order = std::clamp(g.unoSort, 0, 2);
        items.append({QStringLiteral("ترتيب الأوراق: ") + sortNames[order],
                      QStringLiteral("اضغط للتبديل بين الترتيب"), [this] {
                          // The value is read again when the row is pressed, not when it was
                          // built, and steps 0, 1, 2 and back to 0.
                          g.unoSort = (std::clamp(g.unoSort, 0, 2) + 1) % 3;
                          g.refresh();
                      }});
        bool anyPlayable = false;
        for (const QString& code : sorted(t.hand, order)) {
            // The test needs the whole hand, since a wild4 depends on the other cards. The answer
            // is captured with the row and so belongs to the view the rows were built from.
            const bool playable = t.playable(code);
            anyPlayable = anyPlayable || playable;
            items.append(
                {unoText(code),
                 playable ? QStringLiteral("صالحة للعب") : QStringLiteral("غير صالحة الآن"),
                 [this, code, playable] {
                     if (!playable) {
                         g.say(QStringLiteral("هذه الورقة غير صالحة الآن"));
                     } else if (isBlack(code)) {
                         // The kind is "wild" for both black cards, and the card field keeps the
                         // real code so that colourChoice sends the right one. The mode has to be
                         // set before refresh, or the rebuilt rows would show the hand again.
                         g.mode = Mode{QStringLiteral("wild"), code};
                         g.refresh();
                         g.say(QStringLiteral("اختر اللون"));
                     } else {
                         g.send(QStringLiteral("uply"), j({{QStringLiteral("card"), code}}),
                                QStringLiteral("place"));
                     }
                 }});
        }
        if (t.mustPlayDrawn) {
            // After drawing a playable card the player may play or pass, so this row takes the
            // place of the draw row.
            items.append({QStringLiteral("تمرير الدور"),
                          QStringLiteral("سحبت ورقة صالحة. العبها أو مرر الدور"),
                          [this] { g.send(QStringLiteral("upass")); }});
        } else if (!anyPlayable || t.pend > 0) {
            // Under a penalty, drawing is offered even beside a playable draw2, so the player can
            // take the cards instead of answering. Otherwise it appears only when no card is
            // playable.
            items.append({t.pend > 0
                              ? fill(QStringLiteral("اسحب {pend} بطاقات"), {{u"pend", t.pend}})
                              : QStringLiteral("اسحب بطاقة"),
                          t.pend > 0 ? QStringLiteral("بدل الرد باسحب اثنتين")
                                     : QStringLiteral("لا توجد ورقة صالحة"),
                          [this] { g.send(QStringLiteral("udraw"), {}, QStringLiteral("draw")); }});
        }
    } else {
        items.append(g.waitItem(v));
    }

    // This row and the catch row stand outside the turn branch, so both can appear while another
    // player is to move.
    if (t.hand.size() == 1) {
        items.append({QStringLiteral("قل أونو"),
                      QStringLiteral("معك ورقة واحدة. قل أونو قبل أن يلتقطك أحد"),
                      [this] { g.send(QStringLiteral("uno")); }});
    }
    // The default of -1 fails validSeat, so a view without this field gives no catch row; the
    // player's own seat is excluded too.
    const int unoNeed = v.integer(QStringLiteral("unoNeed"), -1);
    if (g.validSeat(unoNeed) && !g.isMe(unoNeed)) {
        items.append({QStringLiteral("التقاط ") + g.nm(unoNeed),
                      QStringLiteral("لم يقل أونو. اضغط ليسحب بطاقتين"),
                      [this] { g.send(QStringLiteral("uno_catch")); }});
    }
    items.append(g.statusItem(QStringLiteral("حالة اللعبة")));
    return items;
}

QString Uno::status(const J& v)
{
    QStringList parts;
    parts.append(fill(QStringLiteral("على الطاولة {top}. اللون {colour}"),
                      {{u"top", unoText(v.str(QStringLiteral("top")))},
                       {u"colour", nameIn(UNO_COL, v.str(QStringLiteral("color")))}}));
    const List counts = v.list(QStringLiteral("counts"));
    const List scores = v.list(QStringLiteral("scores"));
    const List out = v.list(QStringLiteral("out"));
    // The counts list decides how many seats are spoken. Scores and out may be shorter and add
    // words only for the seats they reach: with four counts and two scores, seats 2 and 3 are read
    // without points.
    const size_t seats = std::min(counts.size(), size_t(Games::maxSeats));
    for (size_t p = 0; p < seats; ++p) {
        QString part = fill(QStringLiteral("{name} معه {count}"),
                            {{u"name", g.nm(int(p))}, {u"count", asInt(counts[p])}});
        if (p < scores.size())
            part += fill(QStringLiteral(" ومجموعه {points}"), {{u"points", asInt(scores[p])}});
        if (p < out.size() && out[p].booleanPtr() && *out[p].booleanPtr())
            part += QStringLiteral(" وقد خرج");
        parts.append(part);
    }
    // Missing fields are spoken as round 1, target 300 and the first mode; any mode other than 2
    // is also read as the first.
    parts.append(
        fill(QStringLiteral("الجولة {round} من هدف {target}، النمط {mode}"),
             {{u"round", v.integer(QStringLiteral("round"), 1)},
              {u"target", v.integer(QStringLiteral("target"), 300)},
              {u"mode", v.integer(QStringLiteral("mode"), 1) == 2 ? QStringLiteral("الثاني")
                                                                  : QStringLiteral("الأول")}}));
    return parts.join(QStringLiteral(". "));
}

// A card played on this player's own turn that gives them the next turn too (a skip, a
// reverse or a draw card between two players) starts a new turn the driver cannot see: the
// turn was theirs before and is theirs still.
void Uno::onState(const J& v)
{
    const J* prev = g.previousView();
    // There is nothing to compare on the first view of a game. With mustPlayDrawn set, the same
    // turn is still waiting for the drawn card to be played or passed.
    if (!prev || !mine(*prev) || !mine(v) || v.boolean(QStringLiteral("mustPlayDrawn")))
        return;
    // An unchanged top card is taken to mean that no card was played, so the turn is not announced
    // again.
    if (prev->str(QStringLiteral("top")) == v.str(QStringLiteral("top")))
        return;
    g.play(QStringLiteral("turn"));
    g.say(g.turnWords());
}

} // namespace velmora
