/*
 * Lists the ways to find other players, manages friendships and asks for the sorted list of
 * players. The screens keep no data of their own: friend rows are built from the App's three
 * lists, and a press either opens another screen or sends a request. The lists are not edited here
 * after a request, so an accepted or cancelled friendship changes the rows only once the App's
 * lists have changed.
 */
#include "screens/PeopleScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/PlainText.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

// The cleaned text for labels only. Requests always carry the raw person.name, because the cleaned
// or displayed form may not match the name the server knows.
QString shown(const Person& person)
{
    return plainText(person.shown());
}

// The body shared by the friend requests and the profile request: for Sara it is {"name": "Sara"}.
J named(const QString& name)
{
    return J{{QStringLiteral("name"), name}};
}

} // namespace

QList<Row> PeopleScreen::rows()
{
    RowList r;
    r.btn(QStringLiteral("اللاعبون المتصلون"), QStringLiteral("قائمة من هم متصلون الآن"),
          [this] { m.net().send(QStringLiteral("online")); });
    r.btn(QStringLiteral("الأصدقاء"), QStringLiteral("قائمة أصدقائك وطلبات الصداقة"),
          [this] { open(ScreenId::friends, QStringLiteral("friends")); });
    r.btn(QStringLiteral("لوحة المتصدرين"), QStringLiteral("أفضل عشرة لاعبين بعدد الانتصارات"),
          [this] { m.net().send(QStringLiteral("leaderboard")); });
    r.btn(QStringLiteral("قائمة اللاعبين مرتبة"),
          QStringLiteral("بالاسم أو العملات أو الفوز أو عدد الألعاب"),
          [this] { open(ScreenId::playersSort); });
    // There is no name field on this screen, so the row leads to the messages screen, where the
    // name is typed.
    r.btn(QStringLiteral("ملف لاعب وإضافته صديقًا"), QStringLiteral("اكتب الاسم في شاشة الرسائل"),
          [this] { open(ScreenId::social); });
    return r.take();
}

// The row order is fixed: incoming requests first, then adding and refreshing, the friends, and
// last the requests still waiting for an answer.
QList<Row> FriendsScreen::rows()
{
    App& app = m.app();
    RowList r;
    const QString incoming = QStringLiteral("طلب صداقة وارد");
    for (const Value& entry : app.friendIn()) {
        const Person person = Person::of(entry);
        // The name is what the accept and decline requests carry, so an entry without one could
        // not be acted on and gets no rows. The two loops below apply the same rule.
        if (person.name.isEmpty())
            continue;
        // The name is copied into the callback because person lives only for this turn of the
        // loop, while the press comes later.
        r.btn(QStringLiteral("قبول ") + shown(person), incoming, [this, name = person.name] {
            m.net().send(QStringLiteral("friend_accept"), named(name));
        });
        r.btn(QStringLiteral("رفض ") + shown(person), incoming, [this, name = person.name] {
            m.net().send(QStringLiteral("friend_decline"), named(name));
        });
    }
    r.input(QStringLiteral("اسم الصديق"), QStringLiteral("fname"));
    r.btn(QStringLiteral("إضافة صديق"), {}, [this] {
        // The field is read at the press, not while the rows are built, so the text is what the
        // player has typed by then. A field of blanks trims to nothing and sends no request.
        const QString name = m.ui().field(QStringLiteral("fname")).trimmed();
        if (!name.isEmpty())
            m.net().send(QStringLiteral("friend_add"), named(name));
    });
    const qint64 count = qint64(app.friendList().size());
    r.btn(QStringLiteral("تحديث القائمة"),
          count == 0 ? QStringLiteral("لا يوجد أصدقاء بعد")
                     : fill(QStringLiteral("لديك {count} أصدقاء"), {{u"count", count}}),
          [this] { m.net().send(QStringLiteral("friends")); });
    for (const Value& entry : app.friendList()) {
        const Person person = Person::of(entry);
        if (person.name.isEmpty())
            continue;
        // The id is made from the raw name, not the label or hint, so a friend's row keeps its
        // identity when the online state or the shown name changes.
        r.btn(shown(person),
              (person.online ? QStringLiteral("متصل الآن") : QStringLiteral("غير متصل")) +
                  QStringLiteral(". اضغط لسماع ملفه وإرسال رسالة"),
              [this, name = person.name] { m.net().send(QStringLiteral("profile"), named(name)); })
            .id(QStringLiteral("friend:") + person.name);
    }
    for (const Value& entry : app.friendOut()) {
        const Person person = Person::of(entry);
        if (person.name.isEmpty())
            continue;
        r.btn(QStringLiteral("إلغاء طلب ") + shown(person), QStringLiteral("بانتظار موافقته"),
              [this, name = person.name] {
                  m.net().send(QStringLiteral("friend_cancel"), named(name));
              });
    }
    return r.take();
}

QList<Row> PlayersSortScreen::rows()
{
    // Each pair holds the spoken label and the sort key the server is sent. A new order needs a
    // key that the server understands.
    static const std::pair<const char16_t*, const char16_t*> orders[] = {
        {u"بالاسم، والمتصلون أولًا", u"name"},
        {u"بالعملات، الأعلى أولًا", u"coins"},
        {u"بالفوز، الأكثر أولًا", u"wins"},
        {u"بعدد الألعاب، الأكثر أولًا", u"games"},
    };
    RowList r;
    for (const auto& [label, sort] : orders) {
        // The key is turned into a QString owned by the callback, so the press does not depend on
        // the loop's bindings.
        r.btn(QString::fromUtf16(label), {}, [this, sort = QString::fromUtf16(sort)] {
            m.net().send(QStringLiteral("players"), J{{QStringLiteral("sort"), sort}});
        });
    }
    return r.take();
}

} // namespace velmora
