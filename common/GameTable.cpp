// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GameTable.h"

namespace velmora {

// Holds the fixed facts about each game and answers questions about them by walking the table from
// the top. Names and seat limits are found by id through findGame, while the quiet-ambience test
// goes by display name. Row order is visible to users, since lists of games follow it.
const std::array<GameInfo, 31> GAME_NAMES{{
    {u"domino", u"دومينو", false, false, 4},
    {u"ludo", u"لودو", false, false, 4},
    {u"snakes", u"السلم والثعبان", false, false, 4},
    {u"farkle", u"فاركل", false, false, 4},
    {u"ninenine", u"تسعة وتسعون", false, false, 4},
    {u"uno", u"أونو", false, false, 10},
    {u"spades", u"سبيدز", false, false, 6},
    {u"baloot", u"بلوت", false, false, 4},
    {u"scopa", u"سكوبا", false, false, 6},
    {u"miles", u"ألف ميل", false, false, 4},
    {u"jackaroo", u"جاكارو", false, false, 4},
    {u"penalty", u"ركلات الجزاء", false, true, 4},
    {u"bearrush", u"هروب الدب", false, true, 4},
    {u"runworld", u"عالم الجري", true, true, 4},
    {u"carrace", u"سباق العربيات", true, true, 4},
    {u"echo", u"إيقاع", false, true, 4},
    {u"football", u"كرة القدم", false, true, 4},
    {u"pingpong", u"تنس الطاولة", true, true, 4},
    {u"kungfu", u"كونغ فو", true, true, 4},
    {u"basketball", u"كرة السلة", true, true, 4},
    {u"wrestling", u"مصارعة", true, true, 4},
    {u"boxing", u"ملاكمة", true, true, 4},
    {u"volleyball", u"كرة الطائرة", true, true, 4},
    {u"darkmaze", u"متاهة مظلمة", true, true, 4},
    {u"okey", u"أوكي", false, false, 4},
    {u"goalball", u"كرة الهدف", false, true, 4},
    {u"zombie", u"انتقام الموتى", false, true, 4},
    {u"estate", u"ملاك المدن", false, false, 10},
    {u"motostrike", u"ضربة الدراجات", false, true, 4},
    {u"knights", u"فرسان المعرفة", false, true, 4},
    {u"survival", u"ساحة النجاة", false, true, 4},
}};

const GameInfo* findGame(QStringView id)
{
    for (const GameInfo& game : GAME_NAMES) {
        if (game.id == id)
            return &game;
    }
    return nullptr;
}

QString gameName(QStringView id)
{
    const GameInfo* game = findGame(id);
    return game ? game->name.toString() : id.toString();
}

bool isQuietGameTitle(QStringView title)
{
    // Only the display name is compared, so a title that differs from it in any character counts
    // as not quiet, as does a game id.
    for (const GameInfo& game : GAME_NAMES) {
        if (game.quietAmbience && game.name == title)
            return true;
    }
    return false;
}

int seatsFor(QStringView id, int asked)
{
    // A count out of range is not moved to the nearest limit. For spades, with at most 6 seats,
    // asking for 6 gives 6, but 7 or 1 gives the default 4. The null test comes first because
    // maxSeats is read through the pointer.
    const GameInfo* game = findGame(id);
    if (!game || asked < GameInfo::minSeats || asked > game->maxSeats)
        return GameInfo::defaultSeats;
    return asked;
}

} // namespace velmora
