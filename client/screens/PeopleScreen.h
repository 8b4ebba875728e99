#pragma once

#include "app/AppScreen.h"

namespace velmora {

// Finding other players: who is online, the leaderboard, the friends, the sorted list and the
// messages-and-profiles screen.
class PeopleScreen : public AppScreen
{
public:
    explicit PeopleScreen(AppModules& modules) : AppScreen(modules, ScreenId::people) {}
    QList<Row> rows() override;
};

// Incoming requests, the friends with their state and the requests sent, from the
// controller's lists (it redraws this screen when they change).
class FriendsScreen : public AppScreen
{
public:
    explicit FriendsScreen(AppModules& modules) : AppScreen(modules, ScreenId::friends) {}
    QList<Row> rows() override;
};

// The list of every player in one of four orders; the controller speaks the answer.
class PlayersSortScreen : public AppScreen
{
public:
    explicit PlayersSortScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::playersSort, QStringLiteral("اختر الترتيب"))
    {}
    QList<Row> rows() override;
};

} // namespace velmora
