// SPDX-License-Identifier: GPL-3.0-or-later
// The lobby, the room list, creating a room and joining by code, over a real connection to
// the test server: every row, what pressing it sends and says, and the rules that decide
// what is sent.
#include "ScreenKit.h"

#include "common/GameTable.h"
#include "screens/PickGame.h"
#include "ui/Format.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Compared with what `s.title()` reports, so these must match the screen titles letter for letter.
// The list's title happens to be the same text as the lobby row that opens it.
const QString lobbyTitle = QStringLiteral("الردهة");
const QString listTitle = QStringLiteral("الغرف المفتوحة");

// Two complete records and one sparse one. The third names a game key with no display name and
// leaves out `max`, so its row falls back to the raw key and to "٠ من ٠". Nothing in the message
// says whether it lists rooms to join or games to watch, so the client has to remember which list
// it asked for.
const QString threeRooms = QStringLiteral(
    R"({"t":"rooms","rooms":[{"id":"a1","host":"سالم","game":"uno","players":["سالم","علي"],"max":6},)"
    R"({"id":"b2","host":"هدى","game":"ludo","players":["هدى"],"max":4},)"
    R"({"id":"c3","host":"zaid","game":"newgame","players":[]}]})");

} // namespace

// Every test builds its own `Session` or `TestRoot`, so the watch mode, the held rooms and the
// record of sent messages start fresh each time. Most tests check twice: first what the client did
// at once, then, with `QTRY_COMPARE`, what the server received, since that arrives over the socket
// a little later.
class TestLobbyRooms : public QObject
{
    Q_OBJECT

private slots:
    // An expected row reads "label | hint | effect", with effects joined by " + " when one press
    // has several. After "open" stands the title of the screen that appears, and a JSON object is
    // the message sent.
    void lobbyRows_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("rooms");
        QTest::addColumn<QStringList>("rows");
        // The rows are kept in two groups because the open rooms row stands between them:
        // `common`, then that row, then `areas`, then the owner's row. Joining them in this order
        // also checks the order on screen.
        const QStringList common{
            QStringLiteral("إنشاء غرفة عامة | تظهر لكل اللاعبين | open اختر اللعبة"),
            QStringLiteral("إنشاء غرفة خاصة | برمز من أربعة أرقام | open اختر اللعبة"),
            QStringLiteral("انضمام برمز غرفة |  | open انضمام برمز غرفة"),
            QStringLiteral(
                R"(طاولاتي المحفوظة | أربع طاولات تحفظها وتفتحها بضغطة | open طاولاتي المحفوظة + {"t":"tables"})"),
        };
        // The title after "open" can differ from the row's label: the messages row opens "الرسائل
        // والملفات", and the clubs row opens a screen shared with notifications. The notifications
        // row opens nothing by itself, it only sends `notifs`.
        const QStringList areas{
            QStringLiteral("اللاعبون والأصدقاء | المتصلون والأصدقاء والملفات ولوحة المتصدرين | "
                           "open اللاعبون والأصدقاء"),
            QStringLiteral(
                "الرسائل | رسائلك الخاصة والإعلانات وإدارة الحظر | open الرسائل والملفات"),
            QStringLiteral(R"(الإشعارات | دعوات الغرف ومباريات الأندية | {"t":"notifs"})"),
            QStringLiteral("الأندية | إنشاء نادٍ أو الانضمام إليه ومراسلة أعضائه | open الأندية "
                           "والإشعارات"),
            QStringLiteral("المهام والهدايا | عملاتك ومهامك وكود الهدية | open المهام والهدايا"),
            QStringLiteral(
                "الحساب والإعدادات | ملفك والسجل وتسجيل الخروج | open الحساب والإعدادات"),
        };
        // With no rooms the row still works: only its hint changes, and pressing it opens the list
        // and asks for it all the same.
        const QString noRooms = QStringLiteral(
            R"(الغرف المفتوحة | لا توجد غرف عامة الآن | open الغرف المفتوحة + {"t":"list","watch":false})");
        // The empty `rooms` column makes `lobbyRows` skip the push, so this case sees the lobby
        // before a rooms message has come.
        QTest::newRow("a player, no rooms open")
            << QStringLiteral(R"({"name":"salem"})") << QString()
            << common + QStringList{noRooms} + areas;
        // `owner` in the hello adds one row at the very end and moves no other. The count in the
        // hint is the length of the pushed array, written in Arabic-Indic digits.
        QTest::newRow("the owner, three rooms open")
            << QStringLiteral(R"({"name":"salem","owner":true})") << threeRooms
            << common +
                   QStringList{QStringLiteral(
                       R"(الغرف المفتوحة | المتاح الآن ٣ غرف. للانضمام أو المشاهدة | open الغرف المفتوحة + {"t":"list","watch":false})")} +
                   areas +
                   QStringList{QStringLiteral(
                       R"(لوحة تحكم المالك | الحسابات والحظر وأكواد الهدايا | open لوحة تحكم المالك + {"t":"admin_users"})")};
    }

    void lobbyRows()
    {
        QFETCH(QString, me);
        QFETCH(QString, rooms);
        QFETCH(QStringList, rows);
        Session s;
        QVERIFY(s.open);
        QVERIFY(s.hello(me));
        // The rooms are pushed while the lobby is already showing, so the count has to reach a
        // screen that is drawn.
        if (!rooms.isEmpty())
            QVERIFY(s.push(rooms));
        QCOMPARE(s.title(), lobbyTitle);
        QVERIFY(sameRows(s.pressEveryRow(), rows));
        // `s.sent` is what the client handed over while the rows were pressed. The server must end
        // up with the same messages in the same order, with none lost and none extra.
        QTRY_COMPARE(s.received(), s.sent);
    }

    void lobbyGreets()
    {
        Session s;
        QVERIFY(s.hello(QStringLiteral(R"({"name":"salem"})")));
        // Drops what was spoken while signing in, so the comparison sees only what `toLobby` says.
        // The title and the greeting must come as one utterance.
        s.t().clearNotes();
        s.app().toLobby();
        QCOMPARE(s.t().spokenTexts(), QStringList{QStringLiteral("الردهة. أهلًا salem")});
    }

    // The room count follows the rooms message, and the focus stays where it was.
    void roomsRedrawTheLobbyInPlace()
    {
        // No hello is sent here: the rooms row exists and follows the rooms message without a
        // signed-in name.
        Session s;
        QWidget* row = s.row(QStringLiteral("الغرف المفتوحة"));
        QVERIFY(row);
        row->setFocus();
        // The position is noted, not the widget, so the checks after the push hold whether the row
        // was updated or built anew.
        const int index = s.ui().focusedIndex();
        QVERIFY(s.push(threeRooms));
        QCOMPARE(s.ui().focusedIndex(), index);
        QCOMPARE(s.ui().focusables().at(index)->accessibleDescription(),
                 QStringLiteral("المتاح الآن ٣ غرف. للانضمام أو المشاهدة"));
    }

    // The quick menu's lobby row leaves the player in the room; the lobby leads back to it,
    // and a new record of that room does not drag the player back by itself.
    void lobbyWhileInARoom()
    {
        Session s;
        QVERIFY(s.hello(QStringLiteral(R"({"name":"salem"})")));
        const QString room =
            QStringLiteral(R"({"t":"room","room":{"id":"r1","host":"salem","players":["salem"]}})");
        // The room record by itself moves the player to the room screen. The quick menu is then
        // used to get out without sending `leave`.
        QVERIFY(s.push(room));
        s.app().showQuick();
        s.press(QStringLiteral("الردهة"));
        QCOMPARE(s.title(), lobbyTitle);
        QVERIFY(s.push(room));
        QCOMPARE(s.title(), lobbyTitle);
        // The way back must be the first row, where a player who has just landed in the lobby
        // meets it at once.
        QCOMPARE(s.labels().first(), QStringLiteral("العودة إلى الغرفة"));
        s.t().clearNotes();
        s.press(QStringLiteral("العودة إلى الغرفة"));
        QCOMPARE(s.title(), QStringLiteral("الغرفة"));
        QVERIFY2(s.ui().stack().isEmpty(), "back from the room leaves it, as on entering");
        // The count comes from the `players` array of the record, which holds one name here.
        QCOMPARE(s.t().spokenTexts(), QStringList{QStringLiteral("الغرفة. معك الآن ١ لاعبين")});
        // Going back is a change of screen only. The player never left the room on the server, so
        // sending a `join` here would be wrong.
        QVERIFY(s.t().sent.isEmpty());
    }

    // In both tables the toggle and refresh rows carry the opposite of the `watch` column, while
    // the room rows follow it: with `watch` false, pressing the first two rows sends
    // `"watch":true`, yet the rooms are joined.
    void roomListRows_data()
    {
        QTest::addColumn<bool>("watch");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("open rooms to join")
            << false
            << QStringList{
                   QStringLiteral(
                       R"(مشاهدة الألعاب الجارية | تدخل كمتفرج وتسمع أحداث اللعبة | {"t":"list","watch":true} + say قائمة الألعاب الجارية)"),
                   QStringLiteral(R"(تحديث قائمة الغرف |  | {"t":"list","watch":true})"),
                   QStringLiteral(
                       R"(غرفة سالم، ٢ من ٦ لاعبين | أونو. اضغط للانضمام | {"t":"join","id":"a1"})"),
                   QStringLiteral(
                       R"(غرفة هدى، ١ من ٤ لاعبين | لودو. اضغط للانضمام | {"t":"join","id":"b2"})"),
                   QStringLiteral(
                       R"(غرفة zaid، ٠ من ٠ لاعبين | newgame. اضغط للانضمام | {"t":"join","id":"c3"})"),
               };
        // The toggle's hint is the same in both modes. Its label, its message and the spoken line
        // change, and the room rows turn from `join` into `spectate`.
        QTest::newRow("games running to watch")
            << true
            << QStringList{
                   QStringLiteral(
                       R"(عرض الغرف المفتوحة للانضمام | تدخل كمتفرج وتسمع أحداث اللعبة | {"t":"list","watch":false} + say قائمة الغرف المفتوحة)"),
                   QStringLiteral(R"(تحديث قائمة الغرف |  | {"t":"list","watch":false})"),
                   QStringLiteral(
                       R"(غرفة سالم، ٢ من ٦ لاعبين | أونو. اضغط للمشاهدة | {"t":"spectate","id":"a1"})"),
                   QStringLiteral(
                       R"(غرفة هدى، ١ من ٤ لاعبين | لودو. اضغط للمشاهدة | {"t":"spectate","id":"b2"})"),
                   QStringLiteral(
                       R"(غرفة zaid، ٠ من ٠ لاعبين | newgame. اضغط للمشاهدة | {"t":"spectate","id":"c3"})"),
               };
    }

    // The rooms shown answer the list sent on opening, with the mode the list is in.
    void roomListRows()
    {
        QFETCH(bool, watch);
        QFETCH(QStringList, rows);
        Session s;
        // Set before the list is opened, because opening it sends the request and that request
        // carries the mode.
        s.app().watchMode = watch;
        s.press(QStringLiteral("الغرف المفتوحة"));
        QCOMPARE(s.title(), listTitle);
        // This push stands for the answer to the request sent on opening, which is what ties the
        // three rooms to the mode under test.
        QVERIFY(s.push(threeRooms));
        // The first row flips the mode, so the refresh below it asks in the new one; the rooms
        // keep the mode of the list they answer until new rooms arrive.
        const bool before = s.app().watchMode;
        QStringList pressed = s.pressEveryRow();
        // One row in the list is a toggle, so a full walk over the rows flips the mode exactly
        // once.
        QCOMPARE(s.app().watchMode, !before);
        s.app().watchMode = before;
        QVERIFY(sameRows(pressed, rows));
        // The request sent on opening went out before `pressEveryRow`, so it is not in `s.sent`
        // and is put in front by hand.
        QTRY_COMPARE(s.received(), QStringList{QStringLiteral(R"({"t":"list","watch":%1})")
                                                   .arg(watch ? u"true"_qs : u"false"_qs)} +
                                       s.sent);
    }

    // The lobby asks for open rooms; the quick menu's list, opened in watch mode, asks for the
    // games running, and its rows watch them even before the answer to the toggle comes.
    void rowsActByTheListTheyAnswer()
    {
        Session s;
        // These rooms arrive in the lobby with watch mode off, so they count as open rooms.
        // Setting `watchMode` on the next line changes what will be asked for, not what the held
        // rooms are.
        QVERIFY(s.push(threeRooms));
        s.app().watchMode = true;
        s.app().showQuick();
        s.press(QStringLiteral("الغرف المفتوحة"));
        QTRY_COMPARE(s.received(), QStringList{QStringLiteral(R"({"t":"list","watch":true})")});
        QVERIFY2(s.labels().contains(QStringLiteral("غرفة سالم، ٢ من ٦ لاعبين")),
                 "the rooms held are shown at once");
        // Still the lobby's open rooms, so they are joined.
        s.press(QStringLiteral("غرفة سالم، ٢ من ٦ لاعبين"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"join","id":"a1"})"));
        // The first rooms message after the watch request is its answer, so the same row, with the
        // same label, now spectates. No room record answered the `join`, so the list is still on
        // screen.
        QVERIFY(s.push(threeRooms));
        s.press(QStringLiteral("غرفة سالم، ٢ من ٦ لاعبين"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"spectate","id":"a1"})"));

        // The toggle switches the mode back, but the rooms on screen still belong to the watch
        // list, so the press below must spectate until the next push arrives.
        s.press(QStringLiteral("عرض الغرف المفتوحة للانضمام"));
        s.press(QStringLiteral("غرفة سالم، ٢ من ٦ لاعبين"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"spectate","id":"a1"})"));
        QVERIFY(s.push(threeRooms));
        // The toggle names the mode it would switch to. Offering to watch therefore shows that the
        // list is back to open rooms.
        QCOMPARE(s.labels().first(), QStringLiteral("مشاهدة الألعاب الجارية"));
        s.press(QStringLiteral("غرفة سالم، ٢ من ٦ لاعبين"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"join","id":"a1"})"));
    }

    // Watch mode lasts the whole run: back in the lobby and into the list again, it still
    // watches.
    void watchModeStays()
    {
        Session s;
        s.press(QStringLiteral("الغرف المفتوحة"));
        s.press(QStringLiteral("مشاهدة الألعاب الجارية"));
        s.ui().back();
        QCOMPARE(s.title(), lobbyTitle);
        s.press(QStringLiteral("الغرف المفتوحة"));
        // Only the last message is compared: opening the list the first time and pressing the
        // toggle have each sent a request already.
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"list","watch":true})"));
        QVERIFY(s.push(threeRooms));
        QCOMPARE(s.labels().first(), QStringLiteral("عرض الغرف المفتوحة للانضمام"));
        s.press(QStringLiteral("غرفة هدى، ١ من ٤ لاعبين"));
        QCOMPARE(s.t().sent.last(), QStringLiteral(R"({"t":"spectate","id":"b2"})"));
    }

    // The rule behind the table: blanks around the number are dropped, digits of three scripts are
    // read, and a count from two up to the game's limit is sent as typed. Anything else becomes 4.
    // It is not clamped to the limit: 11 for a game that allows ten gives 4, not 10.
    void seatCounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("max");
        QTest::newRow("8 with blanks, uno")
            << QStringLiteral("  8 ") << QStringLiteral("أونو") << 8;
        // Four is both this game's limit and the fallback, so this row alone can't tell clamping
        // from falling back; the case of 11 with a limit of ten does.
        QTest::newRow("8, ludo allows four") << QStringLiteral("8") << QStringLiteral("لودو") << 4;
        QTest::newRow("2, spades") << QStringLiteral("2") << QStringLiteral("سبيدز") << 2;
        QTest::newRow("6, spades") << QStringLiteral("6") << QStringLiteral("سبيدز") << 6;
        QTest::newRow("11, estate allows ten")
            << QStringLiteral("11") << QStringLiteral("ملاك المدن") << 4;
        QTest::newRow("10, estate") << QStringLiteral("10") << QStringLiteral("ملاك المدن") << 10;
        QTest::newRow("1, below two") << QStringLiteral("1") << QStringLiteral("أونو") << 4;
        QTest::newRow("empty") << QString() << QStringLiteral("دومينو") << 4;
        QTest::newRow("not a number") << QStringLiteral("ستة") << QStringLiteral("سكوبا") << 4;
        QTest::newRow("Arabic-Indic") << QStringLiteral("٨") << QStringLiteral("أونو") << 8;
        QTest::newRow("Arabic-Indic, two digits")
            << QStringLiteral("١٠") << QStringLiteral("أونو") << 10;
        // These digits have code points of their own, apart from the Arabic-Indic ones above, so a
        // reader that maps only one of the two ranges would fail here.
        QTest::newRow("Eastern Arabic-Indic")
            << QStringLiteral("۶") << QStringLiteral("سكوبا") << 6;
        QTest::newRow("mixed digits") << QStringLiteral("1٠") << QStringLiteral("أونو") << 10;
        // A leading plus is accepted and gives 3. The minus in the next row gives the fallback,
        // neither -3 nor 3.
        QTest::newRow("a sign") << QStringLiteral("+3") << QStringLiteral("أونو") << 3;
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("أونو") << 4;
        // Too large for any integer: a failed reading, not a count wrapped round to a small one.
        QTest::newRow("overflow wrapping to 6")
            << QStringLiteral("4294967302") << QStringLiteral("أونو") << 4;
        QTest::newRow("overflow in Arabic-Indic")
            << QStringLiteral("٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩") << QStringLiteral("أونو") << 4;
        // Reading must take the whole text or nothing: "3.5" is not cut to 3, and "3 4" in the
        // next row becomes neither 3 nor 34.
        QTest::newRow("a fraction") << QStringLiteral("3.5") << QStringLiteral("أونو") << 4;
        QTest::newRow("two numbers") << QStringLiteral("3 4") << QStringLiteral("أونو") << 4;
    }

    // Creation sends the count asked for, and says the count actually asked for.
    void seatCounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, game);
        QFETCH(int, max);
        Session s;
        s.press(QStringLiteral("إنشاء غرفة خاصة"));
        QCOMPARE(s.title(), QStringLiteral("اختر اللعبة"));
        s.type(QStringLiteral("players"), typed);
        s.t().clearNotes();
        s.press(game);
        // The message carries the game's id while the row shows its name, so the id is looked up
        // in the same table by name. A name missing from the table would leave it empty.
        QString id;
        for (const GameInfo& info : GAME_NAMES) {
            if (info.name == game)
                id = info.id.toString();
        }
        const QString create =
            QStringLiteral(R"({"t":"create","max":%1,"private":true,"game":"%2"})")
                .arg(max)
                .arg(id);
        QCOMPARE(s.t().sent, QStringList{create});
        // The spoken count is built from `max`, not from `typed`: a player who typed 8 for a game
        // of four hears four, the number that was really sent.
        QCOMPARE(
            spokenLines(s.t()),
            QStringList{QStringLiteral("جارٍ إنشاء غرفة %1 لـ%2 لاعبين").arg(game, arNum(max))});
        // Sending the request does not change the screen. The server has not answered, so the
        // player stays on the choice of game.
        QCOMPARE(s.title(), QStringLiteral("اختر اللعبة"));
        QTRY_COMPARE(s.received(), QStringList{create});
    }

    // Every game, in the table's order, with the field left empty.
    void pickGameRows()
    {
        Session s;
        s.press(QStringLiteral("إنشاء غرفة عامة"));
        // An input field is listed as its label in brackets followed by the field's name. Its walk
        // presses nothing, so it has no effect part.
        QStringList rows{QStringLiteral(
            "[عدد اللاعبين، من اثنين إلى أربعة. أونو وملاك المدن حتى عشرة، وسبيدز من ثلاثة إلى "
            "ستة، وسكوبا حتى ستة] players")};
        for (const GameInfo& game : GAME_NAMES) {
            // Both arguments go into one `arg` call, which fills the two `%1` places with the name
            // and `%2` with the id in a single pass. The empty field gives the fallback of 4, and
            // the public row gives `"private":false`.
            rows.append(
                QStringLiteral(
                    R"(%1 |  | {"t":"create","max":4,"private":false,"game":"%2"} + say جارٍ إنشاء غرفة %1 لـ٤ لاعبين)")
                    .arg(game.name.toString(), game.id.toString()));
        }
        QVERIFY(sameRows(s.pressEveryRow(), rows));
        QTRY_COMPARE(s.received(), s.sent);
    }

    // Without a connection nothing is on its way: the player hears why, not "creating".
    void creatingOffline()
    {
        // A bare `TestRoot` is used in place of a `Session`, so no server is connected. The screen
        // is shown directly for the same reason.
        TestRoot t;
        t.ui().show(std::make_shared<PickGame>(*t.root, false));
        t.settle();
        for (QWidget* w : t.ui().focusables()) {
            if (w->accessibleName() == u"أونو")
                w->setFocus();
        }
        t.clearNotes();
        t.press(Qt::Key_Return);
        // The message must not be recorded as sent either, and the error sound below goes with the
        // spoken reason.
        QCOMPARE(t.sent, QStringList{});
        QCOMPARE(spokenLines(t),
                 QStringList{QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت")});
        QCOMPARE(t.played, QStringList{QStringLiteral("error")});
    }

    // The code is sent trimmed and in Latin digits whatever script it was typed in. An empty code
    // is not stopped by the client: it goes out as "" and the server refuses it.
    void joinByCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("Latin digits with blanks")
            << QStringLiteral(" 4821  ") << QStringLiteral(R"({"t":"join","code":"4821"})");
        QTest::newRow("Arabic-Indic digits, as the code is heard")
            << QStringLiteral("٤٨٢١") << QStringLiteral(R"({"t":"join","code":"4821"})");
        QTest::newRow("Eastern Arabic-Indic digits")
            << QStringLiteral("۴۸۲۱") << QStringLiteral(R"({"t":"join","code":"4821"})");
        QTest::newRow("empty") << QString() << QStringLiteral(R"({"t":"join","code":""})");
    }

    // Enter in the code field presses "انضم"; the server's room record takes the player in,
    // its refusal is spoken and the screen stays.
    void joinByCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Session s;
        // Connected before the join screen is opened, so the answer is ready when the code
        // arrives. Messages other than `join` are ignored; code 4821 gets a room record and any
        // other code gets an error.
        QObject::connect(&s.server(), &TestServer::messageReceived, [&s](const QString& text) {
            const J m = parseObject(text);
            if (m.str(QStringLiteral("t")) != u"join")
                return;
            s.server().push(m.str(QStringLiteral("code")) == u"4821"
                                ? QStringLiteral(R"({"t":"room","room":{"id":"r7","host":"هدى",)"
                                                 R"("players":["هدى","salem"]}})")
                                : QStringLiteral(R"({"t":"error","msg":"room_not_found"})"));
        });
        s.press(QStringLiteral("انضمام برمز غرفة"));
        QCOMPARE(s.labels(), (QStringList{QStringLiteral("رمز الغرفة"), QStringLiteral("انضم")}));
        s.type(QStringLiteral("code"), typed);
        s.t().clearNotes();
        s.t().press(Qt::Key_Return);
        QTRY_COMPARE(s.received(), QStringList{sent});
        // The expected message also decides the expected outcome, in step with the handler above:
        // a row added with another code would take the refusal branch.
        if (sent.contains(u"4821")) {
            QTRY_COMPARE(s.title(), QStringLiteral("الغرفة"));
            QVERIFY2(s.ui().stack().isEmpty(), "the room replaces the whole stack");
        } else {
            // The server sends only the key `room_not_found`; the player must hear the Arabic
            // sentence for it.
            QTRY_VERIFY(s.t().spokenTexts().contains(
                QStringLiteral("الغرفة غير موجودة أو الرمز غير صحيح")));
            QCOMPARE(s.title(), QStringLiteral("انضمام برمز غرفة"));
        }
    }
};

// Supplies `main` with the Qt application object the widgets need. The `.moc` include below it is
// required because a class with `Q_OBJECT` is defined in a source file and not in a header.
QTEST_MAIN(TestLobbyRooms)
#include "tst_lobby_rooms.moc"
