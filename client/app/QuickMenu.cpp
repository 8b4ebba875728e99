/*
 * Builds the rows of the quick menu and reads the bundled credits text. rows() pairs a label and
 * an optional hint with a lambda; the lambda runs later, when the player activates the row, and
 * then opens a screen, speaks a text, sends a request or switches the music. The lambdas hold
 * references to the modules or this screen, so both must outlive the rows. creditsText() is static
 * and uses none of that state.
 */
#include "app/QuickMenu.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "net/Net.h"
#include "sound/Music.h"
#include "sound/Sfx.h"
#include "ui/Ui.h"

#include <QFile>

namespace velmora {

namespace {
const QString shortcutsText = QStringLiteral(
    "F1 عملاتك. F2 القائمة السريعة. F4 المتفرجون. F6 المتصدرون. F7 وF8 خفض ورفع المؤثرات. F9 "
    "وF10 خفض ورفع الموسيقى. Ctrl وW اللاعبون في الغرفة. Ctrl وL السجل. Ctrl وM الموسيقى. S أو "
    "T حالة اللعبة. Escape رجوع");

const QString soundCreditsText = QStringLiteral(
    "المؤثرات الصوتية وأصوات الأجواء مأخوذة من ألعاب وبرامج حرة في أرشيف دبيان، منها Sonic Pi "
    "وKPatience وGNU Backgammon وTeeworlds وSuperTuxKart وEat the Whistle وLinCity-NG "
    "وأصوات Yaru وOxygen، بتراخيص حرة: CC0 وCC BY وCC BY-SA وGPL وLGPL وBSD. الموسيقى من "
    "لعبتي Singularity وHyperRogue، من تأليف Max McCracken وShawn Parrotte وLincoln Domina "
    "وWill Savino، بترخيص CC BY-SA 3.0. التعليق المسجل في كرة القدم منطوق بالمركّب الصوتي الحر "
    "espeak-ng، وبعض الأصوات صُنعت لهذا البرنامج بالأداة sox، وكلاهما في الملك العام بترخيص CC0. "
    "قائمة التراخيص الكاملة تذكر لكل ملف مؤلفه وعنوانه وترخيصه ومصدره.");
} // namespace

QString QuickMenu::creditsText()
{
    QFile file(QStringLiteral(":/credits.txt"));
    // A resource that cannot be opened gives the same empty result as a blank one, so callers have
    // one case to test.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Trimming serves the blank test only: a file of spaces and newlines gives an empty string,
    // while a text with a leading newline comes back with it.
    return text.trimmed().isEmpty() ? QString() : text;
}

QList<Row> QuickMenu::rows()
{
    AppModules& root = m;
    Ui& ui = root.ui();
    App& app = root.app();
    // Sampled while the rows are built and used for the label alone. The label therefore keeps its
    // wording until rows() runs again.
    const bool musicOn = root.music().enabled();
    RowList r;
    r.btn(QStringLiteral("التراخيص الكاملة"),
          QStringLiteral("قائمة كل التسجيلات: المؤلف والعنوان والترخيص والمصدر"),
          [this] { open(ScreenId::credits); });
    r.btn(QStringLiteral("الاختصارات"), QStringLiteral("قائمة مفاتيح الاختصار"),
          [&ui] { ui.say(shortcutsText); });
    r.btn(QStringLiteral("حول الأصوات والترخيص"), QStringLiteral("مصادر الأصوات والموسيقى"),
          [&ui] { ui.say(soundCreditsText, false); });
    r.btn(QStringLiteral("السجل"), {}, [&app] { app.showLog(); });
    // The watch mode is read when the row is activated, not when the menu is built, so a change in
    // between is respected.
    r.btn(QStringLiteral("الغرف المفتوحة"), {}, [this] {
        open(ScreenId::roomList, QStringLiteral("list"),
             J{{QStringLiteral("watch"), m.app().watchMode}});
    });
    r.btn(QStringLiteral("الرسائل"), {}, [this] { open(ScreenId::social); });
    r.btn(QStringLiteral("الإشعارات"), {}, [&root] { root.net().send(QStringLiteral("notifs")); });
    r.btn(QStringLiteral("المهام والهدايا"), {}, [this] { open(ScreenId::rewards); });
    r.btn(QStringLiteral("طاولاتي المحفوظة"), {},
          [this] { open(ScreenId::tables, QStringLiteral("tables")); });
    r.btn(QStringLiteral("الردهة"), {}, [&root] { root.app().toLobby(); });
    r.btn(musicOn ? QStringLiteral("إيقاف الموسيقى") : QStringLiteral("تشغيل الموسيقى"), {},
          [&root] {
              // The spoken text follows the state that toggle() returns, not musicOn, which may be
              // out of date by the time the row is used.
              const bool on = root.music().toggle();
              root.sfx().play(QStringLiteral("toggle"));
              root.ui().say(on ? QStringLiteral("الموسيقى مفعّلة")
                               : QStringLiteral("الموسيقى متوقفة"));
              root.ui().back();
          });
    return r.take();
}

} // namespace velmora
