/*
 * Holds the fixed tables that tie a screen id to its title and a title to its ambience sound.
 * titleOf() searches by id, ambienceFor() searches by title text, and screenIdOf() asks a live
 * screen for its id. Because the ambience is found through the title, changing a title in the
 * table changes both results together, and two screens with one title would share the first one's
 * ambience.
 */
#include "app/ScreenId.h"

#include "app/AppScreen.h"
#include "common/GameTable.h"

#include <array>

namespace velmora {

namespace {

// The pointers refer to string literals, which live as long as the program, so an entry owns
// nothing and the table can be constexpr.
struct ScreenEntry
{
    ScreenId id;
    const char16_t* title;
    const char16_t* ambience; // empty: none
};

// The count must follow the rows. One row too many does not compile, but one too few leaves a last
// entry with id other and null pointers.
constexpr std::array<ScreenEntry, 33> screens{{
    {ScreenId::login, u"Velmora", u"amb_city_street"},
    {ScreenId::lobby, u"الردهة", u"amb_mall_lobby"},
    {ScreenId::room, u"الغرفة", u"amb_restaurant_room"},
    {ScreenId::roomList, u"الغرف المفتوحة", u"amb_crowd_cheer"},
    {ScreenId::club, u"الأندية والإشعارات", u"amb_mall_lobby"},
    {ScreenId::people, u"اللاعبون والأصدقاء", u"amb_mall_lobby"},
    {ScreenId::rewards, u"المهام والهدايا", u"amb_market_audio"},
    {ScreenId::tables, u"طاولاتي المحفوظة", u"amb_mall_lobby"},
    {ScreenId::account, u"الحساب والإعدادات", u"amb_quiet_room"},
    {ScreenId::help, u"المساعدة والاختصارات", u"amb_quiet_room"},
    {ScreenId::gamesHelp, u"شرح الألعاب", u"amb_quiet_room"},
    {ScreenId::howPlay, u"كيف تلعب", u"amb_quiet_room"},
    {ScreenId::log, u"السجل", u"amb_quiet_room"},
    {ScreenId::credits, u"التراخيص الكاملة", u""},
    {ScreenId::pickGame, u"اختر اللعبة", u""},
    {ScreenId::joinCode, u"انضمام برمز غرفة", u""},
    {ScreenId::startSettings, u"إعدادات الجولة", u""},
    {ScreenId::tableNew, u"طاولة جديدة", u""},
    {ScreenId::friends, u"الأصدقاء", u""},
    {ScreenId::playersSort, u"ترتيب اللاعبين", u""},
    {ScreenId::social, u"الرسائل والملفات", u""},
    {ScreenId::inbox, u"رسائلي", u""},
    {ScreenId::clubPlan, u"خطة الأسبوع", u""},
    {ScreenId::clubReady, u"النادي جاهز لمباراة", u""},
    {ScreenId::missions, u"المهام", u""},
    {ScreenId::gift, u"استرداد كود هدية", u""},
    {ScreenId::stats, u"إحصائياتي", u""},
    {ScreenId::history, u"سجل المباريات", u""},
    {ScreenId::admin, u"لوحة تحكم المالك", u""},
    {ScreenId::adminGifts, u"أكواد الهدايا", u""},
    {ScreenId::gameCard, u"بطاقة اللعبة", u""},
    {ScreenId::quickMenu, u"القائمة السريعة", u""},
    {ScreenId::update, u"يتوفر تحديث للعبة", u""},
}};

// The game screens with an ambience of their own, by game id; the title is the game's name.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 5> gameAmbience{{
    {u"basketball", u"amb_basketball_court"},
    {u"carrace", u"amb_race_track"},
    {u"darkmaze", u"amb_cave"},
    {u"knights", u"amb_medieval_hall"},
    {u"boxing", u"amb_boxing_arena"},
}};

} // namespace

QString titleOf(ScreenId id)
{
    for (const ScreenEntry& entry : screens) {
        if (entry.id == id)
            return QString::fromUtf16(entry.title);
    }
    // Reached for ids without a row, such as other and game.
    return {};
}

QString ambienceFor(QStringView title)
{
    for (const ScreenEntry& entry : screens) {
        // A title match ends the search even when its ambience is empty: the credits title returns
        // "" at once and tries neither the games nor the prefix below.
        if (title == QStringView(entry.title))
            return QString::fromUtf16(entry.ambience);
    }
    for (const auto& [game, ambience] : gameAmbience) {
        // Games are matched by their display name, looked up from the id. An id that findGame()
        // does not know is skipped.
        const GameInfo* info = findGame(game);
        if (info && title == info->name)
            return QString::fromUtf16(ambience);
    }
    // The prefix is tried last, so a listed title or game name beginning with the same word keeps
    // its own ambience.
    if (title.startsWith(u"حول"))
        return QStringLiteral("amb_quiet_room");
    return {};
}

ScreenId screenIdOf(const Screen* screen)
{
    // dynamic_cast gives null both for a null pointer and for a screen not derived from AppScreen,
    // so one test covers both.
    const auto* own = dynamic_cast<const AppScreen*>(screen);
    return own ? own->id() : ScreenId::other;
}

} // namespace velmora
