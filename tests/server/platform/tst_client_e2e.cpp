// The real client against the real server, in one process on loopback, driven by keys: a new
// player signs up, reaches the lobby, quits and comes back still signed in; a player makes an
// Uno room, adds three bots, starts and plays the whole game to its result.

#include "ServerKit.h"

#include "Hub.h"

#include "support/MemorySecretStore.h"
#include "support/TestRoot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

namespace {

QString title(TestRoot& t)
{
    const auto screen = t.ui().current();
    return screen ? screen->title() : QString();
}

// Types into the field of `key` as the player would.
bool type(TestRoot& t, const QString& key, const QString& text)
{
    t.settle();
    QLineEdit* edit = t.ui().inputs().value(key);
    if (!edit)
        return false;
    edit->setFocus();
    QTest::keyClicks(edit, text);
    return true;
}

// Enter on the row button with this label.
bool press(TestRoot& t, const QString& label)
{
    for (QWidget* w : t.ui().focusables()) {
        if (auto* button = qobject_cast<QPushButton*>(w); button && w->accessibleName() == label) {
            button->setFocus();
            t.press(Qt::Key_Return);
            return true;
        }
    }
    return false;
}

QList<QPushButton*> buttons(TestRoot& t)
{
    QList<QPushButton*> out;
    for (QWidget* w : t.ui().focusables()) {
        if (auto* b = qobject_cast<QPushButton*>(w))
            out.append(b);
    }
    return out;
}

bool pressButton(TestRoot& t, QPushButton* b)
{
    b->setFocus();
    t.press(Qt::Key_Return);
    return true;
}

QString stateText(TestRoot& t)
{
    return t.app().state() ? Json::write(*t.app().state()) : QString();
}

} // namespace

class ClientEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void signUpQuitAndComeBackSignedIn();
    void playsAWholeUnoGameWithKeys();
};

void ClientEndToEndTest::signUpQuitAndComeBackSignedIn()
{
    ServerFixture server;
    if (!server.ok())
        QSKIP(qPrintable(server.skip()));
    QTemporaryDir home;
    const QString settings = home.filePath(u"settings.ini"_s);
    QHash<QString, QString> kept;
    auto client = [&] {
        return std::make_unique<TestRoot>(true, [&](RootOptions& options) {
            options.endpoints = {server.url()};
            options.settingsPath = settings;
            static_cast<MemorySecretStore*>(options.secretStore.get())->values = kept;
        });
    };

    {
        std::unique_ptr<TestRoot> t = client();
        t->app().start();
        QTRY_COMPARE(title(*t), u"Velmora"_s);
        QVERIFY(type(*t, u"name"_s, u"  Nour "_s));
        QVERIFY(type(*t, u"password"_s, u"my secret 1"_s));
        QVERIFY(type(*t, u"email"_s, u"nour@example.org"_s));
        QVERIFY(press(*t, u"إنشاء حساب جديد"_s));
        QTRY_COMPARE_WITH_TIMEOUT(title(*t), u"الردهة"_s, 15'000);
        QTRY_VERIFY(t->spokenTexts().filter(QRegularExpression(u"^الردهة(\\. |$)"_s)).size() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.server().hub().sessionCount(), 1, 10'000);
        QTRY_COMPARE(t->root->net().me().str(u"name"_s), u"Nour"_s);
        QTRY_VERIFY(!t->secrets->values.value(u"token"_s).isEmpty());
        // The lobby's first request is answered.
        QTRY_VERIFY(t->sent.join(u'\n').contains(u"{\"t\":\"list\"}"_s));
        kept = t->secrets->values;
    }
    // Quitting closes the connection without signing out: the token stays good.
    QTRY_COMPARE_WITH_TIMEOUT(server.server().hub().sessionCount(), 0, 10'000);

    std::unique_ptr<TestRoot> again = client();
    again->app().start();
    QTRY_COMPARE(title(*again), u"الردهة"_s);
    QTRY_COMPARE_WITH_TIMEOUT(server.server().hub().sessionCount(), 1, 10'000);
    QTRY_COMPARE(again->root->net().me().str(u"name"_s), u"Nour"_s);
    QVERIFY2(!again->spokenTexts().join(u'\n').contains(u"انتهت الجلسة"_s),
             "no session expiry on the way back");
}

void ClientEndToEndTest::playsAWholeUnoGameWithKeys()
{
    ServerFixture server;
    if (!server.ok())
        QSKIP(qPrintable(server.skip()));
    TestRoot t(true, [&](RootOptions& options) { options.endpoints = {server.url()}; });
    t.app().start();
    QTRY_COMPARE(title(t), u"Velmora"_s);
    QVERIFY(type(t, u"name"_s, u"Rana"_s));
    QVERIFY(type(t, u"password"_s, u"secret-pass"_s));
    QVERIFY(type(t, u"email"_s, u"rana@example.org"_s));
    QVERIFY(press(t, u"إنشاء حساب جديد"_s));
    QTRY_COMPARE_WITH_TIMEOUT(title(t), u"الردهة"_s, 15'000);
    QTRY_COMPARE_WITH_TIMEOUT(server.server().hub().sessionCount(), 1, 10'000);

    // A public Uno room with the default four seats, three fast bots, and the start.
    QVERIFY(press(t, u"إنشاء غرفة عامة"_s));
    QTRY_COMPARE(title(t), u"اختر اللعبة"_s);
    QVERIFY(press(t, u"أونو"_s));
    QTRY_COMPARE_WITH_TIMEOUT(title(t), u"الغرفة"_s, 10'000);
    QTRY_VERIFY(press(t, u"إضافة ثلاثة بوتات سريعة"_s));
    QTRY_COMPARE(t.app().room()->list(u"players"_s).size(), size_t(4));
    if (!QTest::qWaitFor([&] { return press(t, u"بدء اللعبة"_s); }, 5000)) {
        for (QPushButton* b : buttons(t))
            qDebug() << b->accessibleName();
        qDebug() << title(t) << Json::write(*t.app().room()) << Json::write(t.root->net().me());
        QFAIL("no start row");
    }
    QTRY_COMPARE(title(t), u"إعدادات الجولة"_s);
    QVERIFY(press(t, u"ابدأ الآن"_s));
    QTRY_COMPARE_WITH_TIMEOUT(title(t), u"أونو"_s, 10'000);

    // Play by the rows: a card marked playable, a colour when asked, else draw or pass.
    QString result;
    int moves = 0;
    int stuck = 0;
    for (int step = 0; step < 20'000 && result.isEmpty(); ++step) {
        const QString before = stateText(t);
        QPushButton* choice = nullptr;
        for (QPushButton* b : buttons(t)) {
            const QString name = b->accessibleName();
            if (name.startsWith(u"فزت!"_s) || name.startsWith(u"انتهت اللعبة. فاز"_s))
                result = name;
            if (!choice && (name.startsWith(u"اختار اللون "_s) ||
                            b->accessibleDescription() == u"صالحة للعب"_s))
                choice = b;
        }
        if (!choice && result.isEmpty()) {
            for (QPushButton* b : buttons(t)) {
                const QString name = b->accessibleName();
                // The draw row, told from the draw-two cards by its hint.
                const QString hint = b->accessibleDescription();
                if (!choice && (name == u"تمرير الدور"_s || hint == u"لا توجد ورقة صالحة"_s ||
                                hint == u"بدل الرد باسحب اثنتين"_s))
                    choice = b;
            }
        }
        if (!result.isEmpty() || title(t) != u"أونو"_s)
            break;
        if (choice) {
            // The row goes with the redraw that follows the press: read it first.
            const QString pressed = choice->accessibleName();
            pressButton(t, choice);
            ++moves;
            // A black card first asks for its colour; any other row sends a move.
            bool choosing = false;
            for (QPushButton* b : buttons(t))
                choosing = choosing || b->accessibleName().startsWith(u"اختار اللون "_s);
            if (choosing && !pressed.startsWith(u"اختار اللون "_s))
                continue;
            if (!QTest::qWaitFor([&] { return stateText(t) != before; }, 5000)) {
                qDebug() << "no new state after" << pressed;
                if (++stuck > 3)
                    break;
            }
        } else {
            server.advance(250, 250);
        }
    }
    QVERIFY2(!result.isEmpty(), "the game reached its result row");
    QVERIFY2(moves > 3, "the player moved");
    // The player heard their turns, and the result 700 ms after the end.
    QVERIFY(t.spokenTexts().join(u'\n').contains(u"دورك"_s));
    const QString said = result.startsWith(u"فزت!"_s) ? u"مبروك! فزت وربحت عشر عملات"_s : result;
    QTRY_VERIFY_WITH_TIMEOUT(t.spokenTexts().contains(said), 5000);
    QTRY_VERIFY(!t.app().room()->boolean(u"started"_s));
}

QTEST_MAIN(ClientEndToEndTest)
#include "tst_client_e2e.moc"
