// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

class Games;

// The one screen every game is played on: a head row, the definition's rows for the current
// view, and a fixed tail. Titled by the game; going back leaves the room.
class GameScreen final : public AppScreen
{
public:
    GameScreen(AppModules& modules, Games& games);

    QString title() const override;
    QList<Row> rows() override;
    std::function<void()> onBack() override;

private:
    Games& games_;
};

} // namespace velmora
