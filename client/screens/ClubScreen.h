#pragma once

#include "app/AppScreen.h"

namespace velmora {

// One button per club action, reading three text fields; the server answers each.
class ClubScreen : public AppScreen
{
public:
    explicit ClubScreen(AppModules& modules) : AppScreen(modules, ScreenId::club) {}
    QList<Row> rows() override;
};

// The club's weekly plan of up to four games. A press asks the server for the new plan; the
// rows change when the server's club record confirms it.
class ClubPlanScreen : public AppScreen
{
public:
    static constexpr qsizetype maxGames = 4;
    explicit ClubPlanScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::clubPlan, QStringLiteral("اختر حتى أربع ألعاب"))
    {}
    QList<Row> rows() override;
};

// Declaring the club ready for a game of its plan (any game while there is no plan).
class ClubReadyScreen : public AppScreen
{
public:
    explicit ClubReadyScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::clubReady, QStringLiteral("اختر لعبة من خطة الأسبوع"))
    {}
    QList<Row> rows() override;
};

} // namespace velmora
