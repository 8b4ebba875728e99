#pragma once

#include "app/AppScreen.h"

#include <optional>

namespace velmora {

// The owner's view of the accounts: banning, lifting a ban, deleting. The server decides
// every right; this screen only keeps the owner from striking an owner's account by mistake.
class AdminScreen : public AppScreen
{
public:
    explicit AdminScreen(AppModules& modules) : AppScreen(modules, ScreenId::admin) {}
    QList<Row> rows() override;

    // The account of `users` the typed name means: the name spelled exactly, else the only
    // one that matches it without regard to letter case; nothing when none or several do.
    static std::optional<qsizetype> accountNamed(const List& users, const QString& typed);
};

// Making gift codes and switching them on and off.
class AdminGiftsScreen : public AppScreen
{
public:
    explicit AdminGiftsScreen(AppModules& modules) : AppScreen(modules, ScreenId::adminGifts) {}
    QList<Row> rows() override;
};

} // namespace velmora
