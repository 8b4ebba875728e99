// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// Creating a room: the number of seats typed, then the game pressed. One screen serves public
// and private rooms.
class PickGame : public AppScreen
{
public:
    PickGame(AppModules& modules, bool priv) : AppScreen(modules, ScreenId::pickGame), priv_(priv)
    {}
    QList<Row> rows() override;

    // The seat count a room of this game is asked with when the player typed this: the typed
    // whole number when the game allows it, else the default.
    static int seatsAsked(QStringView game, const QString& typed);

private:
    void create(const QString& game, const QString& name);

    bool priv_;
};

} // namespace velmora
