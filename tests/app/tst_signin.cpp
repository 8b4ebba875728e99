// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, sign-in, registration, sign-out and the update notice against a test server over
// real loopback sockets: what is sent, what is spoken, what is kept, which screen follows.
#include "ServerSession.h"

#include "app/ConnectionNotices.h"
#include "app/UpdateScreen.h"
#include "base/BuildConfig.h"

#include <QFile>
#include <QMutex>

using namespace velmora;
using namespace velmora::test;
using Answer = TestServer::Answer;

namespace {

// Titles and spoken lines are compared with these for exact equality, so a changed word or full
// stop in the client's text fails the tests. The announcement is the title followed by the
// invitation, and so differs from signInTitle alone.
const QString lobby = QStringLiteral("الردهة");
const QString signInTitle = QStringLiteral("Velmora");
const QString signInAnnouncement = QStringLiteral("Velmora. سجّل الدخول أو أنشئ حسابًا");
const QString signInRow = QStringLiteral("تسجيل الدخول");
const QString registerRow = QStringLiteral("إنشاء حساب جديد");
const QString unknownText = QStringLiteral("حدث خطأ غير متوقع. حاول مرة أخرى");
const QString lostText = QStringLiteral("انقطع الاتصال. جارٍ إعادة المحاولة");
// Serves as the answer to both /login and /register. Its values come back in later checks: 50
// coins appear in the label as ٥٠, and the token ends up in Net, in the secrets and in the /ws
// target.
const QByteArray welcome = R"({"token":"tok-777","me":{"name":"salem","coins":50,"wins":2}})";

// Everything Qt and the client write to the log during a test, to prove a secret is not in it.
QStringList capturedLog;
// Qt calls a message handler in whichever thread logs, so the list is reached only under this
// lock.
QMutex capturedLogLock;
// Messages are stored and not passed on to the handler that was there before, so Qt warnings do
// not reach the console while this one is installed.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&capturedLogLock);
    capturedLog.append(text);
}

// Looks in three places: spoken lines, the message log on screen and the captured debug log. It
// sees only what is there at the moment of the call, so call it once the flow under test has
// finished. A failing QVERIFY2 returns from this helper alone; the calling test is marked as
// failed but runs on.
void verifyNothingShows(TestRoot& t, const QString& secret)
{
    for (const Spoken& s : t.spoken)
        QVERIFY2(!s.text.contains(secret), "a secret should never be spoken");
    for (const QString& entry : t.ui().log())
        QVERIFY2(!entry.contains(secret), "a secret should never enter the message log");
    // QMutex is not recursive: a Qt message logged from this thread while the lock is held would
    // wait for it again in captureLog and hang, so the loop below must log nothing.
    QMutexLocker lock(&capturedLogLock);
    for (const QString& line : capturedLog)
        QVERIFY2(!line.contains(secret), "a secret should never be written to the debug log");
}

// Reads the raw file instead of asking Settings for a key, so that a secret kept under an
// unexpected key is found as well.
QByteArray settingsBytes(TestRoot& t)
{
    QFile file(t.dir.filePath(QStringLiteral("settings.ini")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Each test builds its own ServerSession, prepares the server's replies and the saved secrets, and
// only then calls start(). Results that cross a socket or come back later are polled with QTRY
// macros, while pass() covers the client's delays and the checks that something does not happen.
// Only the captured log is shared between tests.
class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The handler is not put back, so it covers the start-up of
    // every session that follows.
    void initTestCase() { qInstallMessageHandler(captureLog); }
    // Runs before each test and each data row, so a secret logged by one case cannot fail the
    // next.
    void init()
    {
        QMutexLocker lock(&capturedLogLock);
        capturedLog.clear();
    }

    void noSavedTokenShowsTheSignInScreen()
    {
        ServerSession s;
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        QVERIFY2(s.t().ui().stack().isEmpty(), "the sign-in screen is the only screen");
        // The whole list is compared, so a second line or a repeated announcement fails here too.
        QCOMPARE(spokenLines(s.t()), QStringList{unlogged(signInAnnouncement)});
        QStringList labels;
        // Row is a variant; the generic lambda takes the label from whichever kind of row it
        // holds. It compiles only while each kind has a member named label.
        for (const Row& row : s.t().ui().current()->rows())
            labels.append(std::visit([](const auto& r) { return r.label; }, row));
        // The order matters as well as the texts: Down from the name field has to reach the
        // password field, as the next test relies on.
        QCOMPARE(labels, (QStringList{
                             QStringLiteral("اسم اللاعب"), QStringLiteral("كلمة السر"), signInRow,
                             QStringLiteral("البريد الإلكتروني. للحساب الجديد فقط"), registerRow}));
    }

    // Enter in the password field presses the sign-in row; the name goes trimmed, the
    // password exactly as typed.
    void signInTakesThePlayerToTheLobby()
    {
        ServerSession s;
        s.server.reply("/login", 200, welcome);
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.type(QStringLiteral("name"), QStringLiteral("  salem "));
        s.t().press(Qt::Key_Down);
        // The keys go to whatever widget has the focus, not to a field chosen by name, so this
        // also proves that Down moved to the password. The focus stays there for the Return that
        // follows.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" se cret "));
        s.t().press(Qt::Key_Return);

        QTRY_COMPARE(s.server.requestsTo("/login").size(), 1);
        // Compared byte for byte, so the order of the keys and the lack of spaces between them
        // count. The wait above makes first() valid, as it may not be called on an empty list.
        QCOMPARE(s.server.requestsTo("/login").first().body,
                 QByteArray(R"({"name":"salem","password":" se cret "})"));
        QTRY_COMPARE(s.title(), lobby);
        QVERIFY2(s.t().ui().stack().isEmpty(), "the lobby should be the only screen");
        QCOMPARE(s.t().ui().coinsLabel()->text(), QStringLiteral("العملات: ٥٠"));
        QCOMPARE(s.t().root->net().token(), QStringLiteral("tok-777"));
        QCOMPARE(s.t().root->net().me().str(QStringLiteral("name")), QStringLiteral("salem"));
        // Polled, since saving the token may finish after the lobby is already showing.
        QTRY_COMPARE(s.t().secrets->values.value(QStringLiteral("token")),
                     QStringLiteral("tok-777"));

        // The list asked for before the connection opened was lost; the opening asks again.
        QTRY_COMPARE(s.server.received(), QStringList{QStringLiteral(R"({"t":"list"})")});
        QCOMPARE(s.server.requestsTo("/ws").size(), 1);
        QVERIFY2(s.server.requestsTo("/ws").first().target == "/ws?token=tok-777",
                 "the connection should open with the new token");

        verifyNothingShows(s.t(), QStringLiteral("tok-777"));
        verifyNothingShows(s.t(), QStringLiteral("se cret"));
        QVERIFY2(!settingsBytes(s.t()).contains("tok-777"), "the token is never kept in clear");
        // The fragment after the space is searched for, so a match does not depend on how the file
        // would write the space in the password.
        QVERIFY2(!settingsBytes(s.t()).contains("cret"), "the password is never kept");
    }

    // Enter in the e-mail field presses the registration row.
    void registrationSendsTheEmail()
    {
        ServerSession s;
        s.server.reply("/register", 200, welcome);
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.type(QStringLiteral("name"), QStringLiteral("salem"));
        s.type(QStringLiteral("password"), QStringLiteral("secret1"));
        s.type(QStringLiteral("email"), QStringLiteral(" salem@example.org "));
        // The e-mail field was the last one typed into, so Return acts there and registers instead
        // of signing in.
        s.t().press(Qt::Key_Return);
        QTRY_COMPARE(s.server.requestsTo("/register").size(), 1);
        QCOMPARE(
            s.server.requestsTo("/register").first().body,
            QByteArray(R"({"name":"salem","password":"secret1","email":"salem@example.org"})"));
        QTRY_COMPARE(s.title(), lobby);
        // The reply to /register carries a token of its own, and that alone leads to the lobby; no
        // separate sign-in follows.
        QVERIFY2(s.server.requestsTo("/login").isEmpty(),
                 "a registration that worked is not retried");
    }

    void registrationWithoutEmailSendsNothing()
    {
        ServerSession s;
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.type(QStringLiteral("name"), QStringLiteral("salem"));
        s.type(QStringLiteral("password"), QStringLiteral("secret1"));
        // Three spaces trim down to nothing, so this counts as no e-mail although the field is not
        // empty.
        s.type(QStringLiteral("email"), QStringLiteral("   "));
        s.t().clearNotes();
        s.press(registerRow);
        // Compared without waiting: the client refuses within the press itself, before any request
        // could be answered.
        QCOMPARE(spokenLines(s.t()),
                 QStringList{logged(QStringLiteral("أدخل البريد الإلكتروني لإنشاء الحساب"))});
        s.pass(500);
        // The update check may have gone out meanwhile; it is no registration.
        QVERIFY2(s.server.requestsTo("/register").isEmpty() &&
                     s.server.requestsTo("/login").isEmpty(),
                 "nothing should be sent without an e-mail");
        QCOMPARE(s.title(), signInTitle);
    }

    // Unlike registration without an e-mail, empty sign-in fields are not refused by the client.
    // Both keys are sent with empty values and the server decides.
    void signInWithEmptyFieldsStillAsks()
    {
        ServerSession s;
        s.server.reply("/login", 200, R"({"error":"wrong_credentials"})");
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.press(signInRow);
        QTRY_COMPARE(s.server.requestsTo("/login").size(), 1);
        QCOMPARE(s.server.requestsTo("/login").first().body,
                 QByteArray(R"({"name":"","password":""})"));
    }

    // Each row names the row to press, the endpoint it calls, the answer given there and the line
    // expected. The path has to belong to the pressed row, otherwise the prepared reply is never
    // asked for.
    void refusals_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("wrong credentials") << signInRow << QByteArray("/login") << 401
                                           << QByteArray(R"({"error":"wrong_credentials"})")
                                           << QStringLiteral("الاسم أو كلمة السر غير صحيحة");
        QTest::newRow("banned account")
            << signInRow << QByteArray("/login") << 403 << QByteArray(R"({"error":"banned"})")
            << QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora");
        QTest::newRow("name taken") << registerRow << QByteArray("/register") << 409
                                    << QByteArray(R"({"error":"name_taken"})")
                                    << QStringLiteral("هذا الاسم مستخدم. اختر اسمًا آخر");
        QTest::newRow("short password") << registerRow << QByteArray("/register") << 400
                                        << QByteArray(R"({"error":"short_password"})")
                                        << QStringLiteral("كلمة السر قصيرة. ستة أحرف على الأقل");
        // An error code the client has no text for falls back to the general text; the code itself
        // is not spoken.
        QTest::newRow("a code missing from the table")
            << signInRow << QByteArray("/login") << 400 << QByteArray(R"({"error":"moon_phase"})")
            << unknownText;
        // Status 200 alone does not mean success: without a token the reply is treated as a
        // refusal, here with no code to explain it.
        QTest::newRow("neither token nor code") << signInRow << QByteArray("/login") << 200
                                                << QByteArray(R"({"me":{}})") << unknownText;
        // An empty token counts as none, so the error code beside it is what the player hears,
        // again despite status 200.
        QTest::newRow("an empty token")
            << registerRow << QByteArray("/register") << 200
            << QByteArray(R"({"token":"","error":"bad_email"})")
            << QStringLiteral("البريد الإلكتروني غير صالح. اكتبه بالشكل الصحيح");
    }

    // A refusal is spoken and the screen stays as it was, with what was typed.
    void refusals()
    {
        QFETCH(QString, row);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, spoken);
        ServerSession s;
        s.server.reply(path, status, reply);
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.type(QStringLiteral("name"), QStringLiteral("salem"));
        s.type(QStringLiteral("password"), QStringLiteral("pw"));
        // The registration rows need it: without an e-mail they would stop in the client and never
        // reach the prepared reply.
        s.type(QStringLiteral("email"), QStringLiteral("s@e.org"));
        // Kept to compare the object itself later: a new sign-in screen would have the same title
        // but not be the same screen.
        const auto screen = s.t().ui().current();
        s.t().clearNotes();
        s.press(row);
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(spoken)});
        QVERIFY2(s.t().ui().current() == screen, "the sign-in screen should stay");
        QCOMPARE(s.t().ui().field(QStringLiteral("name")), QStringLiteral("salem"));
        QCOMPARE(s.t().ui().field(QStringLiteral("password")), QStringLiteral("pw"));
        QVERIFY2(s.t().root->net().token().isEmpty(), "no token after a refusal");
        // Gives a wrongly started save or connection time to show up; checked at once, the two
        // absences below would prove little.
        s.pass(200);
        QVERIFY2(s.t().secrets->values.isEmpty(), "nothing is saved after a refusal");
        QVERIFY2(s.server.requestsTo("/ws").isEmpty(), "no connection after a refusal");
    }

    // The token decides, not the error: with both in the reply the player is signed in, and the 3
    // coins from the same reply are shown as ٣.
    void tokenWithErrorIsASuccess()
    {
        ServerSession s;
        s.server.reply("/login", 200,
                       R"({"error":"server_busy","token":"tok-1","me":{"coins":3}})");
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.press(signInRow);
        QTRY_COMPARE(s.title(), lobby);
        QCOMPARE(s.t().ui().coinsLabel()->text(), QStringLiteral("العملات: ٣"));
    }

    // Refused ports on both endpoints: the one retry fails too.
    void noServerSpeaksTheNetworkText()
    {
        ServerSession s({closedBase(), closedBase()});
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        s.t().clearNotes();
        s.press(signInRow);
        // Exactly one line is expected although two attempts fail, so the first failure has to
        // pass in silence.
        QTRY_COMPARE(
            spokenLines(s.t()),
            QStringList{logged(QStringLiteral("تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت"))});
        QCOMPARE(s.title(), signInTitle);
    }

    // Start-up with a saved token: straight to the lobby, the sign-in screen never shown.
    void savedTokenSkipsSignIn()
    {
        ServerSession s;
        // Has to be in place before start(), which is when the saved token is looked up.
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-saved"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), lobby);
        QVERIFY2(!s.t().spokenTexts().contains(signInAnnouncement),
                 "the sign-in screen should not be shown on the way");
        QTRY_COMPARE(s.server.received(), QStringList{QStringLiteral(R"({"t":"list"})")});
        QCOMPARE(s.server.requestsTo("/ws").first().target, QByteArray("/ws?token=tok-saved"));
        // With a saved token there is no sign-in reply to bring the player's record, so the coins
        // come from this message once the connection is open.
        s.server.push(QStringLiteral(R"({"t":"hello","me":{"name":"salem","coins":9}})"));
        QTRY_COMPARE(s.t().ui().coinsLabel()->text(), QStringLiteral("العملات: ٩"));
        verifyNothingShows(s.t(), QStringLiteral("tok-saved"));
    }

    // A token an older client left in clear still signs in, and moves into protected storage.
    void tokenInClearMovesIntoProtectedStorage()
    {
        ServerSession s;
        s.t().root->settings().setText(QStringLiteral("token"), QStringLiteral("tok-clear"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), lobby);
        QTRY_COMPARE(s.t().secrets->values.value(QStringLiteral("token")),
                     QStringLiteral("tok-clear"));
        // Needs no wait: by the time the token has reached the secrets, the copy in the settings
        // must already be gone.
        QVERIFY2(!s.t().root->settings().contains(QStringLiteral("token")),
                 "the value in clear should be gone from the settings");
        QTRY_COMPARE(s.server.requestsTo("/ws").size(), 1);
        QCOMPARE(s.server.requestsTo("/ws").first().target, QByteArray("/ws?token=tok-clear"));
    }

    // A keyring that never answers (waiting on a prompt nobody sees) still gives a screen.
    void silentKeyringStillShowsAScreen()
    {
        ServerSession s;
        s.t().secrets->silent = true;
        s.t().app().start();
        // One second is still within App::tokenReadLimitMs, so no screen may exist yet. The next
        // pass brings the total to the limit plus one second, and the silent read is then treated
        // like having no token.
        s.pass(1000);
        QVERIFY2(!s.t().ui().current(), "start-up waits a while for the keyring");
        s.pass(App::tokenReadLimitMs);
        QCOMPARE(s.title(), signInTitle);
    }

    void refusedConnectionSignsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("401") << 401 << QStringLiteral("انتهت الجلسة. سجّل الدخول من جديد");
        QTest::newRow("403") << 403 << QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora");
    }

    // The saved token first leads on towards the lobby, and only the refused /ws opening sends the
    // player back. Both statuses sign out and forget the token; they differ in the reason spoken.
    void refusedConnectionSignsOut()
    {
        QFETCH(int, status);
        QFETCH(QString, spoken);
        ServerSession s;
        s.server.setWebSocketAnswer(Answer::Refuse, status);
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-old"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), signInTitle);
        // mid(1) leaves out the first line, spoken before the refusal arrived. The order of the
        // rest is fixed: the sign-in screen announces itself first, then the reason follows, so
        // the announcement does not come after it.
        QCOMPARE(spokenLines(s.t()).mid(1),
                 (QStringList{unlogged(signInAnnouncement), logged(spoken)}));
        QTRY_VERIFY2(s.t().secrets->values.isEmpty(), "the refused token should be forgotten");
        QVERIFY2(s.t().root->net().token().isEmpty(), "signed out");
        s.pass(10'000);
        // Still the one request after ten seconds: a refusal is final and is not retried the way a
        // lost connection is.
        QCOMPARE(s.server.requestsTo("/ws").size(), 1);
    }

    // The fault mended: each opening of the connection asks for the list on screen.
    void reopenedConnectionAsksForTheListOnScreen()
    {
        ServerSession s;
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        // Counted after the controller, which connected first, has answered each opening.
        int opened = 0;
        // Connected before control returns to the event loop, so the first opening is counted as
        // well.
        QObject::connect(&s.t().root->net(), &Net::opened, [&opened] { ++opened; });
        QTRY_COMPARE(s.server.received().size(), 1);

        s.t().clearNotes();
        s.server.dropClients();
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        // The client opens again by itself after this delay; the test does nothing but let it
        // pass.
        s.pass(Net::reconnectDelayMs);
        QTRY_COMPARE(s.server.received().size(), 2);
        QCOMPARE(s.server.received().last(), QStringLiteral(R"({"t":"list"})"));
        // The connection holds: its return is told, so the next loss is one again.
        s.pass(ConnectionNotices::provenAfterMs);

        // On the room list in watch mode, the list of running games.
        s.t().app().watchMode = true;
        // The screen is given only a title, and that is enough for it to be taken for the room
        // list. With watchMode set, the request gains "watch":true; on the lobby before it was the
        // plain list.
        s.t().ui().show(
            std::make_shared<RecorderScreen>(*s.t().root, QStringLiteral("الغرف المفتوحة")), true);
        s.t().clearNotes();
        s.server.dropClients();
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        s.pass(Net::reconnectDelayMs);
        QTRY_COMPARE(s.server.received().size(), 3);
        QCOMPARE(s.server.received().last(), QStringLiteral(R"({"t":"list","watch":true})"));
        s.pass(ConnectionNotices::provenAfterMs);

        // Elsewhere nothing is asked.
        s.t().ui().show(
            std::make_shared<RecorderScreen>(*s.t().root, QStringLiteral("الحساب والإعدادات")),
            true);
        s.t().clearNotes();
        s.server.dropClients();
        QTRY_COMPARE(spokenLines(s.t()), QStringList{logged(lostText)});
        s.pass(Net::reconnectDelayMs);
        // The client's own opening, not the server's count: only once the client has opened
        // does "nothing was sent" mean something.
        QTRY_COMPARE(opened, 4);
        // One opening at the start and one after each of the three drops make 4.
        QCOMPARE(s.server.connectionsOpened(), 4);
        QVERIFY2(s.t().sent.isEmpty(), "nothing is asked elsewhere");
        s.pass(500);
        // Three requests for four openings: the first, the one after the first drop on the lobby
        // and the one after the second drop on the room list. The last opening, on the settings
        // screen, adds none.
        QCOMPARE(s.server.received().size(), 3);
    }

    void logoutForgetsEverything()
    {
        ServerSession s;
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        // The client's side: the server counts the connection as soon as it has written its
        // answer, before the client has read it, and a logout then only aborts the opening.
        QTRY_VERIFY2(s.t().root->net().isOpen(), "the connection should have opened");
        QCOMPARE(s.server.openConnections(), 1);
        s.t().clearNotes();
        s.t().app().logout();
        // The sign-in screen is there as soon as logout() returns, while forgetting the token and
        // closing the connection finish later and are polled below.
        QCOMPARE(s.title(), signInTitle);
        QVERIFY2(s.t().ui().stack().isEmpty(), "the sign-in screen is the only screen");
        QTRY_VERIFY2(s.t().secrets->values.isEmpty(), "the saved token should be forgotten");
        QTRY_COMPARE(s.server.clientCloses().size(), 1);
        // 1000 is the WebSocket code for a normal closure. The server receiving it shows that the
        // client closed in good order and did not just drop the socket.
        QCOMPARE(s.server.clientCloses().first(),
                 (QPair<int, QString>{1000, QStringLiteral("bye")}));
        // The closing that follows is no loss: nothing is said of it.
        QTRY_COMPARE(s.server.openConnections(), 0);
        // Long enough for a mistaken reconnection or a late notice to appear; the two checks after
        // it expect neither.
        s.pass(10'000);
        QCOMPARE(spokenLines(s.t()), QStringList{unlogged(signInAnnouncement)});
        QCOMPARE(s.server.connectionsOpened(), 1);
    }

    // The build number decides when there is one: 24 shows the notice and 23 does not, although
    // both replies name version 1.4. Without a build the versions are compared part by part as
    // numbers, so 1.10 is newer than 1.3, which a comparison as text would get wrong, and 1.3.0
    // counts as the same. A newer build without a version shows nothing, and neither does a reply
    // that is not JSON.
    void updateNotice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("shown");
        QTest::newRow("build 24") << 200 << QByteArray(R"({"version":"1.4","code":24,"site":"x"})")
                                  << true;
        QTest::newRow("build 23") << 200 << QByteArray(R"({"version":"1.4","code":23})") << false;
        QTest::newRow("no build, newer version")
            << 200 << QByteArray(R"({"version":"1.10"})") << true;
        QTest::newRow("no build, same version")
            << 200 << QByteArray(R"({"version":"1.3.0"})") << false;
        QTest::newRow("newer build, no version") << 200 << QByteArray(R"({"code":30})") << false;
        QTest::newRow("not JSON") << 500 << QByteArray("<html>oops</html>") << false;
    }

    void updateNotice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, shown);
        ServerSession s;
        s.server.reply("/version", status, reply);
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), lobby);
        // Stops 100 ms short of the delay to show that nothing is sent early; the 200 ms after it
        // go 100 ms past the delay, when the request is due.
        s.pass(App::updateCheckDelayMs - 100);
        QVERIFY2(s.server.requestsTo("/version").isEmpty(), "the check waits half a second");
        s.pass(200);
        QTRY_COMPARE(s.server.requestsTo("/version").size(), 1);
        if (shown) {
            QTRY_COMPARE(s.title(), QStringLiteral("يتوفر تحديث للعبة"));
            // The one entry in the stack is the lobby, so the notice opens on top of it and
            // closing it can lead back.
            QCOMPARE(s.t().ui().stack().size(), 1);
        } else {
            // Leaves time for the reply to be handled; without it the lobby would still be showing
            // simply because no answer had come yet.
            s.pass(500);
            QCOMPARE(s.title(), lobby);
        }
    }

    void updateNoticeRows()
    {
        ServerSession s;
        s.server.reply("/version", 200, R"({"version":"1.4","code":24})");
        s.t().secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-1"));
        s.t().app().start();
        QTRY_COMPARE(s.title(), lobby);
        s.pass(App::updateCheckDelayMs);
        QTRY_COMPARE(s.title(), QStringLiteral("يتوفر تحديث للعبة"));
        // The version 1.4 from the reply is spoken in Arabic digits, as part of the screen's own
        // announcement.
        QCOMPARE(
            s.t().spoken.last(),
            (Spoken{QStringLiteral("يتوفر تحديث للعبة. النسخة الجديدة ١.٤ متاحة الآن"), false}));

        s.t().clearNotes();
        s.press(QStringLiteral("تنزيل التحديث"));
        // The address is put together from the site in the build configuration and a fixed path;
        // the reply to /version supplies no part of it.
        QCOMPARE(s.t().opened, QStringList{QString::fromUtf16(build::siteUrl) +
                                           QStringLiteral("/files/Velmora-Setup-1.0.exe")});
        QCOMPARE(spokenLines(s.t()), QStringList{logged(QStringLiteral("جارٍ فتح صفحة التنزيل"))});

        // Now the browser fails to open. The client announces the download page first in either
        // case, then names the site so the player can go there by hand, and the notice stays open
        // for another try.
        s.t().browserWorks = false;
        s.t().clearNotes();
        s.press(QStringLiteral("تنزيل التحديث"));
        QCOMPARE(spokenLines(s.t()),
                 (QStringList{logged(QStringLiteral("جارٍ فتح صفحة التنزيل")),
                              logged(QStringLiteral("تعذر فتح المتصفح. افتح الموقع ") +
                                     QString::fromUtf16(build::siteName) +
                                     QStringLiteral(" وحمّل النسخة الجديدة"))}));
        QCOMPARE(s.title(), QStringLiteral("يتوفر تحديث للعبة"));

        s.t().clearNotes();
        s.press(QStringLiteral("لاحقًا"));
        QCOMPARE(s.title(), lobby);
        // Closing plays this one sound, and the lobby underneath then announces itself again.
        QCOMPARE(s.t().played, QStringList{QStringLiteral("close")});
        // The lobby greets a player whose record has not arrived with no name.
        QCOMPARE(spokenLines(s.t()), QStringList{unlogged(lobby)});
    }
};

// Creates the application object and runs the private slots as tests. The include after it brings
// in the moc code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
