// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The message log: the newest entry, a two-press clear, then every entry newest first.
class LogScreen : public AppScreen
{
public:
    explicit LogScreen(AppModules& modules);
    QList<Row> rows() override;
};

} // namespace velmora
