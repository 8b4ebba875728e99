/*
 * Builds the help card: two rows about the games, then one row per entry of a constant table of
 * shortcuts. Pressing a row only speaks text through the Ui, so the card can be explored without
 * setting off what it describes. The table holds text alone and binds no key, so a changed
 * shortcut has to be changed here as well.
 */
#include "screens/HelpScreen.h"

#include "app/AppModules.h"
#include "common/GameTable.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

struct Shortcut
{
    const char16_t* label;
    const char16_t* hint;
    // A full sentence naming the key and its effect together, because it is heard without the
    // row's label and hint around it. For F4 it says more than the hint does.
    const char16_t* spoken;
};

// The order here is the order of the rows. The row callbacks keep references to these entries,
// which works because the table has static storage.
constexpr Shortcut shortcuts[] = {
    {u"Escape", u"رجوع", u"Escape: رجوع"},
    {u"Ctrl مع L", u"السجل", u"Ctrl مع L: السجل"},
    {u"Ctrl مع Q", u"القائمة السريعة", u"Ctrl مع Q: القائمة السريعة"},
    {u"Ctrl مع F1", u"هذه الشاشة", u"Ctrl مع F1: شاشة المساعدة"},
    {u"F4", u"اقرأ كل عناصر الشاشة الحالية", u"F4: يقرأ عنوان الشاشة وكل أزرارها وحقولها"},
    {u"Shift مع B", u"قائمة المحظورين في الطاولة", u"Shift مع B: قائمة المحظورين"},
    {u"Ctrl مع B", u"من أنا: اسمك واسم المستخدم وعملاتك وناديك", u"Ctrl مع B: من أنا"},
    {u"Ctrl مع H", u"اجعل الطاولة خاصة أو عامة", u"Ctrl مع H: خاص أو عام"},
    {u"Ctrl مع U", u"اضبط رابط البث", u"Ctrl مع U: رابط البث"},
    {u"Ctrl مع P", u"شغّل أو أوقف البث", u"Ctrl مع P: تشغيل أو إيقاف البث"},
    {u"حرف Q", u"مغادرة الطاولة", u"حرف Q: مغادرة الطاولة"},
    {u"Ctrl مع T", u"السجل", u"Ctrl مع T: السجل"},
    {u"حرف P", u"لاعبو الغرفة الحالية", u"حرف P: يقرأ لاعبي الغرفة الحالية"},
    {u"Ctrl مع S أو S أو T", u"آخر إعلان", u"Ctrl مع S أو حرف S أو حرف T: يعيد آخر إعلان"},
    {u"F1", u"عملاتك", u"F1: عملاتك"},
    {u"F5", u"فتح أو إغلاق الميكروفون", u"F5: الميكروفون"},
    {u"Shift مع F5", u"انضمام أو خروج من الدردشة الصوتية",
     u"Shift مع F5: انضمام أو خروج من الدردشة الصوتية"},
    {u"Ctrl مع M", u"قائمة لاعبي الدردشة الصوتية", u"Ctrl مع M: قائمة لاعبي الدردشة الصوتية"},
    {u"F7 و F8", u"خفض ورفع مستوى المؤثرات", u"F7 و F8: مستوى المؤثرات"},
    {u"F9 و F10", u"خفض ورفع مستوى الموسيقى", u"F9 و F10: مستوى الموسيقى"},
    {u"F6", u"لوحة المتصدرين", u"F6: لوحة المتصدرين"},
    {u"F2", u"القائمة السريعة", u"F2: القائمة السريعة"},
};

} // namespace

QList<Row> HelpScreen::rows()
{
    // The game explanations and the guide come with the game cards; until then these rows
    // say so instead of opening an empty screen.
    const QString notYet = QStringLiteral("هذا الشرح غير متاح بعد في هذه النسخة");
    RowList r;
    r.btn(QStringLiteral("شرح كل لعبة"),
          QStringLiteral("جملة قصيرة عن كل لعبة من الـ") + QString::number(GAME_NAMES.size()),
          [this, notYet] { m.ui().say(notYet); });
    // notYet is captured by value in both rows: the callbacks run after rows() has returned and
    // its local string is gone.
    r.btn(QStringLiteral("كيف تلعب"), QStringLiteral("من الدخول إلى نهاية الجولة"),
          [this, notYet] { m.ui().say(notYet); });
    for (const Shortcut& s : shortcuts) {
        // s refers to an element of the static table, so capturing it by reference stays valid
        // after the loop. With a loop variable held by value, the callback would be left with a
        // dangling reference.
        r.btn(QString::fromUtf16(s.label), QString::fromUtf16(s.hint),
              [this, &s] { m.ui().say(QString::fromUtf16(s.spoken)); });
    }
    return r.take();
}

} // namespace velmora
