// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The quick menu (Ctrl+Q, F2): credits, shortcuts, the log, the main areas and the music.
class QuickMenu : public AppScreen
{
public:
    explicit QuickMenu(AppModules& modules) : AppScreen(modules, ScreenId::quickMenu) {}
    QList<Row> rows() override;

    // The full credits text from the application archive, or "" when missing or blank.
    static QString creditsText();
};

} // namespace velmora
