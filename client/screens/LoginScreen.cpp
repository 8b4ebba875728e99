// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/LoginScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/ErrorTable.h"
#include "net/Net.h"
#include "ui/Ui.h"

namespace velmora {

// Both buttons read the same name and password fields. The email field belongs to registration
// alone, and signing in ignores whatever is typed there.
QList<Row> LoginScreen::rows()
{
    RowList r;
    r.input(QStringLiteral("اسم اللاعب"), QStringLiteral("name"));
    r.input(QStringLiteral("كلمة السر"), QStringLiteral("password"), true);
    r.btn(QStringLiteral("تسجيل الدخول"), QStringLiteral("لديك حساب بالفعل"),
          [this] { go(QStringLiteral("/login")); });
    r.input(QStringLiteral("البريد الإلكتروني. للحساب الجديد فقط"), QStringLiteral("email"));
    r.btn(QStringLiteral("إنشاء حساب جديد"), QStringLiteral("بريد إلكتروني واسم لاعب وكلمة سر"),
          [this] { go(QStringLiteral("/register")); });
    return r.take();
}

// The path is both the address of the request and the choice of mode: "/register" needs and sends
// the email, while any other path is handled as a sign-in.
void LoginScreen::go(const QString& path)
{
    Ui& ui = m.ui();
    const QString name = ui.field(QStringLiteral("name")).trimmed();
    // The password goes as typed, blanks included; it is never kept, logged or spoken.
    const QString password = ui.field(QStringLiteral("password"));
    const QString email = ui.field(QStringLiteral("email")).trimmed();
    const bool registering = path == u"/register";
    // The email is already trimmed, so a field of blanks counts as empty and stops here before any
    // request. Name and password are not checked here; a refusal comes back as an error for
    // onReply to speak.
    if (registering && email.isEmpty()) {
        ui.say(QStringLiteral("أدخل البريد الإلكتروني لإنشاء الحساب"));
        return;
    }
    J body{{QStringLiteral("name"), name}, {QStringLiteral("password"), password}};
    if (registering)
        body.put(QStringLiteral("email"), email);
    // The reply is handled even if this screen is gone by then: the player asked to sign in.
    AppModules* modules = &m;
    // The callback holds the address of the modules instead of this, since the screen may be
    // destroyed before the reply comes. The App is passed along rather than the screen for the
    // same reason.
    m.net().post(
        path, body, [modules](const J& reply) { onReply(*modules, reply); }, &m.app());
}

void LoginScreen::onReply(AppModules& root, const J& reply)
{
    const QString token = reply.str(QStringLiteral("token"));
    // The token alone decides success: a reply without one is a failure, and its error code is
    // turned into a spoken sentence. Nothing has been stored at that point, so the player can
    // simply try again.
    if (token.isEmpty()) {
        root.ui().say(errText(reply.str(QStringLiteral("error"))));
        return;
    }
    const J me = reply.obj(QStringLiteral("me")).value_or(J{});
    Net& net = root.net();
    // The token and the record are stored before the connection opens and the lobby shows.
    // toLobby() comes last because the lobby's greeting and owner row read the record set here.
    net.setToken(token);
    net.setMe(me);
    root.ui().setCoins(me.integer(QStringLiteral("coins")));
    root.app().saveToken();
    net.connect();
    root.app().toLobby();
}

} // namespace velmora
