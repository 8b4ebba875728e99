// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// Sign-in and registration: one screen for both, one HTTP request per press. On success the
// token is kept, the connection opens and the player goes to the lobby.
class LoginScreen : public AppScreen
{
public:
    explicit LoginScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::login, QStringLiteral("سجّل الدخول أو أنشئ حسابًا"))
    {}

    QList<Row> rows() override;

    // The reply of /login or /register, on the UI thread. Public so that a reply can be
    // handled whether or not this screen is still shown.
    static void onReply(AppModules& modules, const J& reply);

private:
    void go(const QString& path);
};

} // namespace velmora
