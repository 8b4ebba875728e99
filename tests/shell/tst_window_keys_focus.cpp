// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestRoot.h"

#include "app/ScreenId.h"
#include "sound/Music.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

using namespace velmora;
using namespace velmora::test;

namespace {

// A screen of a given set of rows: buttons, and a text field when asked.
class ListScreen : public Screen
{
public:
    ListScreen(QString title, int buttons, bool withField = false)
        : title_(std::move(title)), buttons_(buttons), withField_(withField)
    {}
    QString title() const override { return title_; }
    QList<Row> rows() override
    {
        RowList r;
        if (withField_)
            r.input(QStringLiteral("رسالة الغرفة"), QStringLiteral("msg"));
        for (int i = 0; i < buttons_; ++i)
            r.btn(QStringLiteral("زر %1").arg(i), {}, [] {});
        return r.take();
    }

private:
    QString title_;
    int buttons_;
    bool withField_;
};

// The window's key as the window system hands it over: to the window, which gives it to
// whatever it takes for its focus, not to a widget the test picked.
void pressOnWindow(TestRoot& t, Qt::Key key)
{
    QTest::keyClick(t.ui().window()->windowHandle(), key);
    QApplication::processEvents();
}

} // namespace

class TestWindowKeysFocus : public QObject
{
    Q_OBJECT

private slots:
    void keysWorkWhateverTheScreenHolds_data()
    {
        QTest::addColumn<int>("firstButtons");
        QTest::addColumn<bool>("firstField");
        QTest::addColumn<int>("nextButtons");
        QTest::addColumn<QString>("windowState");

        // After sign-in the lobby may be empty until its data arrives, and the button that
        // had the focus is gone with the sign-in screen.
        QTest::newRow("no rows, after a focused button") << 3 << false << 0 << "active";
        QTest::newRow("no rows, after a focused text field") << 1 << true << 0 << "active";
        QTest::newRow("rows, after a focused button") << 3 << false << 2 << "active";
        QTest::newRow("no rows, window shown but never activated") << 3 << false << 0 << "inactive";
        QTest::newRow("no rows, another window took the activation") << 3 << false << 0 << "other";
        QTest::newRow("rows, another window took the activation") << 3 << false << 2 << "other";
        QTest::newRow("a field of another window holds the application's focus")
            << 3 << false << 2 << "other with field";
        QTest::newRow("the focused row is hidden, no other can take it")
            << 1 << false << -2 << "active";
        // -1: the application's own sign-in screen, then its lobby.
        QTest::newRow("sign-in, then the lobby") << -1 << true << -1 << "active";
        QTest::newRow("sign-in, then the lobby, inactive") << -1 << true << -1 << "other";
    }
    void keysWorkWhateverTheScreenHolds()
    {
        QFETCH(int, firstButtons);
        QFETCH(bool, firstField);
        QFETCH(int, nextButtons);
        QFETCH(QString, windowState);

        TestRoot t(windowState == "active");
        if (windowState != "active") {
            t.root->initWindow();
            t.ui().window()->show();
            QApplication::processEvents();
        }
        std::unique_ptr<QWidget> other;
        if (windowState.startsWith("other")) {
            other = std::make_unique<QWidget>();
            if (windowState.endsWith("field"))
                (new QLineEdit(other.get()))->setFocus();
            other->show();
            other->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(other.get()));
        }
        t.ui().show(
            std::make_shared<ListScreen>(QStringLiteral("الأولى"), firstButtons, firstField));
        t.settle();
        t.ui().show(std::make_shared<ListScreen>(QStringLiteral("الردهة"), nextButtons));
        // The old rows are deleted at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        t.settle();
        t.clearNotes();
        if (nextButtons == 0 && windowState == "active")
            QVERIFY2(QApplication::focusWidget() == t.ui().window(),
                     "with no row to focus, the window itself should hold the focus");

        const int level = t.root->music().level();
        for (int press = 1; press <= 3; ++press)
            pressOnWindow(t, Qt::Key_F10);
        QCOMPARE(t.root->music().level(), level + 3);
        QCOMPARE(t.spokenTexts().last(), QStringLiteral("مستوى الموسيقى ٨٠ بالمئة"));
        // A letter key, which waits while a field has the focus: none has it now.
        pressOnWindow(t, Qt::Key_P);
        QCOMPARE(t.spokenTexts().last(), QStringLiteral("لست في غرفة"));
    }
};

QTEST_MAIN(TestWindowKeysFocus)
#include "tst_window_keys_focus.moc"
