/*
 * Turns a ScreenId into a newly built screen object. One switch chooses the class, constructs it
 * on the given Root and returns it as a shared pointer to the base Screen, so a caller needs no
 * knowledge of the concrete class. No object is kept here: two calls with the same id give two
 * separate screens, and state stored inside a screen starts over with the new one.
 */
#include "root/ScreenFactory.h"

#include "app/AppScreen.h"
#include "app/CreditsScreen.h"
#include "app/LogScreen.h"
#include "app/QuickMenu.h"
#include "games/GameScreen.h"
#include "root/Root.h"
#include "screens/AccountScreen.h"
#include "screens/AdminScreen.h"
#include "screens/ClubScreen.h"
#include "screens/HelpScreen.h"
#include "screens/JoinCode.h"
#include "screens/LobbyScreen.h"
#include "screens/LoginScreen.h"
#include "screens/PeopleScreen.h"
#include "screens/PickGame.h"
#include "screens/RewardsScreen.h"
#include "screens/RoomScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SocialScreen.h"
#include "screens/StartSettingsScreen.h"
#include "screens/StatsScreen.h"
#include "screens/TablesScreen.h"

namespace velmora {

// Row callbacks in screens such as AccountScreen reach the modules long after construction, so
// `modules` has to outlive the screens returned here.
std::shared_ptr<Screen> makeScreen(Root& modules, ScreenId id)
{
    // The default branch keeps the compiler from warning about an enumerator without a case, so a
    // forgotten entry shows up at run time as a plain AppScreen and not as a build message.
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
        // The flag is fixed here, so a PickGame built with the other value has to be constructed
        // elsewhere.
        return std::make_shared<PickGame>(modules, false);
    case ScreenId::joinCode:
        return std::make_shared<JoinCode>(modules);
    case ScreenId::room:
        return std::make_shared<RoomScreen>(modules);
    case ScreenId::startSettings:
        return std::make_shared<StartSettingsScreen>(modules);
    case ScreenId::game:
        // This case also passes on a part of the Root, so games() must be usable before a game
        // screen is asked for.
        return std::make_shared<GameScreen>(modules, modules.games());
    case ScreenId::tables:
        return std::make_shared<TablesScreen>(modules);
    case ScreenId::tableNew:
        return std::make_shared<TableNewScreen>(modules);
    case ScreenId::account:
        return std::make_shared<AccountScreen>(modules);
    case ScreenId::people:
        return std::make_shared<PeopleScreen>(modules);
    case ScreenId::friends:
        return std::make_shared<FriendsScreen>(modules);
    case ScreenId::playersSort:
        return std::make_shared<PlayersSortScreen>(modules);
    case ScreenId::social:
        return std::make_shared<SocialScreen>(modules);
    case ScreenId::inbox:
        return std::make_shared<InboxScreen>(modules);
    case ScreenId::stats:
        return std::make_shared<StatsScreen>(modules);
    case ScreenId::history:
        return std::make_shared<HistoryScreen>(modules);
    case ScreenId::rewards:
        return std::make_shared<RewardsScreen>(modules);
    case ScreenId::missions:
        return std::make_shared<MissionsScreen>(modules);
    case ScreenId::gift:
        return std::make_shared<GiftScreen>(modules);
    case ScreenId::club:
        return std::make_shared<ClubScreen>(modules);
    case ScreenId::clubPlan:
        return std::make_shared<ClubPlanScreen>(modules);
    case ScreenId::clubReady:
        return std::make_shared<ClubReadyScreen>(modules);
    case ScreenId::admin:
        return std::make_shared<AdminScreen>(modules);
    case ScreenId::adminGifts:
        // Declared in AdminScreen.h beside AdminScreen, hence no include of its own.
        return std::make_shared<AdminGiftsScreen>(modules);
    case ScreenId::help:
        return std::make_shared<HelpScreen>(modules);
    default:
        // The areas still to come carry their titles (which choose the ambience) and no rows.
        return std::make_shared<AppScreen>(modules, id);
    }
}

} // namespace velmora
