#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The reference card of the window's shortcuts: each row names one and speaks what it does,
// without doing it.
class HelpScreen : public AppScreen
{
public:
    explicit HelpScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::help,
                    QStringLiteral("كل اختصار يعمل من أي شاشة إلا أثناء الكتابة في حقل نص"))
    {}
    QList<Row> rows() override;
};

} // namespace velmora
