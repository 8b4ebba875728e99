#pragma once

#include "app/AppScreen.h"
#include "common/Json.h"

namespace velmora {

// Coins, statistics, history, missions, gift codes and the store.
class RewardsScreen : public AppScreen
{
public:
    explicit RewardsScreen(AppModules& modules) : AppScreen(modules, ScreenId::rewards) {}
    QList<Row> rows() override;
};

// The missions and their rewards; the list is asked for when the screen is made and kept by
// the screen.
class MissionsScreen : public AppScreen
{
public:
    explicit MissionsScreen(AppModules& modules);
    QList<Row> rows() override;
    void onMessage(const J& message) override;

private:
    List list_;
};

// Redeeming a gift code. The new coin balance comes with the player's record, which the
// controller takes on any screen.
class GiftScreen : public AppScreen
{
public:
    explicit GiftScreen(AppModules& modules) : AppScreen(modules, ScreenId::gift) {}
    QList<Row> rows() override;
};

} // namespace velmora
