// SPDX-License-Identifier: GPL-3.0-or-later
// The start settings with the room options of every game, and the saved tables, over a real
// connection to the test server: every row, what pressing it sends and says, when success is
// spoken, and what a stream of room records leaves in place.
#include "ScreenKit.h"

#include "common/GameTable.h"
#include "screens/StartSettingsScreen.h"
#include "screens/TablesScreen.h"
#include "ui/Format.h"

#include <QRandomGenerator>

using namespace velmora;
using namespace velmora::test;

namespace {

// The tests compare these titles with the title of the current screen to tell where a press or an
// answer has led.
const QString settingsTitle = QStringLiteral("إعدادات الجولة");
const QString roomTitle = QStringLiteral("الغرفة");
const QString tablesTitle = QStringLiteral("طاولاتي المحفوظة");
// Both offline tests expect this sentence together with an empty list of sent messages: a press
// that cannot reach the server explains itself and leaves nothing queued.
const QString networkError = QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت");

// One option row as the table shows it: label, hint, and the message its press sends.
QString opt(const QString& label, const QString& hint, const QString& key, const QString& value)
{
    // The value goes into the message as raw JSON, so a text value has to bring its own quotes:
    // u"\"slow\"" gives "value":"slow", while true and 15 stay bare. All four places are filled in
    // one pass, so the text put into one is never searched for another.
    return QStringLiteral(R"(%1 | %2 | {"t":"setopt","key":"%3","value":%4})")
        .arg(label, hint, key, value);
}

// The hint is the same whether passing is on or off; only the label and the value to be sent
// change. That is why the cases with stored values can reuse it.
const QString passHint = QStringLiteral("عند السماح يمكن للاعب أن يتنازل عن دوره. الألعاب التي لا "
                                        "تسمح بالتمرير سترفضه برسالة واضحة");
// The cases below pin the whole cycle: fast sends "normal", normal sends "slow", and slow sends
// "fast".
const QString speedHint =
    QStringLiteral("تتحكم في سرعة لعب البوتات على الطاولة. اضغط للتبديل بين سريع وعادي وبطيء");
// The cycle is 0, 15, 30, 60 and back to 0, where 0 is shown as a word instead of a number. The
// test of ten updates walks through it twice and a half.
const QString timerHint = QStringLiteral(
    "إذا انتهى وقت اللاعب لعب الخادم مكانه وأعلن ذلك. اضغط للتبديل: بدون، ١٥، ٣٠، ٦٠ ثانية");

// The three options every game has, as a room without options shows them.
const QStringList everyGame{
    opt(QStringLiteral("تمرير الدور: غير مسموح"), passHint, QStringLiteral("pass"), u"true"_qs),
    opt(QStringLiteral("سرعة البوت: عادي"), speedHint, QStringLiteral("botSpeed"), u"\"slow\""_qs),
    opt(QStringLiteral("وقت الدور: بدون"), timerHint, QStringLiteral("timer"), u"15"_qs),
};

// The opts text is inserted as raw JSON and has to be a complete value. The seats count sets only
// the length of the seat list, not the players, who are three unless the last argument replaces
// them.
QString roomOf(const QString& game, const QString& opts, int seats, const QString& more = {})
{
    // The seat list holds the numbers from 0 up, so four seats give "seats":[0,1,2,3]. Several
    // games show or hide team rows by this count.
    QStringList seatList;
    for (int i = 0; i < seats; ++i)
        seatList.append(QString::number(i));
    // The extra text lands right after the seats, still inside the room object, so it must start
    // with a comma. It may repeat an earlier key: startSettingsRows passes a second "players" and
    // expects the rows of that later list.
    return QStringLiteral(R"({"t":"room","room":{"id":"r1","game":"%1","host":"salem",)"
                          R"("players":["salem","Huda","بوت ١"],"opts":%2,"seats":[%3]%4}})")
        .arg(game, opts, seatList.join(u','), more);
}

// The host of the room, on its start settings.
bool onStartSettings(Session& s, const QString& roomMessage)
{
    // The order matters: the connection must be open before the hello, and the hello must make
    // this client "salem" before a room arrives that names salem as its host. The result is
    // returned instead of checked here because QVERIFY can only leave a function that returns
    // void.
    if (!s.open || !s.hello(QStringLiteral(R"({"name":"salem"})")) || !s.push(roomMessage))
        return false;
    // The room record has brought up the room screen, and its start row is the way in that a host
    // uses.
    s.press(QStringLiteral("بدء اللعبة"));
    // Whatever was said or sent on the way here is dropped, so a caller's lists of spoken and sent
    // lines begin with its own presses.
    s.t().clearNotes();
    return s.title() == settingsTitle;
}

// The two entries differ in each field: six seats and private, two seats and public. The second
// game id is one the client has no name for, so its row is expected to show the id itself.
const QString twoTables = QStringLiteral(
    R"({"t":"tables","list":[{"name":"ليلة الجمعة","game":"uno","max":6,"private":true},)"
    R"({"name":"سريعة","game":"newgame","max":2,"private":false}]})");

// The test server as far as saved tables go: it keeps the list, answers every change with it,
// opens a room for a table, and refuses a fifth table.
struct TableServer
{
    // The lambda keeps the address of this struct, so it must stay where it was built for as long
    // as messages can arrive. Build it before the first press that asks for the list, or that
    // request goes unanswered.
    explicit TableServer(Session& s) : s(s)
    {
        QObject::connect(&s.server(), &TestServer::messageReceived,
                         [this](const QString& text) { onMessage(parseObject(text)); });
    }

    void onMessage(const J& m)
    {
        // The branches below either change the list and run on to the shared answer at the end, or
        // return early because they have answered already or have nothing to answer.
        const QString type = m.str(QStringLiteral("t"));
        const QString name = m.str(QStringLiteral("name"));
        // A name that is already in the list is not looked for, so saving it twice gives two
        // entries.
        if (type == u"table_save") {
            // The size is checked before the new table is added: with three saved the fourth goes
            // in, with four saved the next one is refused.
            if (list.size() >= 4) {
                // A refusal sends the error alone and no list. The client takes a list as the sign
                // that a save succeeded, so sending one here would blur the two outcomes.
                s.server().push(QStringLiteral(R"({"t":"error","msg":"illegal"})"));
                return;
            }
            // Only these four fields are kept, so the message type of the request does not end up
            // in the stored table.
            J table{{QStringLiteral("name"), name},
                    {QStringLiteral("game"), m.str(QStringLiteral("game"))},
                    {QStringLiteral("max"), m.integer(QStringLiteral("max"))},
                    {QStringLiteral("private"), m.boolean(QStringLiteral("private"))}};
            list.push_back(table);
        } else if (type == u"table_del") {
            // Every entry with the name goes. A name that is not there changes nothing, and the
            // client still gets the list as its answer.
            std::erase_if(
                list, [&](const Value& v) { return asJ(v).str(QStringLiteral("name")) == name; });
        } else if (type == u"table_open") {
            // The answer is a fixed room, whichever table was named. It is enough to bring the
            // client to the room screen, and a test that cares about the name has to look at the
            // request.
            s.server().push(QStringLiteral(R"({"t":"room","room":{"id":"t1","host":"salem",)"
                                           R"("players":["salem"],"game":"uno"}})"));
            return;
        } else if (type != u"tables") {
            return;
        }
        // The request, a save and a deletion all end here with the complete list, never with only
        // the change, so the client can redraw from one message.
        s.server().push(Json::write(
            J{{QStringLiteral("t"), QStringLiteral("tables")}, {QStringLiteral("list"), list}}));
    }

    // This is only a reference, so the session has to be created before this struct and outlive
    // it.
    Session& s;
    // Tests may fill the list directly, without messages, to start from a given state such as four
    // saved tables.
    List list;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one without that ending. A test with rows runs once per row, so the two names and the
// column names and types must match.
class TestStartTables : public QObject
{
    Q_OBJECT

private slots:
    // Each case lists the expected rows in full and in screen order, because the test compares
    // order as well as text. The value in a row is the one its press asks for, not the one shown:
    // "timer" reads as none and sends 15.
    void optionRows_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("opts");
        // The number of seats decides whether some team rows appear at all, so those games come
        // with more than one count.
        QTest::addColumn<int>("seats");
        QTest::addColumn<QStringList>("rows");

        // Every game with no options stored, then the values that matter.
        QTest::newRow("uno")
            << u"uno"_qs << u"{}"_qs << 4
            << QStringList{opt(QStringLiteral("مهلة نداء أونو: مفتوحة"),
                               QStringLiteral("اضغط للتبديل بين مفتوحة و٣ ثوان و٥ ثوان"),
                               QStringLiteral("callWin"), u"3000"_qs),
                           opt(QStringLiteral("تراكم اسحب اثنتين: متوقف"),
                               QStringLiteral(
                                   "يمكن الرد على اسحب اثنتين بمثلها فتتراكم على التالي"),
                               QStringLiteral("stack"), u"true"_qs)} +
                   everyGame;
        // The common three are not always last: here one option of the game stands before them and
        // two after. The other cases also fix on which side a game's own rows belong.
        QTest::newRow("farkle")
            << u"farkle"_qs << u"{}"_qs << 4
            << QStringList{opt(QStringLiteral("ترتيب الحجر: من الأقل للأعلى"),
                               QStringLiteral("اضغط للتبديل بين ترتيب النرد"),
                               QStringLiteral("desc"), u"true"_qs)} +
                   everyGame +
                   QStringList{opt(QStringLiteral("فرق: متوقف"),
                                   QStringLiteral("في أربعة لاعبين: اللاعب وشريكه المقابل يجمعان "
                                                  "نقاطًا مشتركة"),
                                   QStringLiteral("teams"), u"true"_qs),
                               opt(QStringLiteral("هدف النقاط: ٢٠٠٠"),
                                   QStringLiteral("اضغط لتغييره إلى ١٠٠٠"),
                                   QStringLiteral("target"), u"1000"_qs)};
        // A target of one round is written in words, while the higher targets are written as
        // numbers. The first press goes from one to 3.
        QTest::newRow("okey") << u"okey"_qs << u"{}"_qs << 4
                              << QStringList{opt(
                                     QStringLiteral("عدد الجولات للفوز: جولة واحدة"),
                                     QStringLiteral("اضغط للتبديل: جولة واحدة أو ٣ أو ٥ أو ٧"),
                                     QStringLiteral("target"), u"3"_qs)} +
                                     everyGame;
        // The unset target is 5, in the middle of the cycle 3, 5, 7, 10, so the first press sends
        // 7.
        QTest::newRow("goalball") << u"goalball"_qs << u"{}"_qs << 4
                                  << QStringList{opt(
                                         QStringLiteral("عدد الأهداف للفوز: ٥"),
                                         QStringLiteral("اضغط للتبديل: ٣ أو ٥ أو ٧ أو ١٠ أهداف"),
                                         QStringLiteral("target"), u"7"_qs)} +
                                         everyGame;
        QTest::newRow("estate")
            << u"estate"_qs << u"{}"_qs << 4
            << QStringList{opt(QStringLiteral("السجن بلا إيجار: متوقف"),
                               QStringLiteral("عند تفعيله لا يدفع اللاعب إيجارًا لمالك مسجون"),
                               QStringLiteral("jailNoRent"), u"true"_qs)} +
                   everyGame;
        // The safe squares are the switch that counts as on when nothing is stored, so the first
        // press sends false. The other two switches start off and send true.
        QTest::newRow("ludo, safe squares unset")
            << u"ludo"_qs << u"{}"_qs << 4
            << QStringList{opt(QStringLiteral("مناطق الأمان: مفعّلة"),
                               QStringLiteral("عند إيقافها يمكن أكل أي قطعة في أي مربع"),
                               QStringLiteral("safe"), u"false"_qs),
                           opt(QStringLiteral("لودو سريع: متوقف"),
                               QStringLiteral("يفوز من يدخل قطعتين فقط بدل أربع"),
                               QStringLiteral("quick"), u"true"_qs),
                           opt(QStringLiteral("أكل إجباري: متوقف"),
                               QStringLiteral("إذا أمكن أكل قطعة خصم فيجب عليك أكلها"),
                               QStringLiteral("kill"), u"true"_qs)} +
                   everyGame;
        QTest::newRow("domino")
            << u"domino"_qs << u"{}"_qs << 4
            << everyGame +
                   QStringList{opt(QStringLiteral("مجموعة كبيرة: متوقف"),
                                   QStringLiteral("دومينو بأحجار حتى تسعة وعشرة أحجار لكل لاعب"),
                                   QStringLiteral("big"), u"true"_qs)};
        // These rows are shared by every miles case. The case with the highest limit picks the
        // last two by index, so a new row or another order here has to be followed there.
        const QStringList milesRows{
            opt(QStringLiteral("حد نقاط المباراة: ٥٠٠٠"), QStringLiteral("اضغط لتغييره إلى ١٠٠٠٠"),
                QStringLiteral("limit"), u"10000"_qs),
            opt(QStringLiteral("تكديس الأعطال: متوقف"),
                QStringLiteral("إذا كان مفعّلًا يمكن مهاجمة سيارة متوقفة وتتراكم أعطالها"),
                QStringLiteral("accum"), u"true"_qs),
            opt(QStringLiteral("إعادة خلط المتروك: متوقف"),
                QStringLiteral("إذا كان مفعّلًا تعود الأوراق المتروكة إلى المجموعة ولا تنتهي "
                               "الجولة إلا بالوصول"),
                QStringLiteral("reshuffle"), u"true"_qs),
            opt(QStringLiteral("بلا ردّ بالحيلة: متوقف"),
                QStringLiteral("إذا كان مفعّلًا لا يمكن إسقاط الهجوم بورقة الحماية بعد وقوعه"),
                QStringLiteral("notricks"), u"true"_qs)};
        // The place in the hint stays open because it names the count the next press would set: a
        // room with two teams reads "3" here, and one with three teams reads "2".
        const QString teamsHint =
            QStringLiteral("كل فريق يشترك في سيارة واحدة. اضغط لتغييره إلى %1");
        // With five seats the row for the number of teams is missing; the cases with four and six
        // seats have it.
        QTest::newRow("miles, five seats: no teams")
            << u"miles"_qs << u"{}"_qs << 5 << everyGame + milesRows;
        // No team count is stored, so it reads as 2 and the press sends 3.
        QTest::newRow("miles, four seats")
            << u"miles"_qs << u"{}"_qs << 4
            << everyGame + milesRows +
                   QStringList{opt(QStringLiteral("عدد الفرق: ٢"), teamsHint.arg(u"٣"),
                                   QStringLiteral("teams"), u"3"_qs)};
        // A stored limit of 0 counts as unset: the expected rows are the same milesRows, which
        // show 5000 and send 10000. The stored three teams are honoured, and the press goes back
        // to 2.
        QTest::newRow("miles, six seats, three teams, limit 0")
            << u"miles"_qs << u"{\"teams\":3,\"limit\":0}"_qs << 6
            << everyGame + milesRows +
                   QStringList{opt(QStringLiteral("عدد الفرق: ٣"), teamsHint.arg(u"٢"),
                                   QStringLiteral("teams"), u"2"_qs)};
        // With nothing stored these read as mode "scopa", 11 points and two teams, and the presses
        // send "escoba", 15 and "three".
        const QStringList scopaRows{
            opt(QStringLiteral("النمط: سكوبا، طابق القيمة"),
                QStringLiteral("اضغط للتبديل بين مطابقة القيمة وجمع خمسة عشر"),
                QStringLiteral("mode"), u"\"escoba\""_qs),
            opt(QStringLiteral("نقاط الفوز: ١١"),
                QStringLiteral("أول من يبلغها بفارق نقطتين يفوز. اضغط لتغييرها إلى ١٥"),
                QStringLiteral("target"), u"15"_qs),
            opt(QStringLiteral("اللعب: فريقان"),
                QStringLiteral("في أربعة لاعبين فريقان، وفي ستة فريقان أو ثلاثة. اضغط للتبديل"),
                QStringLiteral("teamMode"), u"\"three\""_qs)};
        QTest::newRow("scopa") << u"scopa"_qs << u"{}"_qs << 4 << everyGame + scopaRows;
        // The hint explains the rule for every number of seats, so it stays the same in all three
        // spades cases whatever mode is stored.
        const QString spadesTeams = QStringLiteral(
            "في أربعة لاعبين فريقان، وفي ستة فريقان أو ثلاثة فرق. في ثلاثة أو خمسة كل لاعب لنفسه. "
            "اضغط للتبديل");
        // The unset target is 400 and goes on to 500. The later case at 500 shows that the press
        // after that wraps to 200.
        QTest::newRow("spades")
            << u"spades"_qs << u"{}"_qs << 4
            << everyGame +
                   QStringList{opt(QStringLiteral("حد نقاط المباراة: ٤٠٠"),
                                   QStringLiteral("أول من يبلغه يفوز. اضغط لتغييره إلى ٥٠٠"),
                                   QStringLiteral("target"), u"500"_qs),
                               opt(QStringLiteral("اللعب: فريقان"), spadesTeams,
                                   QStringLiteral("teamMode"), u"\"three\""_qs)};
        const QString nineTeams = QStringLiteral("من أربعة لاعبين فأكثر: اللاعبون يتوزعون على فرق "
                                                 "بالتناوب في الجلوس، ويخسر الفريق إذا خرج لاعباه");
        // There are six seats, but teams are off, so only the switch is shown. The row for the
        // number of teams needs both the switch and enough seats, as the later ninenine cases
        // show.
        QTest::newRow("ninenine") << u"ninenine"_qs << u"{}"_qs << 6
                                  << everyGame +
                                         QStringList{opt(QStringLiteral("فرق: متوقف"), nineTeams,
                                                         QStringLiteral("teams"), u"true"_qs)};
        // The line starts at 300 and goes on to 400; the later case at 500 wraps back to 300.
        QTest::newRow("bearrush") << u"bearrush"_qs << u"{}"_qs << 4
                                  << everyGame +
                                         QStringList{opt(QStringLiteral("خط النهاية: ٣٠٠"),
                                                         QStringLiteral("اضغط لتغييره إلى ٤٠٠"),
                                                         QStringLiteral("end"), u"400"_qs)};
        // These games have no options of their own and must show exactly the common three. The
        // last entry is no game id at all: an unknown game still gets a usable settings screen.
        for (const char16_t* game :
             {u"snakes",     u"baloot",     u"jackaroo",   u"penalty",
              u"runworld",   u"carrace",    u"echo",       u"football",
              u"pingpong",   u"kungfu",     u"basketball", u"wrestling",
              u"boxing",     u"volleyball", u"darkmaze",   u"zombie",
              u"motostrike", u"knights",    u"survival",   u"a game this client does not know"}) {
            // The id serves both as the name of the case and as its first column. The case name
            // has to be a plain char string, hence the detour through UTF-8.
            QTest::newRow(QString::fromUtf16(game).toUtf8().constData())
                << QString::fromUtf16(game) << u"{}"_qs << 4 << everyGame;
        }

        // A stored number outside the cycle reads as open but does not behave like an unset one:
        // the press sends 0, the start of the cycle, where the unset option sends 3000.
        QTest::newRow("uno, call time 4000 is open")
            << u"uno"_qs << u"{\"callWin\":4000,\"stack\":true}"_qs << 4
            << QStringList{opt(QStringLiteral("مهلة نداء أونو: مفتوحة"),
                               QStringLiteral("اضغط للتبديل بين مفتوحة و٣ ثوان و٥ ثوان"),
                               QStringLiteral("callWin"), u"0"_qs),
                           opt(QStringLiteral("تراكم اسحب اثنتين: مفعّل"),
                               QStringLiteral(
                                   "يمكن الرد على اسحب اثنتين بمثلها فتتراكم على التالي"),
                               QStringLiteral("stack"), u"false"_qs)} +
                   everyGame;
        // From 3000 the press goes on to 5000. The stack option is missing from the stored options
        // and reads as off, so a partly filled set does not disturb the other rows.
        QTest::newRow("uno, three and five seconds")
            << u"uno"_qs << u"{\"callWin\":3000}"_qs << 4
            << QStringList{opt(QStringLiteral("مهلة نداء أونو: ٣ ثوان"),
                               QStringLiteral("اضغط للتبديل بين مفتوحة و٣ ثوان و٥ ثوان"),
                               QStringLiteral("callWin"), u"5000"_qs),
                           opt(QStringLiteral("تراكم اسحب اثنتين: متوقف"),
                               QStringLiteral(
                                   "يمكن الرد على اسحب اثنتين بمثلها فتتراكم على التالي"),
                               QStringLiteral("stack"), u"true"_qs)} +
                   everyGame;
        // Seven is the last of 1, 3, 5, 7, so the press wraps to 1.
        QTest::newRow("okey, seven rounds")
            << u"okey"_qs << u"{\"target\":7}"_qs << 4
            << QStringList{opt(QStringLiteral("عدد الجولات للفوز: ٧"),
                               QStringLiteral("اضغط للتبديل: جولة واحدة أو ٣ أو ٥ أو ٧"),
                               QStringLiteral("target"), u"1"_qs)} +
                   everyGame;
        // All three switches are stored opposite to their unset state, so each label and each
        // value sent is turned round from the earlier ludo case. A stored false for the safe
        // squares must not be mistaken for a missing value.
        QTest::newRow("ludo, safe squares off")
            << u"ludo"_qs << u"{\"safe\":false,\"quick\":true,\"kill\":true}"_qs << 4
            << QStringList{opt(QStringLiteral("مناطق الأمان: متوقفة"),
                               QStringLiteral("عند إيقافها يمكن أكل أي قطعة في أي مربع"),
                               QStringLiteral("safe"), u"true"_qs),
                           opt(QStringLiteral("لودو سريع: مفعّل"),
                               QStringLiteral("يفوز من يدخل قطعتين فقط بدل أربع"),
                               QStringLiteral("quick"), u"false"_qs),
                           opt(QStringLiteral("أكل إجباري: مفعّل"),
                               QStringLiteral("إذا أمكن أكل قطعة خصم فيجب عليك أكلها"),
                               QStringLiteral("kill"), u"false"_qs)} +
                   everyGame;
        // Each of the three holds a value other than its unset one: passing goes back to false,
        // fast goes on to "normal", and 60 wraps to 0.
        QTest::newRow("every game's three, set")
            << u"football"_qs << u"{\"pass\":true,\"botSpeed\":\"fast\",\"timer\":60}"_qs << 4
            << QStringList{opt(QStringLiteral("تمرير الدور: مسموح"), passHint,
                               QStringLiteral("pass"), u"false"_qs),
                           opt(QStringLiteral("سرعة البوت: سريع"), speedHint,
                               QStringLiteral("botSpeed"), u"\"normal\""_qs),
                           opt(QStringLiteral("وقت الدور: ٦٠ ثانية"), timerHint,
                               QStringLiteral("timer"), u"0"_qs)};
        // The unknown speed reads as normal, yet its press sends "fast", the start of the cycle,
        // and not "slow" as from a real normal. The 45 seconds are shown as stored, and the press
        // sends 0.
        QTest::newRow("values outside the cycles")
            << u"football"_qs << u"{\"botSpeed\":\"turbo\",\"timer\":45}"_qs << 4
            << QStringList{everyGame[0],
                           opt(QStringLiteral("سرعة البوت: عادي"), speedHint,
                               QStringLiteral("botSpeed"), u"\"fast\""_qs),
                           opt(QStringLiteral("وقت الدور: ٤٥ ثانية"), timerHint,
                               QStringLiteral("timer"), u"0"_qs)};
        // A text where a switch belongs, a number where a text belongs and a text where a number
        // belongs all count as unset. Both the labels and the values sent equal those of an empty
        // set of options.
        QTest::newRow("values of the wrong kind")
            << u"football"_qs << u"{\"pass\":\"yes\",\"botSpeed\":7,\"timer\":\"abc\"}"_qs << 4
            << everyGame;
        // Slow is the end of the speed cycle and wraps to "fast". The other two rows keep their
        // unset form.
        QTest::newRow("slow bots, empty bot speed reads normal")
            << u"snakes"_qs << u"{\"botSpeed\":\"slow\"}"_qs << 4
            << QStringList{everyGame[0],
                           opt(QStringLiteral("سرعة البوت: بطيء"), speedHint,
                               QStringLiteral("botSpeed"), u"\"fast\""_qs),
                           everyGame[2]};
        // Both options stand at the end of their cycles: 500 wraps to 200, and playing alone goes
        // back to "two".
        QTest::newRow("spades, 500 points alone")
            << u"spades"_qs << u"{\"target\":500,\"teamMode\":\"solo\"}"_qs << 4
            << everyGame +
                   QStringList{opt(QStringLiteral("حد نقاط المباراة: ٥٠٠"),
                                   QStringLiteral("أول من يبلغه يفوز. اضغط لتغييره إلى ٢٠٠"),
                                   QStringLiteral("target"), u"200"_qs),
                               opt(QStringLiteral("اللعب: كل لاعب لنفسه"), spadesTeams,
                                   QStringLiteral("teamMode"), u"\"two\""_qs)};
        // A target below zero reads as the unset 400. In spades "three" is followed by "solo",
        // whereas in scopa it goes straight back to "two".
        QTest::newRow("spades, three teams")
            << u"spades"_qs << u"{\"target\":-1,\"teamMode\":\"three\"}"_qs << 6
            << everyGame +
                   QStringList{opt(QStringLiteral("حد نقاط المباراة: ٤٠٠"),
                                   QStringLiteral("أول من يبلغه يفوز. اضغط لتغييره إلى ٥٠٠"),
                                   QStringLiteral("target"), u"500"_qs),
                               opt(QStringLiteral("اللعب: ثلاثة فرق في ستة لاعبين"), spadesTeams,
                                   QStringLiteral("teamMode"), u"\"solo\""_qs)};
        // All three values are the last of their cycles, so every press wraps: to "scopa", to 11
        // and to "two".
        QTest::newRow("scopa, escoba to 21 in three teams")
            << u"scopa"_qs << u"{\"mode\":\"escoba\",\"target\":21,\"teamMode\":\"three\"}"_qs << 6
            << everyGame +
                   QStringList{
                       opt(QStringLiteral("النمط: إسكوبا، اجمع خمسة عشر"),
                           QStringLiteral("اضغط للتبديل بين مطابقة القيمة وجمع خمسة عشر"),
                           QStringLiteral("mode"), u"\"scopa\""_qs),
                       opt(QStringLiteral("نقاط الفوز: ٢١"),
                           QStringLiteral("أول من يبلغها بفارق نقطتين يفوز. اضغط لتغييرها إلى ١١"),
                           QStringLiteral("target"), u"11"_qs),
                       opt(QStringLiteral("اللعب: ثلاثة فرق في ستة لاعبين"),
                           QStringLiteral("في أربعة لاعبين فريقان، وفي ستة فريقان أو ثلاثة. اضغط "
                                          "للتبديل"),
                           QStringLiteral("teamMode"), u"\"two\""_qs)};
        // Teams are on, but four seats leave no choice of how many, so only the switch is shown.
        QTest::newRow("ninenine, teams in four seats: no team count")
            << u"ninenine"_qs << u"{\"teams\":true}"_qs << 4
            << everyGame + QStringList{opt(QStringLiteral("فرق: مفعّل"), nineTeams,
                                           QStringLiteral("teams"), u"false"_qs)};
        const QString countHint = QStringLiteral("اضغط للتبديل بين فريقين وثلاثة فرق");
        // With six seats and teams on the count gets a row of its own. Nothing is stored for it,
        // so it reads as 2 and the press sends 3.
        QTest::newRow("ninenine, teams in six seats")
            << u"ninenine"_qs << u"{\"teams\":true}"_qs << 6
            << everyGame + QStringList{opt(QStringLiteral("فرق: مفعّل"), nineTeams,
                                           QStringLiteral("teams"), u"false"_qs),
                                       opt(QStringLiteral("عدد الفرق: ٢"), countHint,
                                           QStringLiteral("teamCount"), u"3"_qs)};
        // A stored count of three is shown, and the press goes back to 2. There are only these two
        // counts.
        QTest::newRow("ninenine, three teams in six seats")
            << u"ninenine"_qs << u"{\"teams\":true,\"teamCount\":3}"_qs << 6
            << everyGame + QStringList{opt(QStringLiteral("فرق: مفعّل"), nineTeams,
                                           QStringLiteral("teams"), u"false"_qs),
                                       opt(QStringLiteral("عدد الفرق: ٣"), countHint,
                                           QStringLiteral("teamCount"), u"2"_qs)};
        // The target of -5 reads as the unset 2000, so the press sends 1000. The two switches
        // stored beside it are still honoured.
        QTest::newRow("farkle, high to low, target below zero")
            << u"farkle"_qs << u"{\"desc\":true,\"teams\":true,\"target\":-5}"_qs << 4
            << QStringList{opt(QStringLiteral("ترتيب الحجر: من الأعلى للأقل"),
                               QStringLiteral("اضغط للتبديل بين ترتيب النرد"),
                               QStringLiteral("desc"), u"false"_qs)} +
                   everyGame +
                   QStringList{opt(QStringLiteral("فرق: مفعّل"),
                                   QStringLiteral("في أربعة لاعبين: اللاعب وشريكه المقابل يجمعان "
                                                  "نقاطًا مشتركة"),
                                   QStringLiteral("teams"), u"false"_qs),
                               opt(QStringLiteral("هدف النقاط: ٢٠٠٠"),
                                   QStringLiteral("اضغط لتغييره إلى ١٠٠٠"),
                                   QStringLiteral("target"), u"1000"_qs)};
        QTest::newRow("bearrush, line at 500")
            << u"bearrush"_qs << u"{\"end\":500}"_qs << 4
            << everyGame + QStringList{opt(QStringLiteral("خط النهاية: ٥٠٠"),
                                           QStringLiteral("اضغط لتغييره إلى ٣٠٠"),
                                           QStringLiteral("end"), u"300"_qs)};
        // The limit of 50000 is the top of the cycle and wraps to 1000. Five seats keep the team
        // row away, and the two options that are not stored are taken from milesRows as they are.
        QTest::newRow("miles, the highest limit")
            << u"miles"_qs << u"{\"limit\":50000,\"accum\":true}"_qs << 5
            << everyGame +
                   QStringList{
                       opt(QStringLiteral("حد نقاط المباراة: ٥٠٠٠٠"),
                           QStringLiteral("اضغط لتغييره إلى ١٠٠٠"), QStringLiteral("limit"),
                           u"1000"_qs),
                       opt(QStringLiteral("تكديس الأعطال: مفعّل"),
                           QStringLiteral("إذا كان مفعّلًا يمكن مهاجمة سيارة متوقفة وتتراكم أعطالها"),
                           QStringLiteral("accum"), u"false"_qs),
                       milesRows[2], milesRows[3]};
    }

    // The options the host sees on the start settings, pressed one by one.
    void optionRows()
    {
        QFETCH(QString, game);
        QFETCH(QString, opts);
        QFETCH(int, seats);
        QFETCH(QStringList, rows);
        Session s;
        QVERIFY(onStartSettings(s, roomOf(game, opts, seats)));
        // This presses the whole screen, including the player rows and the start, so the result is
        // longer than the options under test. The heading below them marks where to cut: options,
        // heading, a player, start and back become the options alone.
        QStringList pressed = s.pressEveryRow();
        // The options come first, up to the play-or-watch heading.
        while (!pressed.isEmpty() && !pressed.last().startsWith(u"من يلعب"))
            pressed.removeLast();
        // The loop stops on the heading itself, which is removed here. If there was no heading the
        // list is already empty, and the comparison below fails with a readable difference, not on
        // a removal from an empty list.
        if (!pressed.isEmpty())
            pressed.removeLast();
        QVERIFY(sameRows(pressed, rows));
        // Each option sends one message and the options are pressed first, so the first
        // rows.size() messages belong to them. The messages cross a real connection, hence the
        // waiting comparison.
        QTRY_COMPARE(s.received().mid(0, rows.size()), s.sent.mid(0, rows.size()));
    }

    void startSettingsRows()
    {
        // The room replaces the player list so that a second human is in it, and it skips "HUDA"
        // while the player is called "Huda". The expected row shows Huda as a watcher, so the
        // names are matched without regard to case.
        Session s;
        QVERIFY(onStartSettings(
            s, roomOf(u"football"_qs, u"{}"_qs, 4,
                      QStringLiteral(R"(,"players":["salem","Huda","بوت ١","omar"],)"
                                     R"("skip":["HUDA"])"))));
        // The helper has cleared the announcement of the first opening. The screen is left and
        // opened again below so that the announcement can be read on its own.
        QCOMPARE(s.t().spokenTexts(), QStringList{});
        s.ui().back();
        s.t().clearNotes();
        s.press(QStringLiteral("بدء اللعبة"));
        QCOMPARE(s.t().spokenTexts(),
                 QStringList{QStringLiteral("إعدادات الجولة. خيارات كرة القدم. كل خيار بالضغط عليه "
                                            "يتغير ويُحفظ للجولة القادمة")});
        // The host and the bot are players but get no row to switch. Both name rows send the same
        // kind of message, which carries only the name and not the new state. The start row does
        // two things with one press: it opens the room and sends the start.
        const QStringList rows =
            everyGame +
            QStringList{
                QStringLiteral("من يلعب في هذه الجولة | اضغط على أي اسم لتحويله بين لاعب ومتفرج. "
                               "المضيف يلعب دائمًا | say* اضغط على أي اسم لتحويله بين لاعب ومتفرج. "
                               "المضيف يلعب دائمًا"),
                QStringLiteral(
                    R"(متفرج: Huda | اضغط للتبديل بين لاعب ومتفرج في هذه الجولة | {"t":"skip","name":"Huda"})"),
                QStringLiteral(
                    R"(يلعب: omar | اضغط للتبديل بين لاعب ومتفرج في هذه الجولة | {"t":"skip","name":"omar"})"),
                QStringLiteral(
                    R"(ابدأ الآن | تبدأ اللعبة بهذه الإعدادات، ومن أزلته يجلس متفرجًا، والبوتات تملأ المقاعد الفارغة | open الغرفة + {"t":"start"})"),
                QStringLiteral("رجوع إلى الطاولة |  | open الغرفة"),
            };
        QVERIFY(sameRows(s.pressEveryRow(), rows));
        // Here the complete lists are compared, so a message too many would fail as well as a
        // missing one.
        QTRY_COMPARE(s.received(), s.sent);
    }

    // Room records with keys of the wrong kinds, missing or huge, while the host is on the
    // start settings and then on the room screen: every one is drawn as far as it reads, and
    // the client still answers afterwards.
    void malformedRoomRecords()
    {
        // No session is needed: the records go straight to the dispatcher, which allows thousands
        // of them without a connection. The client is still given the host's name, so the host's
        // rows are drawn.
        TestRoot t;
        t.root->net().setMe(parseObject(QStringLiteral(R"({"name":"salem"})")));
        t.app().dispatch(parseObject(roomOf(u"miles"_qs, u"{}"_qs, 4)));
        t.ui().show(std::make_shared<StartSettingsScreen>(*t.root), true);
        // The seed is fixed so that a failure comes back on the next run with the same records.
        QRandomGenerator random(20260301);
        // These top-level keys of a room record are overwritten with junk. "game" and "opts" are
        // among them, so the sound values set first for each record can be lost as well.
        const QStringList keys{"game",  "opts",    "seats", "players", "skip",  "started",
                               "host",  "mods",    "voice", "voiceMe", "specs", "cmute",
                               "phase", "private", "code",  "max",     "stream"};
        // Most of these games have option rows of their own, which read the keys below; the last
        // id is unknown.
        const QStringList games{"miles", "ninenine", "ludo", "scopa", "uno", "farkle", "x"};
        const QStringList optKeys{"teams",    "teamCount", "limit", "safe",     "target", "timer",
                                  "botSpeed", "callWin",   "mode",  "teamMode", "end",    "pass"};
        // A lambda cannot call itself by name, so it is handed to itself as an argument. Lists and
        // objects come from the last two of eight cases; beyond depth 3 only the first six can be
        // drawn, so the nesting ends at depth 4.
        auto junk = [&random](int depth, auto& self) -> Value {
            switch (random.bounded(depth > 3 ? 6 : 8)) {
            case 0:
                return Value();
            case 1:
                return Value(random.bounded(2) == 1);
            case 2:
                // Neither number fits a 32-bit integer: the first is far beyond any integer type,
                // and the second is one below the smallest 32-bit value.
                return Value(random.bounded(2) ? 1e300 : -2147483649.0);
            case 3:
                // The upper bound is exclusive, so this gives -3 to 11: small numbers around those
                // a seat, a count or an option could hold, and some below zero.
                return Value(double(random.bounded(-3, 12)));
            case 4:
                // This is the client's own name, so junk in a list of players or as the host can
                // still match the person playing.
                return Value(QStringLiteral("salem"));
            case 5:
                return Value(QString());
            case 6: {
                List list;
                // The list has 0 to 11 entries, each drawn anew, so one list can mix all kinds of
                // values.
                for (int i = int(random.bounded(12)); i > 0; --i)
                    list.push_back(self(depth + 1, self));
                return Value(std::move(list));
            }
            default: {
                J object;
                for (int i = int(random.bounded(4)); i > 0; --i)
                    object.put(QStringLiteral("joined"), self(depth + 1, self));
                return Value(std::move(object));
            }
            }
        };
        for (int n = 0; n < 2000; ++n) {
            // The id stays the same throughout, so the records are updates of one room and not a
            // series of different rooms.
            J record{{QStringLiteral("id"), QStringLiteral("r1")},
                     {QStringLiteral("game"), games.at(random.bounded(games.size()))}};
            // Up to four options get junk inside an object that is itself well formed. The loop
            // after it can replace the whole object, so both levels are covered.
            J opts;
            for (int i = int(random.bounded(5)); i > 0; --i)
                opts.put(optKeys.at(random.bounded(optKeys.size())), junk(0, junk));
            record.put(QStringLiteral("opts"), opts);
            for (int i = int(random.bounded(6)); i > 0; --i)
                record.put(keys.at(random.bounded(keys.size())), junk(0, junk));
            t.app().dispatch(
                J{{QStringLiteral("t"), QStringLiteral("room")}, {QStringLiteral("room"), record}});
            // The switch comes after the record with n = 1000 has been dispatched: 1001 records
            // meet the start settings, and the remaining 999 meet the room screen below it.
            if (n == 1000)
                t.ui().back();
        }
        t.settle();
        QCOMPARE(t.ui().current()->title(), roomTitle);
        // The notes are cleared so that nothing said during the flood can stand in for the one
        // sentence expected next.
        t.clearNotes();
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"error","msg":"room_full"})")));
        QCOMPARE(t.spokenTexts(), QStringList{QStringLiteral("الغرفة ممتلئة")});
    }

    void startSettingsWithoutAGame_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("row");
        QTest::newRow("no room") << QString()
                                 << QStringLiteral("لا توجد غرفة مفتوحة | ارجع إلى الردهة وافتح "
                                                   "غرفة أولًا | open الردهة");
        // The host may have the settings open when the game is already running. The record has no
        // game, players or options, and the single row must not depend on them.
        QTest::newRow("started")
            << QStringLiteral(R"({"t":"room","room":{"id":"r1","host":"salem","started":true}})")
            << QStringLiteral("اللعبة بدأت | الإعدادات تُضبط قبل البدء فقط | open الغرفة");
    }

    // One row that leads back.
    void startSettingsWithoutAGame()
    {
        QFETCH(QString, room);
        QFETCH(QString, row);
        Session s;
        QVERIFY(s.hello(QStringLiteral(R"({"name":"salem"})")));
        if (!room.isEmpty())
            QVERIFY(s.push(room));
        // The screen is shown directly because the usual way through the room's start row does not
        // exist without a room waiting to start.
        s.ui().show(std::make_shared<StartSettingsScreen>(*s.t().root), true);
        s.t().settle();
        QVERIFY(sameRows(s.pressEveryRow(), QStringList{row}));
    }

    // The host changes one option after another while the server answers each with a new
    // room record: the settings stay, redrawn with the new values, the focus on the same row.
    void startSettingsStayThroughTenUpdates()
    {
        // The test plays the server: after each press it pushes the record a server would send for
        // that choice.
        Session s;
        QVERIFY(onStartSettings(s, roomOf(u"snakes"_qs, u"{}"_qs, 4)));
        QWidget* timer = s.row(QStringLiteral("وقت الدور: بدون"));
        QVERIFY(timer);
        timer->setFocus();
        // The position is remembered as a number, and the label is read from whatever has the
        // focus later. The pointer to the row is not used again, since a redraw may replace the
        // widget.
        const int index = s.ui().focusedIndex();
        // These are the values in the order the presses ask for them, starting after the unset 0.
        // With i % 4 the fourth press sends 0, the fifth 15 again, and the tenth ends on 30.
        const int values[] = {15, 30, 60, 0};
        for (int i = 0; i < 10; ++i) {
            s.t().press(Qt::Key_Return);
            const int value = values[i % 4];
            // The record carries the value the press has just asked for, so the next press is
            // expected to send the one after it.
            QVERIFY(s.push(roomOf(u"snakes"_qs, QStringLiteral(R"({"timer":%1})").arg(value), 4)));
            QCOMPARE(s.title(), settingsTitle);
            QCOMPARE(s.ui().focusedIndex(), index);
            QCOMPARE(QApplication::focusWidget()->accessibleName(),
                     value == 0 ? QStringLiteral("وقت الدور: بدون")
                                : QStringLiteral("وقت الدور: %1 ثانية").arg(arNum(value)));
        }
        // The stack has not grown: if each redraw had shown a new screen there would be more
        // entries, and one step back would lead to an older copy of the settings instead of the
        // room.
        QCOMPARE(s.ui().stack().size(), 1);
        s.ui().back();
        QCOMPARE(s.title(), roomTitle);
        // The expected messages are 15, 30, 60, 0 twice, then 15 and 30. A press that was lost or
        // sent twice during a redraw would shift the list.
        QStringList sent;
        for (int i = 0; i < 10; ++i)
            sent.append(
                QStringLiteral(R"({"t":"setopt","key":"timer","value":%1})").arg(values[i % 4]));
        QTRY_COMPARE(s.received(), sent);
    }

    // The two answers differ only in what is spoken; the press, the move to the room and the
    // message sent are the same for both.
    void startIsSpokenOnceTheRoomSaysSo_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("the room starts")
            << roomOf(u"snakes"_qs, u"{}"_qs, 4, u",\"started\":true"_qs)
            << QStringList{QStringLiteral("بدأت اللعبة")};
        QTest::newRow("the server refuses")
            << QStringLiteral(R"({"t":"error","msg":"forbidden"})")
            << QStringList{QStringLiteral("هذه الصلاحية للمالك فقط")};
    }

    void startIsSpokenOnceTheRoomSaysSo()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, spoken);
        Session s;
        QVERIFY(onStartSettings(s, roomOf(u"snakes"_qs, u"{}"_qs, 4)));
        // The press opens the room screen at once and sends the start, without waiting for the
        // answer. Only the spoken success has to wait.
        s.press(QStringLiteral("ابدأ الآن"));
        QCOMPARE(s.title(), roomTitle);
        QCOMPARE(s.t().sent, QStringList{QStringLiteral(R"({"t":"start"})")});
        QVERIFY2(!s.t().spokenTexts().contains(QStringLiteral("بدأت اللعبة")),
                 "nothing has started before the server says so");
        // What the press itself caused is dropped, so the list below holds only what the answer
        // and the later record lead to.
        s.t().clearNotes();
        QVERIFY(s.push(answer));
        // A later record of the started room says nothing more.
        QVERIFY(s.push(roomOf(u"snakes"_qs, u"{}"_qs, 4, u",\"started\":true"_qs)));
        // In the refused case the started record pushed last must stay silent too: the refusal has
        // ended the wait, so a start that comes afterwards is not reported as the result of this
        // press.
        QCOMPARE(s.t().spokenTexts(), spoken);
        // The comparison above has just shown that something was spoken, so there is a first entry
        // to look at.
        QVERIFY(s.t().spoken.first().recorded);
    }

    // Without a connection the start cannot be on its way: the host hears why and stays.
    void startOffline()
    {
        // This root has no session and so no open connection; the room is handed to the dispatcher
        // directly.
        TestRoot t;
        t.root->net().setMe(parseObject(QStringLiteral(R"({"name":"salem"})")));
        t.app().dispatch(parseObject(roomOf(u"snakes"_qs, u"{}"_qs, 4)));
        t.ui().show(std::make_shared<StartSettingsScreen>(*t.root), true);
        t.settle();
        // The last two rows of the screen are the start and the way back, so the start is found by
        // counting from the end. A row added below it would have to be counted here.
        t.ui().focusables().at(t.ui().focusables().size() - 2)->setFocus();
        t.clearNotes();
        t.press(Qt::Key_Return);
        QCOMPARE(t.sent, QStringList{});
        QCOMPARE(t.spokenTexts(), QStringList{networkError});
        QCOMPARE(t.ui().current()->title(), settingsTitle);
    }

    void tablesRows_data()
    {
        QTest::addColumn<QString>("tables");
        QTest::addColumn<QStringList>("rows");
        // This row closes the screen whether or not tables are saved, so both cases share it.
        const QString saveNew = QStringLiteral(
            "حفظ طاولة جديدة | اختر اللعبة، وتُحفظ بأربعة لاعبين وغرفة عامة | open طاولة جديدة");
        // An empty list gets a row that says so, and pressing it does nothing.
        QTest::newRow("none saved")
            << QStringLiteral(R"({"t":"tables","list":[]})")
            << QStringList{QStringLiteral("لا توجد طاولات محفوظة | احفظ واحدة من الأسفل | nothing"),
                           saveNew};
        // Each table has two rows. The first opens it at once; the second only asks for another
        // press, so no deletion is among the messages. The unknown game is shown by its id.
        QTest::newRow("two saved, one of a game this client does not know")
            << twoTables
            << QStringList{
                   QStringLiteral(
                       R"(افتح ليلة الجمعة | أونو، ٦ لاعبين، خاصة | {"t":"table_open","name":"ليلة الجمعة"})"),
                   QStringLiteral("احذف ليلة الجمعة | حذف من الطاولات المحفوظة | say اضغط الزر "
                                  "مرة أخرى لتأكيد حذف ليلة الجمعة"),
                   QStringLiteral(
                       R"(افتح سريعة | newgame، ٢ لاعبين، عامة | {"t":"table_open","name":"سريعة"})"),
                   QStringLiteral("احذف سريعة | حذف من الطاولات المحفوظة | say اضغط الزر مرة أخرى "
                                  "لتأكيد حذف سريعة"),
                   saveNew};
    }

    // Opened from the lobby, which asks for the list; the answer redraws the screen.
    void tablesRows()
    {
        QFETCH(QString, tables);
        QFETCH(QStringList, rows);
        Session s;
        s.press(tablesTitle);
        QCOMPARE(s.title(), tablesTitle);
        // The title and the limit are spoken on opening, before the server has sent a list.
        QCOMPARE(s.t().spokenTexts(),
                 QStringList{QStringLiteral("طاولاتي المحفوظة. أربع طاولات كحد أقصى")});
        // Opening the screen sends exactly one request, and the test answers it by hand in the
        // next step.
        QTRY_COMPARE(s.received(), QStringList{QStringLiteral(R"({"t":"tables"})")});
        QVERIFY(s.push(tables));
        QVERIFY(sameRows(s.pressEveryRow(), rows));
        // The first message received is the request made on opening. It belongs to no row and is
        // left out before the comparison with what the presses sent.
        QTRY_COMPARE(s.received().mid(1), s.sent);
    }

    void tableNewRows()
    {
        Session s;
        s.ui().show(std::make_shared<TableNewScreen>(*s.t().root), true);
        // The two fields and the privacy row come first, at positions 0 to 2, and the games
        // follow. The offline test relies on this when it picks position 3.
        QStringList rows{
            QStringLiteral("[اسم الطاولة] tname"), QStringLiteral("[عدد اللاعبين] tmax"),
            QStringLiteral("الغرفة: عامة | اضغط للتبديل بين الخاصة والعامة | sound toggle")};
        for (const GameInfo& game : GAME_NAMES) {
            // The game's name appears twice: as the label and, because the name field is empty, as
            // the name of the table. The empty seats field gives 4.
            rows.append(
                QStringLiteral(
                    R"(حفظ طاولة %1 |  | {"t":"table_save","name":"%1","game":"%2","max":4,"private":%3})")
                    .arg(game.name.toString(), game.id.toString(),
                         // The privacy row was pressed first.
                         u"true"_qs));
        }
        QVERIFY(sameRows(s.pressEveryRow(), rows));
        QTRY_COMPARE(s.received(), s.sent);
    }

    void saveTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<bool>("priv");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("spoken");
        // Both fields may stay empty: the table takes the name of the game, and the seats are 4.
        QTest::newRow("both fields empty")
            << QString() << QString() << false << QStringLiteral("لودو")
            << QStringLiteral(
                   R"({"t":"table_save","name":"لودو","game":"ludo","max":4,"private":false})")
            << QStringLiteral("حفظت طاولة لودو");
        // The spaces around the name are removed before sending, and the Arabic-Indic digit is
        // read as 6.
        QTest::newRow("a name, Arabic-Indic seats, private")
            << QStringLiteral("  ليلة الجمعة ") << QStringLiteral("٦") << true
            << QStringLiteral("أونو")
            << QStringLiteral(
                   R"({"t":"table_save","name":"ليلة الجمعة","game":"uno","max":6,"private":true})")
            << QStringLiteral("حفظت طاولة ليلة الجمعة");
        // The client sends twelve seats as typed, without a limit by game.
        QTest::newRow("twelve seats for any game")
            << QStringLiteral("كبيرة") << QStringLiteral("12") << false << QStringLiteral("دومينو")
            << QStringLiteral(
                   R"({"t":"table_save","name":"كبيرة","game":"domino","max":12,"private":false})")
            << QStringLiteral("حفظت طاولة كبيرة");
        // 99999999999 is larger than 2147483647, the highest 32-bit integer. It must fall back to
        // 4, like an empty field, and not wrap round to some other number.
        QTest::newRow("seats that overflow")
            << QStringLiteral("x") << QStringLiteral("99999999999") << false
            << QStringLiteral("سكوبا")
            << QStringLiteral(
                   R"({"t":"table_save","name":"x","game":"scopa","max":4,"private":false})")
            << QStringLiteral("حفظت طاولة x");
        // The word for six is not read as a number, so the seats fall back to 4.
        QTest::newRow("seats that are no number")
            << QStringLiteral("x") << QStringLiteral("ستة") << false << QStringLiteral("سكوبا")
            << QStringLiteral(
                   R"({"t":"table_save","name":"x","game":"scopa","max":4,"private":false})")
            << QStringLiteral("حفظت طاولة x");
    }

    // The privacy is chosen, the fields typed (in any order: the choice keeps them), the game
    // pressed; "حفظت" waits for the server's list, which the saved tables then show.
    void saveTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, seats);
        QFETCH(bool, priv);
        QFETCH(QString, game);
        QFETCH(QString, sent);
        QFETCH(QString, spoken);
        Session s;
        // The server stands ready before the tables screen opens, so it answers the request sent
        // on opening.
        TableServer server(s);
        s.press(tablesTitle);
        // The answer to the first request must be in before a save is pressed. Otherwise that list
        // could be taken for the answer to the save.
        QTRY_VERIFY(s.labels().contains(QStringLiteral("لا توجد طاولات محفوظة")));
        s.press(QStringLiteral("حفظ طاولة جديدة"));
        QCOMPARE(s.title(), QStringLiteral("طاولة جديدة"));
        s.type(QStringLiteral("tname"), name);
        s.type(QStringLiteral("tmax"), seats);
        // The switch is pressed after the fields have been filled, so a redraw that lost them
        // would show here. The name must still have its outer spaces: they are removed only in the
        // message.
        if (priv) {
            s.press(QStringLiteral("الغرفة: عامة"));
            QCOMPARE(s.t().played.last(), QStringLiteral("toggle"));
            // The row keeps the focus although its label has changed, so a keyboard user hears the
            // new state in place.
            QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("الغرفة: خاصة"));
            QCOMPARE(s.ui().field(QStringLiteral("tname")), name);
            QCOMPARE(s.ui().field(QStringLiteral("tmax")), seats);
        }
        // The count of handled messages is taken just before the press. As long as it has not
        // changed, the server's answer has not been handled.
        const int handled = s.handled;
        s.t().clearNotes();
        // The answer may arrive while the press is still being handled: what matters is that
        // nothing is said until it has.
        bool saidEarly = false;
        // The check runs at the moment something is said. Looking only after the press would miss
        // a sentence that came too early if the answer arrived right behind it.
        const QMetaObject::Connection early =
            connect(&s.ui(), &Ui::said, this, [&] { saidEarly |= s.handled == handled; });
        s.press(QStringLiteral("حفظ طاولة ") + game);
        QCOMPARE(s.t().sent, QStringList{sent});
        QTRY_COMPARE(spokenLines(s.t()), QStringList{spoken});
        // The handler works on local variables of this test, and its question is settled once the
        // answer has been spoken.
        disconnect(early);
        QVERIFY2(!saidEarly, "nothing is said before the server's answer");
        // The form stays open after a save, so another table can be saved; one step back leads to
        // the list.
        QCOMPARE(s.title(), QStringLiteral("طاولة جديدة"));
        s.ui().back();
        QCOMPARE(s.title(), tablesTitle);
        // The expected label is made from the spoken sentence by swapping its opening words: "حفظت
        // طاولة لودو" becomes "افتح لودو". The waiting comparison may evaluate this again, which
        // is harmless because a second replacement finds nothing. The list was empty before, so
        // the new table is in the first row.
        QTRY_COMPARE(s.labels().first(), spoken.replace(u"حفظت طاولة"_qs, u"افتح"_qs));
    }

    void saveRefusedOrOffline()
    {
        {
            // The inner block ends the session and its server before the second half builds a root
            // of its own without a connection.
            Session s;
            TableServer server(s);
            // The entries hold only a name, because the limit depends on the number of tables
            // alone. They are put in directly, so the client has not been sent any list yet.
            for (int i = 0; i < 4; ++i)
                server.list.push_back(J{{QStringLiteral("name"), QString::number(i)}});
            s.ui().show(std::make_shared<TableNewScreen>(*s.t().root), true);
            s.t().settle();
            s.t().clearNotes();
            s.press(QStringLiteral("حفظ طاولة أونو"));
            QTRY_COMPARE(s.t().spokenTexts(), QStringList{QStringLiteral("حركة غير صالحة")});
            s.t().clearNotes();
            // A list that arrives later for another reason must stay silent. The refusal has to
            // end the wait for an answer, or this list would pass for the confirmation.
            QVERIFY(s.push(QStringLiteral(R"({"t":"tables","list":[]})")));
            QVERIFY2(s.t().spoken.isEmpty(), "a refused save is never reported as saved");
        }
        TestRoot t;
        t.ui().show(std::make_shared<TableNewScreen>(*t.root));
        t.settle();
        // The name, the seats and the privacy row take positions 0 to 2, so position 3 is the
        // first game.
        t.ui().focusables().at(3)->setFocus();
        t.clearNotes();
        t.press(Qt::Key_Return);
        QCOMPARE(t.sent, QStringList{});
        QCOMPARE(t.spokenTexts(), QStringList{networkError});
        t.clearNotes();
        // A save that was never sent must not leave a wait behind either, so this list has nothing
        // to confirm.
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"tables","list":[]})")));
        QVERIFY2(t.spoken.isEmpty(), "an unsent save is never reported as saved");
    }

    // The choice of privacy lasts the run.
    void privacyIsRemembered()
    {
        Session s;
        s.ui().show(std::make_shared<TableNewScreen>(*s.t().root), true);
        s.press(QStringLiteral("الغرفة: عامة"));
        s.ui().back();
        // This is a new screen object, so the choice has to be kept somewhere that outlives the
        // first one.
        s.ui().show(std::make_shared<TableNewScreen>(*s.t().root), true);
        QVERIFY(s.labels().contains(QStringLiteral("الغرفة: خاصة")));
    }

    // One press opens a room from the table; two delete it, and the list shows it gone.
    void openAndDelete()
    {
        Session s;
        TableServer server(s);
        // The list is taken from the same message the row test uses, so the server starts with
        // both tables without a save.
        server.list = asJ(Json::parse(twoTables)).list(QStringLiteral("list"));
        s.press(tablesTitle);
        QTRY_VERIFY(s.labels().contains(QStringLiteral("احذف سريعة")));

        QWidget* del = s.row(QStringLiteral("احذف ليلة الجمعة"));
        del->setFocus();
        // The row changes its label after the first press, so it is found again by its position
        // and not by its name.
        const int index = s.ui().focusedIndex();
        s.t().clearNotes();
        // The first press only changes the row into a request for confirmation and sends nothing.
        s.t().press(Qt::Key_Return);
        QCOMPARE(s.t().sent, QStringList{});
        QCOMPARE(s.ui().focusables().at(index)->accessibleName(),
                 QStringLiteral("تأكيد حذف ليلة الجمعة"));
        // The focus has stayed on the row, so the same key confirms. This second press sends the
        // deletion, with the name as the only key to the table.
        s.t().press(Qt::Key_Return);
        QCOMPARE(s.t().sent,
                 QStringList{QStringLiteral(R"({"t":"table_del","name":"ليلة الجمعة"})")});
        // Both rows of the deleted table are gone once the server's new list arrives; the other
        // table and the save row keep their order.
        QTRY_COMPARE(s.labels(),
                     (QStringList{QStringLiteral("افتح سريعة"), QStringLiteral("احذف سريعة"),
                                  QStringLiteral("حفظ طاولة جديدة")}));

        s.press(QStringLiteral("افتح سريعة"));
        QTRY_COMPARE(s.title(), roomTitle);
        // The test server opens the same room for every table, so only the message shows that the
        // right name was sent.
        QCOMPARE(s.received().last(), QStringLiteral(R"({"t":"table_open","name":"سريعة"})"));
    }
};

// The macro provides main with an application object. The class is declared in a source file, so
// the generated moc code has to be included below it.
QTEST_MAIN(TestStartTables)
#include "tst_start_tables.moc"
