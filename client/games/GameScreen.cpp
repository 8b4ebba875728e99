// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/GameScreen.h"

#include "app/AppModules.h"
#include "games/Games.h"
#include "net/Net.h"

namespace velmora {

GameScreen::GameScreen(AppModules& modules, Games& games)
    : AppScreen(modules, ScreenId::game), games_(games)
{}

QString GameScreen::title() const
{
    return games_.title();
}

QList<Row> GameScreen::rows()
{
    // Built afresh from the driver's present view at each call, so the screen holds no game state
    // of its own.
    return games_.rows();
}

std::function<void()> GameScreen::onBack()
{
    // Captures Net and not the screen, so the callback does not need the screen to be alive.
    return [&net = m.net()] { net.send(QStringLiteral("leave")); };
}

} // namespace velmora
