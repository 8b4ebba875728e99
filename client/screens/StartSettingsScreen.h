// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The host's settings for the next round: the game's options, who plays and who watches, and
// the start. Pushed over the room screen; every room record redraws it in place.
class StartSettingsScreen : public AppScreen
{
public:
    explicit StartSettingsScreen(AppModules& modules) : AppScreen(modules, ScreenId::startSettings)
    {}
    QString intro() const override;
    QList<Row> rows() override;
};

} // namespace velmora
