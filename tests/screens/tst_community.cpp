// The player's own screens (account, people and friends, messages, inbox, statistics,
// rewards, help) over a real connection to the test server: every row, what pressing it sends
// and says, the confirmations, and what the server's lists leave on the screen.
#include "ScreenKit.h"

#include "base/BuildConfig.h"
#include "common/GameTable.h"
#include "root/Root.h"
#include "screens/AccountScreen.h"
#include "sound/Music.h"
#include "sound/Sfx.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The ordinary account most tests sign in with. Its values show up in expected rows: the 120 coins
// are the figure in rewardsRows, the name is read out by the account screen's user-name row, and
// "friends" decides the label of the invitation row.
const QString plainMe = QStringLiteral(R"({"name":"salem","coins":120,"inv":"friends"})");

// The client signed in as `me`, the server's `messages` handled, on a fresh screen `id`.
bool onScreen(Session& s, ScreenId id, const QString& me = plainMe,
              const QStringList& messages = {})
{
    // A session whose opening list did not arrive within five seconds has open false and stops
    // here, before hello spends another wait. Failure comes back as false, so the caller's QVERIFY
    // reports it and ends the test function itself.
    if (!s.open || !s.hello(me))
        return false;
    // The lists are pushed before the screen is made, so the screen is built from what the client
    // already holds. push waits until each message is handled, which keeps them in the given
    // order, and a message not handled within its five seconds ends the setup.
    for (const QString& message : messages) {
        if (!s.push(message))
            return false;
    }
    // Levels that show each step: up to the top, over it, and from an odd level.
    s.t().root->sfx().setUiVol(8);
    // The levels are counted in tenths and one press adds two. The interface level goes from 8 to
    // 10 and reads 100 percent; the game level starts at 10, passes the top and wraps to 0.
    s.t().root->sfx().setGameVol(10);
    // From 4 a press leads to 6, the 60 percent expected in accountRows.
    s.t().root->sfx().setAlertVol(4);
    // From 9 a step of two would give 11, which is over the top, so the music row is expected to
    // say 0 percent rather than stop at 10.
    s.t().root->music().setLevel(9);
    // The update check's answer is its own test.
    s.server().setAnswer("/version", TestServer::Answer::Silent);
    // Made after the levels are set, because the account rows carry the current level in their
    // labels; a screen made earlier would show the old values.
    s.ui().show(s.t().root->makeScreen(id), true);
    s.t().settle();
    // Opening a screen can itself speak, play sounds and send a request. Dropping those notes
    // leaves the tests with just the effects of their own presses.
    s.t().clearNotes();
    // Checks what is really on top of the stack, so a test does not go on to press the rows of
    // some other screen.
    return screenIdOf(s.ui().current().get()) == id;
}

// Fills the fields (key, text), presses the button, and tells what was sent and said.
QStringList pressWith(Session& s, const QList<std::pair<QString, QString>>& fields,
                      const QString& button)
{
    // Typing adds to what a field already holds; it does not replace it. A key with no field marks
    // the test as failed inside type, but that returns from type alone, so the loop and the press
    // below still run.
    for (const auto& [key, text] : fields)
        s.type(key, text);
    // Cleared after the typing, so that anything noted while characters were entered is kept out
    // of the result.
    s.t().clearNotes();
    s.press(button);
    s.t().settle();
    // Messages come first and speech second, whatever their real order was. Unlike pressEveryRow,
    // this leaves out sounds and screen changes and does not mark unlogged speech with a star.
    QStringList out = s.t().sent;
    for (const Spoken& said : s.t().spoken)
        out.append(QStringLiteral("say ") + said.text);
    return out;
}

const QString twoFriends = QStringLiteral(
    R"({"t":"friends","list":[{"name":"huda","disp":"هدى","online":true},{"name":"omar"}],)"
    R"("incoming":[{"name":"ali","disp":"علي\u202e"},{"name":"sara"}],)"
    R"("outgoing":[{"name":"nour","disp":"نور"}]})");
// One unread message with a display name and one read message without, so that both hints and both
// ways of naming the sender appear. The \n is a JSON escape inside the raw string and becomes a
// real line break only when the client parses it.
const QString twoMessages = QStringLiteral(
    R"({"t":"inbox","list":[{"from":"huda","disp":"هدى","text":"مرحبا\nغدا؟","read":false},)"
    R"({"from":"omar","text":"تم","read":true}],"announcements":[{"text":"صيانة الليلة"}],)"
    R"("unread":1})");

// The expected rows in the form pressEveryRow writes them. A level or announcement row counts as
// opening the account screen because pressing it puts a new screen object in place of the old one,
// and the comparison there is by object, not by title. The order matters: signing out comes before
// the announcement rows, which are still pressed afterwards because restore brings the screen
// back. Each of those rows starts from speech and sound, and one press leads to speech alone.
const QStringList accountRows{
    uR"(ملفي الشخصي |  | {"t":"profile"})"_qs,
    uR"([النبذة] bio)"_qs,
    uR"(حفظ النبذة | نبذة قصيرة تظهر في ملفك | say اكتب النبذة أولًا)"_qs,
    uR"(تشغيل أو إيقاف الإشعارات | إشعار برسائلك الجديدة وبدخول أصدقائك | {"t":"setnotif"})"_qs,
    uR"(مستوى أصوات الواجهة: ٨٠ بالمئة | اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر | open الحساب والإعدادات + say مستوى أصوات الواجهة ١٠٠ بالمئة + sound click)"_qs,
    uR"(مستوى أصوات اللعب: ١٠٠ بالمئة | اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر | open الحساب والإعدادات + say مستوى أصوات اللعب ٠ بالمئة)"_qs,
    uR"(مستوى تنبيهات الدور: ٤٠ بالمئة | صوت دورك واستعد. اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر | open الحساب والإعدادات + say مستوى تنبيهات الدور ٦٠ بالمئة + sound turn)"_qs,
    uR"(مستوى الموسيقى: ٩٠ بالمئة | اضغط لرفع المستوى، وبعد المئة يعود إلى الصفر | open الحساب والإعدادات + say مستوى الموسيقى ٠ بالمئة)"_qs,
    uR"(السجل | كل ما أُعلن | open السجل)"_qs,
    uR"(مركز الإشعارات | إشعاراتك وإعلانات الإدارة في مكان واحد | {"t":"notifcenter"})"_qs,
    uR"(الرسائل الخاصة: أصدقاء فقط أو الجميع | اضغط للتبديل | {"t":"pmpriv"})"_qs,
    uR"(الإصدار: 1.3، بناء ٢٣ | رقم الإصدار ورقم البناء الحاليين | say الإصدار 1.3، بناء ٢٣)"_qs,
    uR"(التحقق من التحديثات | تعرف إن كانت هناك نسخة أحدث من Velmora | say جارٍ التحقق من التحديثات)"_qs,
    uR"([اسم الظهور] disp)"_qs,
    uR"(حفظ اسم الظهور | الاسم الذي يراه اللاعبون. اسم الدخول لا يتغير | say اكتب اسم الظهور أولًا)"_qs,
    uR"(اسم المستخدم الحالي | يظهر في ملفك، وتقدر تدعو اللاعبين به | say اسم المستخدم @salem)"_qs,
    uR"([اسم المستخدم الجديد من غير @] un)"_qs,
    uR"(تغيير اسم المستخدم (50 عملة) | حروف إنجليزية صغيرة أو أرقام أو شرطة سفلية، من ثلاثة إلى عشرين حرفًا | say اكتب اسم المستخدم أولًا)"_qs,
    uR"([كلمة السر لحذف الحساب] delpw)"_qs,
    uR"(حذف حسابي | يمسح حسابك وبياناتك نهائيًا. لا يمكن الرجوع بعدها | say اكتب كلمة السر أولًا)"_qs,
    uR"(المساعدة والاختصارات | Ctrl مع F1 | open المساعدة والاختصارات)"_qs,
    uR"(تسجيل الخروج |  | open Velmora)"_qs,
    uR"(تنبيهات اللعبة: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say تنبيهات اللعبة: كلام فقط)"_qs,
    uR"(رسائل الدردشة: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say رسائل الدردشة: كلام فقط)"_qs,
    uR"(دخول وخروج اللاعبين: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say دخول وخروج اللاعبين: كلام فقط)"_qs,
    uR"(الدردشة الصوتية: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say الدردشة الصوتية: كلام فقط)"_qs,
    uR"(معلومات عامة: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say معلومات عامة: كلام فقط)"_qs,
    uR"(إعادة الاتصال: كلام وصوت | اضغط للتبديل: كلام وصوت، كلام فقط، صوت فقط، صامت | open الحساب والإعدادات + say إعادة الاتصال: كلام فقط)"_qs,
    uR"(الانضمام التلقائي للدردشة الصوتية: متوقف | عند فتحه تدخل قناة صوت الغرفة فورًا بدون سؤال | open الحساب والإعدادات + say الانضمام التلقائي للدردشة الصوتية مفعّل)"_qs,
};

// Within an effect the parts have a fixed order set by pressEveryRow: the screen opened, the
// messages, speech, sounds, calls and links. The friends row therefore reads "open" before its
// request, whichever of the two happened first.
const QStringList peopleRows{
    uR"(اللاعبون المتصلون | قائمة من هم متصلون الآن | {"t":"online"})"_qs,
    uR"(الأصدقاء | قائمة أصدقائك وطلبات الصداقة | open الأصدقاء + {"t":"friends"})"_qs,
    uR"(لوحة المتصدرين | أفضل عشرة لاعبين بعدد الانتصارات | {"t":"leaderboard"})"_qs,
    uR"(قائمة اللاعبين مرتبة | بالاسم أو العملات أو الفوز أو عدد الألعاب | open ترتيب اللاعبين)"_qs,
    uR"(ملف لاعب وإضافته صديقًا | اكتب الاسم في شاشة الرسائل | open الرسائل والملفات)"_qs,
};

// With no name typed, the add button neither sends nor speaks, which the table writes as
// "nothing". The empty list is told through the hint of the refresh row instead of a row of its
// own.
const QStringList friendsEmptyRows{
    uR"([اسم الصديق] fname)"_qs,
    uR"(إضافة صديق |  | nothing)"_qs,
    uR"(تحديث القائمة | لا يوجد أصدقاء بعد | {"t":"friends"})"_qs,
};

// Rows for incoming requests stand above the name field, two for each request, then come the
// friends, and the outgoing request is last. Labels use the display name where there is one, while
// the messages carry the account name: the row for علي sends "ali".
const QStringList friendsRows{
    uR"(قبول علي | طلب صداقة وارد | {"t":"friend_accept","name":"ali"})"_qs,
    uR"(رفض علي | طلب صداقة وارد | {"t":"friend_decline","name":"ali"})"_qs,
    uR"(قبول sara | طلب صداقة وارد | {"t":"friend_accept","name":"sara"})"_qs,
    uR"(رفض sara | طلب صداقة وارد | {"t":"friend_decline","name":"sara"})"_qs,
    uR"([اسم الصديق] fname)"_qs,
    uR"(إضافة صديق |  | nothing)"_qs,
    uR"(تحديث القائمة | لديك ٢ أصدقاء | {"t":"friends"})"_qs,
    uR"(هدى | متصل الآن. اضغط لسماع ملفه وإرسال رسالة | {"t":"profile","name":"huda"})"_qs,
    uR"(omar | غير متصل. اضغط لسماع ملفه وإرسال رسالة | {"t":"profile","name":"omar"})"_qs,
    uR"(إلغاء طلب نور | بانتظار موافقته | {"t":"friend_cancel","name":"nour"})"_qs,
};

// The four rows differ just in the "sort" value they send. None of them opens a screen by itself,
// since the test server gives no answer here.
const QStringList sortRows{
    uR"(بالاسم، والمتصلون أولًا |  | {"t":"players","sort":"name"})"_qs,
    uR"(بالعملات، الأعلى أولًا |  | {"t":"players","sort":"coins"})"_qs,
    uR"(بالفوز، الأكثر أولًا |  | {"t":"players","sort":"wins"})"_qs,
    uR"(بعدد الألعاب، الأكثر أولًا |  | {"t":"players","sort":"games"})"_qs,
};

// Pressed with all fields empty, the buttons fall into two kinds: some do nothing at all, while
// saving the biography and the paid message say what has to be typed. The list buttons need no
// field and send at once.
const QStringList socialRows{
    uR"([اسم اللاعب] who)"_qs,
    uR"([الرسالة] txt)"_qs,
    uR"(عرض ملف اللاعب |  | nothing)"_qs,
    uR"(إرسال رسالة خاصة إلى اللاعب |  | nothing)"_qs,
    uR"(رسائلي الخاصة | الرسائل الجديدة أولًا، واضغط أي رسالة للرد | open رسائلي + {"t":"inboxlist"})"_qs,
    uR"([النبذة] sbio)"_qs,
    uR"(حفظ النبذة |  | say اكتب النبذة أولًا)"_qs,
    uR"(حظر اللاعب من مراسلتك |  | nothing)"_qs,
    uR"(رفع الحظر عن اللاعب |  | nothing)"_qs,
    uR"(قائمة المحظورين |  | {"t":"blocklist"})"_qs,
    uR"(محادثاتي | كل محادثاتك الخاصة | {"t":"conv_list"})"_qs,
    uR"([اسم اللاعب للمحادثة] cvn)"_qs,
    uR"(افتح محادثة مع الاسم المكتوب |  | nothing)"_qs,
    uR"(تأكيد رسالة لغير متصل | تكلف عملتين وتحتاج تأكيدًا | say اكتب الاسم والرسالة)"_qs,
};

// The line break in the first message has become a blank in the label. The send button is pressed
// after both message rows, which have put a recipient in its field, yet it still does nothing
// because the message text is empty.
const QStringList inboxRows{
    uR"(هدى: مرحبا غدا؟ | جديدة. اضغط لتجهيز الرد | say الرد على هدى. اكتب رسالتك ثم اضغط إرسال الرد)"_qs,
    uR"(omar: تم | اقرأها للرد. اضغط لتجهيز الرد | say الرد على omar. اكتب رسالتك ثم اضغط إرسال الرد)"_qs,
    uR"(إعلان من الإدارة: صيانة الليلة |  | say صيانة الليلة)"_qs,
    uR"([إلى] pmto)"_qs,
    uR"([الرسالة] pmtext)"_qs,
    uR"(إرسال الرد |  | nothing)"_qs,
    uR"(تحديث الرسائل |  | {"t":"inboxlist"})"_qs,
};

// Before any list arrives the totals read zero, and a row that merely speaks takes the place of
// the games.
const QStringList statsEmptyRows{
    uR"(الإجمالي: ٠ مباراة، ٠ فوز | اضغط لتحديث الأرقام | {"t":"stats"})"_qs,
    uR"(لا مباريات بعد | العب مباراة واحدة وستظهر هنا | say لم تلعب مباراة بعد)"_qs,
};

// A game id the client has no name for, "nogame", is shown and spoken as it came instead of being
// dropped. The total of 7 games and 3 wins is the server's own figure, and it agrees with 5 + 2
// and 2 + 1.
const QStringList statsRows{
    uR"(الإجمالي: ٧ مباراة، ٣ فوز | اضغط لتحديث الأرقام | {"t":"stats"})"_qs,
    uR"(أونو: ٢ فوز من ٥ | اضغط لتسمع التفاصيل | say لعبت أونو ٥ مباراة، وفزت في ٢)"_qs,
    uR"(nogame: ١ فوز من ٢ | اضغط لتسمع التفاصيل | say لعبت nogame ٢ مباراة، وفزت في ١)"_qs,
};

// The refresh row is there even with nothing to list, so the player can ask again. The second row
// is replaced as soon as a match is known.
const QStringList historyEmptyRows{
    uR"(تحديث السجل | يجلب آخر عشرين مباراة | {"t":"history"})"_qs,
    uR"(لا مباريات بعد | العب مباراة واحدة وستظهر هنا | say لا توجد مباريات في سجلك بعد)"_qs,
};

// Two matches of the same game stay two rows, with the result in the label, so entries are not
// merged by game.
const QStringList historyRows{
    uR"(تحديث السجل | يجلب آخر عشرين مباراة | {"t":"history"})"_qs,
    uR"(أونو، فوز | اضغط لتسمع التفاصيل | say فزت في أونو)"_qs,
    uR"(أونو، خسارة | اضغط لتسمع التفاصيل | say خسرت في أونو)"_qs,
};

// Pressing a shortcut row speaks what the shortcut does and does not carry it out: the row for F6
// speaks of the leaderboard but sends no request.
const QStringList helpRows{
    uR"(شرح كل لعبة | جملة قصيرة عن كل لعبة من الـ31 | say هذا الشرح غير متاح بعد في هذه النسخة)"_qs,
    uR"(كيف تلعب | من الدخول إلى نهاية الجولة | say هذا الشرح غير متاح بعد في هذه النسخة)"_qs,
    uR"(Escape | رجوع | say Escape: رجوع)"_qs,
    uR"(Ctrl مع L | السجل | say Ctrl مع L: السجل)"_qs,
    uR"(Ctrl مع Q | القائمة السريعة | say Ctrl مع Q: القائمة السريعة)"_qs,
    uR"(Ctrl مع F1 | هذه الشاشة | say Ctrl مع F1: شاشة المساعدة)"_qs,
    uR"(F4 | اقرأ كل عناصر الشاشة الحالية | say F4: يقرأ عنوان الشاشة وكل أزرارها وحقولها)"_qs,
    uR"(Shift مع B | قائمة المحظورين في الطاولة | say Shift مع B: قائمة المحظورين)"_qs,
    uR"(Ctrl مع B | من أنا: اسمك واسم المستخدم وعملاتك وناديك | say Ctrl مع B: من أنا)"_qs,
    uR"(Ctrl مع H | اجعل الطاولة خاصة أو عامة | say Ctrl مع H: خاص أو عام)"_qs,
    uR"(Ctrl مع U | اضبط رابط البث | say Ctrl مع U: رابط البث)"_qs,
    uR"(Ctrl مع P | شغّل أو أوقف البث | say Ctrl مع P: تشغيل أو إيقاف البث)"_qs,
    uR"(حرف Q | مغادرة الطاولة | say حرف Q: مغادرة الطاولة)"_qs,
    uR"(Ctrl مع T | السجل | say Ctrl مع T: السجل)"_qs,
    uR"(حرف P | لاعبو الغرفة الحالية | say حرف P: يقرأ لاعبي الغرفة الحالية)"_qs,
    uR"(Ctrl مع S أو S أو T | آخر إعلان | say Ctrl مع S أو حرف S أو حرف T: يعيد آخر إعلان)"_qs,
    uR"(F1 | عملاتك | say F1: عملاتك)"_qs,
    uR"(F5 | فتح أو إغلاق الميكروفون | say F5: الميكروفون)"_qs,
    uR"(Shift مع F5 | انضمام أو خروج من الدردشة الصوتية | say Shift مع F5: انضمام أو خروج من الدردشة الصوتية)"_qs,
    uR"(Ctrl مع M | قائمة لاعبي الدردشة الصوتية | say Ctrl مع M: قائمة لاعبي الدردشة الصوتية)"_qs,
    uR"(F7 و F8 | خفض ورفع مستوى المؤثرات | say F7 و F8: مستوى المؤثرات)"_qs,
    uR"(F9 و F10 | خفض ورفع مستوى الموسيقى | say F9 و F10: مستوى الموسيقى)"_qs,
    uR"(F6 | لوحة المتصدرين | say F6: لوحة المتصدرين)"_qs,
    uR"(F2 | القائمة السريعة | say F2: القائمة السريعة)"_qs,
};

// The coin row takes its 120 from plainMe. The rows for statistics, history and missions open a
// screen and send its request in the same press, while the store sends a request and waits for the
// answer without opening anything.
const QStringList rewardsRows{
    uR"(عملاتي: ١٢٠ | تكسب العملات باللعب والمهام والهدايا | say معك ١٢٠ عملة. تكسب العملات باللعب والمهام والهدايا)"_qs,
    uR"(إحصائياتي | كم مباراة لعبت وكم فزت في كل لعبة | open إحصائياتي + {"t":"stats"})"_qs,
    uR"(سجل المباريات | آخر عشرين مباراة ونتيجة كل واحدة | open سجل المباريات + {"t":"history"})"_qs,
    uR"(المهام | يومية وأسبوعية وإنجازات تمنحك عملات | open المهام + {"t":"missions"})"_qs,
    uR"(استرداد كود هدية |  | open استرداد كود هدية)"_qs,
    uR"(المتجر | ألقاب وطاولات محفوظة إضافية. العملات تُكسب من اللعب والمهام ولا تُباع | {"t":"store"})"_qs,
    uR"([رقم العنصر من المتجر] sidx)"_qs,
    uR"(شراء من المتجر |  | say اكتب رقم العنصر)"_qs,
    uR"(إظهار أو إخفاء لقبي | الألقاب تُشترى من المتجر | {"t":"settitle"})"_qs,
};

// An empty code is sent as it is, unlike the empty fields of the social screen; the client leaves
// the judgement to the server here.
const QStringList giftRows{
    uR"([كود الهدية] gift)"_qs,
    uR"(استرداد |  | {"t":"gift_redeem","code":""})"_qs,
};

// The same name as plainMe with the owner flag added. The name matters: threeUsers has an account
// called salem too, which makes that row the player's own.
const QString ownerMe = QStringLiteral(R"({"name":"salem","owner":true,"coins":5})");
// The order ludo, uno matters, because planRows expects a new game to be put after these two and
// the rest to keep their places.
const QString twoGamePlan =
    QStringLiteral(R"({"t":"club","club":{"name":"النسور","plan":{"games":["ludo","uno"]}}})");
// Chosen so that each kind of row appears: an owner, who gets no delete row; a banned player,
// whose row lifts the ban; and an ordinary player, whose row bans. The capital in Huda has to come
// back unchanged in the message.
const QString threeUsers = QStringLiteral(
    R"({"t":"admin_users","users":[{"name":"salem","owner":true,"coins":5,"wins":1,"online":true},)"
    R"({"name":"Huda","coins":40,"wins":3,"online":false,"banned":true},)"
    R"({"name":"omar","coins":0,"wins":0,"online":true}]})");
// One active and one inactive code, so that both the stop and the start button appear. The & in
// the second code shows that the spoken link encodes it as %26, while the message to the server
// carries it plain.
const QString twoGifts = QStringLiteral(
    R"({"t":"gifts","list":[{"code":"AB12","coins":50,"uses":1,"maxUses":10,"active":true},)"
    R"({"code":"Z&9","coins":5,"uses":0,"maxUses":1,"active":false}]})");

// The field cn serves both as a club's name and as a person's name, which is why saving a member's
// title asks for the member in that field. With cn empty the information button sends "clubinfo"
// with no name, while the buttons that need a name do nothing. Leaving and deleting just speak
// here, as each is pressed once and restore disarms it before the next row.
const QStringList clubRows{
    uR"([اسم النادي] cn)"_qs,
    uR"([اسم اللاعب أو رسالة النادي] cm)"_qs,
    uR"(إنشاء النادي |  | nothing)"_qs,
    uR"(الانضمام إلى النادي |  | nothing)"_qs,
    uR"(معلومات ناديي أو النادي المكتوب |  | {"t":"clubinfo"})"_qs,
    uR"(قائمة الأندية |  | {"t":"clubs"})"_qs,
    uR"(إرسال رسالة إلى أعضاء ناديي |  | nothing)"_qs,
    uR"(إخراج لاعب من ناديي للمالك فقط |  | nothing)"_qs,
    uR"(مغادرة ناديي |  | say اضغط مرة أخرى لتأكيد مغادرة ناديك)"_qs,
    uR"(طلبات الانضمام |  | {"t":"club_reqs"})"_qs,
    uR"(الموافقة على طلب انضمام للاسم المكتوب |  | nothing)"_qs,
    uR"(رفض طلب انضمام للاسم المكتوب |  | nothing)"_qs,
    uR"(نقل ملكية النادي للاسم المكتوب |  | nothing)"_qs,
    uR"([لقب العضو] ct)"_qs,
    uR"(حفظ لقب العضو للاسم المكتوب |  | say اكتب اسم العضو في خانة اسم النادي)"_qs,
    uR"(اجعل الانضمام بالموافقة | للمالك فقط | {"t":"club_set","approve":true})"_qs,
    uR"(اجعل الانضمام مفتوحًا للجميع | للمالك فقط | {"t":"club_set","approve":false})"_qs,
    uR"([فترة انتظار العضو الجديد بالساعات] cw)"_qs,
    uR"(حفظ فترة الانتظار | من صفر إلى 168 ساعة | say اكتب عدد ساعات صحيح)"_qs,
    uR"(جدول أي نادٍ بشكل عام |  | nothing)"_qs,
    uR"(ترتيب ناديي حسب اللعبة |  | {"t":"club_game_rank"})"_qs,
    uR"(مشاهدة مباراة نادٍ جارية |  | nothing)"_qs,
    uR"(كتم أو فك كتم كتابة عضو في دردشة النادي |  | nothing)"_qs,
    uR"(حذف النادي | للمالك فقط. اضغط مرة ثم مرة أخرى للتأكيد | say اضغط مرة أخرى لتأكيد حذف النادي)"_qs,
    uR"(خطة الأسبوع | اختر من لعبة إلى أربع ألعاب تتنافس فيها الأندية | open خطة الأسبوع)"_qs,
    uR"(النادي جاهز لمباراة | يقرنك السيرفر بنادٍ آخر جاهز في نفس الساعة | open النادي جاهز لمباراة)"_qs,
    uR"(ترتيب الأندية هذا الأسبوع | نقاط الأسبوع لكل ناد | {"t":"club_rank"})"_qs,
    uR"(الإشعارات | دعوات الغرف ومباريات الأندية | {"t":"notifs"})"_qs,
    uR"(تشغيل أو إيقاف الإشعارات | إشعار برسائلك الجديدة وبدخول أصدقائك | {"t":"setnotif"})"_qs,
};

// One row for each of the 31 games in the client's own order, then the row that clears the plan.
// Each press starts from the same ludo and uno, because the server has not answered the earlier
// ones: adding domino sends ludo, uno, domino, and pressing the next row does not include domino.
// Removing a game keeps the order of the others.
const QStringList planRows{
    uR"(أضف: دومينو | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","domino"]} + sound click)"_qs,
    uR"(مضاف: لودو | اضغط للإزالة من الخطة | {"t":"club_plan","games":["uno"]} + sound click)"_qs,
    uR"(أضف: السلم والثعبان | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","snakes"]} + sound click)"_qs,
    uR"(أضف: فاركل | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","farkle"]} + sound click)"_qs,
    uR"(أضف: تسعة وتسعون | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","ninenine"]} + sound click)"_qs,
    uR"(مضاف: أونو | اضغط للإزالة من الخطة | {"t":"club_plan","games":["ludo"]} + sound click)"_qs,
    uR"(أضف: سبيدز | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","spades"]} + sound click)"_qs,
    uR"(أضف: بلوت | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","baloot"]} + sound click)"_qs,
    uR"(أضف: سكوبا | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","scopa"]} + sound click)"_qs,
    uR"(أضف: ألف ميل | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","miles"]} + sound click)"_qs,
    uR"(أضف: جاكارو | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","jackaroo"]} + sound click)"_qs,
    uR"(أضف: ركلات الجزاء | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","penalty"]} + sound click)"_qs,
    uR"(أضف: هروب الدب | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","bearrush"]} + sound click)"_qs,
    uR"(أضف: عالم الجري | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","runworld"]} + sound click)"_qs,
    uR"(أضف: سباق العربيات | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","carrace"]} + sound click)"_qs,
    uR"(أضف: إيقاع | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","echo"]} + sound click)"_qs,
    uR"(أضف: كرة القدم | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","football"]} + sound click)"_qs,
    uR"(أضف: تنس الطاولة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","pingpong"]} + sound click)"_qs,
    uR"(أضف: كونغ فو | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","kungfu"]} + sound click)"_qs,
    uR"(أضف: كرة السلة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","basketball"]} + sound click)"_qs,
    uR"(أضف: مصارعة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","wrestling"]} + sound click)"_qs,
    uR"(أضف: ملاكمة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","boxing"]} + sound click)"_qs,
    uR"(أضف: كرة الطائرة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","volleyball"]} + sound click)"_qs,
    uR"(أضف: متاهة مظلمة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","darkmaze"]} + sound click)"_qs,
    uR"(أضف: أوكي | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","okey"]} + sound click)"_qs,
    uR"(أضف: كرة الهدف | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","goalball"]} + sound click)"_qs,
    uR"(أضف: انتقام الموتى | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","zombie"]} + sound click)"_qs,
    uR"(أضف: ملاك المدن | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","estate"]} + sound click)"_qs,
    uR"(أضف: ضربة الدراجات | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","motostrike"]} + sound click)"_qs,
    uR"(أضف: فرسان المعرفة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","knights"]} + sound click)"_qs,
    uR"(أضف: ساحة النجاة | اضغط للإضافة إلى الخطة | {"t":"club_plan","games":["ludo","uno","survival"]} + sound click)"_qs,
    uR"(مسح الخطة | حذف كل الألعاب من خطة الأسبوع | {"t":"club_plan","games":[]} + sound click)"_qs,
};

// Just the two games of the plan are offered. The announcement is spoken together with the
// request, without waiting for the server.
const QStringList readyRows{
    uR"(لودو | يعلن النادي جاهزًا لمباراة في هذه اللعبة | {"t":"club_ready","game":"ludo"} + say أعلنت النادي جاهزًا لمباراة لودو)"_qs,
    uR"(أونو | يعلن النادي جاهزًا لمباراة في هذه اللعبة | {"t":"club_ready","game":"uno"} + say أعلنت النادي جاهزًا لمباراة أونو)"_qs,
};

// The order of presses shows in the last row. It names omar although nothing was typed, because
// the delete row just above has put his name into the field, and restore disarms without emptying
// fields. Lifting a ban is sent at once, whereas a ban needs a second press.
const QStringList adminRows{
    uR"(أكواد الهدايا | إنشاء وإدارة أكواد وروابط الهدايا | open أكواد الهدايا + {"t":"gift_list"})"_qs,
    uR"(تحديث قائمة اللاعبين | المسجلون ٣ | {"t":"admin_users"})"_qs,
    uR"(salem | ٥ عملة، ١ فوز، متصل، المالك | say salem. ٥ عملة، ١ فوز، متصل، المالك)"_qs,
    uR"(Huda | ٤٠ عملة، ٣ فوز، غير متصل، محظور. اضغط لفك الحظر | {"t":"admin_ban","name":"Huda","ban":false})"_qs,
    uR"(حذف حساب Huda | يمسح الحساب نهائيًا. اضغط ثم أكد بكتابة الاسم | say للتأكيد اضغط تأكيد حذف الحساب)"_qs,
    uR"(omar | ٠ عملة، ٠ فوز، متصل. اضغط للحظر | say اضغط مرة أخرى لتأكيد حظر omar)"_qs,
    uR"(حذف حساب omar | يمسح الحساب نهائيًا. اضغط ثم أكد بكتابة الاسم | say للتأكيد اضغط تأكيد حذف الحساب)"_qs,
    uR"([اسم اللاعب للحذف] delname)"_qs,
    uR"(تأكيد حذف الحساب | يمسح الحساب وبياناته نهائيًا | say اضغط مرة أخرى لتأكيد حذف حساب omar نهائيًا)"_qs,
};

// With the three fields empty the create button speaks and sends nothing. The toggle sends the
// state wanted, not the present one: the active AB12 sends false, the inactive Z&9 sends true.
const QStringList giftsRows{
    uR"([عدد العملات لكل استخدام] gcoins)"_qs,
    uR"([أقصى عدد استخدامات] guses)"_qs,
    uR"([أيام الصلاحية، صفر بلا انتهاء] gdays)"_qs,
    uR"(إنشاء كود هدية | حدد العملات وعدد الاستخدامات والصلاحية | say أدخل أرقامًا صحيحة في الحقول الثلاثة)"_qs,
    uR"(تحديث القائمة | الأكواد المنشأة ٢ | {"t":"gift_list"})"_qs,
    uR"(AB12 | ٥٠ عملة، استُخدم ١ من ١٠. اضغط لسماع الرابط | say الكود AB12. الرابط https://velmora.example/gift/?code=AB12)"_qs,
    uR"(إيقاف الكود AB12 |  | {"t":"gift_disable","code":"AB12","active":false})"_qs,
    uR"(Z&9 | ٥ عملة، استُخدم ٠ من ١. اضغط لسماع الرابط | say الكود Z&9. الرابط https://velmora.example/gift/?code=Z%269)"_qs,
    uR"(تشغيل الكود Z&9 |  | {"t":"gift_disable","code":"Z&9","active":true})"_qs,
};

} // namespace

// Each test function makes its own Session, so every data row starts with a new connection, an
// empty log of notes and nothing armed; no test depends on another having run. A slot ending in
// _data fills the table for the slot of the same name without the ending. The labels in the tests
// are the exact Arabic texts on the buttons, so changing a text in a screen means changing it here
// too.
class TestCommunity : public QObject
{
    Q_OBJECT

private slots:
    // Every row of every screen: label, hint, and what pressing it does, with empty fields.
    void everyRow_data()
    {
        // The screen is stored as an int and cast back to ScreenId in everyRow.
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("rows");

        // The account comes last so that it can be left out. The values must be streamed in the
        // order of the columns above; messages and rows have the same type, so swapping those two
        // would compile and fit the columns.
        const auto row = [](const char* tag, ScreenId id, const QStringList& messages,
                            const QStringList& rows, const QString& me = plainMe) {
            QTest::newRow(tag) << int(id) << me << messages << rows;
        };
        // The account screen's last row follows signing out; it has a test of its own.
        row("account", ScreenId::account, {}, accountRows);
        row("people", ScreenId::people, {}, peopleRows);
        // The same screen is tested with and without a list, since the empty state has wording of
        // its own.
        row("friends, none", ScreenId::friends, {}, friendsEmptyRows);
        // A display name carrying a direction override is shown without it.
        row("friends", ScreenId::friends, {twoFriends}, friendsRows);
        row("players sorted", ScreenId::playersSort, {}, sortRows);
        row("messages and profiles", ScreenId::social, {}, socialRows);
        // A line break inside a message is shown as a blank.
        row("inbox", ScreenId::inbox, {twoMessages}, inboxRows);
        row("statistics, none", ScreenId::stats, {}, statsEmptyRows);
        // The second game has an id outside the client's table, to see that such an entry still
        // gets a row.
        row("statistics", ScreenId::stats,
            {QStringLiteral(R"({"t":"stats","totals":{"games":7,"wins":3},"games":[)"
                            R"({"game":"uno","games":5,"wins":2},)"
                            R"({"game":"nogame","games":2,"wins":1}]})")},
            statsRows);
        row("history, none", ScreenId::history, {}, historyEmptyRows);
        // The two entries differ only in "won", so each must give its own label and sentence.
        row("history", ScreenId::history,
            {QStringLiteral(R"({"t":"history","list":[{"game":"uno","won":true},)"
                            R"({"game":"uno","won":false}]})")},
            historyRows);
        row("help", ScreenId::help, {}, helpRows);
        row("rewards", ScreenId::rewards, {}, rewardsRows);
        row("gift", ScreenId::gift, {}, giftRows);
        row("club", ScreenId::club, {}, clubRows);
        // Pressing a game asks for the plan with it added or removed; the rows stay as the
        // server's last plan until it answers.
        row("weekly plan", ScreenId::clubPlan, {twoGamePlan}, planRows);
        row("club ready", ScreenId::clubReady, {twoGamePlan}, readyRows);
        // The owner's own account only speaks; a ban and a deletion arm first.
        row("administration", ScreenId::admin, {threeUsers}, adminRows, ownerMe);
        // The owner screens are tested with ownerMe in place of the default account.
        row("gift codes", ScreenId::adminGifts, {twoGifts}, giftsRows, ownerMe);
    }
    void everyRow()
    {
        QFETCH(int, screen);
        QFETCH(QString, me);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, rows);
        Session s;
        // A setup that fails ends this data row here, before a long table of differences is
        // printed that would hide the real cause.
        QVERIFY(onScreen(s, ScreenId(screen), me, messages));
        QStringList actual = s.pressEveryRow();
        // The row is still pressed, and just its result is dropped. It is the invitation row,
        // which accountRows does not list; by then the client has signed out, so what it does says
        // nothing about a signed-in player.
        if (ScreenId(screen) == ScreenId::account)
            actual.removeLast();
        // sameRows prints both tables in full and the first row that differs, which a plain
        // QCOMPARE of two long lists would not do.
        QVERIFY(sameRows(actual, rows));
    }

    // What the buttons read from their fields: trimmed, and nothing sent without them.
    void typedFields_data()
    {
        QTest::addColumn<int>("screen");
        // Keys and texts alternate in one flat list, so an entry must have an even number of
        // strings. Two fields are written as who, huda, txt, أهلا and are typed in that order.
        QTest::addColumn<QStringList>("fields"); // key, text, key, text...
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("effect");

        // An empty effect means that nothing was sent and nothing was said, which is different
        // from a spoken request to fill the field.
        const auto row = [](const char* tag, ScreenId id, const QStringList& fields,
                            const QString& button, const QStringList& effect) {
            QTest::newRow(tag) << int(id) << fields << button << effect;
        };
        // Two screens have a button with this text, but each reads a field of its own: bio on the
        // account screen and sbio on the social one.
        const QString saveBio = QStringLiteral("حفظ النبذة");
        // The blanks at both ends go, while the one between the two words stays.
        row("account biography", ScreenId::account, {u"bio"_qs, u"  أحب الورق  "_qs}, saveBio,
            {uR"({"t":"setbio","text":"أحب الورق"})"_qs});
        // Trimming comes before the check for emptiness, so three blanks are treated like an
        // untouched field.
        row("account biography of blanks", ScreenId::account, {u"bio"_qs, u"   "_qs}, saveBio,
            {u"say اكتب النبذة أولًا"_qs});
        row("display name", ScreenId::account, {u"disp"_qs, u" سالم "_qs}, u"حفظ اسم الظهور"_qs,
            {uR"({"t":"setdisp","text":"سالم"})"_qs});
        // One press of this paid button arms it and sends nothing. The name is trimmed before it
        // is spoken; the second press is tested in userNameConfirmation.
        row("user name", ScreenId::account, {u"un"_qs, u" salem_1 "_qs},
            u"تغيير اسم المستخدم (50 عملة)"_qs,
            {u"say اضغط الزر مرة أخرى لتغيير اسم المستخدم إلى salem_1 مقابل 50 عملة"_qs});
        row("friend added", ScreenId::friends, {u"fname"_qs, u" huda "_qs}, u"إضافة صديق"_qs,
            {uR"({"t":"friend_add","name":"huda"})"_qs});
        // Here blanks lead to silence, not to a spoken request, the same as the untouched field in
        // friendsEmptyRows.
        row("friend of blanks", ScreenId::friends, {u"fname"_qs, u"  "_qs}, u"إضافة صديق"_qs, {});
        row("profile", ScreenId::social, {u"who"_qs, u" huda "_qs}, u"عرض ملف اللاعب"_qs,
            {uR"({"t":"profile","name":"huda"})"_qs});
        row("private message", ScreenId::social, {u"who"_qs, u"huda"_qs, u"txt"_qs, u" أهلا "_qs},
            u"إرسال رسالة خاصة إلى اللاعب"_qs, {uR"({"t":"pm","to":"huda","text":"أهلا"})"_qs});
        // The name alone is not enough: without a text no message leaves the client, and nothing
        // is said either.
        row("private message without text", ScreenId::social, {u"who"_qs, u"huda"_qs},
            u"إرسال رسالة خاصة إلى اللاعب"_qs, {});
        // The message field is never saved as the biography.
        row("biography beside a message", ScreenId::social, {u"txt"_qs, u"سر بيننا"_qs}, saveBio,
            {u"say اكتب النبذة أولًا"_qs});
        row("biography of its own", ScreenId::social, {u"sbio"_qs, u"لاعب ورق"_qs}, saveBio,
            {uR"({"t":"setbio","text":"لاعب ورق"})"_qs});
        row("block", ScreenId::social, {u"who"_qs, u"omar"_qs}, u"حظر اللاعب من مراسلتك"_qs,
            {uR"({"t":"block","name":"omar"})"_qs});
        row("unblock", ScreenId::social, {u"who"_qs, u"omar"_qs}, u"رفع الحظر عن اللاعب"_qs,
            {uR"({"t":"unblock","name":"omar"})"_qs});
        row("conversation", ScreenId::social, {u"cvn"_qs, u" omar"_qs},
            u"افتح محادثة مع الاسم المكتوب"_qs, {uR"({"t":"conv_read","name":"omar"})"_qs});
        // The same message as an ordinary private one, with "confirm" added, which tells the
        // server that the sender accepts the price. This button sends at the first press.
        row("paid message", ScreenId::social, {u"who"_qs, u"omar"_qs, u"txt"_qs, u"غدا"_qs},
            u"تأكيد رسالة لغير متصل"_qs,
            {uR"({"t":"pm","to":"omar","text":"غدا","confirm":true})"_qs});
        row("paid message without a name", ScreenId::social, {u"txt"_qs, u"غدا"_qs},
            u"تأكيد رسالة لغير متصل"_qs, {u"say اكتب الاسم والرسالة"_qs});
        row("gift code", ScreenId::gift, {u"gift"_qs, u" AB12 "_qs}, u"استرداد"_qs,
            {uR"({"t":"gift_redeem","code":"AB12"})"_qs});
        // A number with a fraction is refused as a whole; it is not cut to 2, which would pick an
        // item the player did not ask for.
        row("store number not whole", ScreenId::rewards, {u"sidx"_qs, u"2.5"_qs},
            u"شراء من المتجر"_qs, {u"say اكتب رقم العنصر"_qs});
        // The club tests share one typed name with blanks around it, so each of them also checks
        // the trimming. The name is the same even where the button means a person, because those
        // buttons read the same field.
        const auto club = [&](const char* tag, const QString& button, const QString& sent) {
            row(tag, ScreenId::club, {u"cn"_qs, u" النسور "_qs}, button, {sent});
        };
        club("club made", u"إنشاء النادي"_qs, uR"({"t":"clubcreate","name":"النسور"})"_qs);
        club("club joined", u"الانضمام إلى النادي"_qs, uR"({"t":"clubjoin","name":"النسور"})"_qs);
        club("club named", u"معلومات ناديي أو النادي المكتوب"_qs,
             uR"({"t":"clubinfo","name":"النسور"})"_qs);
        club("approved", u"الموافقة على طلب انضمام للاسم المكتوب"_qs,
             uR"({"t":"clubapprove","name":"النسور"})"_qs);
        // Approval and refusal use one message type; what makes it a refusal is the added
        // "on":false.
        club("rejected", u"رفض طلب انضمام للاسم المكتوب"_qs,
             uR"({"t":"clubapprove","name":"النسور","on":false})"_qs);
        club("club's table", u"جدول أي نادٍ بشكل عام"_qs, uR"({"t":"clubpub","name":"النسور"})"_qs);
        club("watched", u"مشاهدة مباراة نادٍ جارية"_qs, uR"({"t":"clubwatch","name":"النسور"})"_qs);
        club("muted", u"كتم أو فك كتم كتابة عضو في دردشة النادي"_qs,
             uR"({"t":"club_mute","name":"النسور"})"_qs);
        // An empty title is sent on as an empty string. It is the missing member name that stops
        // this button, as clubRows shows.
        club("empty title", u"حفظ لقب العضو للاسم المكتوب"_qs,
             uR"({"t":"clubtitle","name":"النسور","title":""})"_qs);
        // The field cm has two uses: the text for all members here, and the name of the member to
        // remove in the next entry.
        row("club message", ScreenId::club, {u"cm"_qs, u" غدا الثامنة "_qs},
            u"إرسال رسالة إلى أعضاء ناديي"_qs, {uR"({"t":"clubmsg","text":"غدا الثامنة"})"_qs});
        row("member removed", ScreenId::club, {u"cm"_qs, u"omar"_qs},
            u"إخراج لاعب من ناديي للمالك فقط"_qs, {uR"({"t":"clubkick","name":"omar"})"_qs});
        row("waiting hours", ScreenId::club, {u"cw"_qs, u" 12 "_qs}, u"حفظ فترة الانتظار"_qs,
            {uR"({"t":"club_set","joinWait":12})"_qs});
        // Arabic-Indic digits are read as numbers, and the message carries the plain number 168,
        // which is also the highest value named in the button's hint.
        row("waiting hours, Arabic-Indic", ScreenId::club, {u"cw"_qs, u"١٦٨"_qs},
            u"حفظ فترة الانتظار"_qs, {uR"({"t":"club_set","joinWait":168})"_qs});
        // 4294967308 is 2^32 + 12. Cut to 32 bits it would become 12, a perfectly valid waiting
        // time, so this entry tells a real range check from a silent wrap.
        row("waiting hours, overflow", ScreenId::club, {u"cw"_qs, u"4294967308"_qs},
            u"حفظ فترة الانتظار"_qs, {u"say اكتب عدد ساعات صحيح"_qs});
        const QString create = QStringLiteral("إنشاء كود هدية");
        // Fills the three number fields in screen order. One effect is enough, since a press
        // either sends one message or speaks one sentence.
        const auto gift = [&](const char* tag, const QString& coins, const QString& uses,
                              const QString& days, const QString& effect) {
            row(tag, ScreenId::adminGifts,
                {u"gcoins"_qs, coins, u"guses"_qs, uses, u"gdays"_qs, days}, create, {effect});
        };
        const QString notNumbers = QStringLiteral("say أدخل أرقامًا صحيحة في الحقول الثلاثة");
        gift("gift code", u" 50 "_qs, u"10"_qs, u"7"_qs,
             uR"({"t":"gift_create","coins":50,"maxUses":10,"days":7})"_qs);
        // Blank days count as 0, which the field's label explains as no expiry. The other two
        // fields have no such default.
        gift("gift code, no days", u"50"_qs, u"10"_qs, u" "_qs,
             uR"({"t":"gift_create","coins":50,"maxUses":10,"days":0})"_qs);
        gift("gift code, Arabic-Indic", u"٥٠"_qs, u"١٠"_qs, u"٣"_qs,
             uR"({"t":"gift_create","coins":50,"maxUses":10,"days":3})"_qs);
        gift("gift code, no coins", u""_qs, u"10"_qs, u"7"_qs, notNumbers);
        // The number ten written as an Arabic word is refused, though the same value in
        // Arabic-Indic digits is taken in the entry above.
        gift("gift code, words", u"50"_qs, u"عشرة"_qs, u"7"_qs, notNumbers);
        // 99999999999 is beyond a 32-bit integer, so the whole request is refused even though the
        // other two numbers are valid.
        gift("gift code, overflow", u"50"_qs, u"10"_qs, u"99999999999"_qs, notNumbers);
        // The same range check on another screen: a number too large gets the sentence used for a
        // fraction or an empty field.
        row("store number too large", ScreenId::rewards, {u"sidx"_qs, u"99999999999"_qs},
            u"شراء من المتجر"_qs, {u"say اكتب رقم العنصر"_qs});
    }
    void typedFields()
    {
        QFETCH(int, screen);
        QFETCH(QStringList, fields);
        QFETCH(QString, button);
        QFETCH(QStringList, effect);
        Session s;
        // The gift codes belong to the owner, so that screen is opened with the owner's account
        // and the others with the ordinary one.
        QVERIFY(
            onScreen(s, ScreenId(screen), screen == int(ScreenId::adminGifts) ? ownerMe : plainMe));
        QList<std::pair<QString, QString>> typed;
        // Takes two strings at a time. The condition i + 1 < size keeps the second read inside the
        // list, so a key left without a text would be skipped.
        for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
            typed.append({fields.at(i), fields.at(i + 1)});
        QCOMPARE(pressWith(s, typed, button), effect);
    }

    // Deleting the account: the first press arms, leaving the screen or editing the password
    // disarms, Enter in the field never confirms, the second press sends the password as
    // typed, blanks included.
    void deleteAccountConfirmation()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::account));
        const QString del = QStringLiteral("حذف حسابي");
        const QString confirm = QStringLiteral("تأكيد حذف حسابي");
        const QString warning = QStringLiteral("اضغط الزر مرة أخرى لتأكيد حذف حسابك نهائيًا");

        s.type(QStringLiteral("delpw"), QStringLiteral(" pass "));
        // The focus is still in the password field, so both Enters go to the field and not to the
        // button. The first arms the deletion, as the label checked below shows; the second must
        // not count as the confirming press.
        s.t().press(Qt::Key_Return);
        s.t().press(Qt::Key_Return);
        s.t().settle();
        QVERIFY2(!s.t().sent.join(u' ').contains(QStringLiteral("deleteacct")),
                 "Enter in the password field should never delete the account");
        QVERIFY(s.labels().contains(confirm));
        // The true stands for speech that is recorded, which pressEveryRow would write without a
        // star. The warning has to be one the player can read again in the log.
        QVERIFY(s.t().spoken.contains(Spoken{warning, true}));

        // Takes away one character, the final blank. Any change of the password must bring the
        // first label back, so that a confirmation cannot apply to a password typed after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        s.t().settle();
        QVERIFY2(s.labels().contains(del), "editing the password should disarm");

        // The password left in the field is enough to arm again, which sets up the check on
        // leaving the screen.
        s.press(del);
        s.t().settle();
        QVERIFY(s.labels().contains(confirm));
        s.ui().back();
        s.t().settle();
        // A new screen object is made and the first one is not shown again, so the label tells
        // whether the armed state outlived the screen it belonged to.
        s.ui().show(s.t().root->makeScreen(ScreenId::account), true);
        s.t().settle();
        QVERIFY2(s.labels().contains(del), "leaving the screen should disarm");

        // Typed in full again. As typing adds to the field, the exact password in the message at
        // the end also shows that the new screen began with an empty field.
        s.type(QStringLiteral("delpw"), QStringLiteral(" pass "));
        s.t().clearNotes();
        s.press(del);
        s.t().settle();
        // The first press may only arm; a message at this point would mean that one press deletes
        // the account.
        QVERIFY(s.t().sent.isEmpty());
        // Arming changes the button's label, so the second press has to look for the new text.
        s.press(confirm);
        s.t().settle();
        // The blanks on both sides are still there, in contrast to the other text fields, which
        // are trimmed. A password may contain them, and a trimmed one would not match.
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"deleteacct","password":" pass "})"_qs});
    }

    // The paid user-name change takes a second press on the same name.
    void userNameConfirmation()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::account));
        s.type(QStringLiteral("un"), QStringLiteral("salem_1"));
        // The price is part of the label, so the player hears it before pressing. This press just
        // arms.
        s.press(QStringLiteral("تغيير اسم المستخدم (50 عملة)"));
        s.t().settle();
        s.t().clearNotes();
        // The armed label repeats the name, which ties the confirmation to the name typed at the
        // first press.
        s.press(QStringLiteral("تأكيد تغيير اسم المستخدم إلى salem_1 (50 عملة)"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"setuname","uname":"salem_1"})"_qs});
    }

    // Buying from the store takes two presses on the same number; a new number disarms.
    void storeConfirmation()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::rewards));
        // Typed as an Arabic-Indic digit to see that the number is understood for arming as well
        // as for sending.
        s.type(QStringLiteral("sidx"), QStringLiteral("٣"));
        s.t().clearNotes();
        s.press(QStringLiteral("شراء من المتجر"));
        s.t().settle();
        QVERIFY(s.t().sent.isEmpty());
        QVERIFY(s.labels().contains(QStringLiteral("تأكيد شراء العنصر ٣")));
        // The new digit is put after the old one, so the field now holds 31 written with two kinds
        // of digits. The armed purchase was for item 3 and must not carry over to item 31.
        s.type(QStringLiteral("sidx"), QStringLiteral("1"));
        QVERIFY2(s.labels().contains(QStringLiteral("شراء من المتجر")),
                 "a new number should disarm");
        // The field keeps the characters as typed; nothing rewrites them into one kind of digit.
        QCOMPARE(s.ui().field(QStringLiteral("sidx")), QStringLiteral("٣1"));
        s.press(QStringLiteral("شراء من المتجر"));
        // The label shows the number in Arabic-Indic digits however it was typed, while the
        // message below carries 31 as a plain number.
        s.press(QStringLiteral("تأكيد شراء العنصر ٣١"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"store_buy","index":31})"_qs});
    }

    // The invitation row sends the other value, says what was asked, and keeps its label
    // until the server's new record comes.
    void invitations_data()
    {
        // "sent" is the value expected in the message, which is the opposite of the present one,
        // and "said" is the sentence without the "say " that pressWith puts before it.
        QTest::addColumn<QString>("inv");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("said");
        // From friends only, a press asks for everyone.
        QTest::newRow("friends only") << u"friends"_qs << u"الدعوات: من الأصدقاء فقط"_qs
                                      << u"all"_qs << u"الدعوات من الجميع مسموحة"_qs;
        QTest::newRow("everyone") << u"all"_qs << u"الدعوات: من الجميع"_qs << u"friends"_qs
                                  << u"الدعوات من الأصدقاء فقط"_qs;
        // A record without a usable value is treated as open to everyone, so the press asks for
        // friends only.
        QTest::newRow("not set") << QString() << u"الدعوات: من الجميع"_qs << u"friends"_qs
                                 << u"الدعوات من الأصدقاء فقط"_qs;
    }
    void invitations()
    {
        QFETCH(QString, inv);
        QFETCH(QString, label);
        QFETCH(QString, sent);
        QFETCH(QString, said);
        Session s;
        // The account record is made here because the test is about its "inv" value; the rest of
        // the record does not matter to this row.
        QVERIFY(onScreen(s, ScreenId::account,
                         QStringLiteral(R"({"name":"salem","inv":"%1"})").arg(inv)));
        // The extra parentheses around the list are needed: braces do not shield commas from the
        // preprocessor, and without them QCOMPARE would see too many arguments.
        QCOMPARE(pressWith(s, {}, label),
                 (QStringList{QStringLiteral(R"({"t":"priv","inv":"%1"})").arg(sent),
                              QStringLiteral("say ") + said}));
        // The server has not answered the request, so the label must still tell the old setting. A
        // label that changed at once would be wrong if the server refused.
        QVERIFY(s.labels().contains(label));
    }

    // After a level row the new screen has the focus on its first row and has spoken its
    // title before the new value.
    void levelRowRedraws()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::account));
        s.press(QStringLiteral("مستوى أصوات الواجهة: ٨٠ بالمئة"));
        s.t().settle();
        // The level set by onScreen was 8, and one press adds two.
        QCOMPARE(s.t().root->sfx().uiVol(), 10);
        // The pressed row is not the first one, so an index of 0 shows that the focus was set anew
        // with the new screen.
        QCOMPARE(s.ui().focusedIndex(), 0);
        QStringList said;
        for (const Spoken& spoken : s.t().spoken)
            said.append(spoken.text);
        // The value is spoken last, so that the title of the redrawn screen does not cut it off or
        // come after it.
        QCOMPARE(said.last(), QStringLiteral("مستوى أصوات الواجهة ١٠٠ بالمئة"));
        // The size is checked first because at(size - 2) may not be called on a shorter list. The
        // title is compared by its start, since a screen's announcement can go on after the title.
        QVERIFY(said.size() >= 2 && said.at(said.size() - 2).startsWith(u"الحساب والإعدادات"_qs));
        QVERIFY(s.labels().contains(QStringLiteral("مستوى أصوات الواجهة: ١٠٠ بالمئة")));
    }

    // The update check against the server's /version.
    void updateCheck_data()
    {
        // "opened" is the link expected to go to the browser; an empty one means that no page may
        // open.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("opened");
        const QString site = QStringLiteral("https://velmora.example/get");
        const QString newer = QStringLiteral("توجد نسخة أحدث رقم 1.2. سيفتح صفحة التحميل");
        // The client is version 1.3, build 23. Build 24 counts as newer although version 1.2 is
        // lower, so the build number decides when there is one.
        QTest::newRow("newer build, whatever the version")
            << 200 << QStringLiteral(R"({"version":"1.2","code":24,"site":"%1"})").arg(site)
            << newer << site;
        // The reverse case: the version looks far newer, but an equal build number means there is
        // nothing to fetch.
        QTest::newRow("the same build") << 200 << uR"({"version":"9.9","code":23})"_qs
                                        << u"أنت تستخدم أحدث نسخة"_qs << QString();
        // Without a build number the versions are compared, and 1.4 is above 1.3.
        QTest::newRow("no build, newer version")
            << 200 << QStringLiteral(R"({"version":"1.4","site":"%1"})").arg(site)
            << u"توجد نسخة أحدث رقم 1.4. سيفتح صفحة التحميل"_qs << site;
        // A build number alone is not enough. The sentence for an update names the version, and a
        // reply without one is treated as a failed check.
        QTest::newRow("no version")
            << 200 << uR"({"code":99})"_qs << u"تعذر التحقق الآن. تأكد من اتصالك بالإنترنت"_qs
            << QString();
        // A reply with an error status gives the same sentence as an unusable one.
        QTest::newRow("server error")
            << 500 << uR"({})"_qs << u"تعذر التحقق الآن. تأكد من اتصالك بالإنترنت"_qs << QString();
    }
    void updateCheck()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, said);
        QFETCH(QString, opened);
        Session s;
        QVERIFY(onScreen(s, ScreenId::account));
        // onScreen has set this path to stay silent, so the answer has to be switched on again
        // before the button is pressed.
        s.server().setAnswer("/version", TestServer::Answer::Reply);
        s.server().reply("/version", status, reply.toUtf8());
        s.press(QStringLiteral("التحقق من التحديثات"));
        // The reply comes back over the network some time after the press. Two sentences are
        // expected, one at once and one with the result, so the count tells when the check is
        // over.
        QVERIFY(QTest::qWaitFor([&] { return s.t().spoken.size() >= 2; }, 5000));
        QCOMPARE(s.t().spoken.at(0).text, QStringLiteral("جارٍ التحقق من التحديثات"));
        QCOMPARE(s.t().spoken.at(1).text, said);
        // Compares the whole list, so a second opening of the page would fail as well as a missing
        // one.
        QCOMPARE(s.t().opened, opened.isEmpty() ? QStringList{} : QStringList{opened});
    }

    // The friends screen follows the server's lists: redrawn in place when it is current,
    // the focus kept on the friend it was on; left alone on another screen.
    void friendsFollowTheServer()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::friends, plainMe, {twoFriends}));
        QWidget* omar = s.row(QStringLiteral("omar"));
        QVERIFY(omar);
        omar->setFocus();
        // Typing moves the focus into the name field, so the friend has to be focused again below.
        // The unfinished name is there to see whether a redraw loses it.
        s.type(QStringLiteral("fname"), QStringLiteral("nad"));
        // The row is looked up again instead of using the earlier pointer, because a redraw
        // replaces the widgets.
        s.row(QStringLiteral("omar"))->setFocus();
        s.t().settle();
        // The requests are answered: four rows fewer above the friend.
        QVERIFY(s.push(QStringLiteral(R"({"t":"friends","list":[{"name":"huda","online":false},)"
                                      R"({"name":"omar","online":true}]})")));
        // The display name is gone in the new list, so the summary now uses the account name huda.
        // Both friends have changed state since the first list.
        QCOMPARE(s.t().spoken.last().text, QStringLiteral("الأصدقاء: huda غير متصل، omar متصل"));
        // The row has moved up by four places, and the focus must follow the friend rather than
        // the position. row finds the widget that shows omar after the redraw.
        QCOMPARE(QApplication::focusWidget(), s.row(QStringLiteral("omar")));
        QCOMPARE(s.ui().field(QStringLiteral("fname")), QStringLiteral("nad"));
        QVERIFY(!s.labels().contains(QStringLiteral("قبول علي")));

        s.ui().back();
        s.t().settle();
        const auto lobby = s.ui().current();
        // The list with the requests arrives while the lobby is on top. The client must keep it
        // without putting the friends screen in front of the player.
        QVERIFY(s.push(twoFriends));
        QCOMPARE(s.ui().current(), lobby);
        s.press(QStringLiteral("اللاعبون والأصدقاء"));
        s.press(QStringLiteral("الأصدقاء"));
        s.t().settle();
        // The server sends nothing after the press, so these rows can come only from the list that
        // was kept while the lobby was showing.
        QVERIFY(s.labels().contains(QStringLiteral("قبول علي")));
    }

    // A message pressed puts its sender's account name into the recipient field; the reply
    // empties the message field and keeps the recipient for the next line.
    void inboxReply()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::inbox, plainMe, {twoMessages}));
        s.press(QStringLiteral("هدى: مرحبا غدا؟"));
        s.t().settle();
        // The label and the speech use the display name, but a message has to be addressed to the
        // account name.
        QCOMPARE(s.ui().field(QStringLiteral("pmto")), QStringLiteral("huda"));
        QCOMPARE(s.t().spoken.last().text,
                 QStringLiteral("الرد على هدى. اكتب رسالتك ثم اضغط إرسال الرد"));
        s.type(QStringLiteral("pmtext"), QStringLiteral(" نعم "));
        s.t().clearNotes();
        s.press(QStringLiteral("إرسال الرد"));
        s.t().settle();
        // The reply is trimmed like the other message texts.
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"pm","to":"huda","text":"نعم"})"_qs});
        QCOMPARE(s.ui().field(QStringLiteral("pmtext")), QString());
        QCOMPARE(s.ui().field(QStringLiteral("pmto")), QStringLiteral("huda"));
        // Written without choosing the message again. It reaches huda just because the first reply
        // left the recipient in place.
        s.type(QStringLiteral("pmtext"), QStringLiteral("وبعد"));
        s.press(QStringLiteral("إرسال الرد"));
        s.t().settle();
        // The notes were not cleared after the first reply, so the second message is the last of
        // the list.
        QCOMPARE(s.t().sent.last(), uR"({"t":"pm","to":"huda","text":"وبعد"})"_qs);
    }

    // The missions screen asks for its list when made, shows the loading row until it comes,
    // and claims only a finished, unclaimed mission.
    void missions()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::rewards));
        // Opened by its row and not through onScreen, which would clear the notes and with them
        // the request this test is looking for.
        s.press(QStringLiteral("المهام"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"missions"})"_qs});
        // The loading row is the whole screen until the answer comes, so nothing can be claimed
        // from an unknown list.
        QCOMPARE(s.labels(), QStringList{u"جارٍ تحميل المهام..."_qs});
        // The three missions stand for the three states: 3 of 5 done, done but not claimed, and
        // claimed. The missing "done" and "claimed" fields count as false.
        QVERIFY(s.push(QStringLiteral(
            R"({"t":"missions","list":[)"
            R"({"id":"d1","kindAr":"يومية","title":"العب ثلاث مباريات","progress":3,"target":5,"reward":20},)"
            R"({"id":"d2","kindAr":"يومية","title":"افز مرة","done":true,"reward":10},)"
            R"({"id":"w1","kindAr":"أسبوعية","title":"افز عشر مرات","done":true,"claimed":true,"reward":50}]})")));
        const QStringList rows = s.pressEveryRow();
        // Only the middle mission sends a claim, with its id. The other two speak their titles, so
        // pressing a claimed one cannot ask for its reward twice.
        QVERIFY(sameRows(
            rows,
            {uR"(يومية: العب ثلاث مباريات | ٣ من ٥. المكافأة ٢٠ عملة | say العب ثلاث مباريات)"_qs,
             uR"(يومية: افز مرة | مكتملة. اضغط لاستلام ١٠ عملة | {"t":"mission_claim","id":"d2"})"_qs,
             uR"(أسبوعية: افز عشر مرات | تم استلام المكافأة | say افز عشر مرات)"_qs}));
    }

    // Club deletion: the first press arms and sends nothing, leaving the screen disarms, the
    // second press deletes. Handing the club over is armed on the name typed; editing it
    // disarms.
    void clubConfirmations()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::club));
        s.press(QStringLiteral("حذف النادي"));
        s.t().settle();
        QVERIFY(s.t().sent.isEmpty());
        QVERIFY(s.labels().contains(QStringLiteral("تأكيد حذف النادي")));
        // Opening the plan puts another screen on top, and back returns to the same club screen,
        // which must come back with the deletion disarmed.
        s.press(QStringLiteral("خطة الأسبوع"));
        s.ui().back();
        s.t().settle();
        QVERIFY2(s.labels().contains(QStringLiteral("حذف النادي")),
                 "leaving the screen should disarm the deletion");
        s.press(QStringLiteral("حذف النادي"));
        // The armed label is the one to press now, and the message carries "confirm" for the
        // server.
        s.press(QStringLiteral("تأكيد حذف النادي"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"clubdel","confirm":true})"_qs});

        s.t().clearNotes();
        s.type(QStringLiteral("cn"), QStringLiteral("huda"));
        s.press(QStringLiteral("نقل ملكية النادي للاسم المكتوب"));
        s.t().settle();
        QVERIFY(s.labels().contains(QStringLiteral("تأكيد نقل ملكية النادي إلى huda")));
        // Adds a character, so the field holds huda2. The armed transfer was for huda and would
        // otherwise hand the club to someone other than the name in the field.
        s.type(QStringLiteral("cn"), QStringLiteral("2"));
        QVERIFY2(s.labels().contains(QStringLiteral("نقل ملكية النادي للاسم المكتوب")),
                 "editing the name should disarm the transfer");
        s.press(QStringLiteral("نقل ملكية النادي للاسم المكتوب"));
        // The label is made from the name in the field at the time of arming, hence huda2.
        s.press(QStringLiteral("تأكيد نقل ملكية النادي إلى huda2"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"clubowner","name":"huda2"})"_qs});

        s.t().clearNotes();
        s.press(QStringLiteral("مغادرة ناديي"));
        // Leaving follows the same two steps, but needs no name.
        s.press(QStringLiteral("تأكيد مغادرة ناديي"));
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{uR"({"t":"clubleave"})"_qs});
    }

    // The plan's rows change only with the server's club record; a fifth game is refused
    // without a request, and one of four is removed.
    void planFollowsTheServer()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::clubPlan, plainMe, {twoGamePlan}));
        s.press(QStringLiteral("أضف: دومينو"));
        s.t().settle();
        // The request has gone out, but without an answer the row must still offer to add the
        // game.
        QVERIFY2(s.labels().contains(QStringLiteral("أضف: دومينو")),
                 "the plan should not change before the server confirms it");
        // The answer brings two games at once, which makes the plan full at four and readies it
        // for the next check.
        QVERIFY(s.push(QStringLiteral(R"({"t":"club","club":{"plan":{"games":)"
                                      R"(["ludo","uno","domino","farkle"]}}})")));
        QVERIFY(s.labels().contains(QStringLiteral("مضاف: دومينو")));
        // The plan is kept in the server's order, not in the order of the rows.
        QCOMPARE(s.app().clubPlan(),
                 (QStringList{u"ludo"_qs, u"uno"_qs, u"domino"_qs, u"farkle"_qs}));
        s.t().clearNotes();
        // The limit is checked in the client: a fifth game gives a sentence and no message.
        s.press(QStringLiteral("أضف: أوكي"));
        s.t().settle();
        QVERIFY(s.t().sent.isEmpty());
        QCOMPARE(s.t().spoken.last().text, QStringLiteral("الحد الأقصى أربع ألعاب في الأسبوع"));
        // Removing is still possible with a full plan. The request lists the three that stay, in
        // their old order.
        s.press(QStringLiteral("مضاف: أونو"));
        s.t().settle();
        QCOMPARE(s.t().sent,
                 QStringList{uR"({"t":"club_plan","games":["ludo","domino","farkle"]})"_qs});
        // A club record without a club leaves the plan as it was.
        QVERIFY(s.push(QStringLiteral(R"({"t":"club"})")));
        // Still four: the removal was not confirmed by the server, and the record without a club
        // did not empty the plan.
        QCOMPARE(s.app().clubPlan().size(), 4);
        s.ui().show(s.t().root->makeScreen(ScreenId::clubReady), true);
        s.t().settle();
        // The games appear in the client's own order, as in planRows, not in the plan's order of
        // ludo, uno, domino, farkle.
        QCOMPARE(s.labels(), (QStringList{u"دومينو"_qs, u"لودو"_qs, u"فاركل"_qs, u"أونو"_qs}));
    }

    // With no plan, the ready screen offers every game.
    void readyWithoutPlan()
    {
        Session s;
        QVERIFY(onScreen(s, ScreenId::clubReady));
        // The count is taken from the game table, so a newly added game does not break the test.
        // The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(s.labels().size(), qsizetype(GAME_NAMES.size()));
    }

    // Which account the typed name deletes: the exact name first, a case-blind match only when
    // it is the only one, and never an owner's account or the player's own.
    void adminDelete_data()
    {
        QTest::addColumn<QString>("users");
        QTest::addColumn<QString>("typed");
        // An effect that begins with a brace is a message and needs the second press; a spoken one
        // is expected from the first press.
        QTest::addColumn<QString>("effect");
        const QString pick = QStringLiteral("say اكتب اسم لاعب من القائمة أولًا");
        const QString owners = QStringLiteral("say لا يمكن حذف حساب مالك");
        const QString twoCases =
            QStringLiteral(R"([{"name":"Huda"},{"name":"huda"},{"name":"omar"}])");
        // An exact match is not disturbed by another account that differs only in case.
        QTest::newRow("exact, beside another case")
            << twoCases << u"huda"_qs << uR"({"t":"admin_delete","name":"huda"})"_qs;
        // Both Huda and huda match without regard to case, and as neither is exact the client
        // refuses to choose.
        QTest::newRow("other case, two matches") << twoCases << u"HUDA"_qs << pick;
        // The typed name is trimmed and matched without regard to case, but the message carries
        // the name as the list has it.
        QTest::newRow("other case, one match")
            << twoCases << u" OMAR "_qs << uR"({"t":"admin_delete","name":"omar"})"_qs;
        QTest::newRow("not listed") << twoCases << u"nour"_qs << pick;
        QTest::newRow("empty") << twoCases << u"  "_qs << pick;
        // The case-blind match is found first and then refused for its owner flag, so the player
        // hears the reason and not that the name is unknown.
        QTest::newRow("another owner")
            << uR"([{"name":"Rami","owner":true}])"_qs << u"rami"_qs << owners;
        // This entry has no owner flag; it is refused because the signed-in account has the same
        // name.
        QTest::newRow("the player's own") << uR"([{"name":"salem"}])"_qs << u"salem"_qs << owners;
    }
    void adminDelete()
    {
        QFETCH(QString, users);
        QFETCH(QString, typed);
        QFETCH(QString, effect);
        Session s;
        QVERIFY(onScreen(s, ScreenId::admin, ownerMe,
                         {QStringLiteral(R"({"t":"admin_users","users":%1})").arg(users)}));
        const QString button = QStringLiteral("تأكيد حذف الحساب");
        // For a name that may be deleted this press just arms; for the others it already gives the
        // final sentence.
        QStringList out = pressWith(s, {{QStringLiteral("delname"), typed}}, button);
        if (effect.startsWith(u'{')) {
            // Armed by the first press: the second deletes.
            QVERIFY(s.t().sent.isEmpty());
            s.t().clearNotes();
            // The armed label contains the account's name, so it is found by its beginning. The
            // unarmed label does not start this way and cannot be pressed by mistake; if nothing
            // was armed, no button is pressed and the comparison below fails.
            for (const QString& label : s.labels()) {
                if (label.startsWith(QStringLiteral("تأكيد حذف حساب ")))
                    s.press(label);
            }
            s.t().settle();
            // Replaces the result of the arming press, whose spoken sentence is not part of what
            // is compared.
            out = s.t().sent;
        }
        QCOMPARE(out, QStringList{effect});
    }

    // The gift link: the build's page or the one named at start-up, the code encoded.
    void giftLink_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        // The address is a UTF-16 constant of the build, so the expected link follows the build's
        // setting.
        QTest::newRow("built-in") << QString() << u"AB12"_qs
                                  << QString::fromUtf16(build::giftBase) + u"?code=AB12"_qs;
        QTest::newRow("named at start-up") << u"https://gifts.example/redeem"_qs << u"AB12"_qs
                                           << u"https://gifts.example/redeem?code=AB12"_qs;
        // Each of &, = and # would end or split the value in a query. Encoded as %26, %3D and %23
        // they stay part of the code.
        QTest::newRow("a code that would add keys")
            << u"https://gifts.example/g"_qs << u"A&admin=1#x"_qs
            << u"https://gifts.example/g?code=A%26admin%3D1%23x"_qs;
        // A plain plus is often read as a blank in a query, so it must become %2B, while the blank
        // becomes %20. The digit ٣ is encoded as its two UTF-8 bytes, D9 and A3.
        QTest::newRow("plus and blanks and Arabic")
            << u"https://gifts.example/g"_qs << u"a+b c٣"_qs
            << u"https://gifts.example/g?code=a%2Bb%20c%D9%A3"_qs;
        // The x=1 of the given address is dropped and the code becomes the whole query.
        QTest::newRow("an existing query is replaced")
            << u"https://gifts.example/g?x=1"_qs << u"A"_qs << u"https://gifts.example/g?code=A"_qs;
        // An address of another scheme is not taken over, so the link falls back to the build's
        // page.
        QTest::newRow("not a web address is ignored")
            << u"file:///etc/passwd"_qs << u"A"_qs
            << QString::fromUtf16(build::giftBase) + u"?code=A"_qs;
    }
    void giftLink()
    {
        QFETCH(QString, base);
        QFETCH(QString, code);
        QFETCH(QString, link);
        Session s;
        // Leaving the base unset is what tests the built-in page.
        if (!base.isEmpty())
            s.app().setGiftBase(base);
        QCOMPARE(s.app().giftLink(code), link);
    }

    // What the controller speaks of other players' names carries no direction controls.
    void spokenWithoutControls_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("said");
        // The JSON escapes become a direction override and a bell character when parsed; both must
        // be gone from the sentence.
        QTest::newRow("friend request")
            << uR"({"t":"freq","from":"ali\u202e\u0007"})"_qs << u"طلب صداقة من ali"_qs;
        // Checks a display name and an account name, and three further direction controls. Waiting
        // requests are spoken before the friends.
        QTest::newRow("friend summary")
            << uR"({"t":"friends","list":[{"name":"x","disp":"هدى\u2066\u200f","online":true}],)"
               R"("incoming":[{"name":"\u202bnour"}]})"_qs
            << u"طلبات صداقة بانتظارك: nour. الأصدقاء: هدى متصل"_qs;
        // A line break inside a name becomes a blank instead of being removed, so the two halves
        // stay apart. The missing number of wins is spoken as zero.
        QTest::newRow("sorted list")
            << uR"({"t":"players","sort":"coins","total":1,"list":[{"name":"om\nar","coins":3}]})"_qs
            << u"مرتبة بـالعملات. ١ لاعب. om ar، ٣ عملة، ٠ فوز"_qs;
    }
    void spokenWithoutControls()
    {
        QFETCH(QString, message);
        QFETCH(QString, said);
        Session s;
        // No screen is opened, since these sentences come from the handling of the message and not
        // from a screen.
        QVERIFY(s.open && s.hello(plainMe));
        // Removes anything spoken while signing in, so the first sentence is the one this message
        // caused.
        s.t().clearNotes();
        QVERIFY(s.push(message));
        // Stops the test before first is called on an empty list.
        QVERIFY(!s.t().spoken.isEmpty());
        QCOMPARE(s.t().spoken.first().text, said);
    }

    // Lists of the wrong shape leave the screens whole: entries that are not objects, names
    // that are not strings, numbers that are text; nothing without a name to send is listed.
    void malformedLists_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("labels");
        // A number, a string and a record whose name is a number are all skipped, and the valid
        // entry after them is still listed. The incoming part is an object where a list is
        // expected and counts as empty.
        QTest::newRow("friends") << int(ScreenId::friends)
                                 << uR"({"t":"friends","list":[3,"x",{"name":7},{"name":"ok"}],)"
                                    R"("incoming":{"name":"a"},"outgoing":[null]})"_qs
                                 << QStringList{u"اسم الصديق"_qs, u"إضافة صديق"_qs,
                                                u"تحديث القائمة"_qs, u"ok"_qs};
        // The message has a sender that is not a string, so there is nobody to reply to and it
        // gets no row.
        QTest::newRow("inbox") << int(ScreenId::inbox)
                               << uR"({"t":"inbox","list":[1,{"from":2,"text":["x"]}],)"
                                  R"("announcements":"x","unread":"9"})"_qs
                               << QStringList{u"إلى"_qs, u"الرسالة"_qs, u"إرسال الرد"_qs,
                                              u"تحديث الرسائل"_qs};
        // The totals are a list and not an object, so they read as zero, and the game without an
        // id is left out.
        QTest::newRow("statistics")
            << int(ScreenId::stats) << uR"({"t":"stats","totals":[1],"games":[{"game":5}]})"_qs
            << QStringList{u"الإجمالي: ٠ مباراة، ٠ فوز"_qs, u"لا مباريات بعد"_qs};
        QTest::newRow("accounts") << int(ScreenId::admin)
                                  << uR"({"t":"admin_users","users":[{"coins":"x"},"y"]})"_qs
                                  << QStringList{u"أكواد الهدايا"_qs, u"تحديث قائمة اللاعبين"_qs,
                                                 u"اسم اللاعب للحذف"_qs, u"تأكيد حذف الحساب"_qs};
        // An empty code and an absent one are treated alike: neither gets a row, because the link
        // and the toggle both need a code.
        QTest::newRow("gift codes")
            << int(ScreenId::adminGifts) << uR"({"t":"gifts","list":[{"code":""},{"coins":1}]})"_qs
            << QStringList{u"عدد العملات لكل استخدام"_qs, u"أقصى عدد استخدامات"_qs,
                           u"أيام الصلاحية، صفر بلا انتهاء"_qs, u"إنشاء كود هدية"_qs,
                           u"تحديث القائمة"_qs};
    }
    void malformedLists()
    {
        QFETCH(int, screen);
        QFETCH(QString, message);
        QFETCH(QStringList, labels);
        Session s;
        // The owner's account is used for all of them, so the same call also fits the two
        // administration screens.
        QVERIFY(onScreen(s, ScreenId(screen), ownerMe, {message}));
        QCOMPARE(s.labels(), labels);
        // The result is not compared. Pressing each row checks that the buttons still work after
        // bad data, with a crash or a failed check ending the test.
        s.pressEveryRow();
    }
};

QTEST_MAIN(TestCommunity)
#include "tst_community.moc"
