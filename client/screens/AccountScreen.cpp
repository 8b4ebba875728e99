/*
 * Builds the account screen as a list of rows whose labels show the values at the moment of
 * building and whose callbacks act when pressed. Settings held by the server go out as messages
 * through net(). Sound levels, announcement modes and automatic voice joining are stored locally,
 * after which redrawThenSay() puts up a new screen so that the labels are built again. Renaming
 * and deleting the account pass through confirmed(), and the state of a pending confirmation also
 * decides the label of its button.
 */
#include "screens/AccountScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/Cats.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "platform/Browser.h"
#include "sound/Music.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

const QString levelHint = QStringLiteral("اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر");

// Levels run from 0 to 10 and are presented as percentages: level 6 becomes 60.
QString pct(int level)
{
    return arNum(level * 10);
}

} // namespace

// The new screen reads its labels from the modules, so a caller must store the changed value
// before calling this. The text comes last so that it follows what show() announces.
void AccountScreen::redrawThenSay(const QString& text)
{
    // The modules are reached through a local, so nothing after show() goes through `this`, the
    // screen being replaced.
    AppModules& modules = m;
    modules.ui().show(modules.makeScreen(ScreenId::account));
    modules.ui().say(text);
}

QList<Row> AccountScreen::rows()
{
    // A snapshot for building the labels; the invitations row near the end uses it. Callbacks that
    // need the current record read it again.
    const Me me = Me::of(m.net().me());
    RowList r;
    r.btn(QStringLiteral("ملفي الشخصي"), {}, [this] { m.net().send(QStringLiteral("profile")); });
    r.input(QStringLiteral("النبذة"), QStringLiteral("bio"));
    // An empty field would erase the biography by one stray press: it sends nothing.
    r.btn(QStringLiteral("حفظ النبذة"), QStringLiteral("نبذة قصيرة تظهر في ملفك"), [this] {
        // Trimming first makes a field of blanks count as empty.
        const QString text = m.ui().field(QStringLiteral("bio")).trimmed();
        if (text.isEmpty()) {
            m.ui().say(QStringLiteral("اكتب النبذة أولًا"));
            return;
        }
        m.net().send(QStringLiteral("setbio"), J{{QStringLiteral("text"), text}});
    });
    // The request carries no wanted state, and the label is the same whether notifications are on
    // or off.
    r.btn(QStringLiteral("تشغيل أو إيقاف الإشعارات"),
          QStringLiteral("إشعار برسائلك الجديدة وبدخول أصدقائك"),
          [this] { m.net().send(QStringLiteral("setnotif")); });

    // Describes one adjustable level. The accessors are plain function pointers, so the lambdas in
    // the table must stay free of captures and receive the modules as an argument.
    struct Level
    {
        const char16_t* label;
        const char16_t* spoken;
        const char16_t* hint; // empty: the common one
        int (*get)(AppModules&);
        void (*set)(AppModules&, int);
        const char16_t* sound; // empty: none
    };
    // Static because the row callbacks hold references to these entries and run after rows() has
    // returned; an automatic array would be gone by then.
    static const Level levels[] = {
        {u"مستوى أصوات الواجهة", u"مستوى أصوات الواجهة", u"",
         [](AppModules& a) { return a.sfx().uiVol(); },
         [](AppModules& a, int v) { a.sfx().setUiVol(v); }, u"click"},
        {u"مستوى أصوات اللعب", u"مستوى أصوات اللعب", u"",
         [](AppModules& a) { return a.sfx().gameVol(); },
         [](AppModules& a, int v) { a.sfx().setGameVol(v); }, u"place"},
        {u"مستوى تنبيهات الدور", u"مستوى تنبيهات الدور",
         u"صوت دورك واستعد. اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر",
         [](AppModules& a) { return a.sfx().alertVol(); },
         [](AppModules& a, int v) { a.sfx().setAlertVol(v); }, u"turn"},
        {u"مستوى الموسيقى", u"مستوى الموسيقى", u"", [](AppModules& a) { return a.music().level(); },
         [](AppModules& a, int v) { a.music().setLevel(v); }, u""},
    };
    for (const Level& level : levels) {
        // An empty literal begins with the terminating zero, so testing its first character tells
        // whether the entry has a hint of its own.
        const QString hint = *level.hint ? QString::fromUtf16(level.hint) : levelHint;
        r.btn(QString::fromUtf16(level.label) + QStringLiteral(": ") + pct(level.get(m)) +
                  QStringLiteral(" بالمئة"),
              hint, [this, &level] {
                  AppModules& modules = m;
                  // Reads the level at the press and not the one in the label. Level 8 goes to 10,
                  // and level 10 goes to 0, because 12 would pass the top.
                  const int next = nextLevel(level.get(modules));
                  level.set(modules, next);
                  redrawThenSay(QString::fromUtf16(level.spoken) + u' ' + pct(next) +
                                QStringLiteral(" بالمئة"));
                  // Played after the new level is set, so the sample is heard at that loudness.
                  // Music has no sample.
                  if (*level.sound)
                      modules.sfx().play(QString::fromUtf16(level.sound));
              });
    }

    r.btn(QStringLiteral("السجل"), QStringLiteral("كل ما أُعلن"), [this] { m.app().showLog(); });
    r.btn(QStringLiteral("مركز الإشعارات"),
          QStringLiteral("إشعاراتك وإعلانات الإدارة في مكان واحد"),
          [this] { m.net().send(QStringLiteral("notifcenter")); });
    r.btn(QStringLiteral("الرسائل الخاصة: أصدقاء فقط أو الجميع"), QStringLiteral("اضغط للتبديل"),
          [this] { m.net().send(QStringLiteral("pmpriv")); });
    r.btn(QStringLiteral("الإصدار: ") + App::VERSION + QStringLiteral("، بناء ") +
              arNum(App::BUILD),
          QStringLiteral("رقم الإصدار ورقم البناء الحاليين"), [this] {
              m.ui().say(QStringLiteral("الإصدار ") + App::VERSION + QStringLiteral("، بناء ") +
                         arNum(App::BUILD));
          });
    r.btn(QStringLiteral("التحقق من التحديثات"),
          QStringLiteral("تعرف إن كانت هناك نسخة أحدث من Velmora"), [this] {
              // The reply comes after this callback has ended and the player may have moved to
              // another screen, so the answer handler captures the modules and not `this`.
              AppModules& modules = m;
              modules.ui().say(QStringLiteral("جارٍ التحقق من التحديثات"));
              modules.net().get(
                  QStringLiteral("/version"), Net::Answer([&modules](const J& reply, bool) {
                      const VersionReply v = VersionReply::of(reply);
                      // The handler ignores its second argument: a reply without a version is what
                      // counts as a failed check.
                      if (v.version.isEmpty()) {
                          modules.ui().say(
                              QStringLiteral("تعذر التحقق الآن. تأكد من اتصالك بالإنترنت"));
                          return;
                      }
                      // A positive build code decides alone, and the version strings are compared
                      // when there is none. If BUILD were 40, code 40 would mean up to date and
                      // code 41 newer.
                      const bool newer =
                          v.code > 0 ? v.code > App::BUILD : App::newer(v.version, App::VERSION);
                      if (!newer) {
                          modules.ui().say(QStringLiteral("أنت تستخدم أحدث نسخة"));
                          return;
                      }
                      // Spoken before the browser opens, so the player hears why another window is
                      // about to appear.
                      modules.ui().say(
                          fill(QStringLiteral("توجد نسخة أحدث رقم {version}. سيفتح صفحة التحميل"),
                               {{u"version", v.version}}));
                      modules.browser().openWebLink(v.site);
                  }),
                  &modules.app());
          });
    r.input(QStringLiteral("اسم الظهور"), QStringLiteral("disp"));
    r.btn(QStringLiteral("حفظ اسم الظهور"),
          QStringLiteral("الاسم الذي يراه اللاعبون. اسم الدخول لا يتغير"), [this] {
              const QString text = m.ui().field(QStringLiteral("disp")).trimmed();
              if (text.isEmpty())
                  m.ui().say(QStringLiteral("اكتب اسم الظهور أولًا"));
              else
                  m.net().send(QStringLiteral("setdisp"), J{{QStringLiteral("text"), text}});
          });
    r.btn(QStringLiteral("اسم المستخدم الحالي"),
          QStringLiteral("يظهر في ملفك، وتقدر تدعو اللاعبين به"), [this] {
              // Read at the press, since the record may have changed after the row was built. An
              // account without a user name is announced by its `name`.
              const Me now = Me::of(m.net().me());
              m.ui().say(QStringLiteral("اسم المستخدم @") +
                         (now.uname.isEmpty() ? now.name : now.uname));
          });
    r.input(QStringLiteral("اسم المستخدم الجديد من غير @"), QStringLiteral("un"));
    // A paid change: fifty coins spent on a typing slip would hurt, so it takes two presses
    // on the same name; the server refuses it when the coins do not suffice.
    const QString rename = QStringLiteral("setuname");
    // The name awaiting its second press, or empty when there is none. Putting it in the label
    // shows exactly which name a further press confirms.
    const QString renameTo = m.app().armedSubject(rename);
    r.btn(renameTo.isEmpty()
              ? QStringLiteral("تغيير اسم المستخدم (50 عملة)")
              : fill(QStringLiteral("تأكيد تغيير اسم المستخدم إلى {uname} (50 عملة)"),
                     {{u"uname", renameTo}}),
          QStringLiteral("حروف إنجليزية صغيرة أو أرقام أو شرطة سفلية، من ثلاثة إلى عشرين حرفًا"),
          [this, rename] {
              const QString uname = m.ui().field(QStringLiteral("un")).trimmed();
              if (uname.isEmpty()) {
                  m.ui().say(QStringLiteral("اكتب اسم المستخدم أولًا"));
                  return;
              }
              // The confirmation belongs to the typed name: after a first press with abc, changing
              // the field to abcd makes the next press a first press again.
              if (confirmed(rename, uname,
                            fill(QStringLiteral("اضغط الزر مرة أخرى لتغيير اسم المستخدم إلى "
                                                "{uname} مقابل 50 عملة"),
                                 {{u"uname", uname}}),
                            QStringLiteral("un")))
                  m.net().send(rename, J{{QStringLiteral("uname"), uname}});
          });
    r.input(QStringLiteral("كلمة السر لحذف الحساب"), QStringLiteral("delpw"), true);
    const QString del = QStringLiteral("deleteacct");
    // Deletion has one possible target, so its subject is empty. That is why armed() is asked
    // here: an empty armedSubject() could not tell a pending deletion from none.
    r.btn(m.app().armed(del, {}) ? QStringLiteral("تأكيد حذف حسابي") : QStringLiteral("حذف حسابي"),
          QStringLiteral("يمسح حسابك وبياناتك نهائيًا. لا يمكن الرجوع بعدها"), [this, del] {
              // The password goes as typed: blanks can be part of it.
              const QString password = m.ui().field(QStringLiteral("delpw"));
              if (password.isEmpty()) {
                  m.ui().say(QStringLiteral("اكتب كلمة السر أولًا"));
                  return;
              }
              // The subject stays empty and the password is not part of it, so a corrected
              // password does not by itself start the confirmation over.
              if (confirmed(del, {}, QStringLiteral("اضغط الزر مرة أخرى لتأكيد حذف حسابك نهائيًا"),
                            QStringLiteral("delpw")))
                  m.net().send(del, J{{QStringLiteral("password"), password}});
          });
    // Ctrl+H is the room's private or public switch; help is Ctrl+F1 alone.
    r.btn(QStringLiteral("المساعدة والاختصارات"), QStringLiteral("Ctrl مع F1"),
          [this] { open(ScreenId::help); });
    r.btn(QStringLiteral("تسجيل الخروج"), {}, [this] { m.app().logout(); });

    Cats& cats = m.cats();
    // Adds one row per announcement category. The callback copies `c` and `name`, because both
    // loop variables are gone when it runs.
    for (const Cats::C c : Cats::all) {
        const QString name = Cats::shownAs(c);
        r.btn(name + QStringLiteral(": ") + Cats::modeName(cats.mode(c)),
              QStringLiteral("اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت"), [this, c, name] {
                  Cats& all = m.cats();
                  // Steps through the four modes by number: 0, 1, 2, 3 and back to 0, as (3 + 1) %
                  // 4 is 0. This needs the enumerators to stay consecutive from zero, and the hint
                  // lists the modes for the player, so a new mode means changing both.
                  const auto next = AnnounceMode((int(all.mode(c)) + 1) % 4);
                  all.set(c, next);
                  redrawThenSay(name + QStringLiteral(": ") + Cats::modeName(next));
              });
    }
    r.btn(cats.autoVoice() ? QStringLiteral("الانضمام التلقائي للدردشة الصوتية: مفعّل")
                           : QStringLiteral("الانضمام التلقائي للدردشة الصوتية: متوقف"),
          QStringLiteral("عند فتحه تدخل قناة صوت الغرفة فورًا بدون سؤال"), [this] {
              Cats& all = m.cats();
              // Works from the stored value at the press; the new value is saved before the redraw
              // so that the label agrees with the spoken text.
              const bool on = !all.autoVoice();
              all.setAutoVoice(on);
              redrawThenSay(on ? QStringLiteral("الانضمام التلقائي للدردشة الصوتية مفعّل")
                               : QStringLiteral("الانضمام التلقائي متوقف"));
          });
    // Any value other than "friends", an empty one included, is shown as open to everyone, and the
    // next press then asks for "friends".
    const bool friendsOnly = me.inv == u"friends";
    r.btn(friendsOnly ? QStringLiteral("الدعوات: من الأصدقاء فقط")
                      : QStringLiteral("الدعوات: من الجميع"),
          QStringLiteral("اضغط للتبديل بين استقبال دعوات الجميع أو الأصدقاء فقط"),
          [this, friendsOnly] {
              // The label follows the server's new record of the player, not this press.
              const QString inv = friendsOnly ? QStringLiteral("all") : QStringLiteral("friends");
              m.net().send(QStringLiteral("priv"), J{{QStringLiteral("inv"), inv}});
              // Spoken right after sending, without waiting for a reply, so it names the choice
              // that was requested.
              m.ui().say(friendsOnly ? QStringLiteral("الدعوات من الجميع مسموحة")
                                     : QStringLiteral("الدعوات من الأصدقاء فقط"));
          });
    return r.take();
}

} // namespace velmora
