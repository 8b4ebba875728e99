/*
 * Presses keys in a running shell and checks the request sent, the words spoken and the screen
 * that ends up on top. The larger tests are tables: a _data function lists the cases and its
 * partner builds a fresh TestRoot for each, sets up the user, room and screens, clears the
 * collected notes and only then acts. That order matters, because setup can speak and play sounds
 * of its own. Other tests cover typing into fields, stream links, the quick menu and its rows, and
 * two parts that work on plain data: the voice roster and the credits reader.
 */
#include "app/CreditsScreen.h"
#include "support/TestRoot.h"

#include "app/QuickMenu.h"
#include "app/WindowKeys.h"
#include "sound/Music.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

// A room with three players, one spectator, voice chat and a stream link. The voice lists hold
// indexes into players, counted from zero: 0 and 2 have joined, 2 has the microphone open and 0 is
// muted. The key table's expected sentences depend on these values, so change both together.
J roomFixture()
{
    return asJ(Json::parse(
        u"{\n"
        "        \"players\": [\"سارة\", \"علي\", \"منى\"],\n"
        "        \"specs\": [\"هدى\"],\n"
        "        \"voiceMe\": {\"joined\": true},\n"
        "        \"voice\": {\"on\": true, \"joined\": [0, 2], \"mic\": [2], \"muted\": [0]},\n"
        "        \"private\": false,\n"
        "        \"stream\": \"https://stream.example/live\"\n"
        "    }"));
}

// A screen with one button and, optionally, the room chat field.
class RowsScreen : public Screen
{
public:
    RowsScreen(QString title, bool withChat) : title_(std::move(title)), withChat_(withChat) {}
    QString title() const override { return title_; }
    QList<Row> rows() override
    {
        RowList r;
        r.btn(QStringLiteral("زر"), {}, [] {});
        // The key "msg" is how the tests find this field through inputs() and field(). Without the
        // field the screen has nothing to type into, which the Ctrl+Enter row of the key table
        // relies on.
        if (withChat_)
            r.input(QStringLiteral("رسالة الغرفة"), QStringLiteral("msg"));
        return r.take();
    }

private:
    QString title_;
    bool withChat_;
};

} // namespace

class TestWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    // An empty sent column means that no request may go out, and this is checked. An empty spoken
    // or title column means that the value is not checked at all.
    void everyWindowKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("title");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const QString notInRoom = QStringLiteral("لست في غرفة");
        const QString room = QStringLiteral("الغرفة");
        const QString q = QStringLiteral("القائمة السريعة");
        // No connection here: a key that sends a request says so (what each sends when
        // connected is in the connection test).
        const QString offline = QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت");
        // clang-format off
        QTest::newRow("Escape back") << int(Qt::Key_Escape) << none << false << "" << "" << "الأولى";
        QTest::newRow("Ctrl+L log") << int(Qt::Key_L) << ctrl << false << "" << "" << "السجل";
        QTest::newRow("Ctrl+T log") << int(Qt::Key_T) << ctrl << false << "" << "" << "السجل";
        QTest::newRow("Ctrl+Q quick") << int(Qt::Key_Q) << ctrl << false << "" << "" << q;
        QTest::newRow("F2 quick") << int(Qt::Key_F2) << none << false << "" << "" << q;
        QTest::newRow("Ctrl+F1 help") << int(Qt::Key_F1) << ctrl << false << "" << "" << "المساعدة والاختصارات";
        // Players only; the Ctrl+W row below adds the spectators from the same room.
        QTest::newRow("P players") << int(Qt::Key_P) << none << true << "" << "لاعبو الغرفة: سارة، علي، منى" << room;
        QTest::newRow("P outside") << int(Qt::Key_P) << none << false << "" << notInRoom << "";
        QTest::newRow("Ctrl+W people") << int(Qt::Key_W) << ctrl << true << "" << "اللاعبون: سارة، علي، منى. المتفرجون: هدى" << room;
        QTest::newRow("Ctrl+W outside") << int(Qt::Key_W) << ctrl << false << "" << notInRoom << "";
        QTest::newRow("F1 coins") << int(Qt::Key_F1) << none << false << "" << "معك ٤٥ عملة" << "";
        QTest::newRow("F6 leaderboard") << int(Qt::Key_F6) << none << false << "" << offline << "";
        QTest::newRow("Shift+B banned") << int(Qt::Key_B) << shift << true << "{\"t\":\"banned\"}" << "" << room;
        QTest::newRow("Shift+B outside") << int(Qt::Key_B) << shift << false << "" << notInRoom << "";
        QTest::newRow("Ctrl+P stream") << int(Qt::Key_P) << ctrl << true << "" << "شغلت البث في المتصفح" << room;
        QTest::newRow("Ctrl+P no room") << int(Qt::Key_P) << ctrl << false << "" << "لا يوجد رابط بث في هذه الطاولة" << "";
        QTest::newRow("Ctrl+U no options") << int(Qt::Key_U) << ctrl << true << "" << "افتح خيارات الغرفة أولًا" << room;
        QTest::newRow("Ctrl+U outside") << int(Qt::Key_U) << ctrl << false << "" << notInRoom << "";
        QTest::newRow("Q leave") << int(Qt::Key_Q) << none << true << "{\"t\":\"leave\"}" << "" << room;
        QTest::newRow("Q outside") << int(Qt::Key_Q) << none << false << "" << notInRoom << "";
        QTest::newRow("F5 mic") << int(Qt::Key_F5) << none << true << "{\"t\":\"voicemic\"}" << "" << room;
        // Outside a room this key answers that voice chat has not been joined, unlike the
        // neighbouring keys, which answer that there is no room.
        QTest::newRow("F5 not joined") << int(Qt::Key_F5) << none << false << "" << "لست في الدردشة الصوتية. اضغط Shift مع F5 للانضمام" << "";
        QTest::newRow("Shift+F5 leave voice") << int(Qt::Key_F5) << shift << true << "{\"t\":\"voiceleave\"}" << "" << room;
        QTest::newRow("Shift+F5 outside") << int(Qt::Key_F5) << shift << false << "" << notInRoom << "";
        // Follows the joined list [0, 2]: the first player has no open microphone and is muted,
        // the third has an open one. The second player has not joined and is left out.
        QTest::newRow("Ctrl+M roster") << int(Qt::Key_M) << ctrl << true << "" << "الدردشة الصوتية متاحة للجميع. سارة لم يفتح الميكروفون ومكتوم. منى يتكلم الآن" << room;
        QTest::newRow("Ctrl+M outside") << int(Qt::Key_M) << ctrl << false << "" << notInRoom << "";
        QTest::newRow("Ctrl+F friends") << int(Qt::Key_F) << ctrl << false << "" << offline << "";
        QTest::newRow("Ctrl+K club") << int(Qt::Key_K) << ctrl << false << "" << offline << "";
        QTest::newRow("Ctrl+O online") << int(Qt::Key_O) << ctrl << false << "" << offline << "";
        QTest::newRow("Ctrl+H inbox") << int(Qt::Key_H) << ctrl << false << "" << offline << "";
        // Built from the profile the test sets: 45 coins are spoken in Arabic digits, while the 1
        // in the user name stays as written. The profile names no club, so the sentence says there
        // is none.
        QTest::newRow("Ctrl+B who am I") << int(Qt::Key_B) << ctrl << false << "" << "أنت ليلى. اسم المستخدم @layla_1. معك ٤٥ عملة. النادي: لست في نادٍ" << "";
        QTest::newRow("F4 read screen") << int(Qt::Key_F4) << none << false << "" << "الثانية. زر. للتنقل استخدم الأسهم، وللضغط زر المسافة أو الإدخال" << "";
        // The screen shown has no chat field at all, and the answer is still the request to write
        // a message first.
        QTest::newRow("Ctrl+Enter empty") << int(Qt::Key_Return) << ctrl << false << "" << "اكتب الرسالة في خانة رسالة الغرفة أولًا" << "";
        // One press moves a level by ten points. Effects start at 100, so down gives 90 and up
        // stays at 100; music starts at 50, so the two music rows give 40 and 60. Each row starts
        // afresh and does not build on the one before.
        QTest::newRow("F7 effects down") << int(Qt::Key_F7) << none << false << "" << "مستوى المؤثرات ٩٠ بالمئة" << "";
        QTest::newRow("F8 effects at top") << int(Qt::Key_F8) << none << false << "" << "مستوى المؤثرات ١٠٠ بالمئة" << "";
        QTest::newRow("F9 music down") << int(Qt::Key_F9) << none << false << "" << "مستوى الموسيقى ٤٠ بالمئة" << "";
        QTest::newRow("F10 music up") << int(Qt::Key_F10) << none << false << "" << "مستوى الموسيقى ٦٠ بالمئة" << "";
        // clang-format on
    }
    void everyWindowKey()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, inRoom);
        QFETCH(QString, sent);
        QFETCH(QString, spoken);
        QFETCH(QString, title);
        TestRoot t;
        t.root->net().setMe(
            asJ(Json::parse(u"{\"name\":\"layla_1\",\"disp\":\"ليلى\",\"coins\":45}")));
        // The room is set before the screens are shown, and in this case the top screen also bears
        // the room title, which most room rows expect to find unchanged.
        if (inRoom)
            t.app().setRoom(roomFixture());
        // Two screens are stacked so that Escape has one to go back to; its row expects this first
        // title.
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الأولى"), false));
        t.ui().show(std::make_shared<RowsScreen>(
                        inRoom ? QStringLiteral("الغرفة") : QStringLiteral("الثانية"), false),
                    true);
        t.settle();
        // Forgets what showing the screens said, sent or played, so that the checks below see the
        // key press alone.
        t.clearNotes();

        t.press(key, Qt::KeyboardModifiers(mods));

        // The whole list is compared, so a second request or an unexpected one fails as well.
        QCOMPARE(t.sent, sent.isEmpty() ? QStringList{} : QStringList{sent});
        if (!spoken.isEmpty()) {
            QVERIFY2(!t.spoken.isEmpty(), "the command should have said something");
            QCOMPARE(t.spoken.last().text, spoken);
            // The stream toggle and the network error speak as the controller does, into the log.
            const bool fromController =
                (key == Qt::Key_P && mods == Qt::ControlModifier) ||
                spoken == QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت");
            // Most answers to a key are spoken without entering the log; only the two cases named
            // above are recorded.
            QCOMPARE(t.spoken.last().recorded, fromController);
        }
        if (!title.isEmpty())
            QCOMPARE(t.ui().current()->title(), title);
    }

    void levelsStayInRangeAndFollowEachOther()
    {
        TestRoot t;
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("أ"), false));
        t.clearNotes();
        // Already at the top: the level stays at 10, but the key still plays its click.
        t.press(Qt::Key_F8);
        QCOMPARE(t.root->sfx().gameVol(), 10);
        QCOMPARE(t.played, QStringList{QStringLiteral("click")});
        // Sets the interface level apart from the effects level first. After the press it must be
        // 9, the new effects level, and not 2, which moving it by one step would give.
        t.root->sfx().setUiVol(3);
        t.press(Qt::Key_F7);
        QCOMPARE(t.root->sfx().gameVol(), 9);
        QVERIFY2(t.root->sfx().uiVol() == 9, "the interface level follows the effects level");
        // Music starts at 50 percent, so five presses reach zero and the other seven check that it
        // does not go below.
        for (int i = 0; i < 12; ++i)
            t.press(Qt::Key_F9);
        QCOMPARE(t.root->music().level(), 0);
        QCOMPARE(t.spoken.last().text, QStringLiteral("مستوى الموسيقى ٠ بالمئة"));
    }

    void lettersTypeWhileAFieldHasFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("typed");
        QTest::newRow("S") << int(Qt::Key_S) << int(Qt::NoModifier) << QStringLiteral("s");
        QTest::newRow("Q") << int(Qt::Key_Q) << int(Qt::NoModifier) << QStringLiteral("q");
        QTest::newRow("P") << int(Qt::Key_P) << int(Qt::NoModifier) << QStringLiteral("p");
        QTest::newRow("Shift+B") << int(Qt::Key_B) << int(Qt::ShiftModifier) << QStringLiteral("B");
    }
    void lettersTypeWhileAFieldHasFocus()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, typed);
        TestRoot t;
        // Being in a room matters here: without a focused field Q would send the leave request and
        // P would read the players, so a key that slipped past the field would show up in sent or
        // spoken.
        t.app().setRoom(roomFixture());
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الغرفة"), true));
        t.settle();
        t.ui().inputs().value(QStringLiteral("msg"))->setFocus();
        t.clearNotes();
        t.press(key, Qt::KeyboardModifiers(mods));
        // Both sides are lowercased, so the check is about which letter arrived and not about its
        // case.
        QCOMPARE(t.ui().field(QStringLiteral("msg")).toLower(), typed.toLower());
        QVERIFY2(t.sent.isEmpty() && t.spoken.isEmpty(), "a typed letter runs no command");
    }

    void ctrlEnterSendsTheChatLine()
    {
        TestRoot t;
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الغرفة"), true));
        t.settle();
        QLineEdit* field = t.ui().inputs().value(QStringLiteral("msg"));
        field->setFocus();
        // The outer blanks must be trimmed, while the inner quotes must survive and be escaped in
        // the JSON that is sent.
        field->insert(QStringLiteral("  مرحبا \"يا\" جماعة  "));
        t.clearNotes();
        t.press(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(t.sent, QStringList{QString::fromUtf16(
                             u"{\"t\":\"chat\",\"text\":\"مرحبا \\\"يا\\\" جماعة\"}")});
        // The field is emptied once the line is sent, so pressing the keys again does not repeat
        // the message.
        QCOMPARE(field->text(), QString());
        QCOMPARE(t.spoken.last().text, QStringLiteral("أُرسلت الرسالة"));

        field->insert(QStringLiteral("   "));
        t.clearNotes();
        // The keypad's Enter is a different key for Qt, Key_Enter, and comes with KeypadModifier.
        t.press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY2(t.sent.isEmpty(), "blanks only send nothing");
    }

    void streamLinkFocusesTheStreamField()
    {
        TestRoot t;
        t.app().setRoom(roomFixture());
        auto screen =
            std::make_shared<SimpleScreen>(QStringLiteral("خيارات الغرفة"), QString(), [] {
                RowList r;
                // A button comes before the field, so finding focus on the field later means that
                // the shortcut moved it there and not that it was simply the first row.
                r.btn(QStringLiteral("زر"), {}, [] {});
                r.input(QStringLiteral("رابط البث"), QStringLiteral("stream"));
                return r.take();
            });
        t.ui().show(screen);
        t.settle();
        t.press(Qt::Key_U, Qt::ControlModifier);
        QVERIFY(QApplication::focusWidget() == t.ui().inputs().value(QStringLiteral("stream")));
        QCOMPARE(t.spoken.last().text, QStringLiteral("اكتب رابط البث ثم اضغط زر تعيين الرابط"));
    }

    void streamOnlyOpensWebLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://stream.example/live") << true;
        QTest::newRow("http") << QStringLiteral("http://stream.example/live") << true;
        // Only the two web schemes reach the browser. A local file, a script and a bare program
        // name are refused with a spoken error.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("command") << QStringLiteral("calc.exe") << false;
    }
    void streamOnlyOpensWebLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        TestRoot t;
        J room = roomFixture();
        // Replaces the fixture's link, so the room differs from the standard one in this value
        // alone.
        room.put(QStringLiteral("stream"), link);
        t.app().setRoom(room);
        t.app().toggleStream();
        QCOMPARE(t.opened.size(), opened ? 1 : 0);
        QCOMPARE(t.spoken.last().text, opened ? QStringLiteral("شغلت البث في المتصفح")
                                              : QStringLiteral("تعذر فتح رابط البث"));
        if (opened) {
            // The second call turns the stream off. It opens nothing, and the message asks the
            // user to close the browser window themselves.
            t.app().toggleStream();
            QCOMPARE(t.spoken.last().text,
                     QStringLiteral("أوقفت البث عندك. أغلق نافذة المتصفح إن كانت مفتوحة"));
        }
    }

    void lettersFollowThePhysicalKeyUnderArabicLayout()
    {
        TestRoot t;
        t.app().setRoom(roomFixture());
        // This screen has the chat field, but it gets no focus until later, so the first two
        // presses must act as commands.
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الغرفة"), true));
        t.settle();
        t.clearNotes();
        // The Q key types "ض" under the Arabic layout; its X11 key code is 24.
        t.pressNative(0x0636, QStringLiteral("ض"), 24);
        QCOMPARE(t.sent, QStringList{QStringLiteral("{\"t\":\"leave\"}")});
        // Ctrl with the L key ("م", key code 46) opens the log.
        t.pressNative(0x0645, QStringLiteral("م"), 46, Qt::ControlModifier);
        QCOMPARE(t.ui().current()->title(), QStringLiteral("السجل"));
        // While typing, the same key types its Arabic letter.
        t.ui().back();
        t.settle();
        // Focus goes to the field only now. The key that left the room above must this time insert
        // its letter and send nothing.
        QLineEdit* field = t.ui().inputs().value(QStringLiteral("msg"));
        field->setFocus();
        t.clearNotes();
        t.pressNative(0x0636, QStringLiteral("ض"), 24);
        QCOMPARE(field->text(), QStringLiteral("ض"));
        QVERIFY(t.sent.isEmpty());
    }

    void voiceRoster_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("expected");
        // With no voice object the roster reads as open to all with nobody in it.
        QTest::newRow("no voice object")
            << "{\"players\":[\"أ\",\"ب\"]}"
            << "الدردشة الصوتية متاحة للجميع. لا أحد في الدردشة الصوتية الآن";
        // With two players only indexes 0 and 1 exist, so of 1, 5 and -1 just the second player is
        // read out. The off state changes the opening sentence but does not hide who has joined.
        QTest::newRow("off, seats past the end skipped")
            << "{\"players\":[\"أ\",\"ب\"],\"voice\":{\"on\":false,\"joined\":[1,5,-1],\"mic\":[1]}"
               "}"
            << "الدردشة الصوتية متوقفة. صاحب الغرفة فقط يتكلم. ب يتكلم الآن";
        // The names follow the order of the joined list, 1 before 0, and not the seating order.
        QTest::newRow("muted and silent")
            << "{\"players\":[\"أ\",\"ب\"],\"voice\":{\"on\":true,\"joined\":[1,0],\"muted\":[1]}}"
            << "الدردشة الصوتية متاحة للجميع. ب لم يفتح الميكروفون ومكتوم. أ لم يفتح الميكروفون";
        // A string where a list belongs, list items that are not numbers and a number for mic must
        // neither fail nor produce a name; the result equals that of an empty voice chat.
        QTest::newRow("wrong kinds ignored: nobody valid is in voice")
            << "{\"players\":\"x\",\"voice\":{\"on\":true,\"joined\":[\"0\",null],\"mic\":7}}"
            << "الدردشة الصوتية متاحة للجميع. لا أحد في الدردشة الصوتية الآن";
    }
    void voiceRoster()
    {
        QFETCH(QString, room);
        QFETCH(QString, expected);
        QCOMPARE(WindowKeys::voiceRoster(RoomRecord::of(asJ(Json::parse(room)))), expected);
    }

    void quickMenuRows()
    {
        TestRoot t;
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الأولى"), false));
        t.app().showQuick();
        t.settle();
        QStringList labels;
        for (QWidget* w : t.ui().focusables())
            labels.append(w->accessibleName());
        // The order is part of the check, because the table of menu actions picks its rows by
        // index into this list. Moving a row here means renumbering that table. The last label
        // depends on the music state and reads as the command to turn it off while music is on.
        QCOMPARE(labels,
                 (QStringList{"التراخيص الكاملة", "الاختصارات", "حول الأصوات والترخيص", "السجل",
                              "الغرف المفتوحة", "الرسائل", "الإشعارات", "المهام والهدايا",
                              "طاولاتي المحفوظة", "الردهة", "إيقاف الموسيقى"}));
    }

    void quickMenuActions_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<bool>("recorded");
        // clang-format off
        QTest::newRow("credits") << 0 << "" << "التراخيص الكاملة" << "التراخيص الكاملة. مصدر في كل سطر وترخيصه، ثم نصوص التراخيص. للخروج Escape" << false;
        // The text is spoken and recorded while the quick menu stays on top.
        QTest::newRow("shortcuts") << 1 << "" << "القائمة السريعة" << "F1 عملاتك. F2 القائمة السريعة. F4 المتفرجون. F6 المتصدرون. F7 وF8 خفض ورفع المؤثرات. F9 وF10 خفض ورفع الموسيقى. Ctrl وW اللاعبون في الغرفة. Ctrl وL السجل. Ctrl وM الموسيقى. S أو T حالة اللعبة. Escape رجوع" << true;
        QTest::newRow("log") << 3 << "" << "السجل" << "" << false;
        QTest::newRow("rooms") << 4 << "{\"t\":\"list\",\"watch\":false}" << "الغرف المفتوحة" << "" << false;
        QTest::newRow("messages") << 5 << "" << "الرسائل والملفات" << "" << false;
        // The request goes out but the menu stays on top; no new screen opens at the press itself.
        QTest::newRow("notifications") << 6 << "{\"t\":\"notifs\"}" << "القائمة السريعة" << "" << false;
        QTest::newRow("rewards") << 7 << "" << "المهام والهدايا" << "" << false;
        QTest::newRow("tables") << 8 << "{\"t\":\"tables\"}" << "طاولاتي المحفوظة" << "" << false;
        QTest::newRow("lobby") << 9 << "{\"t\":\"list\"}" << "الردهة" << "" << false;
        // Toggling the music closes the menu, so the title is that of the screen underneath.
        QTest::newRow("music off") << 10 << "" << "الأولى" << "الموسيقى متوقفة" << true;
        // clang-format on
    }
    void quickMenuActions()
    {
        QFETCH(int, row);
        QFETCH(QString, sent);
        QFETCH(QString, title);
        QFETCH(QString, spoken);
        QFETCH(bool, recorded);
        TestRoot t;
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الأولى"), false));
        t.app().showQuick();
        t.settle();
        t.clearNotes();
        t.ui().focusables().at(row)->setFocus();
        t.press(Qt::Key_Return);
        QCOMPARE(t.sent, sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(t.ui().current()->title(), title);
        if (!spoken.isEmpty()) {
            // Looks through everything spoken instead of the last item, since opening a screen can
            // add announcements of its own.
            QVERIFY(t.spoken.contains(Spoken{spoken, recorded}));
        }
    }

    // The credits file, a line a file, read as one row per source and licence; a licence's
    // text as its paragraphs. Lines of any other shape are left out.
    void creditsReadAsRows()
    {
        // The second heading line also splits into six fields at its bars and must still be left
        // out, so counting fields is not enough to recognise an entry. The last two lines fail in
        // other ways: too few fields, and an empty file name.
        const QString credits =
            QStringLiteral("Velmora — sounds\n"
                           "Every file below: file | title | author | licence | source | edits.\n\n"
                           "sounds/a.wav | Door | Ann | CC0-1.0 | kpat 4.0 | trimmed\n"
                           "sounds/b.wav | Bell | Bob | GPL-2+ | kpat 4.0 | -\n"
                           "sounds/c.wav | Knock | Cid | CC0-1.0 | kpat 4.0 | -\n"
                           "clips/d.wav | هدف | espeak-ng | CC0-1.0 | - | mu-law\n"
                           "broken | line\n"
                           " | no file | x | y | z | w\n");
        const QList<CreditsScreen::Group> groups = CreditsScreen::groups(credits);
        QStringList read;
        for (const CreditsScreen::Group& g : groups)
            read.append(QStringLiteral("%1/%2/%3/%4")
                            .arg(g.source, g.licence, g.authors.join(u','))
                            .arg(g.files));
        // Files a and c share source and licence and form one group with two authors and a count
        // of 2. File b has the same source but another licence, so it stands alone. File d has "-"
        // as its source, and its author takes that place. Groups keep the order in which they
        // first appear.
        QCOMPARE(read, (QStringList{"kpat 4.0/CC0-1.0/Ann,Cid/2", "kpat 4.0/GPL-2+/Bob/1",
                                    "espeak-ng/CC0-1.0/espeak-ng/1"}));
        // A single line break becomes a space. A line holding only a blank ends the paragraph just
        // as an empty one does, and several in a row leave no empty paragraph.
        QCOMPARE(CreditsScreen::paragraphs(QStringLiteral("  One\nline two\n \n\nThree\n")),
                 (QStringList{"One line two", "Three"}));
    }

    void musicRowTogglesBothWays()
    {
        TestRoot t;
        t.ui().show(std::make_shared<RowsScreen>(QStringLiteral("الأولى"), false));
        t.app().showQuick();
        t.settle();
        t.ui().focusables().last()->setFocus();
        t.press(Qt::Key_Return);
        QVERIFY(!t.root->music().enabled());
        QVERIFY(t.played.contains(QStringLiteral("toggle")));
        // The first toggle closed the menu, so it has to be opened again, and its last row must
        // now offer to turn the music on.
        t.app().showQuick();
        t.settle();
        QCOMPARE(t.ui().focusables().last()->accessibleName(), QStringLiteral("تشغيل الموسيقى"));
        t.ui().focusables().last()->setFocus();
        t.press(Qt::Key_Return);
        QVERIFY(t.root->music().enabled());
        QVERIFY(t.spoken.contains(Spoken{QStringLiteral("الموسيقى مفعّلة"), true}));
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_window_keys.moc"
