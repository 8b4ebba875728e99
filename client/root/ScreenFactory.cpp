#include "root/ScreenFactory.h"

#include "app/AppScreen.h"
#include "app/LogScreen.h"
#include "app/QuickMenu.h"
#include "games/GameScreen.h"
#include "root/Root.h"
#include "screens/LoginScreen.h"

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
    case ScreenId::game:
        return std::make_shared<GameScreen>(modules, modules.games());
    case ScreenId::tables:
        return std::make_shared<AppScreen>(modules, id, QStringLiteral("أربع طاولات كحد أقصى"));
    case ScreenId::help:
        return std::make_shared<AppScreen>(
            modules, id, QStringLiteral("كل اختصار يعمل من أي شاشة إلا أثناء الكتابة في حقل نص"));
    default:
        // The areas still to come carry their titles (which choose the ambience) and no rows.
        return std::make_shared<AppScreen>(modules, id);
    }
}

} // namespace velmora
