#pragma once

#include "ui/Screen.h"

namespace velmora {

class Root;

// Sign-in and registration: one screen for both, one HTTP request per press. On success the
// token is kept, the connection opens and the player goes to the lobby.
class LoginScreen : public Screen
{
public:
    explicit LoginScreen(Root& root) : root_(root) {}

    QString title() const override { return QStringLiteral("Velmora"); }
    QString intro() const override { return QStringLiteral("سجّل الدخول أو أنشئ حسابًا"); }
    QList<Row> rows() override;

    // The reply of /login or /register, on the UI thread. Public so that a reply can be
    // handled whether or not this screen is still shown.
    static void onReply(Root& root, const J& reply);

private:
    void go(const QString& path);

    Root& root_;
};

} // namespace velmora
