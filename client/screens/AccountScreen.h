#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The player's own profile and every personal setting: server-side ones are one request each,
// local ones redraw the screen to show the new value.
class AccountScreen : public AppScreen
{
public:
    explicit AccountScreen(AppModules& modules) : AppScreen(modules, ScreenId::account) {}
    QList<Row> rows() override;

    // The next of the levels 0, 2, ... 10, back to 0 after 10 (and from any odd level above 8).
    static int nextLevel(int level) { return level + 2 > 10 ? 0 : level + 2; }

private:
    // Shows a fresh account screen (focus on its first row, its title spoken), then `text`.
    void redrawThenSay(const QString& text);
};

} // namespace velmora
