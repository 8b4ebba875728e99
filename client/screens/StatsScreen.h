#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The player's totals and per-game figures, from the controller's last answer.
class StatsScreen : public AppScreen
{
public:
    explicit StatsScreen(AppModules& modules) : AppScreen(modules, ScreenId::stats) {}
    QList<Row> rows() override;
};

// The player's recent matches, newest first.
class HistoryScreen : public AppScreen
{
public:
    explicit HistoryScreen(AppModules& modules) : AppScreen(modules, ScreenId::history) {}
    QList<Row> rows() override;
};

} // namespace velmora
