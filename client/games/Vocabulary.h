// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace velmora {

class Games;

// The words the games speak for the server's codes: suits, ranks, Uno colours, cards of three
// packs, Ludo token positions, Ninety-nine previews and the sound tour. Tables and functions
// without state; every number spoken goes through arNum.

struct CodeName
{
    QChar code;
    const char16_t* name;
};

// Suit letter → name.
inline constexpr std::array<CodeName, 4> SUITS{{
    {u'S', u"سباتي"},
    {u'H', u"قلوب"},
    {u'D', u"ديناري"},
    {u'C', u"بستوني"},
}};

// Uno colour letter → name, in the order of the colour choice.
inline constexpr std::array<CodeName, 4> UNO_COL{{
    {u'R', u"حمراء"},
    {u'G', u"خضراء"},
    {u'B', u"زرقاء"},
    {u'Y', u"صفراء"},
}};

// The name of a letter in one of the tables above; "" for a letter it lacks.
QString nameIn(const std::array<CodeName, 4>& table, QStringView letter);

// The fields of a move, in the order given.
inline J j(std::initializer_list<std::pair<QString, Value>> pairs)
{
    return J(pairs);
}

// Each entry through f, joined with "، ".
QString jn(const QStringList& list, const std::function<QString(const QString&)>& f);
QString jn(const List& list, const std::function<QString(const Value&)>& f);

// Card names.
QString rankStd(int rank);
QString cardStd(const QString& code);
QString cardScopa(const QString& code);
QString unoText(const QString& code);

// Spoken hand and last card of the trick (standard pack).
void handSpeak(Games& games, const J& v);
std::optional<QString> trickLast(Games& games, const J& v);

// Where a Ludo token stands after `steps` steps (-1: still at home).
QString tokenText(int steps);

// Ninety-nine: cards are bare ranks; `total` is the running total before the card.
QString nineName(int rank);
int nineOut(int rank, int total, const QString& pick = {});
QString nineRisk(int next, int total);
QString nineHint(int rank, int total);

// The sound tour of a game: spoken name and sound event, the game's group first.
struct TourEntry
{
    QString name;
    QString sound;
    bool operator==(const TourEntry&) const = default;
};
QList<TourEntry> tourFor(QStringView gameId);

} // namespace velmora
