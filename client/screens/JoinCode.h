// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// Joining a private room by its code.
class JoinCode : public AppScreen
{
public:
    explicit JoinCode(AppModules& modules) : AppScreen(modules, ScreenId::joinCode) {}
    QList<Row> rows() override;
};

} // namespace velmora
