// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The signed-in player's home: one row for every area of the client.
class LobbyScreen : public AppScreen
{
public:
    explicit LobbyScreen(AppModules& modules) : AppScreen(modules, ScreenId::lobby) {}
    QString intro() const override;
    QList<Row> rows() override;
};

} // namespace velmora
