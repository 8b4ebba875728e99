// SPDX-License-Identifier: GPL-3.0-or-later
#include "RoomOptions.h"

#include <QList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::server::roomOptions {

namespace {

// One option: its key, its default, and what may be chosen (empty choices: a boolean).
struct Option
{
    const char16_t* game; // nullptr: every game
    const char16_t* key;
    // Its type also picks the check in allowed(): with choices present, a string fallback means
    // text comparison, anything else means whole numbers.
    Value fallback;
    QList<Value> choices;
};

// The list is built once, on the first call, and shared afterwards. Row order matters, since
// defaults() puts the options in this order. A row with a string fallback must list only string
// choices, because allowed() dereferences each one without checking it.
const QList<Option>& table()
{
    static const QList<Option> options{
        {u"uno", u"callWin", 0, {0, 3000, 5000}},
        {u"uno", u"stack", false, {}},
        {u"farkle", u"desc", false, {}},
        {u"farkle", u"teams", false, {}},
        {u"farkle", u"target", 2000, {1000, 1500, 2000}},
        {u"okey", u"target", 1, {1, 3, 5, 7}},
        {u"goalball", u"target", 5, {3, 5, 7, 10}},
        {u"estate", u"jailNoRent", false, {}},
        {u"ludo", u"safe", true, {}},
        {u"ludo", u"quick", false, {}},
        {u"ludo", u"kill", false, {}},
        {u"domino", u"big", false, {}},
        {u"miles", u"limit", 5000, {1000, 3000, 5000, 10000, 50000}},
        {u"miles", u"accum", false, {}},
        {u"miles", u"reshuffle", false, {}},
        {u"miles", u"notricks", false, {}},
        {u"miles", u"teams", 2, {2, 3}},
        {u"scopa", u"mode", u"scopa", {u"scopa", u"escoba"}},
        {u"scopa", u"target", 11, {11, 15, 21}},
        {u"scopa", u"teamMode", u"two", {u"two", u"three"}},
        {u"spades", u"target", 400, {200, 300, 400, 500}},
        {u"spades", u"teamMode", u"two", {u"solo", u"two", u"three"}},
        {u"ninenine", u"teams", false, {}},
        {u"ninenine", u"teamCount", 2, {2, 3}},
        {u"bearrush", u"end", 300, {300, 400, 500}},
        {nullptr, u"pass", false, {}},
        {nullptr, u"botSpeed", u"normal", {u"fast", u"normal", u"slow"}},
        {nullptr, u"timer", 0, {0, 15, 30, 60}},
    };
    return options;
}

bool appliesTo(const Option& o, const QString& game)
{
    // QStringView makes this compare the text; the bare pointer has no length or content
    // comparison of its own.
    return !o.game || game == QStringView(o.game);
}

// A JSON number that is a whole number, as an int.
std::optional<int> wholeNumber(const Value& v)
{
    const std::optional<double> d = v.number();
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined. 1500.0 passes; 1500.5, infinity and 2e9 do not.
    if (!d || !std::isfinite(*d) || std::floor(*d) != *d || std::abs(*d) > 1e9)
        return std::nullopt;
    return int(*d);
}

} // namespace

J defaults(const QString& game)
{
    J out;
    for (const Option& o : table()) {
        if (appliesTo(o, game))
            out.put(QString::fromUtf16(o.key), o.fallback);
    }
    return out;
}

// The first row matching both game and key decides, and *stored is written only when the answer is
// true.
bool allowed(const QString& game, const QString& key, const Value& value, Value* stored)
{
    for (const Option& o : table()) {
        // Keys repeat between games: "target" with 1500 is accepted for farkle but refused for
        // uno, which has no such row.
        if (!appliesTo(o, game) || key != QStringView(o.key))
            continue;
        if (o.choices.isEmpty()) {
            if (!value.booleanPtr())
                return false;
            *stored = value;
            return true;
        }
        if (o.fallback.string()) {
            if (!value.string())
                return false;
            for (const Value& c : o.choices) {
                if (*c.string() == *value.string()) {
                    *stored = value;
                    return true;
                }
            }
            return false;
        }
        const std::optional<int> n = wholeNumber(value);
        if (!n)
            return false;
        for (const Value& c : o.choices) {
            // Both sides are compared as int, and the int is what gets stored, so 3000.0 for
            // callWin is kept as 3000.
            if (c.number() && int(*c.number()) == *n) {
                *stored = *n;
                return true;
            }
        }
        return false;
    }
    // No row matched, so an unknown key, or one belonging to another game, is refused.
    return false;
}

} // namespace velmora::server::roomOptions
