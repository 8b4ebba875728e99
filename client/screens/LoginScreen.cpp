#include "screens/LoginScreen.h"

#include "app/App.h"
#include "net/Net.h"
#include "root/Root.h"
#include "common/ErrorTable.h"
#include "ui/Ui.h"

namespace velmora {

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

void LoginScreen::go(const QString& path)
{
    Ui& ui = root_.ui();
    const QString name = ui.field(QStringLiteral("name")).trimmed();
    // The password goes as typed, blanks included; it is never kept, logged or spoken.
    const QString password = ui.field(QStringLiteral("password"));
    const QString email = ui.field(QStringLiteral("email")).trimmed();
    const bool registering = path == u"/register";
    if (registering && email.isEmpty()) {
        ui.say(QStringLiteral("أدخل البريد الإلكتروني لإنشاء الحساب"));
        return;
    }
    J body{{QStringLiteral("name"), name}, {QStringLiteral("password"), password}};
    if (registering)
        body.put(QStringLiteral("email"), email);
    // The reply is handled even if this screen is gone by then: the player asked to sign in.
    Root* root = &root_;
    root_.net().post(
        path, body, [root](const J& reply) { onReply(*root, reply); }, &root_.app());
}

void LoginScreen::onReply(Root& root, const J& reply)
{
    const QString token = reply.str(QStringLiteral("token"));
    if (token.isEmpty()) {
        root.ui().say(errText(reply.str(QStringLiteral("error"))));
        return;
    }
    const J me = reply.obj(QStringLiteral("me")).value_or(J{});
    Net& net = root.net();
    net.setToken(token);
    net.setMe(me);
    root.ui().setCoins(me.integer(QStringLiteral("coins")));
    root.app().saveToken();
    net.connect();
    root.app().toLobby();
}

} // namespace velmora
