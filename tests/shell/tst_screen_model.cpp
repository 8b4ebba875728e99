/*
 * Drives the client's Ui with screens built by the tests and checks what the player then hears,
 * reads and can reach by keyboard. A test gives a FakeScreen its rows, shows it through TestRoot,
 * lets the event loop settle where the focus matters, then presses keys or asks for a redraw. The
 * results are read from the focused widget, the navigation stack and the notes of speech and sound
 * that TestRoot collects. Those notes are cleared after the setup steps when only the next action
 * is to be judged. The table of ambiences is checked directly, without a client.
 */
#include "support/TestRoot.h"

#include "app/ScreenId.h"
#include "sound/Ambience.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velmora;
using namespace velmora::test;

namespace {

// A screen whose rows, picture and back action a test sets.
class FakeScreen : public Screen
{
public:
    FakeScreen(QString title, QString intro = {})
        : title_(std::move(title)), intro_(std::move(intro))
    {}
    QString title() const override { return title_; }
    QString intro() const override { return intro_; }
    QList<Row> rows() override
    {
        // Counted even when no rows are set, so a test can tell that the screen was asked again
        // and not shown from a stored copy.
        ++rowsAsked;
        // Calling an empty std::function would throw, so a screen without makeRows simply has no
        // rows.
        return makeRows ? makeRows() : QList<Row>{};
    }
    // A new widget without a parent at each call; null means the screen has no picture.
    QWidget* makeVisual() override { return withVisual ? new QWidget : nullptr; }
    // Left empty by default, which stands for no action of its own, so going back follows the
    // stack.
    std::function<void()> onBack() override { return backAction; }

    std::function<QList<Row>()> makeRows;
    std::function<void()> backAction;
    bool withVisual = false;
    int rowsAsked = 0;

private:
    QString title_;
    QString intro_;
};

// Labels count from 1, so the button at index 3 is "زر 4". If a list is given, each press appends
// its label there; the closures keep the bare pointer, so the list must outlive the buttons.
QList<Row> buttons(int count, QStringList* pressed = nullptr)
{
    RowList r;
    for (int i = 0; i < count; ++i) {
        const QString label = QStringLiteral("زر %1").arg(i + 1);
        r.btn(label, QStringLiteral("تلميح"), [pressed, label] {
            if (pressed)
                pressed->append(label);
        });
    }
    return r.take();
}

// An empty result can mean that nothing has the focus or that the focused widget has no name.
QString focusedName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->accessibleName() : QString();
}

} // namespace

class TestScreenModel : public QObject
{
    Q_OBJECT

private slots:
    // A screen reader speaks what it is told in order: a new screen's title and introduction
    // go before the focus reaches its first row, whether pushed, gone back to or replacing.
    void titleIsToldBeforeTheFirstRow()
    {
        TestRoot t;
        auto a = std::make_shared<FakeScreen>(QStringLiteral("أ"), QStringLiteral("مقدمة أ"));
        a->makeRows = [] { return buttons(3); };
        auto b = std::make_shared<FakeScreen>(QStringLiteral("ب"));
        b->makeRows = [] { return buttons(2); };
        t.ui().show(a);
        t.settle();
        // Speech and focus changes go into one list, because their order relative to each other is
        // what the test is about.
        QStringList order;
        auto said = connect(&t.ui(), &Ui::said,
                            [&order](const QString& text, bool) { order.append(text); });
        auto focused = connect(qApp, &QApplication::focusChanged, [&order](QWidget*, QWidget* now) {
            order.append(QStringLiteral("focus ") + (now ? now->accessibleName() : QString()));
        });
        // Moves off the first row, so the later "focus زر 1" after going back shows that the
        // earlier screen starts at its top again.
        t.press(Qt::Key_Down);
        // The second argument pushes: the screen shown until now is kept on the stack for back().
        // The later show(b) without it replaces the current screen instead.
        t.ui().show(b, true);
        t.settle();
        t.ui().back();
        t.settle();
        t.ui().show(b);
        t.settle();
        // Both lambdas write to a local list that dies before the client does, so they are
        // disconnected before the client is torn down.
        disconnect(said);
        disconnect(focused);
        QCOMPARE(order, (QStringList{QStringLiteral("focus زر 2"), QStringLiteral("ب"),
                                     QStringLiteral("focus زر 1"), QStringLiteral("أ. مقدمة أ"),
                                     QStringLiteral("focus زر 1"), QStringLiteral("ب"),
                                     QStringLiteral("focus زر 1")}));
    }

    void pushAndBackShowsEarlierScreenAnew()
    {
        TestRoot t;
        auto a = std::make_shared<FakeScreen>(QStringLiteral("أ"), QStringLiteral("مقدمة أ"));
        a->makeRows = [] { return buttons(3); };
        auto b = std::make_shared<FakeScreen>(QStringLiteral("ب"));
        b->makeRows = [] { return buttons(2); };
        t.ui().show(a, true);
        t.settle();
        // Leaves the focus on the second row, which makes the return to the first one after back()
        // a real change.
        t.press(Qt::Key_Down);
        t.ui().show(b, true);
        t.settle();
        // The stack holds the screens below the current one: after two pushes it contains only the
        // first screen.
        QCOMPARE(t.ui().stack().size(), 1);
        t.clearNotes();
        // Rows were already asked for at the first showing, so only a rise from this count proves
        // that back() computes them again.
        const int askedBefore = a->rowsAsked;

        t.ui().back();
        t.settle();
        QVERIFY2(t.ui().current() == a, "back should show the screen below on the stack");
        QVERIFY2(a->rowsAsked > askedBefore, "the earlier screen's rows should be computed anew");
        QVERIFY2(t.ui().stack().isEmpty(), "back should take the screen off the stack");
        QCOMPARE(focusedName(), QStringLiteral("زر 1"));
        QCOMPARE(t.spoken.last(), (Spoken{QStringLiteral("أ. مقدمة أ"), false}));
        // The first sound since the notes were cleared, so it belongs to going back and not to the
        // earlier arrivals.
        QCOMPARE(t.played.first(), QStringLiteral("close"));
        // Named after the screen once the window has first reached the screen reader.
        QTRY_COMPARE(t.ui().window()->windowTitle(), QStringLiteral("أ - Velmora"));
    }

    // Escape first asks the current screen for an action. If there is one, it runs alone and the
    // stack is not touched.
    void backRunsOnlyTheScreensOwnAction()
    {
        TestRoot t;
        auto a = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        auto b = std::make_shared<FakeScreen>(QStringLiteral("ب"));
        int ran = 0;
        b->backAction = [&ran] { ++ran; };
        t.ui().show(a, true);
        // Pushed on purpose: with a screen below, an Escape that also went back would be visible
        // as a change of screen.
        t.ui().show(b, true);
        t.clearNotes();
        t.press(Qt::Key_Escape);
        QCOMPARE(ran, 1);
        QVERIFY2(t.ui().current() == b, "a screen's own back action replaces going back");
        QCOMPARE(t.ui().stack().size(), 1);
        // The sound of going back is played once, also when the screen's own action takes over.
        QCOMPARE(t.played, QStringList{QStringLiteral("close")});
    }

    void backOnEmptyStackStays()
    {
        TestRoot t;
        auto a = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        // Shown without pushing, so there is nothing to go back to.
        t.ui().show(a);
        t.clearNotes();
        t.ui().back();
        QVERIFY(t.ui().current() == a);
        // The key press is still answered with a sound, although the screen stays.
        QCOMPARE(t.played, QStringList{QStringLiteral("close")});
        QVERIFY2(t.spoken.isEmpty(), "staying put announces nothing");
    }

    void arrivalAnnouncement_data()
    {
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with intro") << QStringLiteral("اختر") << QStringLiteral("العنوان. اختر");
        QTest::newRow("no intro") << QString() << QStringLiteral("العنوان");
    }
    // Title and introduction are joined by a full stop and a space into one utterance. With an
    // empty introduction the title stands alone, without a trailing stop.
    void arrivalAnnouncement()
    {
        QFETCH(QString, intro);
        QFETCH(QString, expected);
        TestRoot t;
        t.ui().show(std::make_shared<FakeScreen>(QStringLiteral("العنوان"), intro), true);
        // The whole list is compared, so a second announcement of the same arrival would fail as
        // well.
        QCOMPARE(t.spoken, (QList<Spoken>{{expected, false}}));
        QVERIFY2(t.ui().log().isEmpty(), "arrival is not kept in the log");
        QCOMPARE(t.ui().headerLabel()->text(), QStringLiteral("العنوان"));
        QCOMPARE(t.ui().headerLabel()->accessibleName(), QStringLiteral("العنوان"));
        QCOMPARE(t.played, QStringList{QStringLiteral("open")});
    }

    // Screen ids travel as int, a type the test tables know without further registration, and are
    // turned back into ScreenId in the test.
    void doorSoundOnEnteringAndLeavingTheRoom_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("doors");
        const int room = int(ScreenId::room);
        const int lobby = int(ScreenId::lobby);
        QTest::newRow("enter") << lobby << room << 1;
        QTest::newRow("leave") << room << lobby << 1;
        // Leaving one room for another counts as a single passage: one door sound, not one for
        // each side.
        QTest::newRow("room to room") << room << room << 1;
        QTest::newRow("elsewhere") << lobby << int(ScreenId::log) << 0;
    }
    void doorSoundOnEnteringAndLeavingTheRoom()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, doors);
        TestRoot t;
        t.ui().show(t.root->makeScreen(ScreenId(from)));
        // Showing the first screen may already have played a door, as when starting in the room,
        // so the notes are emptied before the change that counts.
        t.clearNotes();
        t.ui().show(t.root->makeScreen(ScreenId(to)));
        // Only door sounds are counted, so any other sound of arrival makes no difference.
        QCOMPARE(t.played.count(QStringLiteral("door")), doors);
    }

    // The ambience is chosen by the screen's title alone: the same kind of screen starts a loop
    // under a listed title and stops it under an unlisted one.
    void ambienceFollowsTheTitle()
    {
        TestRoot t;
        t.ui().show(std::make_shared<FakeScreen>(QStringLiteral("كرة السلة")));
        QCOMPARE(t.root->ambience().current(), QStringLiteral("amb_basketball_court"));
        QVERIFY2(t.root->ambience().quiet(), "a game title plays its ambience quietly");
        t.ui().show(std::make_shared<FakeScreen>(QStringLiteral("شاشة بلا جو")));
        QVERIFY2(t.root->ambience().current().isEmpty(), "an unlisted title stops the ambience");
    }

    // An empty ambience in a row means that the title has none.
    void ambienceTable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("ambience");
        QTest::newRow("sign-in") << QStringLiteral("Velmora") << QStringLiteral("amb_city_street");
        QTest::newRow("lobby") << QStringLiteral("الردهة") << QStringLiteral("amb_mall_lobby");
        QTest::newRow("room") << QStringLiteral("الغرفة") << QStringLiteral("amb_restaurant_room");
        QTest::newRow("rooms") << QStringLiteral("الغرف المفتوحة")
                               << QStringLiteral("amb_crowd_cheer");
        QTest::newRow("rewards") << QStringLiteral("المهام والهدايا")
                                 << QStringLiteral("amb_market_audio");
        QTest::newRow("maze") << QStringLiteral("متاهة مظلمة") << QStringLiteral("amb_cave");
        QTest::newRow("log") << QStringLiteral("السجل") << QStringLiteral("amb_quiet_room");
        QTest::newRow("clubs") << QStringLiteral("الأندية والإشعارات")
                               << QStringLiteral("amb_mall_lobby");
        QTest::newRow("people") << QStringLiteral("اللاعبون والأصدقاء")
                                << QStringLiteral("amb_mall_lobby");
        QTest::newRow("tables") << QStringLiteral("طاولاتي المحفوظة")
                                << QStringLiteral("amb_mall_lobby");
        QTest::newRow("account") << QStringLiteral("الحساب والإعدادات")
                                 << QStringLiteral("amb_quiet_room");
        QTest::newRow("how to play")
            << QStringLiteral("كيف تلعب") << QStringLiteral("amb_quiet_room");
        QTest::newRow("race") << QStringLiteral("سباق العربيات")
                              << QStringLiteral("amb_race_track");
        QTest::newRow("quiz") << QStringLiteral("فرسان المعرفة")
                              << QStringLiteral("amb_medieval_hall");
        QTest::newRow("boxing") << QStringLiteral("ملاكمة") << QStringLiteral("amb_boxing_arena");
        QTest::newRow("a card game has none") << QStringLiteral("أونو") << QString();
        QTest::newRow("friends has none") << QStringLiteral("الأصدقاء") << QString();
        // This title matches by how it begins. The case after it has the same word at the end and
        // must find nothing.
        QTest::newRow("about prefix")
            << QStringLiteral("حول اللعبة") << QStringLiteral("amb_quiet_room");
        QTest::newRow("prefix only at start") << QStringLiteral("شاشة حول") << QString();
        // The sign-in title with a small first letter: the lookup does not fold case.
        QTest::newRow("case and spacing exact") << QStringLiteral("velmora") << QString();
        // ambienceFor has no entry for this title, so it must answer with an empty name.
        QTest::newRow("football is quiet only") << QStringLiteral("كرة القدم") << QString();
    }
    void ambienceTable()
    {
        QFETCH(QString, title);
        QFETCH(QString, ambience);
        QCOMPARE(ambienceFor(title), ambience);
    }

    // Without changes the focus stays on its own row. When the list has become shorter than the
    // focused index, it falls back to the last row.
    void refreshKeepsTheFocusedRow()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        // Puts a widget that is not a row on the page, so positions must be counted in rows and
        // not in children.
        s->withVisual = true;
        int count = 6;
        s->makeRows = [&count] { return buttons(count); };
        t.ui().show(s);
        t.settle();
        // Three steps down from row 1 reach row 4, at index 3.
        for (int i = 0; i < 3; ++i)
            t.press(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("زر 4"));
        t.ui().refresh();
        t.settle();
        QCOMPARE(focusedName(), QStringLiteral("زر 4"));
        // Two rows are left, so index 3 is past the end and the last row, at index 1, gets the
        // focus.
        count = 2;
        t.ui().refresh();
        t.settle();
        QVERIFY2(focusedName() == QStringLiteral("زر 2"),
                 "a shrunk list keeps focus on its last row");
    }

    void focusNeverLeavesTheRowsDuringRedraw()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [] { return buttons(3); };
        t.ui().show(s);
        t.settle();
        // On the second row, a focus that was dropped and then set back to the top could not go
        // unnoticed.
        t.press(Qt::Key_Down);
        QStringList focusTrail;
        // Even a short detour, such as to the window or to nothing, adds an entry, so an empty
        // trail proves more than the right focus at the end would.
        auto conn = connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
            focusTrail.append(now ? now->accessibleName() : QStringLiteral("<none>"));
        });
        t.ui().refresh();
        t.settle();
        disconnect(conn);
        QVERIFY2(focusTrail.isEmpty(),
                 "the focused row is kept, so the focus does not move at all");
    }

    void aKeyBeforeTheLayoutSettlesKeepsItsRow()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [] { return buttons(3); };
        t.ui().show(s);
        t.settle();
        t.ui().refresh();
        // No event-loop turn between the redraw and the key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Anything the redraw postponed runs here. The key has already moved the focus from row 1
        // to row 2, and a late request for the old row must not undo that.
        t.settle();
        QVERIFY2(focusedName() == QStringLiteral("زر 2"),
                 "the focus request after a redraw must not take the focus back");
    }

    void arrowsWrapAround()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [] {
            RowList r;
            r.btn(QStringLiteral("أول"), {}, [] {});
            r.input(QStringLiteral("حقل"), QStringLiteral("f"));
            r.btn(QStringLiteral("آخر"), {}, [] {});
            return r.take();
        };
        t.ui().show(s);
        t.settle();
        QCOMPARE(focusedName(), QStringLiteral("أول"));
        // Up from the first row goes to the last, and Down from there returns to the first.
        t.press(Qt::Key_Up);
        QCOMPARE(focusedName(), QStringLiteral("آخر"));
        t.press(Qt::Key_Down);
        QCOMPARE(focusedName(), QStringLiteral("أول"));
        t.press(Qt::Key_Down);
        // The type is checked because the caption and the panel around the field belong to the row
        // too, but only the line edit can take typing.
        QVERIFY2(qobject_cast<QLineEdit*>(QApplication::focusWidget()),
                 "the field takes focus, not its caption");
        // Keypad arrows arrive with the keypad modifier set, so a handler that insists on no
        // modifiers at all would miss them.
        t.press(Qt::Key_Down, Qt::KeypadModifier);
        QVERIFY2(focusedName() == QStringLiteral("آخر"), "keypad arrows move like the others");
    }

    // Enter in a field looks at the row below it: a field gets the focus, a button is pressed
    // while the focus stays, and after the last row nothing happens.
    void enterActsOnTheNextRow_data()
    {
        QTest::addColumn<int>("fieldIndex");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QString>("focusAfter");
        // Rows: field a, field b, button, field c (last).
        QTest::newRow("field before field") << 0 << QStringList{} << QStringLiteral("ب");
        // Field b at index 1 is followed by the button at index 2, which is pressed once although
        // it does not have the focus.
        QTest::newRow("field before button")
            << 1 << QStringList{QStringLiteral("أرسل")} << QStringLiteral("ب");
        // Index 3 is the end of the list. Unlike the arrow keys, Enter does not wrap to the top.
        QTest::newRow("last field") << 3 << QStringList{} << QStringLiteral("ج");
    }
    void enterActsOnTheNextRow()
    {
        QFETCH(int, fieldIndex);
        QFETCH(QStringList, pressed);
        QFETCH(QString, focusAfter);
        TestRoot t;
        QStringList presses;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [&presses] {
            RowList r;
            r.input(QStringLiteral("أ"), QStringLiteral("a"));
            r.input(QStringLiteral("ب"), QStringLiteral("b"));
            r.btn(QStringLiteral("أرسل"), {},
                  [&presses] { presses.append(QStringLiteral("أرسل")); });
            r.input(QStringLiteral("ج"), QStringLiteral("c"));
            return r.take();
        };
        t.ui().show(s);
        t.settle();
        // Indexes count fields and buttons together in row order, so 3 is field c, after the
        // button.
        t.ui().focusables().at(fieldIndex)->setFocus();
        t.press(Qt::Key_Return);
        QCOMPARE(presses, pressed);
        QCOMPARE(focusedName(), focusAfter);
    }

    void enterAndSpacePressButtons()
    {
        TestRoot t;
        QStringList pressed;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [&pressed] { return buttons(2, &pressed); };
        t.ui().show(s);
        t.settle();
        t.press(Qt::Key_Return);
        // The main Return key and the keypad's Enter are different key codes in Qt, so both are
        // tried.
        t.press(Qt::Key_Enter, Qt::KeypadModifier);
        t.press(Qt::Key_Space);
        // Three presses give exactly three entries of the first button: no key presses twice and
        // none moves the focus.
        QCOMPARE(pressed, QStringList(3, QStringLiteral("زر 1")));
    }

    void typedTextIsGoneAfterRedraw()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [] {
            RowList r;
            r.input(QStringLiteral("الاسم"), QStringLiteral("name"));
            r.input(QStringLiteral("السر"), QStringLiteral("pw"), true);
            return r.take();
        };
        t.ui().show(s);
        t.settle();
        // The first row has the focus after settling and is a field, so the cast gives a line
        // edit.
        qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert(QStringLiteral("سارة"));
        QCOMPARE(t.ui().field(QStringLiteral("name")), QStringLiteral("سارة"));
        // An unknown key reads as an empty string, the same as a field with nothing in it.
        QCOMPARE(t.ui().field(QStringLiteral("missing")), QString());
        QCOMPARE(t.ui().inputs().value(QStringLiteral("pw"))->echoMode(), QLineEdit::Password);
        // A plain refresh empties the fields at once, without waiting for the event loop.
        t.ui().refresh();
        QCOMPARE(t.ui().field(QStringLiteral("name")), QString());
    }

    void rowsBecomeNamedWidgets()
    {
        TestRoot t;
        auto s = std::make_shared<FakeScreen>(QStringLiteral("أ"));
        s->makeRows = [] {
            RowList r;
            // In Qt texts "&" can mark a shortcut letter and "<" can start markup. The accessible
            // name must carry both as they are.
            r.btn(QStringLiteral("أ & <ب>"), QStringLiteral("تلميح"), [] {});
            r.input(QStringLiteral("الاسم"), QStringLiteral("name"));
            r.input(QStringLiteral("مكرر"), QStringLiteral("name"));
            return r.take();
        };
        t.ui().show(s);
        t.settle();
        const auto& f = t.ui().focusables();
        // The repeated key costs no row: both fields are on the page and reachable, and only the
        // lookup by key prefers the later one.
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[0]->accessibleName(), QStringLiteral("أ & <ب>"));
        QCOMPARE(f[0]->accessibleDescription(), QStringLiteral("تلميح"));
        QCOMPARE(f[1]->accessibleName(), QStringLiteral("الاسم"));
        QVERIFY2(t.ui().inputs().value(QStringLiteral("name")) == f[2],
                 "two fields with one key leave the later in the map");
        // The buddy is Qt's link from a label to the control it describes.
        auto* caption = f[1]->parentWidget()->findChild<QLabel*>();
        QVERIFY2(caption && caption->buddy() == f[1], "the caption is linked to its field");
    }

    void emptyScreenFocusesNothing()
    {
        TestRoot t;
        // No makeRows is set, so the screen returns an empty list.
        t.ui().show(std::make_shared<FakeScreen>(QStringLiteral("فارغة")));
        t.settle();
        QVERIFY(t.ui().focusables().isEmpty());
        // With no rows there is no focused one, and the index says so with -1.
        QCOMPARE(t.ui().focusedIndex(), -1);
        // Keys normally go to the focused row; with none, Escape must still lead to going back,
        // which the sound confirms.
        t.press(Qt::Key_Escape); // still reaches the window
        QCOMPARE(t.played.last(), QStringLiteral("close"));
    }
};

QTEST_MAIN(TestScreenModel)
#include "tst_screen_model.moc"
