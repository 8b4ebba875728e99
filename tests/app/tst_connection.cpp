// What the player hears about the connection when it is quiet, refused, lost, hostile or never
// there: the whole client against a test server over real loopback sockets, time on a manual
// clock, so that minutes of retries pass in a moment.
#include "ServerSession.h"

#include "app/Cats.h"
#include "app/ConnectionNotices.h"

using namespace velmora;
using namespace velmora::test;
using Answer = TestServer::Answer;

namespace {

const QString lobby = QStringLiteral("الردهة");
const QString signInTitle = QStringLiteral("Velmora");
const QString signInAnnouncement = QStringLiteral("Velmora. سجّل الدخول أو أنشئ حسابًا");
const QString lostText = QStringLiteral("انقطع الاتصال. جارٍ إعادة المحاولة");
const QString backText = QStringLiteral("عاد الاتصال");
const QString firstText = QStringLiteral("تم الاتصال بالخادم");
const QString reminderText = QStringLiteral(
    "ما زلت أحاول الاتصال بالخادم. لتسجيل الخروج افتح الحساب والإعدادات من الردهة واضغط "
    "تسجيل الخروج");
const QString bannedText = QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora");
const QString deletedText = QStringLiteral("تم حذف حسابك وبياناتك");

QString cannotReach(quint16 port)
{
    return QStringLiteral("تعذر الاتصال بالخادم 127.0.0.1:%1").arg(port);
}

// Signed in with a saved token, on the lobby, the connection open and the notes cleared.
void signedIn(ServerSession& s)
{
    s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
    s.t().app().start();
    QTRY_COMPARE(s.title(), lobby);
    QTRY_VERIFY(s.t().root->net().isOpen());
    QTRY_COMPARE(s.server.received(), QStringList{QStringLiteral(R"({"t":"list"})")});
    // The update check runs its course first: its request takes real time, which the clock
    // moved on by minutes would otherwise cut short.
    s.pass(App::updateCheckDelayMs);
    QTRY_COMPARE(s.server.requestsTo("/version").size(), 1);
    QTRY_VERIFY(s.t().root->net().http().pending() == 0);
    s.t().clearNotes();
}

// Lets clock time pass until the client holds an open connection again.
bool passUntilOpen(ServerSession& s, qint64 limitMs)
{
    for (qint64 done = 0; done < limitMs && !s.t().root->net().isOpen(); done += 100)
        s.pass(100);
    return s.t().root->net().isOpen();
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    // Nothing but the watchdog's pings and the server's pongs for ten minutes.
    void aQuietServerThatAnswersPingsKeepsTheConnection()
    {
        ServerSession s;
        signedIn(s);
        s.pass(10 * 60'000);
        QVERIFY2(s.t().root->net().isOpen(), "the connection should still be open");
        QCOMPARE(s.server.connectionsOpened(), 1);
        QCOMPARE(spokenLines(s.t()), QStringList{});
    }

    // The server refuses (402) or is gone for five minutes, then comes back: the loss once,
    // the reminder once, the return once, with attempts every 3 s all along.
    void anOutageIsToldOnceRemindedOnceAndItsEndOnce_data()
    {
        QTest::addColumn<QString>("outage");
        QTest::newRow("refused with 402") << QStringLiteral("refused");
        QTest::newRow("server stopped") << QStringLiteral("stopped");
        QTest::newRow("upgrade answered with garbage") << QStringLiteral("garbage");
    }

    void anOutageIsToldOnceRemindedOnceAndItsEndOnce()
    {
        QFETCH(QString, outage);
        ServerSession s;
        signedIn(s);
        const quint16 port = s.server.port();
        if (outage == u"stopped") {
            s.server.stop();
        } else {
            s.server.setWebSocketAnswer(outage == u"refused" ? Answer::Refuse : Answer::Garbage,
                                        402);
            s.server.dropClients();
        }
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        s.pass(ConnectionNotices::reminderAfterMs - 1000);
        QCOMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        s.pass(2000);
        QCOMPARE(spokenLines(s.t()), (QStringList{logged(lostText), logged(reminderText)}));
        s.pass(4 * 60'000);
        QCOMPARE(spokenLines(s.t()), (QStringList{logged(lostText), logged(reminderText)}));
        if (outage != u"stopped")
            QVERIFY2(s.server.requestsTo("/ws").size() > 80, "an attempt every 3 s all along");
        QVERIFY2(!s.t().root->net().isOpen() && s.t().root->net().wanted(), "still trying");

        if (outage == u"stopped")
            QVERIFY(s.server.start(port));
        else
            s.server.setWebSocketAnswer(Answer::Reply);
        QVERIFY2(passUntilOpen(s, 4000), "the connection should be back within 4 s");
        s.pass(ConnectionNotices::provenAfterMs + 1000);
        QCOMPARE(spokenLines(s.t()),
                 (QStringList{logged(lostText), logged(reminderText), logged(backText)}));
        s.pass(2 * 60'000);
        QCOMPARE(spokenLines(s.t()).size(), 3);
        QCOMPARE(s.title(), lobby);
    }

    // The server's greeting proves the new connection at once.
    // The window keys that send a request reach the server on an open connection; with none
    // they speak the network error (the window-keys test).
    void windowKeysSendWhenConnected_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("sent");
        QTest::newRow("F6") << int(Qt::Key_F6) << int(Qt::NoModifier) << R"({"t":"leaderboard"})";
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier)
                                << R"({"t":"friends"})";
        QTest::newRow("Ctrl+K") << int(Qt::Key_K) << int(Qt::ControlModifier)
                                << R"({"t":"clubinfo"})";
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier)
                                << R"({"t":"online"})";
        QTest::newRow("Ctrl+H") << int(Qt::Key_H) << int(Qt::ControlModifier) << R"({"t":"inbox"})";
    }
    void windowKeysSendWhenConnected()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, sent);
        ServerSession s;
        signedIn(s);
        const qsizetype before = s.server.received().size();
        s.t().press(key, Qt::KeyboardModifiers(mods));
        QTRY_COMPARE(s.server.received().mid(before), QStringList{sent});
        QCOMPARE(spokenLines(s.t()), QStringList());
    }

    void theReturnIsToldAtTheFirstMessage()
    {
        ServerSession s;
        signedIn(s);
        QObject::connect(&s.server, &TestServer::clientOpened, &s.server, [&s] {
            s.server.push(QStringLiteral(R"({"t":"hello","me":{"name":"salem","coins":5}})"));
        });
        s.server.dropClients();
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        QVERIFY(passUntilOpen(s, 4000));
        QTRY_COMPARE(spokenLines(s.t()), (QStringList{logged(lostText), logged(backText)}));
        s.pass(ConnectionNotices::provenAfterMs + 1000);
        QCOMPARE(spokenLines(s.t()).size(), 2);
    }

    // A server that takes every connection and drops it at once is not heard coming and going
    // every 3 s: it is one outage until a connection holds.
    void aConnectionThatDropsAtOnceIsNoReturn()
    {
        ServerSession s;
        signedIn(s);
        bool flapping = true;
        QObject::connect(&s.server, &TestServer::clientOpened, &s.server, [&] {
            if (flapping)
                QMetaObject::invokeMethod(
                    &s.server, [&s] { s.server.dropClients(); }, Qt::QueuedConnection);
        });
        s.server.dropClients();
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        s.pass(2 * 60'000);
        QVERIFY2(s.server.connectionsOpened() > 30, "the connections should keep coming");
        QCOMPARE(spokenLines(s.t()), (QStringList{logged(lostText), logged(reminderText)}));

        flapping = false;
        QVERIFY(passUntilOpen(s, 4000));
        s.pass(ConnectionNotices::provenAfterMs + 1000);
        QCOMPARE(spokenLines(s.t()),
                 (QStringList{logged(lostText), logged(reminderText), logged(backText)}));
    }

    // Nothing is retried after these, so nothing is said of a loss.
    void endingsThatAreNoLoss_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("sign-out") << QStringLiteral("logout")
                                  << QStringList{unlogged(signInAnnouncement)};
        QTest::newRow("banned, closed at once")
            << QStringLiteral("banned")
            << QStringList{unlogged(signInAnnouncement), logged(bannedText)};
        QTest::newRow("deleted, closed at once")
            << QStringLiteral("deleted")
            << QStringList{unlogged(signInAnnouncement), logged(deletedText)};
        QTest::newRow("refused with 403 on the next opening")
            << QStringLiteral("403")
            << QStringList{unlogged(signInAnnouncement), logged(bannedText)};
    }

    void endingsThatAreNoLoss()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, spoken);
        ServerSession s;
        signedIn(s);
        if (ending == u"logout") {
            s.t().app().logout();
        } else if (ending == u"403") {
            s.server.setWebSocketAnswer(Answer::Refuse, 403);
            s.server.dropClients();
            // The loss before the refusal was a loss like any other.
            QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
            s.t().clearNotes();
            s.pass(Net::reconnectDelayMs);
        } else {
            // Both in one go, as a server that ends a session does.
            s.server.push(QStringLiteral(R"({"t":"%1"})").arg(ending));
            s.server.closeClients(1000, {});
        }
        QTRY_COMPARE(s.title(), signInTitle);
        QTRY_COMPARE(s.server.openConnections(), 0);
        const int opened = s.server.connectionsOpened();
        s.pass(60'000);
        QCOMPARE(spokenLines(s.t()), spoken);
        QVERIFY2(s.server.connectionsOpened() == opened, "nothing is retried");
    }

    // No endpoint answers from the start: the player hears once which address failed.
    void aServerThatIsNeverThere_data()
    {
        QTest::addColumn<bool>("savedToken");
        QTest::newRow("saved token: the connection's attempts") << true;
        QTest::newRow("sign-in screen: the update check") << false;
    }

    void aServerThatIsNeverThere()
    {
        QFETCH(bool, savedToken);
        const quint16 port = closedPort();
        ServerSession s({QStringLiteral("http://127.0.0.1:%1").arg(port)});
        if (savedToken)
            s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), savedToken ? lobby : signInTitle);
        s.pass(App::updateCheckDelayMs + 500);
        const QStringList told =
            savedToken
                ? QStringList{unlogged(lobby),
                              logged(cannotReach(port) + QStringLiteral(". جارٍ إعادة المحاولة"))}
                : QStringList{unlogged(signInAnnouncement), logged(cannotReach(port))};
        QTRY_COMPARE(spokenLines(s.t()), told);
        s.pass(3 * 60'000);
        QCOMPARE(spokenLines(s.t()), savedToken ? told + QStringList{logged(reminderText)} : told);
    }

    // A wrong --server first, a working endpoint after it: the failure names the wrong one,
    // and the first connection is told as such, not as a return.
    void aWrongFirstEndpointThenAWorkingOne()
    {
        TestServer good;
        QVERIFY(good.start());
        const quint16 port = closedPort();
        ServerSession s({QStringLiteral("http://127.0.0.1:%1").arg(port), good.base()});
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), lobby);
        const QString failed = cannotReach(port) + QStringLiteral(". جارٍ إعادة المحاولة");
        QTRY_COMPARE(spokenLines(s.t()), (QStringList{unlogged(lobby), logged(failed)}));
        QVERIFY(passUntilOpen(s, 4000));
        s.pass(ConnectionNotices::provenAfterMs + 1000);
        QCOMPARE(spokenLines(s.t()),
                 (QStringList{unlogged(lobby), logged(failed), logged(firstText)}));
        QCOMPARE(good.connectionsOpened(), 1);
    }

    void theCategoryDecidesWhetherItIsSpoken()
    {
        ServerSession s;
        signedIn(s);
        s.t().root->cats().set(Cats::C::RECONNECT, AnnounceMode::soundOnly);
        s.server.dropClients();
        QTRY_COMPARE(s.t().ui().log().value(s.t().ui().log().size() - 1), lostText);
        QVERIFY2(s.t().spoken.isEmpty(), "in sound-only mode the loss is logged, not spoken");
    }

    void spokenAddress_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("host only") << "https://velmora.example"
                                   << "velmora.example";
        QTest::newRow("path dropped, port kept") << "https://backup.velmora.example:8443/api"
                                                 << "backup.velmora.example:8443";
        QTest::newRow("user information never spoken") << "https://sami:secret@velmora.example"
                                                       << "velmora.example";
        QTest::newRow("IPv6") << "http://[::1]:9000"
                              << "[::1]:9000";
        QTest::newRow("given without a scheme") << "velmora.example"
                                                << "velmora.example";
        QTest::newRow("nothing") << ""
                                 << "";
    }

    void spokenAddress()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, spoken);
        QCOMPARE(ConnectionNotices::spokenAddress(endpoint), spoken);
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
