// The real client against the real server, in one process on loopback: a new player signs up
// with keys on the sign-in screen, reaches the lobby, quits, starts the client again and is
// still signed in.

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

} // namespace

class ClientEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void signUpQuitAndComeBackSignedIn();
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

QTEST_MAIN(ClientEndToEndTest)
#include "tst_client_e2e.moc"
