/*
 * Builds three club screens: the main one with its membership and owner actions, the weekly game
 * plan, and the announcement that the club is ready for a match. Most rows send one request to the
 * server, often with the contents of a shared text field. The plan and ready screens both read the
 * plan held by App, the first to edit it and the second to choose which games to offer. Leaving,
 * handing over and deleting the club ask for a second press through confirmed().
 */
#include "screens/ClubScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/GameTable.h"
#include "net/Net.h"
#include "screens/Typed.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

// The body shared by the requests below whose single field is `name`.
J named(const QString& name)
{
    return J{{QStringLiteral("name"), name}};
}

} // namespace

QList<Row> ClubScreen::rows()
{
    App& app = m.app();
    // Looks the field up when called, so callbacks get the text present at the press and not the
    // text at building time.
    auto typed = [this](const char16_t* key) {
        return m.ui().field(QString::fromUtf16(key)).trimmed();
    };
    // A request naming what the field holds; nothing while it is empty.
    auto withField = [this, typed](const char16_t* key, const QString& type,
                                   const QString& as = QStringLiteral("name")) {
        // Runs while the rows are built and returns the real callback. That one copies its strings
        // and helper, because the locals of rows() are gone at the press; `key` stays a pointer
        // and so must come from a string literal. For example, withField(u"cn", "clubjoin") with
        // Stars in the field sends clubjoin with name = Stars.
        return [this, typed, key, type, as] {
            const QString text = typed(key);
            if (!text.isEmpty())
                m.net().send(type, J{{as, text}});
        };
    };
    // The same two steps for requests without a body: called now, sent at the press.
    auto plain = [this](const QString& type) { return [this, type] { m.net().send(type); }; };

    RowList r;
    // This field serves two purposes: a club's name for creating, joining or looking up, and a
    // member's name for approving, refusing, handing over, titles and muting.
    r.input(QStringLiteral("اسم النادي"), QStringLiteral("cn"));
    // Read as a message by clubmsg, which sends it as `text`, and as a player's name by clubkick,
    // which sends it as `name`.
    r.input(QStringLiteral("اسم اللاعب أو رسالة النادي"), QStringLiteral("cm"));
    r.btn(QStringLiteral("إنشاء النادي"), {}, withField(u"cn", QStringLiteral("clubcreate")));
    r.btn(QStringLiteral("الانضمام إلى النادي"), {}, withField(u"cn", QStringLiteral("clubjoin")));
    // Here an empty field is a valid choice, which withField() would ignore: the request then goes
    // out without a name and asks about the player's own club.
    r.btn(QStringLiteral("معلومات ناديي أو النادي المكتوب"), {}, [this, typed] {
        const QString name = typed(u"cn");
        if (name.isEmpty())
            m.net().send(QStringLiteral("clubinfo"));
        else
            m.net().send(QStringLiteral("clubinfo"), named(name));
    });
    r.btn(QStringLiteral("قائمة الأندية"), {}, plain(QStringLiteral("clubs")));
    r.btn(QStringLiteral("إرسال رسالة إلى أعضاء ناديي"), {},
          withField(u"cm", QStringLiteral("clubmsg"), QStringLiteral("text")));
    r.btn(QStringLiteral("إخراج لاعب من ناديي للمالك فقط"), {},
          withField(u"cm", QStringLiteral("clubkick")));
    // Leaving and handing the club over cannot be taken back by the player: two presses.
    const QString leave = QStringLiteral("clubleave");
    // There is no name to confirm, so the subject is empty and armed() alone decides the label.
    r.btn(app.armed(leave, {}) ? QStringLiteral("تأكيد مغادرة ناديي")
                               : QStringLiteral("مغادرة ناديي"),
          {}, [this, leave] {
              if (confirmed(leave, {}, QStringLiteral("اضغط مرة أخرى لتأكيد مغادرة ناديك")))
                  m.net().send(leave);
          });
    r.btn(QStringLiteral("طلبات الانضمام"), {}, plain(QStringLiteral("club_reqs")));
    r.btn(QStringLiteral("الموافقة على طلب انضمام للاسم المكتوب"), {},
          withField(u"cn", QStringLiteral("clubapprove")));
    // Refusing uses the same request as approving, told apart by `on` = false; the approve row
    // sends no `on` at all.
    r.btn(QStringLiteral("رفض طلب انضمام للاسم المكتوب"), {}, [this, typed] {
        const QString name = typed(u"cn");
        if (!name.isEmpty())
            m.net().send(QStringLiteral("clubapprove"),
                         J{{QStringLiteral("name"), name}, {QStringLiteral("on"), false}});
    });
    const QString owner = QStringLiteral("clubowner");
    // Holds the member named at the first press, so the label shows who would receive the club.
    const QString ownerTo = app.armedSubject(owner);
    r.btn(ownerTo.isEmpty()
              ? QStringLiteral("نقل ملكية النادي للاسم المكتوب")
              : fill(QStringLiteral("تأكيد نقل ملكية النادي إلى {name}"), {{u"name", ownerTo}}),
          {}, [this, typed, owner] {
              const QString name = typed(u"cn");
              if (name.isEmpty())
                  return;
              // Tied to the typed name: if the field changes between the presses, the second press
              // asks again for the new name.
              if (confirmed(owner, name,
                            fill(QStringLiteral("اضغط مرة أخرى لتأكيد نقل ملكية النادي إلى {name}"),
                                 {{u"name", name}}),
                            QStringLiteral("cn")))
                  m.net().send(owner, named(name));
          });
    r.input(QStringLiteral("لقب العضو"), QStringLiteral("ct"));
    r.btn(QStringLiteral("حفظ لقب العضو للاسم المكتوب"), {}, [this, typed] {
        const QString name = typed(u"cn");
        // The name comes from the field labelled for the club, which is easy to miss, so this row
        // explains itself where others stay silent on an empty field.
        if (name.isEmpty()) {
            m.ui().say(QStringLiteral("اكتب اسم العضو في خانة اسم النادي"));
            return;
        }
        // The title may be empty and is sent as it is; the member's name alone is required.
        m.net().send(QStringLiteral("clubtitle"),
                     J{{QStringLiteral("name"), name}, {QStringLiteral("title"), typed(u"ct")}});
    });
    // The client does not know the club's current setting, so both choices are actions.
    const QString ownerOnly = QStringLiteral("للمالك فقط");
    r.btn(QStringLiteral("اجعل الانضمام بالموافقة"), ownerOnly, [this] {
        m.net().send(QStringLiteral("club_set"), J{{QStringLiteral("approve"), true}});
    });
    r.btn(QStringLiteral("اجعل الانضمام مفتوحًا للجميع"), ownerOnly, [this] {
        m.net().send(QStringLiteral("club_set"), J{{QStringLiteral("approve"), false}});
    });
    r.input(QStringLiteral("فترة انتظار العضو الجديد بالساعات"), QStringLiteral("cw"));
    r.btn(QStringLiteral("حفظ فترة الانتظار"), QStringLiteral("من صفر إلى 168 ساعة"), [this] {
        const std::optional<int> hours = wholeNumber(m.ui().field(QStringLiteral("cw")));
        // Checks that a number was read, so 0 hours counts as an answer and is sent.
        if (!hours)
            m.ui().say(QStringLiteral("اكتب عدد ساعات صحيح"));
        else
            m.net().send(QStringLiteral("club_set"), J{{QStringLiteral("joinWait"), *hours}});
    });
    r.btn(QStringLiteral("جدول أي نادٍ بشكل عام"), {}, withField(u"cn", QStringLiteral("clubpub")));
    r.btn(QStringLiteral("ترتيب ناديي حسب اللعبة"), {}, plain(QStringLiteral("club_game_rank")));
    r.btn(QStringLiteral("مشاهدة مباراة نادٍ جارية"), {},
          withField(u"cn", QStringLiteral("clubwatch")));
    r.btn(QStringLiteral("كتم أو فك كتم كتابة عضو في دردشة النادي"), {},
          withField(u"cn", QStringLiteral("club_mute")));
    const QString del = QStringLiteral("clubdel");
    r.btn(app.armed(del, {}) ? QStringLiteral("تأكيد حذف النادي") : QStringLiteral("حذف النادي"),
          QStringLiteral("للمالك فقط. اضغط مرة ثم مرة أخرى للتأكيد"), [this, del] {
              // The second press adds `confirm` = true to the request, which leaving the club does
              // not need.
              if (confirmed(del, {}, QStringLiteral("اضغط مرة أخرى لتأكيد حذف النادي")))
                  m.net().send(del, J{{QStringLiteral("confirm"), true}});
          });
    r.btn(QStringLiteral("خطة الأسبوع"),
          QStringLiteral("اختر من لعبة إلى أربع ألعاب تتنافس فيها الأندية"),
          [this] { open(ScreenId::clubPlan); });
    r.btn(QStringLiteral("النادي جاهز لمباراة"),
          QStringLiteral("يقرنك السيرفر بنادٍ آخر جاهز في نفس الساعة"),
          [this] { open(ScreenId::clubReady); });
    r.btn(QStringLiteral("ترتيب الأندية هذا الأسبوع"), QStringLiteral("نقاط الأسبوع لكل ناد"),
          plain(QStringLiteral("club_rank")));
    r.btn(QStringLiteral("الإشعارات"), QStringLiteral("دعوات الغرف ومباريات الأندية"),
          plain(QStringLiteral("notifs")));
    r.btn(QStringLiteral("تشغيل أو إيقاف الإشعارات"),
          QStringLiteral("إشعار برسائلك الجديدة وبدخول أصدقائك"),
          plain(QStringLiteral("setnotif")));
    return r.take();
}

QList<Row> ClubPlanScreen::rows()
{
    const QStringList& plan = m.app().clubPlan();
    // Sends the complete plan and not the single change, so the list passed in must already hold
    // the games that are to stay. An empty list clears the plan.
    auto sendPlan = [this](const QStringList& games) {
        List list;
        for (const QString& id : games)
            list.push_back(id);
        m.net().send(QStringLiteral("club_plan"), J{{QStringLiteral("games"), list}});
        m.sfx().play(QStringLiteral("click"));
    };
    RowList r;
    for (const GameInfo& game : GAME_NAMES) {
        // Makes strings of its own for the callback, which keeps `id` and uses it both as the
        // row's id and as the plan entry.
        const QString id = game.id.toString();
        const QString name = game.name.toString();
        const bool in = plan.contains(id);
        r.btn(in ? QStringLiteral("مضاف: ") + name : QStringLiteral("أضف: ") + name,
              in ? QStringLiteral("اضغط للإزالة من الخطة")
                 : QStringLiteral("اضغط للإضافة إلى الخطة"),
              [this, id, sendPlan] {
                  // A copy of the plan as it stands at the press, not as it was when the label was
                  // built. The edit is made on the copy and App's own list is left alone; the
                  // result goes to the server.
                  QStringList games = m.app().clubPlan();
                  // Removal is checked before the limit, so a game can still be taken out of a
                  // full plan. With the limit reached, a game outside the plan gets the message
                  // and nothing is sent.
                  if (games.contains(id)) {
                      games.removeAll(id);
                  } else if (games.size() >= maxGames) {
                      m.ui().say(QStringLiteral("الحد الأقصى أربع ألعاب في الأسبوع"));
                      return;
                  } else {
                      games.append(id);
                  }
                  sendPlan(games);
              })
            .id(id);
    }
    r.btn(QStringLiteral("مسح الخطة"), QStringLiteral("حذف كل الألعاب من خطة الأسبوع"),
          [sendPlan] { sendPlan({}); });
    return r.take();
}

QList<Row> ClubReadyScreen::rows()
{
    const QStringList& plan = m.app().clubPlan();
    RowList r;
    for (const GameInfo& game : GAME_NAMES) {
        const QString id = game.id.toString();
        // An empty plan offers every game; otherwise just the planned ones appear. With two games
        // planned, the screen has two rows.
        if (!plan.isEmpty() && !plan.contains(id))
            continue;
        const QString name = game.name.toString();
        r.btn(name, QStringLiteral("يعلن النادي جاهزًا لمباراة في هذه اللعبة"), [this, id, name] {
            // Takes a single press, and the spoken line follows at once without waiting for the
            // server's reply.
            m.net().send(QStringLiteral("club_ready"), J{{QStringLiteral("game"), id}});
            m.ui().say(QStringLiteral("أعلنت النادي جاهزًا لمباراة ") + name);
        });
    }
    return r.take();
}

} // namespace velmora
