// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "net/Net.h"
#include "ui/Ui.h"

namespace velmora {

void AppScreen::open(ScreenId id, const QString& request, const J& fields)
{
    // The screen is put up before the request goes out, so it is already in place when a reply
    // comes.
    m.ui().show(m.makeScreen(id), true);
    // By default the request is empty, and then nothing is sent.
    if (!request.isEmpty())
        m.net().send(request, fields);
}

bool AppScreen::confirmed(const QString& action, const QString& subject, const QString& warning,
                          const QString& field)
{
    return m.app().confirmed(action, subject, warning, field);
}

} // namespace velmora
