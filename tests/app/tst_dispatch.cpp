// The controller's handling of every server message type: what it says (and whether the
// announcement is logged), which sounds play, what it sends, what it hands to the game driver
// and voice chat, which state it keeps, and which redraws it causes.
#include "AppTestKit.h"
#include "PlayStandIns.h"

#include "app/Cats.h"
#include "base/BuildConfig.h"
#include "common/Catalogue.h"
#include "ui/Format.h"

#include <QLineEdit>
#include <QRandomGenerator>

using namespace velmora;
using namespace velmora::test;

namespace {

// These titles do double duty: a row gives one to the recorder screen, and the controller's
// behaviour is then expected to depend on it. A rooms message, for example, redraws a screen
// titled as the lobby or the room list but not one titled with the last of these four.
const QString lobby = QStringLiteral("الردهة");
const QString roomList = QStringLiteral("الغرف المفتوحة");
const QString roomTitle = QStringLiteral("الغرفة");
const QString other = QStringLiteral("شاشة أخرى");
// The record held before several rows. Rows with a new record are measured against these numbers,
// 50 coins and 3 wins, so changing either one changes which sounds those rows should expect.
const QString record50 = QStringLiteral(R"({"name":"salem","coins":50,"wins":3})");

// Setup words: "autovoice" (the setting on), "inVoice" (voice chat joined), "sharing" (audio
// sharing on), "gameScreen" (the game screen current), "state" (a game state known),
// "inRoom" (room r1 held), "watching" (spectating).
struct Setup
{
    // When empty, setMe is not called at all, which is different from setting an empty record: the
    // first hello row depends on there being nothing to compare with.
    QString me;    // the player's record before, JSON; empty for none
    QString title; // the current screen's title
    // Looked up by exact text in everyType. A misspelt word is not reported, it simply leaves that
    // part of the setup off.
    QStringList flags;
};

// What entering a room with this many players says.
QString entered(int players)
{
    // The wording does not change with the number, so one player and none use the same sentence. A
    // room record without a players list counts as 0. The line is expected to be spoken but not
    // logged.
    return unlogged(QStringLiteral("الغرفة. معك الآن %1 لاعبين").arg(arNum(players)));
}

// Builds a history message whose matches alternate, starting with a win at index 0. With 0 entries
// the join gives an empty string, so the list becomes [] and the message is still valid JSON.
QString historyMessage(int entries)
{
    QStringList list;
    // The even and odd split here has to match the one that builds the expected lines in
    // tenMatches.
    for (int i = 0; i < entries; ++i)
        list.append(
            QStringLiteral(R"({"game":"ludo","won":%1})").arg(i % 2 == 0 ? u"true" : u"false"));
    return QStringLiteral(R"({"t":"history","list":[%1]})").arg(list.join(u','));
}

// The number of entries and the announced total are separate on purpose: a server may send 25
// entries of 40 players, and the spoken count has to come from the total.
QString playersMessage(const QString& sort, int entries, int total)
{
    QStringList list;
    // The marker %1 occurs twice and arg replaces both, so player p7 has 7 coins. That lets a test
    // tell from the spoken line which entry was read.
    for (int i = 0; i < entries; ++i)
        list.append(QStringLiteral(R"({"name":"p%1","online":false,"coins":%1,"wins":0})").arg(i));
    return QStringLiteral(R"({"t":"players","sort":"%1","total":%2,"list":[%3]})")
        .arg(sort)
        .arg(total)
        .arg(list.join(u','));
}

} // namespace

// Lets a Setup be stored in a test table column and fetched again. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace, and after the
// struct is complete.
Q_DECLARE_METATYPE(Setup)

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    // Each row streams nine values in the order the columns are added here. An empty list is an
    // expectation too: it says that nothing was spoken, played, sent or handed on, so a new side
    // effect of a message makes its row fail.
    void everyType_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("handedOn");
        // Counts the redrawn signals between the message and the end of its handling. Replacing
        // the screen counts as one, just as redrawing the current one does.
        QTest::addColumn<int>("redraws");
        QTest::addColumn<QString>("currentAfter");
        // "name=value": a piece of state after the message (stateOf), JSON or label text.
        QTest::addColumn<QStringList>("after");

        // Ten coins and one win above the record held before, so both comparisons in the row that
        // uses it go upwards.
        const QString helloMe = QStringLiteral(R"({"name":"salem","coins":60,"wins":4})");
        // No record is held before this message, so the 50 coins and 3 wins are not a gain over
        // anything and must stay silent. The record and the coins label are still updated.
        QTest::newRow("hello right after sign-in plays nothing")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"hello","me":%1})").arg(record50)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("me=") + record50, QStringLiteral("coins=العملات: ٥٠")};
        // From 50 to 60 coins and from 3 to 4 wins. The lists are compared in order, so the
        // applause has to come before the coins.
        QTest::newRow("hello with more wins and coins")
            << Setup{record50, lobby, {}} << QStringLiteral(R"({"t":"hello","me":%1})").arg(helloMe)
            << QStringList{} << QStringList{QStringLiteral("applause"), QStringLiteral("coins")}
            << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("me=") + helloMe, QStringLiteral("coins=العملات: ٦٠")};
        // Coins fall from 50 to 20 while the wins stay at 3, so only the spending sound is due and
        // no applause.
        QTest::newRow("hello with coins spent")
            << Setup{record50, lobby, {}}
            << QStringLiteral(R"({"t":"hello","me":{"name":"salem","coins":20,"wins":3}})")
            << QStringList{} << QStringList{QStringLiteral("coins_spend")} << QStringList{}
            << QStringList{} << 0 << lobby << QStringList{QStringLiteral("coins=العملات: ٢٠")};

        // The code in msg is looked up and its text is spoken; the code itself never reaches the
        // player.
        QTest::newRow("error with a listed code")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"error","msg":"room_full"})")
            << QStringList{logged(QStringLiteral("الغرفة ممتلئة"))}
            << QStringList{QStringLiteral("error")} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{};
        // A code the table does not hold gets the general error line, with the same sound, so a
        // newer server cannot leave the player without an answer.
        QTest::newRow("error with an unlisted code")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"error","msg":"no_such_code"})")
            << QStringList{logged(QStringLiteral("حدث خطأ غير متوقع. حاول مرة أخرى"))}
            << QStringList{QStringLiteral("error")} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{};

        QTest::newRow("event of someone joining")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"event","text":"سالم انضم إلى الغرفة"})")
            << QStringList{logged(QStringLiteral("سالم انضم إلى الغرفة"))}
            << QStringList{QStringLiteral("select")} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{};
        // The line is put together from the sender and the text, with the Arabic for "says"
        // between them.
        QTest::newRow("chat line") << Setup{{}, lobby, {}}
                                   << QStringLiteral(R"({"t":"chat","from":"سالم","text":"مرحبا"})")
                                   << QStringList{logged(QStringLiteral("سالم يقول: مرحبا"))}
                                   << QStringList{QStringLiteral("notify")} << QStringList{}
                                   << QStringList{} << 0 << lobby << QStringList{};
        // The separate lines are joined with a full stop and a space into one announcement, and no
        // sound goes with it.
        QTest::newRow("info lines")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"info","lines":["المتصلون ٣","سالم، علي"]})")
            << QStringList{logged(QStringLiteral("المتصلون ٣. سالم، علي"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};

        // The second friend has neither a display name nor an online field: the user name is read
        // instead, and a missing flag counts as offline.
        const QString friendList =
            QStringLiteral(R"([{"name":"ali","disp":"علي","online":true},{"name":"omar"}])");
        // Pending requests are read before the friends themselves. An empty display name, as huda
        // has, falls back to the user name like a missing one. Outgoing requests are not spoken,
        // only kept for the screen to show.
        QTest::newRow("friends with requests, on the friends screen")
            << Setup{{}, QStringLiteral("الأصدقاء"), {}}
            << QStringLiteral(R"({"t":"friends","list":%1,"incoming":[{"name":"huda","disp":""},)"
                              R"({"name":"x","disp":"سين"}],"outgoing":[{"name":"zaid"}]})")
                   .arg(friendList)
            << QStringList{logged(QStringLiteral("طلبات صداقة بانتظارك: huda، سين. الأصدقاء: علي "
                                                 "متصل، omar غير متصل"))}
            << QStringList{} << QStringList{} << QStringList{} << 1 << QStringLiteral("الأصدقاء")
            << QStringList{QStringLiteral("friendList=") + friendList,
                           QStringLiteral("friendOut=[{\"name\":\"zaid\"}]")};
        // The announcement does not depend on the screen, the redraw does: here the line is spoken
        // and nothing is drawn again.
        QTest::newRow("friends empty, elsewhere")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"friends","list":[],"incoming":[],"outgoing":[]})")
            << QStringList{logged(QStringLiteral("قائمة الأصدقاء فارغة"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // The message carries only a name, so the controller asks the server for the whole list
        // again. Nothing answers in this test, so the request itself is the last thing to happen.
        QTest::newRow("friend request")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"freq","from":"huda"})")
            << QStringList{logged(QStringLiteral("طلب صداقة من huda"))}
            << QStringList{QStringLiteral("notify")}
            << QStringList{QStringLiteral(R"({"t":"friends"})")} << QStringList{} << 0 << lobby
            << QStringList{};

        QTest::newRow("unread") << Setup{{}, lobby, {}}
                                << QStringLiteral(R"({"t":"unread","count":3})")
                                << QStringList{logged(QStringLiteral("لديك ٣ رسالة جديدة"))}
                                << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
                                << QStringList{};
        // Differs from the unread row above in one respect that is easy to lose when both are
        // changed together: this line is spoken without being added to the log.
        QTest::newRow("notifcount is not logged")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"notifcount","count":2})")
            << QStringList{unlogged(QStringLiteral("لديك ٢ إشعار جديد. افتح الإشعارات"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        QTest::newRow("notifs empty")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"notifs","list":[]})")
            << QStringList{logged(QStringLiteral("لا توجد إشعارات"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // The list arrives oldest first and is read from its end, so the last entry is heard
        // first.
        QTest::newRow("notifs last first")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"notifs","list":[{"text":"الأول"},{"text":"الثاني"}]})")
            << QStringList{logged(QStringLiteral("الثاني. الأول"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};

        // The totals say 0 games, so a sentence replaces the figures. The empty list is still kept
        // and the statistics screen still redraws.
        QTest::newRow("stats with no match, on the statistics screen")
            << Setup{{}, QStringLiteral("إحصائياتي"), {}}
            << QStringLiteral(R"({"t":"stats","totals":{"games":0,"wins":0},"games":[]})")
            << QStringList{logged(QStringLiteral("لم تلعب مباراة بعد"))} << QStringList{}
            << QStringList{} << QStringList{} << 1 << QStringLiteral("إحصائياتي")
            << QStringList{QStringLiteral("statsGames=[]")};
        // The first identifier has an Arabic name in the catalogue and the second has none. The
        // second must be read as it stands, so that a game added on the server is not dropped from
        // the figures.
        const QString statsGames = QStringLiteral(
            R"([{"game":"uno","games":3,"wins":1},{"game":"newgame","games":2,"wins":1}])");
        QTest::newRow("stats with two games, one unnamed")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"stats","totals":{"games":5,"wins":2},"games":%1})")
                   .arg(statsGames)
            << QStringList{logged(
                   QStringLiteral("٥ مباراة، و٢ فوز. أونو، ١ فوز من ٣. newgame، ١ فوز من ٢"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("statsTotals={\"games\":5,\"wins\":2}"),
                           QStringLiteral("statsGames=") + statsGames};

        // The first ten results of the fifteen: even indexes are wins and odd ones losses, as
        // historyMessage makes them.
        QStringList tenMatches;
        for (int i = 0; i < 10; ++i)
            tenMatches.append(i % 2 == 0 ? QStringLiteral("لودو، فوز")
                                         : QStringLiteral("لودو، خسارة"));
        // The opening words give the full count, 15, while the reading stops after ten matches.
        // Taking the count from the shortened list would wrongly announce 10.
        QTest::newRow("history of fifteen reads ten, on the history screen")
            << Setup{{}, QStringLiteral("سجل المباريات"), {}} << historyMessage(15)
            << QStringList{logged(QStringLiteral("آخر ١٥ مباراة. ") + tenMatches.join(u". "))}
            << QStringList{} << QStringList{} << QStringList{} << 1
            << QStringLiteral("سجل المباريات") << QStringList{};
        QTest::newRow("history empty")
            << Setup{{}, lobby, {}} << historyMessage(0)
            << QStringList{logged(QStringLiteral("لا توجد مباريات في سجلك بعد"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("history=[]")};

        // The online player has the word for "connected" in front of the name. The offline one
        // gets no word at all, unlike in the friends list, where both conditions are spoken.
        QTest::newRow("players by coins")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"players","sort":"coins","total":2,"list":[)"
                              R"({"name":"a","online":true,"coins":5,"wins":1},)"
                              R"({"name":"b","online":false,"coins":2,"wins":0}]})")
            << QStringList{logged(QStringLiteral(
                   "مرتبة بـالعملات. ٢ لاعب. متصل، a، ٥ عملة، ١ فوز. b، ٢ عملة، ٠ فوز"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        QTest::newRow("players by wins")
            << Setup{{}, lobby, {}} << playersMessage(QStringLiteral("wins"), 1, 1)
            << QStringList{logged(QStringLiteral("مرتبة بـالفوز. ١ لاعب. p0، ٠ عملة، ٠ فوز"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        QTest::newRow("players by games")
            << Setup{{}, lobby, {}} << playersMessage(QStringLiteral("games"), 1, 1)
            << QStringList{logged(QStringLiteral("مرتبة بـعدد الألعاب. ١ لاعب. p0، ٠ عملة، ٠ فوز"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // One line for each of p0 to p19, with the index as the coins, so a list that starts late,
        // stops early or changes order does not match.
        QStringList twenty;
        for (int i = 0; i < 20; ++i)
            twenty.append(QStringLiteral("p%1، ").arg(i) + arNum(i) +
                          QStringLiteral(" عملة، ٠ فوز"));
        // Three numbers are kept apart here: 25 entries arrive, 40 is announced as the total and
        // 20 are read. A sort word that is not recognised is described as ordering by name with
        // connected players first.
        QTest::newRow("players in another order read twenty")
            << Setup{{}, lobby, {}} << playersMessage(QStringLiteral("mystery"), 25, 40)
            << QStringList{logged(QStringLiteral("مرتبة بـالاسم، والمتصلون أولًا. ٤٠ لاعب. ") +
                                  twenty.join(u". "))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // With no players the order is not mentioned either; the one sentence stands alone.
        QTest::newRow("players none")
            << Setup{{}, lobby, {}} << playersMessage(QStringLiteral("name"), 0, 0)
            << QStringList{logged(QStringLiteral("لا يوجد لاعبون"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};

        // A club with no matches is still read, with its zeros, rather than being skipped.
        QTest::newRow("clubs_rank")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"clubs_rank","list":[{"name":"النسور","pts":12,"matches":4},)"
                              R"({"name":"الصقور","pts":0,"matches":0}]})")
            << QStringList{logged(
                   QStringLiteral("النسور، ١٢ نقطة من ٤ مباراة. الصقور، ٠ نقطة من ٠ مباراة"))}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        QTest::newRow("clubs_rank empty")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"clubs_rank","list":[]})")
            << QStringList{logged(QStringLiteral("لا توجد أندية بعد"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // Only the strings in the plan are kept: ["uno",7,"ludo"] becomes ["uno","ludo"]. One bad
        // entry costs that entry, not the plan.
        QTest::newRow("club replaces the plan silently")
            << Setup{{}, lobby, {}}
            << QStringLiteral(
                   R"({"t":"club","club":{"name":"النسور","plan":{"games":["uno",7,"ludo"]}}})")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral(R"(clubPlan=["uno","ludo"])")};

        const QString tables =
            QStringLiteral(R"([{"name":"ليلة","game":"uno","max":4,"private":false}])");
        // Nothing is spoken for this type. The screen that lists the tables is redrawn from the
        // kept list, so the list has to be stored before the redraw.
        QTest::newRow("tables, on the saved-tables screen")
            << Setup{{}, QStringLiteral("طاولاتي المحفوظة"), {}}
            << QStringLiteral(R"({"t":"tables","list":%1})").arg(tables) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 1
            << QStringLiteral("طاولاتي المحفوظة")
            << QStringList{QStringLiteral("tables=") + tables};
        // The list is kept even when no screen shows it yet, so a screen opened later has it.
        QTest::newRow("tables, elsewhere")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"tables","list":%1})").arg(tables)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("tables=") + tables};
        // Only the number of entries is spoken; the names stay in the kept list for the screen.
        QTest::newRow("admin_users, on the administration screen")
            << Setup{{}, QStringLiteral("لوحة تحكم المالك"), {}}
            << QStringLiteral(R"({"t":"admin_users","users":[{"name":"a"},{"name":"b"}]})")
            << QStringList{logged(QStringLiteral("المسجلون ٢"))} << QStringList{} << QStringList{}
            << QStringList{} << 1 << QStringLiteral("لوحة تحكم المالك")
            << QStringList{QStringLiteral(R"(adminUsers=[{"name":"a"},{"name":"b"}])")};
        QTest::newRow("gifts, on the gift-codes screen")
            << Setup{{}, QStringLiteral("أكواد الهدايا"), {}}
            << QStringLiteral(R"({"t":"gifts","list":[{"code":"A"},{"code":"B"},{"code":"C"}]})")
            << QStringList{logged(QStringLiteral("الأكواد المنشأة ٣"))} << QStringList{}
            << QStringList{} << QStringList{} << 1 << QStringLiteral("أكواد الهدايا")
            << QStringList{QStringLiteral(R"(gifts=[{"code":"A"},{"code":"B"},{"code":"C"}])")};
        // The link is made from the configured base address, so the row follows the build settings
        // instead of repeating them. The new code is not added to any list here: the controller
        // asks the server for the gift list again.
        QTest::newRow("gift_created")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"gift_created","gift":{"code":"AB12"}})")
            << QStringList{logged(QStringLiteral("أُنشئ الكود AB12. رابط الهدية ") +
                                  QString::fromUtf16(build::giftBase) +
                                  QStringLiteral("?code=AB12"))}
            << QStringList{} << QStringList{QStringLiteral(R"({"t":"gift_list"})")} << QStringList{}
            << 0 << lobby << QStringList{};

        // The 2 counts the personal messages alone. The announcement is kept in its own list and
        // is not part of the number, and the 1 comes from the unread field.
        QTest::newRow("inbox with new messages, on the inbox screen")
            << Setup{{}, QStringLiteral("رسائلي"), {}}
            << QStringLiteral(
                   R"({"t":"inbox","list":[{"from":"a","text":"س"},{"from":"b","text":"ص"}],)"
                   R"("announcements":[{"text":"تحديث"}],"unread":1})")
            << QStringList{logged(QStringLiteral("لديك ٢ رسالة، منها ١ جديدة"))} << QStringList{}
            << QStringList{} << QStringList{} << 1 << QStringLiteral("رسائلي")
            << QStringList{QStringLiteral(R"(announcements=[{"text":"تحديث"}])")};
        // With nothing unread the second half of the sentence is left out, instead of saying that
        // 0 are new.
        QTest::newRow("inbox all read")
            << Setup{{}, lobby, {}}
            << QStringLiteral(
                   R"({"t":"inbox","list":[{"from":"a"}],"announcements":[],"unread":0})")
            << QStringList{logged(QStringLiteral("لديك ١ رسالة"))} << QStringList{} << QStringList{}
            << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral(R"(inbox=[{"from":"a"}])")};
        QTest::newRow("inbox empty")
            << Setup{{}, lobby, {}}
            << QStringLiteral(R"({"t":"inbox","list":[],"announcements":[],"unread":0})")
            << QStringList{logged(QStringLiteral("لا توجد رسائل"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << lobby << QStringList{};
        // This list holds plain strings, not objects with a name as most of the other lists do.
        QTest::newRow("bannedlist")
            << Setup{{}, roomTitle, {}} << QStringLiteral(R"({"t":"bannedlist","list":["x","y"]})")
            << QStringList{logged(QStringLiteral("المحظورون: x، y"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << roomTitle << QStringList{};
        QTest::newRow("bannedlist empty")
            << Setup{{}, roomTitle, {}} << QStringLiteral(R"({"t":"bannedlist","list":[]})")
            << QStringList{logged(QStringLiteral("لا يوجد محظورون في هذه الغرفة"))} << QStringList{}
            << QStringList{} << QStringList{} << 0 << roomTitle << QStringList{};

        const QString rooms = QStringLiteral(
            R"([{"id":"r1","host":"سالم","game":"uno","players":["سالم"],"max":4}])");
        // Rooms are never announced, since the only visible effect is the redraw. Both the lobby
        // and the room list show them, so both are expected to redraw.
        QTest::newRow("rooms, on the lobby")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"rooms","rooms":%1})").arg(rooms)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 1 << lobby
            << QStringList{QStringLiteral("rooms=") + rooms};
        QTest::newRow("rooms, on the room list")
            << Setup{{}, roomList, {}} << QStringLiteral(R"({"t":"rooms","rooms":%1})").arg(rooms)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 1 << roomList
            << QStringList{QStringLiteral("rooms=") + rooms};
        // The list is stored even though this screen has no use for it, and the screen is left
        // undisturbed.
        QTest::newRow("rooms, elsewhere")
            << Setup{{}, other, {}} << QStringLiteral(R"({"t":"rooms","rooms":%1})").arg(rooms)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << other
            << QStringList{QStringLiteral("rooms=") + rooms};

        // One player, so entering this room announces 1. Records in other rows without a players
        // list announce 0.
        const QString openRoom =
            QStringLiteral(R"({"id":"r1","players":["salem"],"started":false})");
        // No room is held before, so this record means entering: the door sounds, the count is
        // spoken and the room screen takes over. The single redraw is the drawing of that new
        // screen.
        QTest::newRow("room not started, from the lobby")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom)
            << QStringList{entered(1)} << QStringList{QStringLiteral("door")} << QStringList{}
            << QStringList{} << 1 << roomTitle
            << QStringList{QStringLiteral("room=") + openRoom, QStringLiteral("watching=false")};
        // The held room has the same id, r1, so this is news about the room and not an entrance:
        // no door and no announcement, only fresh contents.
        QTest::newRow("room again, on the room screen, only redraws")
            << Setup{{}, roomTitle, {QStringLiteral("inRoom")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 1 << roomTitle
            << QStringList{QStringLiteral("room=") + openRoom};
        // The screen already has the room's title, so the title alone cannot decide whether this
        // is an entrance. The id does: r2 against the held r1.
        QTest::newRow("another room, on the room screen, is entered")
            << Setup{{}, roomTitle, {QStringLiteral("inRoom")}}
            << QStringLiteral(R"({"t":"room","room":{"id":"r2"}})") << QStringList{entered(0)}
            << QStringList{QStringLiteral("door")} << QStringList{} << QStringList{} << 1
            << roomTitle << QStringList{QStringLiteral(R"(room={"id":"r2"})")};
        // The host pressing one option after another stays on the start settings.
        QTest::newRow("room again, on the start settings, redraws them")
            << Setup{{}, QStringLiteral("إعدادات الجولة"), {QStringLiteral("inRoom")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 1
            << QStringLiteral("إعدادات الجولة") << QStringList{QStringLiteral("room=") + openRoom};
        // A screen that shows nothing of the room is neither replaced nor redrawn, but the record
        // must be kept for the time the player goes back.
        QTest::newRow("room again, on the log, is only kept")
            << Setup{{}, QStringLiteral("السجل"), {QStringLiteral("inRoom")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << QStringLiteral("السجل")
            << QStringList{QStringLiteral("room=") + openRoom};
        // Same screen and same message as the row where the room is entered; only the held room
        // differs. Without that distinction every change in the room would pull the player out of
        // the lobby.
        QTest::newRow("room again, on the lobby the player went to, is only kept")
            << Setup{{}, lobby, {QStringLiteral("inRoom")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("room=") + openRoom};
        const QString startedRoom = QStringLiteral(R"({"id":"r1","started":true})");
        // A started room with a game state belongs to the game driver, so the controller keeps the
        // record and shows nothing. Opening the room screen here would cover the game.
        QTest::newRow("room started with a state known leaves the screen to the game")
            << Setup{{}, lobby, {QStringLiteral("state")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(startedRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("room=") + startedRoom};
        // The counterpart of the row above: the room has started but there is no state to show a
        // game from, so the player gets the room screen rather than staying in the lobby.
        QTest::newRow("room started with no state yet shows the room")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"room","room":%1})").arg(startedRoom)
            << QStringList{entered(0)} << QStringList{QStringLiteral("door")} << QStringList{}
            << QStringList{} << 1 << roomTitle << QStringList{};
        // The current screen belongs to the game, as the driver reports through its flag. The
        // record is updated beneath it without a redraw, even though no room was held before.
        QTest::newRow("room while the game screen is current")
            << Setup{{}, QStringLiteral("أونو"), {QStringLiteral("gameScreen")}}
            << QStringLiteral(R"({"t":"room","room":%1})").arg(openRoom) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << QStringLiteral("أونو")
            << QStringList{QStringLiteral("room=") + openRoom};
        // A missing record is taken as an empty one, so the kept room is {} and not null, and null
        // stays the mark of being in no room.
        QTest::newRow("room without a record")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"room"})") << QStringList{entered(0)}
            << QStringList{QStringLiteral("door")} << QStringList{} << QStringList{} << 1
            << roomTitle << QStringList{QStringLiteral("room={}")};
        // The setting is on and the player is not yet in voice, so entering sends the join
        // request. Voice chat itself is not called until a later record says the join took place.
        QTest::newRow("room with automatic voice joins voice")
            << Setup{{}, lobby, {QStringLiteral("autovoice")}}
            << QStringLiteral(R"({"t":"room","room":{"id":"r1","voiceMe":{"joined":false}}})")
            << QStringList{entered(0)} << QStringList{QStringLiteral("door")}
            << QStringList{QStringLiteral(R"({"t":"voicejoin"})")} << QStringList{} << 1
            << roomTitle << QStringList{};
        // The seat list is filtered to numbers, so [0,2,"x"] reaches voice chat as [0,2] together
        // with the player's own seat, 2. The microphone is set after the sync. No join request is
        // sent although the setting is on, because voice is already joined.
        QTest::newRow("room in voice syncs voice chat")
            << Setup{{},
                     roomTitle,
                     {QStringLiteral("inRoom"), QStringLiteral("autovoice"),
                      QStringLiteral("inVoice")}}
            << QStringLiteral(R"({"t":"room","room":{"id":"r1","voice":{"joined":[0,2,"x"]},)"
                              R"("voiceMe":{"joined":true,"seat":2,"mic":true}}})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("voice.sync([0,2], 2)"),
                           QStringLiteral("voice.setMic(true)")}
            << 1 << roomTitle << QStringList{};
        // The server's record decides: it says the player is not in voice while the client still
        // is, so voice stops first and audio sharing after it.
        QTest::newRow("room out of voice stops voice and sharing")
            << Setup{{},
                     roomTitle,
                     {QStringLiteral("inRoom"), QStringLiteral("inVoice"),
                      QStringLiteral("sharing")}}
            << QStringLiteral(R"({"t":"room","room":{"id":"r1","voiceMe":{"joined":false}}})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("voice.stop"), QStringLiteral("share.stop")} << 1
            << roomTitle << QStringList{};
        // Entered like a room of one's own, with the same door and announcement. What differs is
        // the watching mark, which the plain room row expects to be false.
        QTest::newRow("spectating")
            << Setup{{}, roomList, {}}
            << QStringLiteral(R"({"t":"spectating","room":{"id":"r2","started":false}})")
            << QStringList{entered(0)} << QStringList{QStringLiteral("door")} << QStringList{}
            << QStringList{} << 1 << roomTitle
            << QStringList{QStringLiteral("watching=true"),
                           QStringLiteral(R"(room={"id":"r2","started":false})")};
        // Leaving has to undo everything that belonged to the room: the record, the game state,
        // the watching mark, the sharing and the driver's own state. Anything left over would be
        // carried into the next room. The room list is asked for again because the lobby shows it.
        QTest::newRow("left returns to the lobby and asks for the list")
            << Setup{{},
                     roomTitle,
                     {QStringLiteral("inRoom"), QStringLiteral("state"), QStringLiteral("sharing"),
                      QStringLiteral("watching")}}
            << QStringLiteral(R"({"t":"left"})") << QStringList{unlogged(lobby)}
            << QStringList{QStringLiteral("door")} << QStringList{QStringLiteral(R"({"t":"list"})")}
            << QStringList{QStringLiteral("share.stop"), QStringLiteral("games.reset")} << 1
            << lobby
            << QStringList{QStringLiteral("room=null"), QStringLiteral("state=null"),
                           QStringLiteral("watching=false")};

        // The controller only passes the message on. Choosing and opening a game screen is the
        // driver's work, and the driver here just records the call, so the lobby stays.
        QTest::newRow("state goes to the game driver")
            << Setup{{}, lobby, {}} << QStringLiteral(R"({"t":"state","seat":0,"view":{}})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("games.onState")} << 0 << lobby << QStringList{};
        QTest::newRow("vaudio") << Setup{{}, roomTitle, {}}
                                << QStringLiteral(R"({"t":"vaudio","d":"AAAA"})") << QStringList{}
                                << QStringList{} << QStringList{}
                                << QStringList{QStringLiteral("voice.onAudio")} << 0 << roomTitle
                                << QStringList{};
        QTest::newRow("voice_peers")
            << Setup{{}, roomTitle, {}} << QStringLiteral(R"({"t":"voice_peers","me":1})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("voice.onPeers")} << 0 << roomTitle << QStringList{};
        QTest::newRow("voice_peer_join")
            << Setup{{}, roomTitle, {}} << QStringLiteral(R"({"t":"voice_peer_join","seat":3})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("voice.onPeerJoin(3)")} << 0 << roomTitle
            << QStringList{};
        // A missing seat becomes -1, which cannot be mistaken for seat 0, a real seat.
        QTest::newRow("voice_peer_join without a seat")
            << Setup{{}, roomTitle, {}} << QStringLiteral(R"({"t":"voice_peer_join"})")
            << QStringList{} << QStringList{} << QStringList{}
            << QStringList{QStringLiteral("voice.onPeerJoin(-1)")} << 0 << roomTitle
            << QStringList{};
        QTest::newRow("rtc") << Setup{{}, roomTitle, {}}
                             << QStringLiteral(R"({"t":"rtc","sdp":"x"})") << QStringList{}
                             << QStringList{} << QStringList{}
                             << QStringList{QStringLiteral("voice.onMessage")} << 0 << roomTitle
                             << QStringList{};

        // What the sign-in screen says when it appears; both rows that end the session expect it
        // first.
        const QString signIn = QStringLiteral("Velmora. سجّل الدخول أو أنشئ حسابًا");
        // Two lines in a fixed order: the new screen announces itself, then the reason is spoken
        // and logged. The other way round, the screen's announcement would come after the reason
        // and could talk over it.
        QTest::newRow("banned signs out")
            << Setup{record50, lobby, {}} << QStringLiteral(R"({"t":"banned"})")
            << QStringList{unlogged(signIn),
                           logged(QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora"))}
            << QStringList{} << QStringList{} << QStringList{} << 1 << QStringLiteral("Velmora")
            << QStringList{QStringLiteral("me={}")};
        QTest::newRow("deleted signs out")
            << Setup{record50, other, {}} << QStringLiteral(R"({"t":"deleted"})")
            << QStringList{unlogged(signIn), logged(QStringLiteral("تم حذف حسابك وبياناتك"))}
            << QStringList{} << QStringList{} << QStringList{} << 1 << QStringLiteral("Velmora")
            << QStringList{QStringLiteral("me={}")};

        // Raises the coins from 50 to 75 and leaves the wins alone.
        const QString richer = QStringLiteral(R"({"name":"salem","coins":75,"wins":3})");
        // The coins go up, as in the hello row, but no sound is expected: the comparison with the
        // old record belongs to hello alone.
        QTest::newRow("me replaces the record on any screen")
            << Setup{record50, lobby, {}} << QStringLiteral(R"({"t":"me","me":%1})").arg(richer)
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("me=") + richer, QStringLiteral("coins=العملات: ٧٥")};
        QTest::newRow("gift_redeemed replaces the record on any screen")
            << Setup{record50, other, {}}
            << QStringLiteral(R"({"t":"gift_redeemed","me":%1})").arg(richer) << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << other
            << QStringList{QStringLiteral("me=") + richer, QStringLiteral("coins=العملات: ٧٥")};
        // Unlike a room message, where a missing record counts as an empty one, here it must not
        // wipe what is held: an empty record is the mark of being signed out.
        QTest::newRow("me without a record keeps the old one")
            << Setup{record50, lobby, {}} << QStringLiteral(R"({"t":"me"})") << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << lobby
            << QStringList{QStringLiteral("me=") + record50};
        // The controller has nothing to do for this type. The row still proves something, because
        // everyType also checks that the screen received the message.
        QTest::newRow("missions are the screen's")
            << Setup{{}, other, {}} << QStringLiteral(R"({"t":"missions","list":[]})")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << other
            << QStringList{};
        // An unknown type is passed to the current screen unchanged and is not reported as an
        // error.
        QTest::newRow("a type nobody knows")
            << Setup{{}, other, {}} << QStringLiteral(R"({"t":"store_items","items":[1]})")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << 0 << other
            << QStringList{};
        QTest::newRow("no type at all")
            << Setup{{}, other, {}} << QStringLiteral(R"({"text":"بلا نوع"})") << QStringList{}
            << QStringList{} << QStringList{} << QStringList{} << 0 << other << QStringList{};
    }

    // Brings the application into the row's starting condition, throws away every trace of doing
    // so, dispatches the one message and compares all the effects. A row therefore sees only what
    // its own message caused.
    void everyType()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, message);
        QFETCH(QStringList, spoken);
        QFETCH(QStringList, played);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, handedOn);
        QFETCH(int, redraws);
        QFETCH(QString, currentAfter);
        QFETCH(QStringList, after);

        TestRoot t;
        // Put in place before anything is dispatched, so that the driver, voice and sharing calls
        // are recorded from the start.
        PlayStandIns play(t.app());
        if (!setup.me.isEmpty())
            t.root->net().setMe(parseObject(setup.me));
        const auto has = [&](const char* flag) {
            return setup.flags.contains(QString::fromLatin1(flag));
        };
        // The mark is set by a real message, which also enters a room and opens its screen. That
        // is why it comes first: the room and the screen are replaced further down, and its sounds
        // are cleared with the other traces.
        if (has("watching"))
            t.app().dispatch(parseObject(QStringLiteral(R"({"t":"spectating","room":{}})")));
        // Set in both directions, so a row without the word does not depend on what the setting is
        // by default.
        t.root->cats().setAutoVoice(has("autovoice"));
        play.voice.inVoice = has("inVoice");
        play.sharing.on = has("sharing");
        play.games.gameScreen = has("gameScreen");
        if (has("state"))
            t.app().setState(parseObject(QStringLiteral(R"({"t":"state","view":{}})")));
        // The id is r1, the same as in most of the room rows, which makes their messages updates.
        // A message with any other id is an entrance.
        if (has("inRoom"))
            t.app().setRoom(parseObject(QStringLiteral(R"({"id":"r1"})")));
        // Held here as well as by the interface, so the test can still ask whether it is the
        // current screen and what it received after the controller may have replaced it.
        auto screen = std::make_shared<RecorderScreen>(*t.root, setup.title);
        t.ui().show(screen);
        // Settling comes before clearing. In the opposite order, something the setup had left
        // pending could arrive later and be counted as an effect of the message.
        t.settle();
        t.clearNotes();
        play.calls.clear();
        // Connected only after the screen has been shown, so its first drawing is not counted.
        int redrawn = 0;
        connect(&t.ui(), &Ui::redrawn, this, [&redrawn] { ++redrawn; });

        t.app().dispatch(parseObject(message));
        t.settle();

        QCOMPARE(spokenLines(t), spoken);
        QCOMPARE(t.played, played);
        QCOMPARE(t.sent, sent);
        QCOMPARE(play.calls, handedOn);
        QCOMPARE(redrawn, redraws);
        // Guards the next line, which reads the title through the pointer. A failed check returns
        // from the test at once.
        QVERIFY2(t.ui().current(), "a screen should be current after any message");
        QCOMPARE(t.ui().current()->title(), currentAfter);
        // Checked only when the screen survived. The list must hold exactly one entry, so a
        // message delivered twice fails as well as one never delivered. Parsing and writing the
        // expected text again puts it into the writer's own form.
        if (t.ui().current() == screen)
            QVERIFY2(screen->received == QStringList{Json::write(parseObject(message))},
                     "the screen current after the handling should get the message, once");
        // Split at the first equals sign only, so a value may contain more of them. For example,
        // "watching=false" asks stateOf for watching and expects false.
        for (const QString& check : after) {
            const qsizetype eq = check.indexOf(u'=');
            const QString name = check.left(eq);
            const QString want = check.mid(eq + 1);
            const QString got = stateOf(t, name);
            // The coins entry is label text and not JSON, so it is compared as it stands. The
            // other values are parsed and written again, so spacing in a row's text does not
            // matter.
            if (name == u"coins")
                QCOMPARE(got, want);
            else
                QCOMPARE(got, Json::write(Json::parse(want)));
        }
    }

    // Every type the controller knows by name is a type the server sends; nothing else is
    // taken for one.
    void catalogueNamesRoundTrip()
    {
        // Relies on the values running from 0 without gaps and on the catch-all being the last of
        // them. A new type has to be added before it, or this loop and the random messages further
        // down will miss it.
        for (int i = 0; i < int(Incoming::other); ++i) {
            const auto type = Incoming(i);
            QVERIFY2(
                incomingOf(wireName(type)) == type,
                qPrintable(QStringLiteral("%1 should be read back as itself").arg(wireName(type))));
        }
        // A comparison that ignored case would accept this as hello.
        QVERIFY2(incomingOf(QStringLiteral("Hello")) == Incoming::other,
                 "types are compared exactly, case included");
        QVERIFY2(incomingOf(QString()) == Incoming::other, "a missing type is no known type");
    }

    // A room entered from deep in the menus becomes the only screen: back goes nowhere.
    void roomReplacesTheWholeStack()
    {
        // Two screens are shown first so that there is a way back to lose; with a single one the
        // final check would say little. No room is held, so the message counts as entering.
        TestRoot t;
        t.ui().show(std::make_shared<RecorderScreen>(*t.root, lobby));
        t.ui().show(std::make_shared<RecorderScreen>(*t.root, roomList), true);
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"room","room":{"id":"r"}})")));
        QCOMPARE(t.ui().current()->title(), roomTitle);
        QVERIFY2(t.ui().stack().isEmpty(), "the room screen should replace the whole stack");
    }

    // Each row pairs a screen with a message that redraws it in place. A message that replaced the
    // screen would not fit here, since the field would go with it.
    void messageRedrawKeepsTypedText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("rooms on the lobby")
            << lobby << QStringLiteral(R"({"t":"rooms","rooms":[]})");
        QTest::newRow("rooms on the room list")
            << roomList << QStringLiteral(R"({"t":"rooms","rooms":[]})");
        // Same id as the room the test holds, so the room is redrawn and not entered again. The
        // new max makes the record differ from the held one.
        QTest::newRow("a new record of the room on the room screen")
            << roomTitle << QStringLiteral(R"({"t":"room","room":{"id":"r1","max":6}})");
        QTest::newRow("a new record of the room on the start settings")
            << QStringLiteral("إعدادات الجولة")
            << QStringLiteral(R"({"t":"room","room":{"id":"r1","max":6}})");
        QTest::newRow("friends on the friends screen")
            << QStringLiteral("الأصدقاء")
            << QStringLiteral(R"({"t":"friends","list":[],"incoming":[],"outgoing":[]})");
        QTest::newRow("inbox on the inbox screen")
            << QStringLiteral("رسائلي")
            << QStringLiteral(R"({"t":"inbox","list":[],"announcements":[],"unread":0})");
    }

    // The player is half-way through a chat line or a reply when the server's message redraws
    // the screen: the line, the cursor and the focus stay.
    void messageRedrawKeepsTypedText()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        TestRoot t;
        // Needed by the two room rows, whose messages would otherwise count as entering a room and
        // replace the screen.
        t.app().setRoom(parseObject(QStringLiteral(R"({"id":"r1"})")));
        t.ui().show(std::make_shared<RecorderScreen>(*t.root, title));
        t.settle();
        // The pointer is kept to compare with the field found under the same key after the redraw.
        QLineEdit* before = t.ui().inputs().value(QStringLiteral("msg"));
        before->setFocus();
        // Inserted at the cursor, as typing would do, and not set as a whole.
        before->insert(QStringLiteral("أهلًا بالجميع"));
        // A place inside the text, neither its start nor its end. Setting a line edit's text moves
        // the cursor to the end, so a field merely refilled with the old text would be caught by
        // the position check.
        before->setCursorPosition(4);
        int redraws = 0;
        connect(&t.ui(), &Ui::redrawn, this, [&redraws] { ++redraws; });

        t.app().dispatch(parseObject(message));
        t.settle();

        // Without this the checks below could pass simply because nothing was redrawn.
        QCOMPARE(redraws, 1);
        QLineEdit* after = t.ui().inputs().value(QStringLiteral("msg"));
        // The very same widget must survive. A new one with copied text would lose the focus and
        // whatever else the widget holds while the player types.
        QVERIFY2(after == before, "the redraw keeps the field being typed in");
        QCOMPARE(after->text(), QStringLiteral("أهلًا بالجميع"));
        QCOMPARE(after->cursorPosition(), 4);
        QVERIFY2(after->hasFocus(), "the focus stays in the field being typed in");
    }

    // Only fields whose key is still on the screen keep their text; a redraw the player asks
    // for (or a screen that clears a field on purpose) starts empty as before.
    void onlySurvivingFieldsKeepText()
    {
        // Switches the second field's key between the two drawings; the first field keeps its key
        // throughout.
        TestRoot t;
        bool second = false;
        // The function runs again at every drawing and reads the switch by reference, so the first
        // drawing has fields a and b and the next one a and c. The screen is given the lobby's
        // identity because a rooms message redraws the lobby.
        auto screen = std::make_shared<RowsScreen>(*t.root, ScreenId::lobby, [&second] {
            RowList r;
            r.input(QStringLiteral("أ"), QStringLiteral("a"));
            r.input(QStringLiteral("ب"), second ? QStringLiteral("c") : QStringLiteral("b"));
            return r.take();
        });
        t.ui().show(screen);
        t.settle();
        t.ui().inputs().value(QStringLiteral("a"))->setText(QStringLiteral("يبقى"));
        t.ui().inputs().value(QStringLiteral("b"))->setText(QStringLiteral("يذهب"));
        second = true;
        // The redraw has to come from a message: that is the kind that carries typed text over.
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"rooms","rooms":[]})")));
        QCOMPARE(t.ui().field(QStringLiteral("a")), QStringLiteral("يبقى"));
        // The new field stands in the old one's row but has another key. Text carried over by
        // position would turn up here.
        QCOMPARE(t.ui().field(QStringLiteral("c")), QString());
        QCOMPARE(t.ui().field(QStringLiteral("b")), QString());

        // Called directly, with no message behind it. Field a has the same key as before and still
        // loses its text, so keeping text depends on what caused the redraw and not only on the
        // key.
        t.ui().refresh();
        QVERIFY2(t.ui().field(QStringLiteral("a")).isEmpty(),
                 "a plain refresh still starts every field empty");
    }

    // Entering, leaving and entering again sends one join request, although the setting stays on
    // all the time. The memory is held by the application object and is not cleared by leaving.
    void automaticVoiceJoinsOncePerRun()
    {
        TestRoot t;
        t.root->cats().setAutoVoice(true);
        const J room = parseObject(QStringLiteral(R"({"t":"room","room":{"id":"r1"}})"));
        t.app().dispatch(room);
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"left"})")));
        t.app().dispatch(room);
        // Counts this exact text only, so the list request sent on leaving does not disturb the
        // result.
        QCOMPARE(t.sent.count(QStringLiteral(R"({"t":"voicejoin"})")), 1);
        QVERIFY2(t.app().autoVoiceDone(), "the automatic join is remembered for the run");
    }

    // Server messages of every known type with fields of the wrong kinds, missing, huge or
    // deeply nested: the controller neither crashes nor stops answering.
    void malformedMessagesAreSurvived()
    {
        // One application takes all the messages, so bad data kept from one of them is still there
        // when the next is handled.
        TestRoot t;
        PlayStandIns play(t.app());
        // This setting and the two marks below open the branches for voice and sharing, which
        // would otherwise be skipped in many of the messages.
        t.root->cats().setAutoVoice(true);
        play.voice.inVoice = true;
        play.sharing.on = true;
        // Names that the handlers read, so the junk lands where it is looked at. The type's own
        // key is not among them, which means a random field cannot overwrite the type.
        const QStringList keys{
            "me",    "msg",    "text",          "from",    "lines", "list", "incoming", "outgoing",
            "count", "totals", "games",         "sort",    "total", "club", "plan",     "users",
            "gift",  "code",   "announcements", "unread",  "rooms", "room", "seat",     "voiceMe",
            "voice", "joined", "mic",           "started", "coins", "wins", "players"};
        // A fixed seed gives the same sequence in every run, so a failure can be repeated.
        QRandomGenerator random(20251222);
        // Held in a std::function because the lambda calls itself for nested values.
        std::function<Value(int)> junk = [&](int depth) -> Value {
            // Cases 0 to 5 are plain values and the rest are containers. Beyond depth 6 only the
            // plain ones can be drawn, which ends the recursion: a container at depth 6 can be
            // filled only with plain values at depth 7.
            switch (random.bounded(depth > 6 ? 6 : 9)) {
            case 0:
                return Value();
            case 1:
                return Value(random.bounded(2) == 1);
            case 2:
                // Both lie outside the range of a signed 64-bit integer, the second only just.
                // Converting such a double to an integer without a range check is undefined in
                // C++.
                return Value(random.bounded(2) ? 1e300 : -9.3e18);
            case 3:
                // Gives whole numbers from -5 to 49, so negative seats and counts occur along with
                // plausible ones.
                return Value(double(random.bounded(-5, 50)));
            case 4:
                return Value(QStringLiteral("نص ") + QString::number(random.bounded(100)));
            case 5:
                // An empty string is a different case from the null value above: the field is
                // present and of a text kind but has nothing in it.
                return Value(QString());
            case 6: {
                List list;
                // The length, 0 to 3, is drawn once when the loop starts, so empty lists occur
                // too.
                for (int i = int(random.bounded(4)); i > 0; --i)
                    list.push_back(junk(depth + 1));
                return Value(std::move(list));
            }
            default: {
                // Reached for two of the nine draws, 7 and 8, so objects are twice as likely as
                // lists.
                J object;
                for (int i = int(random.bounded(5)); i > 0; --i)
                    object.put(keys.at(random.bounded(keys.size())), junk(depth + 1));
                return Value(std::move(object));
            }
            }
        };
        for (int n = 0; n < 3000; ++n) {
            // The upper bound is exclusive, so the catch-all type is never drawn and each message
            // reaches a handler for a known type.
            J m{{QStringLiteral("t"), wireName(Incoming(random.bounded(int(Incoming::other))))}};
            // Up to five fields, and sometimes none, which leaves a message with nothing but its
            // type.
            for (int i = int(random.bounded(6)); i > 0; --i)
                m.put(keys.at(random.bounded(keys.size())), junk(0));
            t.app().dispatch(m);
        }
        // The random messages have spoken many lines of their own. They are settled and cleared
        // first, so that the next comparison sees only the answer to the ordinary error below.
        t.settle();
        t.clearNotes();
        t.app().dispatch(parseObject(QStringLiteral(R"({"t":"error","msg":"room_full"})")));
        // Not crashing is not enough: the controller must still handle a well-formed message
        // exactly as it does in the table above.
        QCOMPARE(spokenLines(t), QStringList{logged(QStringLiteral("الغرفة ممتلئة"))});
    }

    void errorTableIsComplete()
    {
        QCOMPARE(errText(u"network"),
                 QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت"));
        // An empty code is treated like an unlisted one and gets the general line.
        QCOMPARE(errText(u""), QStringLiteral("حدث خطأ غير متوقع. حاول مرة أخرى"));
        // A set drops repeated codes, so it ends up smaller than the table if any code is listed
        // twice, and the sizes no longer agree.
        QSet<QString> codes;
        for (const CodeText& e : ERR)
            codes.insert(e.code.toString());
        QVERIFY2(codes.size() == qsizetype(ERR.size()), "every error code is listed once");
    }

    // The question is whether the first version is strictly newer than the second, so equal
    // versions give false.
    void newer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("result");
        QTest::newRow("same") << QStringLiteral("1.3") << QStringLiteral("1.3") << false;
        // The versions differ in length. The first piece settles it, 2 against 1, before the
        // missing second piece matters.
        QTest::newRow("two against 1.9") << QStringLiteral("2") << QStringLiteral("1.9") << true;
        // Pieces are compared as numbers, 10 against 3. Compared as text, 1.10 would sort before
        // 1.3.
        QTest::newRow("1.10 against 1.3")
            << QStringLiteral("1.10") << QStringLiteral("1.3") << true;
        // A missing piece counts as 0, so these two are equal and neither is newer. In the next
        // row the extra piece is 1, and that is enough.
        QTest::newRow("1.3.0 against 1.3")
            << QStringLiteral("1.3.0") << QStringLiteral("1.3") << false;
        QTest::newRow("1.3.1 against 1.3")
            << QStringLiteral("1.3.1") << QStringLiteral("1.3") << true;
        QTest::newRow("older") << QStringLiteral("1.2.9") << QStringLiteral("1.3") << false;
        // Text that cannot be read as a number must not make a version look newer.
        QTest::newRow("a piece that is not a number")
            << QStringLiteral("1.x") << QStringLiteral("1.0") << false;
        QTest::newRow("empty") << QString() << QStringLiteral("1.3") << false;
        // The second piece is too large for a signed 64-bit integer. It is not taken as a very
        // high number, which would give true, but as one that cannot be read.
        QTest::newRow("huge piece")
            << QStringLiteral("1.99999999999999999999") << QStringLiteral("1.3") << false;
    }

    void newer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, result);
        // Called on the class itself, so this test needs no application or screen.
        QCOMPARE(App::newer(a, b), result);
    }
};

// Supplies main with an application object, which the line edits need before they can be created.
// The include after it brings in the generated meta-object code, because the class is declared in
// a source file and not in a header.
QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
