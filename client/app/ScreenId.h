#pragma once

#include <QString>
#include <QStringView>

namespace velmora {

class Screen;

// Every screen of the client. The controller, the window commands and the screens name a screen
// by this, never by its title text.
enum class ScreenId {
    other, // a screen outside the application's list (a test's, a drawn one)
    login,
    lobby,
    roomList,
    pickGame,
    joinCode,
    room,
    startSettings,
    tables,
    tableNew,
    account,
    people,
    friends,
    playersSort,
    social,
    inbox,
    club,
    clubPlan,
    clubReady,
    rewards,
    missions,
    gift,
    stats,
    history,
    admin,
    adminGifts,
    help,
    gamesHelp,
    howPlay,
    gameCard,
    quickMenu,
    credits,
    log,
    update,
    game, // titled by its game, not by this list
};

// The title of a screen, the one place every title text is written.
QString titleOf(ScreenId id);

// The ambience loop of a screen title ("" for silence): the titles of the screen list and of the
// games, and any title that begins with "حول".
QString ambienceFor(QStringView title);

// The identity of a screen of the application; ScreenId::other for any other screen or null.
ScreenId screenIdOf(const Screen* screen);

} // namespace velmora
