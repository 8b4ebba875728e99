// SPDX-License-Identifier: GPL-3.0-or-later
// The room screen as a host, a moderator, a player and a spectator see it, over a real
// connection to the test server: every row, what pressing it sends and says; the two-press
// confirmations and what disarms them; what a new room record keeps.
#include "ScreenKit.h"

#include "screens/RoomScreen.h"

#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace {

// Reaching this title is the sign that a pushed record has taken the player into the room; `enter`
// and most tests rely on it.
const QString roomTitle = QStringLiteral("الغرفة");

// Four seats: the host's name differs from the record's host only in letter case, a
// moderator, a bot, and a player muted in voice and asking to speak; one spectator. The voice
// requests name two seats that do not exist.
QString room(const QString& voiceMe, bool started = false, const QString& phase = u"waiting"_qs)
{
    // Seats count from 0: salem 0, Huda 1, the bot 2, omar 3. So `cmute` [1] stops Huda from
    // writing, `muted` [3] silences omar, and `req` leaves one real request, from omar. `mods`
    // spells Huda in lower case on purpose. `voiceMe` is inserted as raw JSON, so it must be a
    // complete object, and all three values go through one `arg` call, which keeps a later value
    // from being substituted into an earlier one.
    return QStringLiteral(
               R"({"id":"r1","game":"uno","host":"Salem","players":["salem","Huda","بوت ١","omar"],)"
               R"("max":6,"private":true,"code":"4821","phase":"%1","started":%2,"specs":["zaid"],)"
               R"("mods":["huda"],"chatOff":false,"cmute":[1],"stream":"https://live.example/s",)"
               R"("voice":{"joined":[0,3],"on":false,"muted":[3],"req":[3,7,-1],)"
               R"("share":{"name":"omar"}},"voiceMe":%3})")
        .arg(phase, started ? u"true"_qs : u"false"_qs, voiceMe);
}

// A session signed in as this player, in the fixture room.
bool enter(Session& s, const QString& me, const QString& voiceMe = u"{}"_qs)
{
    // The name in the hello decides the role, since it is matched with the record's host,
    // moderators and seats. The steps run in this order and stop at the first that fails, so a
    // false result means the fixture was never reached; callers wrap it in `QVERIFY`.
    return s.open && s.hello(QStringLiteral(R"({"name":"%1","coins":40})").arg(me)) &&
           s.push(QStringLiteral(R"({"t":"room","room":%1})").arg(room(voiceMe))) &&
           s.title() == roomTitle;
}

} // namespace

// The role tests walk the whole screen and compare it as text. The tests of two-press buttons and
// of room updates enter the fixture room through `enter` and then push more records to see what
// survives. The tests of `detailedPlayers` and `spelledCode` need no session, as they call static
// functions.
class TestRoomScreen : public QObject
{
    Q_OBJECT

private slots:
    // Each case lists the complete screen, top to bottom, as "label | hint | effect". A row that
    // appears, vanishes or moves for a role therefore fails the case. "nothing" marks a press with
    // no effect, and an input field is its label in brackets followed by its name.
    void everyRowByRole_data()
    {
        QTest::addColumn<QString>("me");
        // The column holds the whole message, not only the record, because a spectator gets the
        // room under another message type.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");

        // The fullest screen: host, joined to voice, game not started. The record shapes the rows:
        // omar is in `muted`, so his row lifts the mute with `"on":false`, while Huda's sends
        // `"on":true`; only omar's request is shown, as seats 7 and -1 do not exist. The bot can
        // be befriended, removed and banned, but has no voice, chat, ownership or moderator rows.
        // Ban and ownership rows only speak, because the walk presses each one once.
        QTest::newRow("host")
            << QStringLiteral("salem")
            << QStringLiteral(R"({"t":"room","room":%1})")
                   .arg(room(
                       QStringLiteral(R"({"joined":true,"mic":true,"canSpeak":true,"seat":0})")))
            << QStringList{
                   QStringLiteral(
                       R"(اللاعبون: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت) | ٤ من ٦ | say* اللاعبون الآن: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت). المتفرجون: zaid)"),
                   QStringLiteral(R"(آخر الأحداث | يقرأ آخر ما أُعلن في الغرفة | open السجل)"),
                   QStringLiteral(
                       R"(القائمة السريعة | السجل وكيف تلعب والأصدقاء والإعدادات | open القائمة السريعة)"),
                   QStringLiteral(R"([رابط البث المباشر، واتركه فارغًا للإيقاف] stream)"),
                   QStringLiteral(
                       R"(رمز الغرفة: ٤٨٢١ | شاركه مع أصدقائك لينضموا | say* رمز الغرفة ٤ ٨ ٢ ١)"),
                   QStringLiteral(
                       R"(الميكروفون: مفتوح | اضغط لتبديل الميكروفون. F5 | {"t":"voicemic"})"),
                   QStringLiteral(
                       R"(الخروج من الدردشة الصوتية | Shift F5 | {"t":"voiceleave"} + voice.stop)"),
                   QStringLiteral(
                       R"(صوت اللاعبين: متوقف. أنت فقط تتكلم | اضغط للتبديل | {"t":"voice_all","on":true})"),
                   QStringLiteral(
                       R"(الدردشة النصية: متاحة للجميع | الإيقاف يمنع الجميع من الكتابة إلا المالك | {"t":"chat_all","on":true})"),
                   QStringLiteral(R"(اكتم Huda |  | {"t":"voice_mute","seat":1,"on":true})"),
                   QStringLiteral(
                       R"(ارفع الكتم عن omar |  | {"t":"voice_mute","seat":3,"on":false})"),
                   QStringLiteral(R"(اسمح لـomar بالكلام |  | {"t":"voice_grant","seat":3})"),
                   QStringLiteral(
                       R"(اسمح لـHuda بالكتابة في الدردشة |  | {"t":"chat_mute","seat":1})"),
                   QStringLiteral(R"(أوقف كتابة omar في الدردشة |  | {"t":"chat_mute","seat":3})"),
                   QStringLiteral(
                       R"(يشارك الآن: omar | مشاركة صوت من جهاز لاعب في الغرفة | say* يشارك الآن omar صوته)"),
                   QStringLiteral(
                       R"(شارك صوت جهازك | يشارك ما يخرج من جهازك مع الغرفة. من يسمعك يجب أن يكون داخل الدردشة الصوتية | say* جارٍ فتح جهاز التقاط الصوت + share.start(r1))"),
                   QStringLiteral(
                       R"(بدء اللعبة | تفتح شاشة الإعدادات: خيارات اللعبة، ومن يلعب، ثم البدء | open إعدادات الجولة)"),
                   QStringLiteral(
                       R"(الانتقال إلى طاولة جديدة | طاولة جديدة بنفس اللعبة والإعدادات، واللاعبون يلحقون بالكود | {"t":"table_switch"})"),
                   QStringLiteral(
                       R"(تشغيل البث | يفتح رابط البث الذي وضعه صاحب الطاولة في المتصفح | browser https://live.example/s)"),
                   QStringLiteral(
                       R"(تعيين رابط البث | الحالي: https://live.example/s. اكتب فراغًا لإيقافه | {"t":"stream","url":""})"),
                   QStringLiteral(R"(اجعل الغرفة عامة | الحالة الآن: خاصة | {"t":"setprivate"})"),
                   QStringLiteral(
                       R"(إضافة بوت | بوت واحد بسرعة متوسطة | {"t":"addbots","count":1,"speed":"medium"})"),
                   QStringLiteral(
                       R"(إضافة ثلاثة بوتات سريعة |  | {"t":"addbots","count":3,"speed":"fast"})"),
                   QStringLiteral(
                       R"(إضافة بوتات بطيئة | بوت واحد بطيء | {"t":"addbots","count":1,"speed":"slow"})"),
                   QStringLiteral(R"(إضافة Huda صديقًا |  | {"t":"friend_add","name":"Huda"})"),
                   QStringLiteral(R"(إخراج Huda من الغرفة |  | {"t":"kick","name":"Huda"})"),
                   QStringLiteral(
                       R"(حظر Huda من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر Huda من الغرفة)"),
                   QStringLiteral(
                       R"(نقل الملكية إلى Huda |  | say اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى Huda)"),
                   QStringLiteral(R"(تعيين أو إلغاء إشراف Huda |  | {"t":"mod","name":"Huda"})"),
                   QStringLiteral(R"(إضافة بوت ١ صديقًا |  | {"t":"friend_add","name":"بوت ١"})"),
                   QStringLiteral(R"(إخراج بوت ١ من الغرفة |  | {"t":"kick","name":"بوت ١"})"),
                   QStringLiteral(
                       R"(حظر بوت ١ من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر بوت ١ من الغرفة)"),
                   QStringLiteral(R"(إضافة omar صديقًا |  | {"t":"friend_add","name":"omar"})"),
                   QStringLiteral(R"(إخراج omar من الغرفة |  | {"t":"kick","name":"omar"})"),
                   QStringLiteral(
                       R"(حظر omar من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر omar من الغرفة)"),
                   QStringLiteral(
                       R"(نقل الملكية إلى omar |  | say اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى omar)"),
                   QStringLiteral(R"(تعيين أو إلغاء إشراف omar |  | {"t":"mod","name":"omar"})"),
                   QStringLiteral(R"(قائمة المحظورين | اضغط لقراءتها | {"t":"banned"})"),
                   QStringLiteral(R"([رسالة إلى الغرفة] msg)"),
                   QStringLiteral(R"(إرسال الرسالة |  | nothing)"),
                   QStringLiteral(R"([اسم الصديق للدعوة] inv)"),
                   QStringLiteral(R"(دعوة صديق | مجانية إذا كان اللاعب متصلًا | nothing)"),
                   QStringLiteral(R"([اسم اللاعب غير المتصل] invo)"),
                   QStringLiteral(
                       R"(دعوة لاعب غير متصل | تصل للاعب غير متصل وتظل صالحة خمس دقائق. التكلفة عشر عملات. اضغط مرة لتحضير الاسم ثم مرة للتأكيد | say اكتب اسم اللاعب أولًا)"),
                   QStringLiteral(R"(مغادرة الغرفة |  | {"t":"leave"})"),
               };
        // Signing in as "huda" must match both the seat "Huda" and the moderator entry. A
        // moderator can remove and ban others, the host included, add bots and change the room's
        // privacy. Missing are the rows for voice and chat control, ownership, moderators, setting
        // the stream link, starting the game and moving to a new table. Not being in voice gives a
        // join row in place of the microphone rows, and sharing only explains that voice comes
        // first.
        QTest::newRow("moderator")
            << QStringLiteral("huda")
            << QStringLiteral(R"({"t":"room","room":%1})")
                   .arg(room(QStringLiteral(R"({"joined":false})")))
            << QStringList{
                   QStringLiteral(
                       R"(اللاعبون: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت) | ٤ من ٦ | say* اللاعبون الآن: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت). المتفرجون: zaid)"),
                   QStringLiteral(R"(آخر الأحداث | يقرأ آخر ما أُعلن في الغرفة | open السجل)"),
                   QStringLiteral(
                       R"(القائمة السريعة | السجل وكيف تلعب والأصدقاء والإعدادات | open القائمة السريعة)"),
                   QStringLiteral(
                       R"(رمز الغرفة: ٤٨٢١ | شاركه مع أصدقائك لينضموا | say* رمز الغرفة ٤ ٨ ٢ ١)"),
                   QStringLiteral(
                       R"(الدردشة الصوتية: انضمام | تدخل قناة صوت الغرفة. الميكروفون يبقى مغلقًا حتى تفتحه | {"t":"voicejoin"})"),
                   QStringLiteral(
                       R"(يشارك الآن: omar | مشاركة صوت من جهاز لاعب في الغرفة | say* يشارك الآن omar صوته)"),
                   QStringLiteral(
                       R"(شارك صوت جهازك | انضم إلى الدردشة الصوتية أولًا ثم شارك | say انضم إلى الدردشة الصوتية أولًا ثم شارك صوتك)"),
                   QStringLiteral(
                       R"(تشغيل البث | يفتح رابط البث الذي وضعه صاحب الطاولة في المتصفح | browser https://live.example/s)"),
                   QStringLiteral(R"(اجعل الغرفة عامة | الحالة الآن: خاصة | {"t":"setprivate"})"),
                   QStringLiteral(
                       R"(إضافة بوت | بوت واحد بسرعة متوسطة | {"t":"addbots","count":1,"speed":"medium"})"),
                   QStringLiteral(
                       R"(إضافة ثلاثة بوتات سريعة |  | {"t":"addbots","count":3,"speed":"fast"})"),
                   QStringLiteral(
                       R"(إضافة بوتات بطيئة | بوت واحد بطيء | {"t":"addbots","count":1,"speed":"slow"})"),
                   QStringLiteral(R"(إضافة salem صديقًا |  | {"t":"friend_add","name":"salem"})"),
                   QStringLiteral(R"(إخراج salem من الغرفة |  | {"t":"kick","name":"salem"})"),
                   QStringLiteral(
                       R"(حظر salem من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر salem من الغرفة)"),
                   QStringLiteral(R"(إضافة بوت ١ صديقًا |  | {"t":"friend_add","name":"بوت ١"})"),
                   QStringLiteral(R"(إخراج بوت ١ من الغرفة |  | {"t":"kick","name":"بوت ١"})"),
                   QStringLiteral(
                       R"(حظر بوت ١ من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر بوت ١ من الغرفة)"),
                   QStringLiteral(R"(إضافة omar صديقًا |  | {"t":"friend_add","name":"omar"})"),
                   QStringLiteral(R"(إخراج omar من الغرفة |  | {"t":"kick","name":"omar"})"),
                   QStringLiteral(
                       R"(حظر omar من الغرفة |  | say اضغط الزر مرة أخرى لتأكيد حظر omar من الغرفة)"),
                   QStringLiteral(R"(قائمة المحظورين | اضغط لقراءتها | {"t":"banned"})"),
                   QStringLiteral(R"([رسالة إلى الغرفة] msg)"),
                   QStringLiteral(R"(إرسال الرسالة |  | nothing)"),
                   QStringLiteral(R"([اسم الصديق للدعوة] inv)"),
                   QStringLiteral(R"(دعوة صديق | مجانية إذا كان اللاعب متصلًا | nothing)"),
                   QStringLiteral(R"([اسم اللاعب غير المتصل] invo)"),
                   QStringLiteral(
                       R"(دعوة لاعب غير متصل | تصل للاعب غير متصل وتظل صالحة خمس دقائق. التكلفة عشر عملات. اضغط مرة لتحضير الاسم ثم مرة للتأكيد | say اكتب اسم اللاعب أولًا)"),
                   QStringLiteral(R"(مغادرة الغرفة |  | {"t":"leave"})"),
               };
        // A plain player gets friend rows for the other seats and none for managing them, and no
        // row for playing the stream even though the record has a link. Being in voice without
        // permission to speak adds the request row. The microphone row stays and still sends
        // `voicemic`; only its hint says that speaking is not possible now.
        QTest::newRow("player")
            << QStringLiteral("omar")
            << QStringLiteral(R"({"t":"room","room":%1})")
                   .arg(room(QStringLiteral(
                       R"({"joined":true,"mic":false,"canSpeak":false,"allowed":false,"seat":3})")))
            << QStringList{
                   QStringLiteral(
                       R"(اللاعبون: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت) | ٤ من ٦ | say* اللاعبون الآن: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت). المتفرجون: zaid)"),
                   QStringLiteral(R"(آخر الأحداث | يقرأ آخر ما أُعلن في الغرفة | open السجل)"),
                   QStringLiteral(
                       R"(القائمة السريعة | السجل وكيف تلعب والأصدقاء والإعدادات | open القائمة السريعة)"),
                   QStringLiteral(
                       R"(رمز الغرفة: ٤٨٢١ | شاركه مع أصدقائك لينضموا | say* رمز الغرفة ٤ ٨ ٢ ١)"),
                   QStringLiteral(R"(الميكروفون: مغلق | لا يمكنك الكلام الآن | {"t":"voicemic"})"),
                   QStringLiteral(
                       R"(الخروج من الدردشة الصوتية | Shift F5 | {"t":"voiceleave"} + voice.stop)"),
                   QStringLiteral(R"(طلب التحدث | يرسل طلبًا لصاحب الغرفة | {"t":"voice_request"})"),
                   QStringLiteral(
                       R"(يشارك الآن: omar | مشاركة صوت من جهاز لاعب في الغرفة | say* يشارك الآن omar صوته)"),
                   QStringLiteral(
                       R"(شارك صوت جهازك | يشارك ما يخرج من جهازك مع الغرفة. من يسمعك يجب أن يكون داخل الدردشة الصوتية | say* جارٍ فتح جهاز التقاط الصوت + share.start(r1))"),
                   QStringLiteral(R"(إضافة salem صديقًا |  | {"t":"friend_add","name":"salem"})"),
                   QStringLiteral(R"(إضافة Huda صديقًا |  | {"t":"friend_add","name":"Huda"})"),
                   QStringLiteral(R"(إضافة بوت ١ صديقًا |  | {"t":"friend_add","name":"بوت ١"})"),
                   QStringLiteral(R"([رسالة إلى الغرفة] msg)"),
                   QStringLiteral(R"(إرسال الرسالة |  | nothing)"),
                   QStringLiteral(R"([اسم الصديق للدعوة] inv)"),
                   QStringLiteral(R"(دعوة صديق | مجانية إذا كان اللاعب متصلًا | nothing)"),
                   QStringLiteral(R"([اسم اللاعب غير المتصل] invo)"),
                   QStringLiteral(
                       R"(دعوة لاعب غير متصل | تصل للاعب غير متصل وتظل صالحة خمس دقائق. التكلفة عشر عملات. اضغط مرة لتحضير الاسم ثم مرة للتأكيد | say اكتب اسم اللاعب أولًا)"),
                   QStringLiteral(R"(مغادرة الغرفة |  | {"t":"leave"})"),
               };
        // The type `spectating` selects another layout: a summary, one follow row for each seat,
        // the bot included, and leaving. The names carry no voice or owner marks here, although
        // the same record gives them to the players. Leaving sends the same `leave` as for a
        // player.
        QTest::newRow("spectator")
            << QStringLiteral("zaid")
            << QStringLiteral(R"({"t":"spectating","room":%1})")
                   .arg(
                       room(QStringLiteral(R"({"joined":false})"), true, QStringLiteral("playing")))
            << QStringList{
                   QStringLiteral(
                       R"(أنت متفرج. اللاعبون: salem، Huda، بوت ١، omar | تسمع أحداث اللعبة هنا | say اللاعبون الآن: salem، Huda، بوت ١، omar)"),
                   QStringLiteral(
                       R"(تابع salem | تسمع لعبة هذا اللاعب وحده من مقعده | {"t":"watch","seat":0} + say تتابع الآن salem)"),
                   QStringLiteral(
                       R"(تابع Huda | تسمع لعبة هذا اللاعب وحده من مقعده | {"t":"watch","seat":1} + say تتابع الآن Huda)"),
                   QStringLiteral(
                       R"(تابع بوت ١ | تسمع لعبة هذا اللاعب وحده من مقعده | {"t":"watch","seat":2} + say تتابع الآن بوت ١)"),
                   QStringLiteral(
                       R"(تابع omar | تسمع لعبة هذا اللاعب وحده من مقعده | {"t":"watch","seat":3} + say تتابع الآن omar)"),
                   QStringLiteral(R"(مغادرة المشاهدة |  | {"t":"leave"})"),
               };
        // The same host with a started game. Gone are the rows for starting, bots, removing,
        // banning, privacy and the two stream buttons; moving to a new table, passing on
        // ownership, moderators and the list of banned players remain. This case is outside voice,
        // so it also shows that the host's control over others' voices does not depend on having
        // joined.
        QTest::newRow("host once the game started")
            << QStringLiteral("salem")
            << QStringLiteral(R"({"t":"room","room":%1})")
                   .arg(room(QStringLiteral(R"({"joined":false,"seat":0})"), true,
                             QStringLiteral("playing")))
            << QStringList{
                   QStringLiteral(
                       R"(اللاعبون: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت) | ٤ من ٦ | say* اللاعبون الآن: salem (صوت) (المالك)، Huda، بوت ١، omar (صوت). المتفرجون: zaid)"),
                   QStringLiteral(R"(آخر الأحداث | يقرأ آخر ما أُعلن في الغرفة | open السجل)"),
                   QStringLiteral(
                       R"(القائمة السريعة | السجل وكيف تلعب والأصدقاء والإعدادات | open القائمة السريعة)"),
                   QStringLiteral(R"([رابط البث المباشر، واتركه فارغًا للإيقاف] stream)"),
                   QStringLiteral(
                       R"(رمز الغرفة: ٤٨٢١ | شاركه مع أصدقائك لينضموا | say* رمز الغرفة ٤ ٨ ٢ ١)"),
                   QStringLiteral(
                       R"(الدردشة الصوتية: انضمام | تدخل قناة صوت الغرفة. الميكروفون يبقى مغلقًا حتى تفتحه | {"t":"voicejoin"})"),
                   QStringLiteral(
                       R"(صوت اللاعبين: متوقف. أنت فقط تتكلم | اضغط للتبديل | {"t":"voice_all","on":true})"),
                   QStringLiteral(
                       R"(الدردشة النصية: متاحة للجميع | الإيقاف يمنع الجميع من الكتابة إلا المالك | {"t":"chat_all","on":true})"),
                   QStringLiteral(R"(اكتم Huda |  | {"t":"voice_mute","seat":1,"on":true})"),
                   QStringLiteral(
                       R"(ارفع الكتم عن omar |  | {"t":"voice_mute","seat":3,"on":false})"),
                   QStringLiteral(R"(اسمح لـomar بالكلام |  | {"t":"voice_grant","seat":3})"),
                   QStringLiteral(
                       R"(اسمح لـHuda بالكتابة في الدردشة |  | {"t":"chat_mute","seat":1})"),
                   QStringLiteral(R"(أوقف كتابة omar في الدردشة |  | {"t":"chat_mute","seat":3})"),
                   QStringLiteral(
                       R"(يشارك الآن: omar | مشاركة صوت من جهاز لاعب في الغرفة | say* يشارك الآن omar صوته)"),
                   QStringLiteral(
                       R"(شارك صوت جهازك | انضم إلى الدردشة الصوتية أولًا ثم شارك | say انضم إلى الدردشة الصوتية أولًا ثم شارك صوتك)"),
                   QStringLiteral(
                       R"(الانتقال إلى طاولة جديدة | طاولة جديدة بنفس اللعبة والإعدادات، واللاعبون يلحقون بالكود | {"t":"table_switch"})"),
                   QStringLiteral(R"(إضافة Huda صديقًا |  | {"t":"friend_add","name":"Huda"})"),
                   QStringLiteral(
                       R"(نقل الملكية إلى Huda |  | say اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى Huda)"),
                   QStringLiteral(R"(تعيين أو إلغاء إشراف Huda |  | {"t":"mod","name":"Huda"})"),
                   QStringLiteral(R"(إضافة بوت ١ صديقًا |  | {"t":"friend_add","name":"بوت ١"})"),
                   QStringLiteral(R"(إضافة omar صديقًا |  | {"t":"friend_add","name":"omar"})"),
                   QStringLiteral(
                       R"(نقل الملكية إلى omar |  | say اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى omar)"),
                   QStringLiteral(R"(تعيين أو إلغاء إشراف omar |  | {"t":"mod","name":"omar"})"),
                   QStringLiteral(R"(قائمة المحظورين | اضغط لقراءتها | {"t":"banned"})"),
                   QStringLiteral(R"([رسالة إلى الغرفة] msg)"),
                   QStringLiteral(R"(إرسال الرسالة |  | nothing)"),
                   QStringLiteral(R"([اسم الصديق للدعوة] inv)"),
                   QStringLiteral(R"(دعوة صديق | مجانية إذا كان اللاعب متصلًا | nothing)"),
                   QStringLiteral(R"([اسم اللاعب غير المتصل] invo)"),
                   QStringLiteral(
                       R"(دعوة لاعب غير متصل | تصل للاعب غير متصل وتظل صالحة خمس دقائق. التكلفة عشر عملات. اضغط مرة لتحضير الاسم ثم مرة للتأكيد | say اكتب اسم اللاعب أولًا)"),
                   QStringLiteral(R"(مغادرة الغرفة |  | {"t":"leave"})"),
               };
    }

    void everyRowByRole()
    {
        QFETCH(QString, me);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        Session s;
        QVERIFY2(s.open, "the client should be connected");
        // The coins exceed the ten an offline invitation costs. In this walk the name field is
        // empty, so that row asks for a name and nothing is spent.
        QVERIFY(s.hello(QStringLiteral(R"({"name":"%1","coins":40})").arg(me)));
        // Pushed as it stands, since the case already holds the full message; `enter` would always
        // send the type `room`.
        QVERIFY(s.push(message));
        QCOMPARE(s.title(), roomTitle);
        // Entering the room speaks too; without this the first row's notes would be mixed with
        // that announcement.
        s.t().clearNotes();

        QVERIFY(sameRows(s.pressEveryRow(), rows));
        // Checks the far end as well: what the walk recorded as sent must reach the server
        // unchanged and in order.
        QTRY_COMPARE(s.received(), s.sent);
    }

    // The marks follow each name in a fixed order, voice first and then owner, and the names are
    // joined by the Arabic comma. Seats without a mark show the bare name.
    void detailedPlayers_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("detailed");
        QTest::newRow("the host in the first seat, in voice")
            << QStringLiteral(R"({"host":"a","players":["a","b","c"],"voice":{"joined":[0,1]}})")
            << QStringLiteral("a (صوت) (المالك)، b (صوت)، c");
        // Ownership passed on during a game leaves the seats as they were.
        QTest::newRow("the host in the third seat after a transfer")
            << QStringLiteral(R"({"host":"c","players":["a","b","c"],"voice":{"joined":[2]}})")
            << QStringLiteral("a، b، c (صوت) (المالك)");
        // The host is found without regard to letter case, but the text keeps the seat's own
        // spelling: "Salem", not "SALEM".
        QTest::newRow("the host named in another letter case")
            << QStringLiteral(R"({"host":"SALEM","players":["Huda","Salem"]})")
            << QStringLiteral("Huda، Salem (المالك)");
        // A missing host must mark nobody. The missing `voice` object likewise means that nobody
        // is in voice.
        QTest::newRow("no host named")
            << QStringLiteral(R"({"players":["a","b"]})") << QStringLiteral("a، b");
        // There is one seat, so of -1, 1, 9 and 0 only 0 points at a player; the others must be
        // skipped and not used as an index. The host "x" holds no seat, so no owner mark appears.
        QTest::newRow("voice seats that name nobody")
            << QStringLiteral(R"({"host":"x","players":["a"],"voice":{"joined":[-1,1,9,0]}})")
            << QStringLiteral("a (صوت)");
    }

    void detailedPlayers()
    {
        QFETCH(QString, record);
        QFETCH(QString, detailed);
        // Goes from JSON text to a record to the finished line, without a window or a connection.
        QCOMPARE(RoomScreen::detailedPlayers(RoomRecord::of(parseObject(record))), detailed);
    }

    // Each character stands apart, so the code is heard digit by digit and not as one number:
    // "4821" becomes "٤ ٨ ٢ ١". Digits are turned into Arabic-Indic ones, and other characters
    // keep their form and case.
    void spelledCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("four digits")
            << QStringLiteral("4821") << QStringLiteral("رمز الغرفة ٤ ٨ ٢ ١");
        QTest::newRow("letters pass as they are")
            << QStringLiteral("A7b") << QStringLiteral("رمز الغرفة A ٧ b");
        // An empty code leaves the opening words with the blank that follows them; that trailing
        // blank is part of the expected text.
        QTest::newRow("empty") << QString() << QStringLiteral("رمز الغرفة ");
    }

    void spelledCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, spoken);
        QCOMPARE(RoomScreen::spelledCode(code), spoken);
    }

    // Before the first record the screen only says it is loading.
    void withoutARecord()
    {
        // The screen is made directly on a bare `TestRoot`, the one way here to show it with no
        // record pushed before.
        TestRoot t;
        t.ui().show(t.root->makeScreen(ScreenId::room));
        t.settle();
        QCOMPARE(t.spokenTexts(), QStringList{roomTitle});
        // One row is kept even while loading, so the keyboard focus and the screen reader have
        // something to rest on.
        QCOMPARE(t.ui().focusables().size(), 1);
        QCOMPARE(t.ui().focusables().first()->accessibleName(), QStringLiteral("جارٍ التحميل..."));
        t.clearNotes();
        t.press(Qt::Key_Return);
        QVERIFY2(t.sent.isEmpty() && t.spoken.isEmpty(), "the loading row does nothing");
    }

    // `field` and `typed` are empty for buttons that need no text. `button` is the label before
    // the first press and again after the second; `armedLabel` is the label in between.
    void twoPressConfirmations_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("armedLabel");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ownership")
            << QString() << QString() << QStringLiteral("نقل الملكية إلى Huda")
            << QStringLiteral("تأكيد نقل الملكية إلى Huda")
            << QStringLiteral("اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى Huda")
            << QStringLiteral(R"({"t":"owner","name":"Huda"})");
        QTest::newRow("ban") << QString() << QString() << QStringLiteral("حظر omar من الغرفة")
                             << QStringLiteral("تأكيد حظر omar من الغرفة")
                             << QStringLiteral("اضغط الزر مرة أخرى لتأكيد حظر omar من الغرفة")
                             << QStringLiteral(R"({"t":"ban","name":"omar"})");
        // The name is typed with blanks around it. The confirmation and the message use it
        // trimmed, while the field must keep exactly what was typed. The label also states the
        // price, since the second press is the one that pays.
        QTest::newRow("offline invitation")
            << QStringLiteral("invo") << QStringLiteral("  نادر ")
            << QStringLiteral("دعوة لاعب غير متصل") << QStringLiteral("تأكيد دعوة نادر بعشر عملات")
            << QStringLiteral("اضغط الزر مرة أخرى لتأكيد الخصم وإرسال الدعوة")
            << QStringLiteral(R"({"t":"invite_off","name":"نادر"})");
    }

    // The first press changes the button into its confirmation, keeps the focus on it and
    // says what a second press does; the second press sends.
    void twoPressConfirmations()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, armedLabel);
        QFETCH(QString, warning);
        QFETCH(QString, sent);
        Session s;
        QVERIFY(enter(s, QStringLiteral("salem")));
        // The name has to be in the field before the first press, as an offline invitation without
        // one only asks for a name.
        if (!field.isEmpty())
            s.type(field, typed);
        QWidget* row = s.row(button);
        QVERIFY(row);
        // The row is followed by its position: arming changes its label, so it could no longer be
        // found by the old one.
        const int index = int(s.ui().focusables().indexOf(row));
        row->setFocus();
        s.t().clearNotes();
        s.t().press(Qt::Key_Return);
        s.t().settle();
        QCOMPARE(spokenLines(s.t()), QStringList{logged(warning)});
        QVERIFY2(s.t().sent.isEmpty(), "the first press sends nothing");
        QCOMPARE(s.ui().focusedIndex(), index);
        QCOMPARE(s.ui().focusables().at(index)->accessibleName(), armedLabel);
        // Arming redraws the button's text, and that must not reset the field or trim what the
        // player sees in it.
        if (!field.isEmpty())
            QCOMPARE(s.ui().field(field), typed);

        // Pressed without looking the row up again, so it lands wherever the focus is. That shows
        // that two presses of Enter in a row are enough for a keyboard user.
        s.t().press(Qt::Key_Return);
        s.t().settle();
        QCOMPARE(s.t().sent, QStringList{sent});
        QTRY_COMPARE(s.received(), QStringList{sent});
        // Sending uses the confirmation up: the label is back to the first form, and a third press
        // would arm again.
        QCOMPARE(s.ui().focusables().at(index)->accessibleName(), button);
    }

    // The values are keys for the branches in `whatDisarms`, not texts from the screen. A key that
    // no branch tests for runs as "other button", the last `else`.
    void whatDisarms_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("the log opened and closed") << QStringLiteral("log");
        QTest::newRow("another room entered") << QStringLiteral("other room");
        QTest::newRow("the room left") << QStringLiteral("left");
        QTest::newRow("another destructive button pressed") << QStringLiteral("other button");
    }

    // Whatever comes between the two presses, the second press only arms again.
    void whatDisarms()
    {
        QFETCH(QString, between);
        Session s;
        QVERIFY(enter(s, QStringLiteral("salem")));
        const QString owner = QStringLiteral("نقل الملكية إلى Huda");
        s.press(owner);
        // A confirmation is stored as an action together with its subject. Checking it here makes
        // sure there is something to disarm; otherwise the test could pass without having armed
        // anything.
        QVERIFY(s.app().armed(QStringLiteral("owner"), QStringLiteral("Huda")));
        if (between == u"log") {
            s.app().showLog();
            s.ui().back();
        } else if (between == u"other room") {
            // The other room also has salem as host and Huda as a player, so it shows the same
            // ownership button. Only the room's id tells that the confirmation belongs elsewhere.
            QVERIFY(s.push(QStringLiteral(
                R"({"t":"room","room":{"id":"r9","host":"salem","players":["salem","Huda"]}})")));
        } else if (between == u"left") {
            // The player comes back to the same room with the same id, so comparing ids would not
            // be enough: leaving itself has to drop the confirmation.
            QVERIFY(s.push(QStringLiteral(R"({"t":"left"})")));
            QVERIFY(s.push(QStringLiteral(R"({"t":"room","room":%1})").arg(room(u"{}"_qs))));
        } else {
            // Only one confirmation is held at a time: arming the ban on omar replaces the
            // transfer to Huda, and the ownership button returns to its plain label.
            s.press(QStringLiteral("حظر omar من الغرفة"));
        }
        QCOMPARE(s.title(), roomTitle);
        QVERIFY2(s.labels().contains(owner), "the ownership button reads as before");
        s.t().clearNotes();
        s.press(owner);
        // The dangerous outcome is checked first: a press after an interruption must never hand
        // the room over. The comparison below then shows that it gave the warning afresh.
        QVERIFY2(!s.t().sent.contains(QStringLiteral(R"({"t":"owner","name":"Huda"})")),
                 "the press after the interruption should only arm again");
        QCOMPARE(
            spokenLines(s.t()),
            QStringList{logged(QStringLiteral("اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى Huda"))});
    }

    // A new record of the same room (someone joined, an option changed) keeps the
    // confirmation and its label.
    void sameRoomKeepsItArmed()
    {
        Session s;
        QVERIFY(enter(s, QStringLiteral("salem")));
        s.press(QStringLiteral("نقل الملكية إلى Huda"));
        // Three records with the id r1, each of which updates the screen. One could pass by luck
        // of timing; the confirmation has to outlast all of them.
        for (int i = 0; i < 3; ++i)
            QVERIFY(s.push(QStringLiteral(R"({"t":"room","room":%1})").arg(room(u"{}"_qs))));
        QVERIFY(s.labels().contains(QStringLiteral("تأكيد نقل الملكية إلى Huda")));
        // The button is found by its confirmation label, so this press is the second one and
        // sends.
        s.press(QStringLiteral("تأكيد نقل الملكية إلى Huda"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"owner","name":"Huda"})"));
    }

    // Typing a name and pressing Enter in the field prepares the invitation; Enter again in
    // the field never pays. Editing the name disarms it, and the button reads as before.
    void offlineInvitationFromTheField()
    {
        Session s;
        QVERIFY(enter(s, QStringLiteral("salem")));
        s.type(QStringLiteral("invo"), QStringLiteral("نادر"));
        // The first Enter arms the invitation. The next two land in the field again, and unlike a
        // second press on the button they must not confirm, because a held or repeated Enter would
        // otherwise spend ten coins.
        s.t().press(Qt::Key_Return);
        s.t().press(Qt::Key_Return);
        s.t().press(Qt::Key_Return);
        QVERIFY2(!s.t().sent.join(u' ').contains(QStringLiteral("invite_off")),
                 "Enter in the field should never confirm the paid invitation");
        QVERIFY(s.labels().contains(QStringLiteral("تأكيد دعوة نادر بعشر عملات")));
        // The focus must still be in the text field after the redraws; the Backspace below is sent
        // to whichever widget holds it.
        QVERIFY2(qobject_cast<QLineEdit*>(QApplication::focusWidget()),
                 "the focus should stay in the field");

        // Removes the last letter, so "نادر" becomes "ناد". The prepared invitation was for the
        // old name and must not be payable for the new one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        s.t().settle();
        QVERIFY2(s.app().armedSubject(QStringLiteral("invite_off")).isEmpty(),
                 "editing the name should disarm the invitation");
        QVERIFY(s.labels().contains(QStringLiteral("دعوة لاعب غير متصل")));
        // The edited text must survive the label's change back.
        QCOMPARE(s.ui().field(QStringLiteral("invo")), QStringLiteral("ناد"));

        // After the edit two full presses are needed again, and the confirmation now names "ناد",
        // the name that is then sent.
        s.press(QStringLiteral("دعوة لاعب غير متصل"));
        s.press(QStringLiteral("تأكيد دعوة ناد بعشر عملات"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"invite_off","name":"ناد"})"));
        // Once the invitation is sent the field is emptied, so another press cannot invite the
        // same person again without typing.
        QCOMPARE(s.ui().field(QStringLiteral("invo")), QString());
    }

    // A room record that arrives while the player types a chat line and stands on a row keeps
    // both.
    void roomUpdatesKeepFocusAndTypedText()
    {
        Session s;
        QVERIFY(enter(s, QStringLiteral("omar")));
        s.type(QStringLiteral("msg"), QStringLiteral("مساء الخير يا جما"));
        QLineEdit* field = s.ui().inputs().value(QStringLiteral("msg"));
        // Position of the field while omar is outside voice, when the screen has a single voice
        // row above it.
        const int index = int(s.ui().focusables().indexOf(field));
        // Alternates between out of voice and in voice. The tenth record, with `i` equal to 9, has
        // `joined` true, so the loop ends with omar in voice.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(s.push(QStringLiteral(R"({"t":"room","room":%1})")
                               .arg(room(QStringLiteral(R"({"joined":%1})")
                                             .arg(i % 2 ? u"true"_qs : u"false"_qs)))));
        }
        QCOMPARE(s.title(), roomTitle);
        // The voice rows above the field came and went; the focus stayed in it.
        QCOMPARE(s.ui().focusedIndex(), index + 2);
        // The field is looked up again by name, because the redraws may have replaced the widget
        // found before the loop.
        QCOMPARE(QApplication::focusWidget(), s.ui().inputs().value(QStringLiteral("msg")));
        QCOMPARE(s.ui().field(QStringLiteral("msg")), QStringLiteral("مساء الخير يا جما"));
        // Enter in the message field sends the line and then empties the field. That it works here
        // shows the field is still wired up after ten updates.
        s.t().press(Qt::Key_Return);
        QTRY_COMPARE(s.received(),
                     QStringList{QStringLiteral(R"({"t":"chat","text":"مساء الخير يا جما"})")});
        QCOMPARE(s.ui().field(QStringLiteral("msg")), QString());
    }

    // A player joining adds rows above the one in focus: the focus stays on the same player's
    // row, so Enter still acts on the player it was on.
    void roomUpdatesKeepTheFocusedButton()
    {
        Session s;
        QVERIFY(enter(s, QStringLiteral("huda")));
        // Signed in as the moderator, who has removal rows for the other players. A slip of the
        // focus here would remove the wrong person.
        QWidget* row = s.row(QStringLiteral("إخراج omar من الغرفة"));
        QVERIFY(row);
        row->setFocus();
        // Keeps the id r1 but changes the seats: two new names come in, the bot is gone, and omar
        // moves from seat 3 to seat 4. Neither the row's position nor the seat number identifies
        // him any more; his name does.
        QVERIFY(
            s.push(QStringLiteral(R"({"t":"room","room":{"id":"r1","host":"salem","mods":["huda"],)"
                                  R"("players":["salem","Huda","نادر","ليلى","omar"]}})")));
        QCOMPARE(QApplication::focusWidget()->accessibleName(),
                 QStringLiteral("إخراج omar من الغرفة"));
        // The message must still name omar. A focus restored by position alone could rest on
        // another player's row.
        s.t().press(Qt::Key_Return);
        QTRY_COMPARE(s.received(), QStringList{QStringLiteral(R"({"t":"kick","name":"omar"})")});
    }

    // In each case exactly one of `opened` and `spoken` is filled: a link either goes to the
    // browser silently or is refused with a spoken line, never both and never neither.
    void streamLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("https") << QStringLiteral("https://live.example/s")
                               << QStringList{QStringLiteral("https://live.example/s")}
                               << QStringList{};
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << QStringList{}
                                      << QStringList{QStringLiteral("تعذر فتح الرابط")};
        QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << QStringList{}
                                  << QStringList{QStringLiteral("تعذر فتح الرابط")};
        QTest::newRow("a program") << QStringLiteral("C:\\Windows\\calc.exe") << QStringList{}
                                   << QStringList{QStringLiteral("تعذر فتح الرابط")};
    }

    // The link is set by the host, so only web links reach the browser.
    void streamLinks()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, spoken);
        Session s;
        // Signed in as a moderator because the row that plays the stream is there for this role; a
        // plain player does not get it.
        QVERIFY(s.hello(QStringLiteral(R"({"name":"huda"})")));
        QVERIFY(s.push(
            QStringLiteral(
                R"({"t":"room","room":{"id":"r1","host":"salem","mods":["huda"],"stream":"%1"}})")
                .arg(link)));
        s.t().clearNotes();
        s.press(QStringLiteral("تشغيل البث"));
        // The link is recorded in `opened`, where it can be compared. For a web link it must
        // arrive unchanged.
        QCOMPARE(s.t().opened, opened);
        QCOMPARE(s.t().spokenTexts(), spoken);
    }

    // Sharing may report from its own thread; what it says reaches the player on the UI
    // thread.
    void sharingFailureFromItsThread()
    {
        Session s;
        // Being in voice is required: outside it the share button only tells the player to join
        // first, and nothing would start.
        QVERIFY(enter(s, QStringLiteral("omar"), QStringLiteral(R"({"joined":true,"seat":3})")));
        // Clears the calls recorded while entering the room, so the comparison sees only what the
        // button starts. The argument in `share.start(r1)` is the room's id.
        s.play.calls.clear();
        s.press(QStringLiteral("شارك صوت جهازك"));
        QCOMPARE(s.play.calls, QStringList{QStringLiteral("share.start(r1)")});
        // Starting to share hands over a failure callback. An empty one would throw when called in
        // the thread below, so it is checked first.
        QVERIFY(s.play.sharing.fail);
        // Drops the line that says the capture device is being opened; only the failure should
        // remain.
        s.t().clearNotes();
        // The callback is copied into the lambda, so the thread does not read the session's object
        // while the main thread uses it.
        std::thread capture(
            [fail = s.play.sharing.fail] { fail(QStringLiteral("تعذر بدء التقاط الصوت")); });
        // Waits until the callback has returned. It also has to come before the thread object goes
        // out of scope, since destroying a thread that was not joined ends the program.
        capture.join();
        // The message has been handed over but not yet spoken: it is delivered when the main
        // thread's event loop runs, which `QTRY_COMPARE` does while it waits.
        QTRY_COMPARE(spokenLines(s.t()),
                     QStringList{logged(QStringLiteral("تعذر بدء التقاط الصوت"))});
    }
};

// Makes this file a test program of its own, with its own application object, so it can be run
// apart from the other screen tests.
QTEST_MAIN(TestRoomScreen)
#include "tst_room_screen.moc"
