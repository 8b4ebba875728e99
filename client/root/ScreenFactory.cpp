#include "root/ScreenFactory.h"

#include "app/AppScreen.h"
#include "app/CreditsScreen.h"
#include "app/LogScreen.h"
#include "app/QuickMenu.h"
#include "games/GameScreen.h"
#include "root/Root.h"
#include "screens/JoinCode.h"
#include "screens/LobbyScreen.h"
#include "screens/LoginScreen.h"
#include "screens/PickGame.h"
#include "screens/RoomScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/StartSettingsScreen.h"
#include "screens/TablesScreen.h"

namespace velmora {

std::shared_ptr<Screen> makeScreen(Root& modules, ScreenId id)
{
    switch (id) {
    case ScreenId::login:
        return std::make_shared<LoginScreen>(modules);
    case ScreenId::log:
        return std::make_shared<LogScreen>(modules);
    case ScreenId::quickMenu:
        return std::make_shared<QuickMenu>(modules);
    case ScreenId::credits:
        return std::make_shared<CreditsScreen>(modules);
    case ScreenId::lobby:
        return std::make_shared<LobbyScreen>(modules);
    case ScreenId::roomList:
        return std::make_shared<RoomsScreen>(modules);
    case ScreenId::pickGame:
        return std::make_shared<PickGame>(modules, false);
    case ScreenId::joinCode:
        return std::make_shared<JoinCode>(modules);
    case ScreenId::room:
        return std::make_shared<RoomScreen>(modules);
    case ScreenId::startSettings:
        return std::make_shared<StartSettingsScreen>(modules);
    case ScreenId::game:
        return std::make_shared<GameScreen>(modules, modules.games());
    case ScreenId::tables:
        return std::make_shared<TablesScreen>(modules);
    case ScreenId::tableNew:
        return std::make_shared<TableNewScreen>(modules);
    case ScreenId::help:
        return std::make_shared<AppScreen>(
            modules, id, QStringLiteral("كل اختصار يعمل من أي شاشة إلا أثناء الكتابة في حقل نص"));
    default:
        // The areas still to come carry their titles (which choose the ambience) and no rows.
        return std::make_shared<AppScreen>(modules, id);
    }
}

} // namespace velmora
