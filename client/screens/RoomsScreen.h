// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The open rooms to join, or in watch mode the games running to watch.
class RoomsScreen : public AppScreen
{
public:
    explicit RoomsScreen(AppModules& modules) : AppScreen(modules, ScreenId::roomList) {}
    QList<Row> rows() override;
};

} // namespace velmora
