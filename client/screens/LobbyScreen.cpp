// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/LobbyScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "screens/PickGame.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

QString LobbyScreen::intro() const
{
    // With a saved sign-in the lobby shows before the player's record arrives: no greeting to
    // nobody then.
    const QString name = Me::of(m.net().me()).name;
    // An empty name gives an empty intro; a player named Sara gets the greeting with {name}
    // replaced by Sara.
    return name.isEmpty() ? QString() : fill(QStringLiteral("أهلًا {name}"), {{u"name", name}});
}

// The rows are a snapshot: whether the player is in a room, the number of open rooms and the owner
// flag are read while the rows are built. A later change shows only when they are built again.
QList<Row> LobbyScreen::rows()
{
    App& app = m.app();
    const qint64 openRooms = qint64(app.rooms().size());
    // Both create rows share this helper and differ only in the flag handed to PickGame, which
    // sends it with the create request as "private". The rows copy the helper, so they don't
    // depend on this local after rows() returns.
    auto pickGame = [this](bool priv) { m.ui().show(std::make_shared<PickGame>(m, priv), true); };
    RowList r;
    // The quick menu's lobby row leads here without leaving the room; this leads back to it.
    r.btnIf(app.room().has_value(), QStringLiteral("العودة إلى الغرفة"),
            QStringLiteral("ما زلت في الغرفة، وتعود إليها كما تركتها"), [this] {
                // The screen stack is cleared before the room is shown, so the room does not pile
                // up on the lobby screens. No join is sent to the server, because the player never
                // left the room.
                m.ui().clearStack();
                m.ui().show(m.makeScreen(ScreenId::room));
            });
    r.btn(QStringLiteral("إنشاء غرفة عامة"), QStringLiteral("تظهر لكل اللاعبين"),
          [pickGame] { pickGame(false); });
    r.btn(QStringLiteral("إنشاء غرفة خاصة"), QStringLiteral("برمز من أربعة أرقام"),
          [pickGame] { pickGame(true); });
    r.btn(QStringLiteral("انضمام برمز غرفة"), {}, [this] { open(ScreenId::joinCode); });
    // The second argument of open() is the request that goes out with the opening, here "tables".
    // Rows without one, such as the join-by-code row, just open their screen.
    r.btn(QStringLiteral("طاولاتي المحفوظة"), QStringLiteral("أربع طاولات تحفظها وتفتحها بضغطة"),
          [this] { open(ScreenId::tables, QStringLiteral("tables")); });
    // The list opens asking for what its mode shows, so its rows and the rooms agree.
    r.btn(QStringLiteral("الغرف المفتوحة"),
          openRooms == 0 ? QStringLiteral("لا توجد غرف عامة الآن")
                         : fill(QStringLiteral("المتاح الآن {count} غرف. للانضمام أو المشاهدة"),
                                {{u"count", openRooms}}),
          [this] {
              // The watch mode is read when the row is pressed, not when it is built, so the
              // request carries the current mode even if it changed in between.
              open(ScreenId::roomList, QStringLiteral("list"),
                   J{{QStringLiteral("watch"), m.app().watchMode}});
          });
    r.btn(QStringLiteral("اللاعبون والأصدقاء"),
          QStringLiteral("المتصلون والأصدقاء والملفات ولوحة المتصدرين"),
          [this] { open(ScreenId::people); });
    r.btn(QStringLiteral("الرسائل"), QStringLiteral("رسائلك الخاصة والإعلانات وإدارة الحظر"),
          [this] { open(ScreenId::social); });
    // This row opens no screen itself; it only sends the request.
    r.btn(QStringLiteral("الإشعارات"), QStringLiteral("دعوات الغرف ومباريات الأندية"),
          [this] { m.net().send(QStringLiteral("notifs")); });
    r.btn(QStringLiteral("الأندية"), QStringLiteral("إنشاء نادٍ أو الانضمام إليه ومراسلة أعضائه"),
          [this] { open(ScreenId::club); });
    r.btn(QStringLiteral("المهام والهدايا"), QStringLiteral("عملاتك ومهامك وكود الهدية"),
          [this] { open(ScreenId::rewards); });
    r.btn(QStringLiteral("الحساب والإعدادات"), QStringLiteral("ملفك والسجل وتسجيل الخروج"),
          [this] { open(ScreenId::account); });
    // The flag comes from the player's record as held now. If the record arrives after the lobby
    // is shown, the row can appear only at the next build.
    r.btnIf(Me::of(m.net().me()).owner, QStringLiteral("لوحة تحكم المالك"),
            QStringLiteral("الحسابات والحظر وأكواد الهدايا"),
            [this] { open(ScreenId::admin, QStringLiteral("admin_users")); });
    return r.take();
}

} // namespace velmora
