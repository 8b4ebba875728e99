// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Vocabulary.h"

#include "games/Games.h"
#include "ui/Format.h"

namespace velmora {

namespace {

// Turns card codes, token steps and Ninety-nine totals into the Arabic phrases that game
// definitions show or speak. A suited or coloured code is one letter followed by a rank or kind,
// so the card functions look the letter up with nameIn and read the rest as a number or a word.
// The Ninety-nine functions build on each other: nineHint gets the new total from nineOut and
// hands it to nineRisk for the warning. Nothing but constant lists is kept between calls.
const QString listSeparator = QStringLiteral("، ");

// The number after a code's first character; 0 when there is none.
int numberAfterFirst(const QString& code)
{
    // The conversion succeeds only when the whole remainder is a number, so "H12" gives 12 while
    // "Rskip" and a bare "H" give 0.
    bool ok = false;
    const int n = code.mid(1).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QString nameIn(const std::array<CodeName, 4>& table, QStringView letter)
{
    // Callers pass the first character of a code, which is an empty view for an empty code, so the
    // size must be checked before front() is read.
    if (letter.size() != 1)
        return {};
    for (const CodeName& entry : table) {
        if (entry.code == letter.front())
            return QString::fromUtf16(entry.name);
    }
    return {};
}

QString jn(const QStringList& list, const std::function<QString(const QString&)>& f)
{
    QStringList parts;
    parts.reserve(list.size());
    for (const QString& entry : list)
        parts.append(f(entry));
    return parts.join(listSeparator);
}

QString jn(const List& list, const std::function<QString(const Value&)>& f)
{
    QStringList parts;
    parts.reserve(qsizetype(list.size()));
    for (const Value& entry : list)
        parts.append(f(entry));
    return parts.join(listSeparator);
}

QString rankStd(int rank)
{
    // The ace is 14 in this numbering, while cardScopa and nineName have it as 1, so the three
    // rank tables cannot be merged.
    switch (rank) {
    case 11:
        return QStringLiteral("ولد");
    case 12:
        return QStringLiteral("بنت");
    case 13:
        return QStringLiteral("شايب");
    case 14:
        return QStringLiteral("آص");
    default:
        return arNum(rank);
    }
}

QString cardStd(const QString& code)
{
    // "S11" splits into rank 11 and letter S and reads "ولد سباتي".
    return rankStd(numberAfterFirst(code)) + u' ' + nameIn(SUITS, QStringView(code).left(1));
}

QString cardScopa(const QString& code)
{
    // The court cards follow directly after 7 in this pack: "D9" is a queen here, where cardStd
    // would speak the number 9. The remainder is also kept as text, so arNum receives it as it
    // stands when it is not a number.
    const QString rest = code.mid(1);
    bool ok = false;
    const int rank = rest.toInt(&ok);
    QString name;
    if (ok && rank == 1)
        name = QStringLiteral("آص");
    else if (ok && rank == 8)
        name = QStringLiteral("ولد");
    else if (ok && rank == 9)
        name = QStringLiteral("بنت");
    else if (ok && rank == 10)
        name = QStringLiteral("شايب");
    else
        name = arNum(rest);
    return name + u' ' + nameIn(SUITS, QStringView(code).left(1));
}

QString unoText(const QString& code)
{
    // The black cards carry no colour letter and must be matched whole first; otherwise "wild4"
    // would be split into "w" and "ild4".
    if (code == u"wild")
        return QStringLiteral("وايلد");
    if (code == u"wild4")
        return QStringLiteral("وايلد اسحب أربعة");
    const QStringView kind = QStringView(code).mid(1);
    QString spoken;
    if (kind == u"skip")
        spoken = QStringLiteral("تخطي");
    else if (kind == u"rev")
        spoken = QStringLiteral("عكس");
    else if (kind == u"draw2")
        spoken = QStringLiteral("اسحب اثنتين");
    else
        spoken = arNum(numberAfterFirst(code));
    return spoken + u' ' + nameIn(UNO_COL, QStringView(code).left(1));
}

void handSpeak(Games& games, const J& v)
{
    games.say(QStringLiteral("أوراقك: ") +
                  jn(v.list(QStringLiteral("hand")),
                     [](const Value& card) { return cardStd(asStr(card)); }),
              false);
}

std::optional<QString> trickLast(Games& games, const J& v)
{
    const List trick = v.list(QStringLiteral("trick"));
    if (trick.empty())
        return std::nullopt;
    // The back entry is spoken as the latest card, so the list has to be in order of play. A
    // missing seat becomes -1, not seat 0, which would name a real player.
    const J last = asJ(trick.back());
    return fill(QStringLiteral("آخر ورقة: {name} لعب {card}"),
                {{u"name", games.nm(last.integer(QStringLiteral("p"), -1))},
                 {u"card", cardStd(last.str(QStringLiteral("c")))}});
}

QString tokenText(int steps)
{
    if (steps == -1)
        return QStringLiteral("في القاعدة");
    // The bounds are tested from the top down. With 51 tested first, a finished token at 57 would
    // be reported as still in the lane, which covers 51 to 56; 0 to 50 are spoken as a step count.
    if (steps >= 57)
        return QStringLiteral("وصلت للنهاية");
    if (steps >= 51)
        return QStringLiteral("في ممر الوصول");
    return fill(QStringLiteral("على الطاولة، قطعت {r} خطوة"), {{u"r", steps}});
}

QString nineName(int rank)
{
    switch (rank) {
    case 1:
        return QStringLiteral("آص");
    case 10:
        return QStringLiteral("عشرة");
    case 11:
        return QStringLiteral("ولد");
    case 12:
        return QStringLiteral("بنت");
    case 13:
        return QStringLiteral("شايب");
    default:
        return arNum(rank);
    }
}

int nineOut(int rank, int total, const QString& pick)
{
    // The pick matters for ranks 1 and 10 only, and an empty or unknown pick means the plain
    // addition. From 40, an ace gives 41, or 51 with "high"; a ten gives 50, or 30 with "minus".
    switch (rank) {
    case 1:
        return pick == u"high" ? total + 11 : total + 1;
    case 2:
        // An even total above 49 is halved and any other is doubled: 50 gives 25, 48 gives 96, 51
        // gives 102. nineHint repeats this condition to choose its wording, so both must change
        // together.
        return total % 2 == 0 && total > 49 ? total / 2 : total * 2;
    case 4:
    case 9:
        return total;
    case 10:
        return pick == u"minus" ? total - 10 : total + 10;
    case 11:
    case 12:
    case 13:
        return total + 10;
    default:
        return total + rank;
    }
}

QString nineRisk(int next, int total)
{
    // Exact landings are tested before crossings, so going from 30 to 33 is announced as a hit on
    // 33 and not as passing it.
    if (next == 99)
        return QStringLiteral(". الفوز بالجولة");
    if (next > 99)
        return QStringLiteral(". خطر، تخسر الجولة");
    if (next == 66 || next == 33)
        return QStringLiteral(". يخسر الباقون نقطة");
    // A total standing exactly on the limit still counts as below it: 66 to 71 warns, 67 to 72
    // does not.
    if (total <= 66 && next > 66)
        return QStringLiteral(". خطر، تتجاوز ستة وستين");
    if (total <= 33 && next > 33)
        return QStringLiteral(". خطر، تتجاوز ثلاثة وثلاثين");
    return {};
}

QString nineHint(int rank, int total)
{
    QString base;
    switch (rank) {
    case 1:
        // Ranks 1 and 10 return early because the new total depends on a choice not yet made, so
        // there is no single result to preview.
        return QStringLiteral("يزيد واحدًا أو إحدى عشرة، وتختار");
    case 10:
        return QStringLiteral("يزيد عشرة أو ينقص عشرة، وتختار");
    case 2:
        base = total % 2 == 0 && total > 49
                   ? fill(QStringLiteral("ينصّف المجموع إلى {half}"), {{u"half", total / 2}})
                   : fill(QStringLiteral("يضاعف المجموع إلى {double}"), {{u"double", total * 2}});
        break;
    case 4:
        base = fill(QStringLiteral("يعكس اتجاه اللعب، والمجموع يبقى {t}"), {{u"t", total}});
        break;
    case 9:
        base = QStringLiteral("لا يغيّر المجموع");
        break;
    case 11:
        base = QStringLiteral("يضيف عشرة ويتخطى دور اللاعب التالي");
        break;
    case 12:
    case 13:
        base = QStringLiteral("يضيف عشرة");
        break;
    default:
        base = fill(QStringLiteral("يضيف {n}"), {{u"n", rank}});
        break;
    }
    // No pick is needed, since the two ranks that use one have already returned. Rank 5 on a total
    // of 30 gives 35, and nineRisk adds the warning for passing 33.
    const int next = nineOut(rank, total);
    return fill(QStringLiteral("{base}، المجموع {next}{risk}"),
                {{u"base", base}, {u"next", next}, {u"risk", nineRisk(next, total)}});
}

QList<TourEntry> tourFor(QStringView gameId)
{
    static const QStringList boards{QStringLiteral("ludo"), QStringLiteral("farkle"),
                                    QStringLiteral("estate"), QStringLiteral("snakes")};
    static const QStringList action{QStringLiteral("goalball"),  QStringLiteral("knights"),
                                    QStringLiteral("penalty"),   QStringLiteral("bearrush"),
                                    QStringLiteral("survival"),  QStringLiteral("zombie"),
                                    QStringLiteral("motostrike")};
    QList<TourEntry> tour;
    if (boards.contains(gameId)) {
        tour = {{QStringLiteral("صوت دورك"), QStringLiteral("turn")},
                {QStringLiteral("صوت رمي النرد"), QStringLiteral("dice")},
                {QStringLiteral("صوت تحريك قطعة"), QStringLiteral("move")},
                {QStringLiteral("صوت الدفع والعملات"), QStringLiteral("coin")}};
    } else if (action.contains(gameId)) {
        tour = {{QStringLiteral("صوت دورك"), QStringLiteral("turn")},
                {QStringLiteral("صوت الضربة"), QStringLiteral("hit")},
                {QStringLiteral("صوت الهدف"), QStringLiteral("goal")},
                {QStringLiteral("صوت الخطر"), QStringLiteral("danger")},
                {QStringLiteral("صوت القوة الإضافية"), QStringLiteral("power")}};
    } else {
        // Any id outside the two lists gets the card sounds, so a new board or action game has to
        // be added to its list above.
        tour = {{QStringLiteral("صوت دورك"), QStringLiteral("turn")},
                {QStringLiteral("صوت وضع ورقة"), QStringLiteral("place")},
                {QStringLiteral("صوت السحب"), QStringLiteral("draw")},
                {QStringLiteral("صوت الخلط والتوزيع"), QStringLiteral("shuffle")}};
    }
    // The shared sounds come last and bring the tour to ten entries for action games and nine for
    // the others, so an index valid in one tour may not exist in another.
    tour.append({{QStringLiteral("صوت صافرة البداية"), QStringLiteral("whistle_start")},
                 {QStringLiteral("صوت صافرة النهاية"), QStringLiteral("whistle_end")},
                 {QStringLiteral("صوت الفوز"), QStringLiteral("win")},
                 {QStringLiteral("صوت الخسارة"), QStringLiteral("lose")},
                 {QStringLiteral("صوت حركة غير مقبولة"), QStringLiteral("error")}});
    return tour;
}

} // namespace velmora
