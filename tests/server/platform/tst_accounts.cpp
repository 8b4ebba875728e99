// SPDX-License-Identifier: GPL-3.0-or-later
// Registration, sign-in, tokens and the plain HTTP paths, against a real server on loopback.

#include "ServerKit.h"

#include "Db.h"
#include "Hub.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

// Checks the life of an account from outside: registering, signing in, opening a socket, signing
// out, and the limits and refusals on the way. Each function with a _data() partner runs once per
// row of that table, and each run gets its own server through FIXTURE, so no row sees another's
// accounts. Time limits are passed by moving the fixture's clock, not by waiting. Where the
// network gives no way in, the tests go straight to the server's database or hub, to ban an
// account or count sessions.
class AccountsTest : public QObject
{
    Q_OBJECT

private slots:
    void registration_data();
    void registration();
    void takenNamesAndAddresses_data();
    void takenNamesAndAddresses();
    void signIn_data();
    void signIn();
    void helloCarriesTheWholeRecord();
    void presenceFollowsConnections();
    void socketRefusals_data();
    void socketRefusals();
    void signOutRevokesTheToken_data();
    void signOutRevokesTheToken();
    void failedSignInsPerNameAreLimited();
    void attemptsPerAddressAreLimited();
    void plainPaths_data();
    void plainPaths();
    void malformedRequests_data();
    void malformedRequests();
    void noSecretInTheDatabaseOrLog();
};

// A macro because QSKIP returns from the function it stands in, which a helper function could not
// do for the test. Without further arguments the fixture takes its default options.
#define FIXTURE(f, ...)                                                                            \
    ServerFixture f{__VA_ARGS__};                                                                  \
    if (!f.ok())                                                                                   \
        QSKIP(qPrintable(f.skip()));

void AccountsTest::registration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("error"); // "" for success

    QTest::newRow("arabic name") << u"سارة"_s << u"secret1"_s << u"sara@example.org"_s << u""_s;
    // Twenty characters is the longest name accepted; the row with twenty-one shows the other side
    // of the limit.
    QTest::newRow("twenty characters")
        << u"abcdefghijklmnopqrst"_s << u"secret1"_s << u"t@example.org"_s << u""_s;
    // Six characters but twelve bytes in UTF-8. Together with the five-character row it places the
    // lower limit for passwords at six.
    QTest::newRow("six arabic digits as password")
        << u"nadia"_s << u"١٢٣٤٥٦"_s << u"n@example.org"_s << u""_s;
    QTest::newRow("blanks around the address")
        << u"omar"_s << u"secret1"_s << u"  omar@example.org "_s << u""_s;
    QTest::newRow("two characters")
        << u"ab"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("twenty-one characters")
        << u"abcdefghijklmnopqrstu"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("a blank inside")
        << u"ab cd"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    // Invisible characters like this one and the zero-width space could make two different names
    // look the same on screen.
    QTest::newRow("right-to-left override")
        << u"ab\u202Ecd"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("zero-width space")
        << u"ab\u200Bcd"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("control character")
        << u"ab\u0007cd"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    // Each character here is printable and the length is that of an accepted name, so only the
    // lack of letters and digits is left to refuse it.
    QTest::newRow("punctuation only")
        << u"---"_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("empty name") << u""_s << u"secret1"_s << u"a@example.org"_s << u"bad_name"_s;
    QTest::newRow("five characters")
        << u"layla"_s << u"12345"_s << u"l@example.org"_s << u"short_password"_s;
    QTest::newRow("no at sign") << u"layla"_s << u"secret1"_s << u"example.org"_s << u"bad_email"_s;
    // The refused addresses each break one rule while name and password stay good, so that only
    // bad_email can be the answer.
    QTest::newRow("no dot in the domain")
        << u"layla"_s << u"secret1"_s << u"l@example"_s << u"bad_email"_s;
    QTest::newRow("two at signs") << u"layla"_s << u"secret1"_s << u"l@x@example.org"_s
                                  << u"bad_email"_s;
    QTest::newRow("empty address") << u"layla"_s << u"secret1"_s << u""_s << u"bad_email"_s;
}

void AccountsTest::registration()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QFETCH(QString, error);
    FIXTURE(server);
    Player p(server);
    const Player::Reply r = p.post(
        u"/register"_s, J{{u"name"_s, name}, {u"password"_s, password}, {u"email"_s, email}});
    if (error.isEmpty()) {
        QCOMPARE(r.status, 200);
        // 32 bytes take 43 characters in unpadded base64 and 64 in hex, so a minimum of 40 fits
        // either form.
        QVERIFY2(r.body.str(u"token"_s).size() >= 40, "a token of 32 random bytes");
        // The name must come back exactly as it was sent, Arabic letters included.
        QCOMPARE(r.body.obj(u"me"_s)->str(u"name"_s), name);
        QVERIFY2(!r.body.has(u"error"_s), "success carries no error");
    } else {
        QCOMPARE(r.body.str(u"error"_s), error);
        QVERIFY2(!r.body.has(u"token"_s), "a refusal carries no token");
        // The exact status is left open; the error code is what tells the refusals apart.
        QVERIFY(r.status >= 400);
    }
}

void AccountsTest::takenNamesAndAddresses_data()
{
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("secondEmail");
    QTest::addColumn<QString>("error");
    QTest::newRow("same name") << u"Layla"_s << u"other@example.org"_s << u"name_taken"_s;
    QTest::newRow("name in another case")
        << u"LAYLA"_s << u"other@example.org"_s << u"name_taken"_s;
    // The name is free here, so the address alone causes the refusal, although its case differs on
    // both sides of the at sign.
    QTest::newRow("same address in another case")
        << u"Mona"_s << u"LAYLA@Example.org"_s << u"email_taken"_s;
    // The counter-check: a second registration as such is allowed, so the refusals above come from
    // the clash.
    QTest::newRow("both free") << u"Mona"_s << u"mona@example.org"_s << u""_s;
}

void AccountsTest::takenNamesAndAddresses()
{
    QFETCH(QString, secondName);
    QFETCH(QString, secondEmail);
    QFETCH(QString, error);
    FIXTURE(server);
    Player p(server);
    // Has to succeed, or there would be nothing for the second registration to clash with.
    QCOMPARE(p.post(u"/register"_s, J{{u"name"_s, u"Layla"_s},
                                      {u"password"_s, u"secret1"_s},
                                      {u"email"_s, u"layla@example.org"_s}})
                 .status,
             200);
    const Player::Reply r = p.post(
        u"/register"_s,
        J{{u"name"_s, secondName}, {u"password"_s, u"secret1"_s}, {u"email"_s, secondEmail}});
    // In the row without a clash both sides are empty, as a successful reply has no error.
    QCOMPARE(r.body.str(u"error"_s), error);
}

void AccountsTest::signIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("banned");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("right password") << u"Huda"_s << u"pass word 1"_s << false << 200 << u""_s;
    QTest::newRow("name in another case") << u"HUDA"_s << u"pass word 1"_s << false << 200 << u""_s;
    // "pass word 1" against "password 1": blanks inside a password count.
    QTest::newRow("password with its blank dropped")
        << u"Huda"_s << u"password 1"_s << false << 401 << u"wrong_credentials"_s;
    QTest::newRow("wrong password")
        << u"Huda"_s << u"nope nope"_s << false << 401 << u"wrong_credentials"_s;
    // The same answer as for a wrong password, so the reply does not tell which names exist.
    QTest::newRow("unknown name") << u"Nobody"_s << u"pass word 1"_s << false << 401
                                  << u"wrong_credentials"_s;
    // The password is right here, so the 403 comes from the ban alone.
    QTest::newRow("banned account") << u"Huda"_s << u"pass word 1"_s << true << 403 << u"banned"_s;
}

void AccountsTest::signIn()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, banned);
    QFETCH(int, status);
    QFETCH(QString, error);
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.signUp(u"Huda"_s, u"pass word 1"_s));
    // The update has no WHERE, which is enough because Huda is the only account in this database.
    if (banned)
        server.server().db().change(u"UPDATE accounts SET banned = ?"_s, {true});
    // Sent with post() because signIn() would overwrite p.token, which is still needed for the
    // comparison below.
    const Player::Reply r = p.post(u"/login"_s, J{{u"name"_s, name}, {u"password"_s, password}});
    QCOMPARE(r.status, status);
    QCOMPARE(r.body.str(u"error"_s), error);
    if (status == 200) {
        QVERIFY(!r.body.str(u"token"_s).isEmpty());
        QVERIFY2(r.body.str(u"token"_s) != p.token, "every sign-in gets a token of its own");
        // The reply has the name as registered, even when "HUDA" was typed.
        QCOMPARE(r.body.obj(u"me"_s)->str(u"name"_s), u"Huda"_s);
    }
}

void AccountsTest::helloCarriesTheWholeRecord()
{
    // Only boss is listed as an owner, so the two passes of the loop cover both values of the
    // owner flag.
    FIXTURE(server, ServerFixture::Options::withOwners({u"boss"_s}));
    for (const QString& name : {u"boss"_s, u"guest"_s}) {
        Player p(server);
        QVERIFY(p.enter(name));
        // Read from the list and not with take(), to show that hello is the very first message.
        // enter() has already waited for it.
        const J hello = p.received.first();
        QCOMPARE(hello.str(u"t"_s), u"hello"_s);
        const J me = *hello.obj(u"me"_s);
        for (const QString& key : {u"name"_s, u"disp"_s, u"uname"_s, u"coins"_s, u"wins"_s,
                                   u"club"_s, u"inv"_s, u"owner"_s})
            QVERIFY2(me.has(key), qPrintable(u"the record has "_s + key));
        QCOMPARE(me.str(u"name"_s), name);
        QCOMPARE(me.boolean(u"owner"_s), name == u"boss"_s);
        QCOMPARE(me.str(u"inv"_s), u"all"_s);
        // p.me came with the reply to the registration. Comparing the JSON texts shows that the
        // socket sends the same record, not a shorter one.
        QCOMPARE(text(me), text(p.me));
    }
}

void AccountsTest::presenceFollowsConnections()
{
    FIXTURE(server);
    Player a(server), b(server), c(server);
    QVERIFY(a.enter(u"Amal"_s));
    QVERIFY(b.enter(u"Badr"_s));
    QVERIFY(c.enter(u"Chadi"_s));
    // Asks the server who is online and cuts the names out of the first line, after the last ": ".
    // Each call takes a newer info message, so an old answer is not read twice.
    auto online = [&] {
        a.send(J{{u"t"_s, u"online"_s}});
        return a.take(u"info"_s).list(u"lines"_s).front().string()->split(u": "_s).last();
    };
    QCOMPARE(online(), u"Amal، Badr، Chadi"_s);
    // A second connection of the same player, then both of them closing.
    Player b2(server);
    // Borrowing the token opens a second connection for the same account without another sign-in.
    b2.token = b.token;
    QCOMPARE(b2.connectSocket(), 0);
    b.close();
    // Badr is still listed because b2 remains open: a player leaves with the last connection, not
    // the first.
    QCOMPARE(online(), u"Amal، Badr، Chadi"_s);
    b2.close();
    c.close();
    // close() waits for the client's side only. The server must have dropped both sessions before
    // the list is asked for, leaving just Amal's.
    QVERIFY(QTest::qWaitFor([&] { return server.server().hub().sessionCount() == 1; }, 5000));
    QCOMPARE(online(), u"Amal"_s);
}

void AccountsTest::socketRefusals_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("banned");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown token") << u"not-a-token"_s << false << 401;
    QTest::newRow("no token") << u""_s << false << 401;
    // "(own)" means the token from the sign-up, which does not exist yet when the table is filled.
    QTest::newRow("banned account") << u"(own)"_s << true << 403;
    QTest::newRow("good token") << u"(own)"_s << false << 0;
}

void AccountsTest::socketRefusals()
{
    QFETCH(QString, token);
    QFETCH(bool, banned);
    QFETCH(int, status);
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.signUp(u"Rami"_s));
    if (token != u"(own)"_s)
        p.token = token;
    // The ban comes after the sign-up, so the row shows that a token given out earlier stops
    // working too.
    if (banned)
        server.server().db().change(u"UPDATE accounts SET banned = ?"_s, {true});
    // connectSocket() gives the HTTP status of a refusal and 0 for an open socket, hence the 0 in
    // the good row.
    QCOMPARE(p.connectSocket(), status);
    if (status == 0)
        QVERIFY(!p.take(u"hello"_s).isEmpty());
}

void AccountsTest::signOutRevokesTheToken_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("reconnect");
    // Only code 1000 together with "bye" counts as signing out. The next two rows change the code
    // or leave out the reason, and the token still works.
    QTest::newRow("sign-out") << 1000 << u"bye"_s << 401;
    QTest::newRow("closed for another reason") << 1001 << u""_s << 0;
    QTest::newRow("normal close without bye") << 1000 << u""_s << 0;
}

void AccountsTest::signOutRevokesTheToken()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(int, reconnect);
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.enter(u"Samir"_s));
    p.close(code, reason);
    // Reconnecting before the server has handled the close could find the token still valid.
    QVERIFY(QTest::qWaitFor([&] { return server.server().hub().sessionCount() == 0; }, 5000));
    // The player still holds the old token, so this tries the same one again.
    QCOMPARE(p.connectSocket(), reconnect);
}

void AccountsTest::failedSignInsPerNameAreLimited()
{
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.signUp(u"Karim"_s, u"right-pass"_s));
    // Five failures are still answered as wrong passwords; the limit bites from the sixth attempt
    // on.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(p.post(u"/login"_s, J{{u"name"_s, u"Karim"_s}, {u"password"_s, u"wrong"_s}})
                     .body.str(u"error"_s),
                 u"wrong_credentials"_s);
    // Now even the right password is refused, under any letter case, until the window passes.
    for (const QString& name : {u"Karim"_s, u"karim"_s})
        QCOMPARE(p.post(u"/login"_s, J{{u"name"_s, name}, {u"password"_s, u"right-pass"_s}})
                     .body.str(u"error"_s),
                 u"rate_limited"_s);
    // Another name from the same address is not affected.
    QVERIFY(p.signUp(u"Other"_s, u"right-pass"_s));
    // Signs in at once, within Karim's window, so the count of failures belongs to the name.
    QVERIFY(p.signIn(u"Other"_s, u"right-pass"_s));
    // 15 minutes are 900,000 ms, and one more steps past the end of the window. The clock is moved
    // directly, as the fixture's advance() would need some 9,000 steps.
    server.clock().advance(15 * 60'000 + 1);
    QVERIFY2(p.signIn(u"Karim"_s, u"right-pass"_s), "the name is free again after the window");
}

void AccountsTest::attemptsPerAddressAreLimited()
{
    // The limit of three is used up by one registration and two sign-ins, so successful attempts
    // count as well.
    FIXTURE(server, ServerFixture::Options::withAddressLimit(3));
    Player p(server);
    QVERIFY(p.signUp(u"Dana"_s));
    QVERIFY(p.signIn(u"Dana"_s));
    QVERIFY(p.signIn(u"Dana"_s));
    // The fourth attempt in the same minute. "secret-pass" is what signUp() uses by default, so
    // the password is right and only the limit can refuse it.
    const Player::Reply refused =
        p.post(u"/login"_s, J{{u"name"_s, u"Dana"_s}, {u"password"_s, u"secret-pass"_s}});
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.body.str(u"error"_s), u"rate_limited"_s);
    // Registering draws on the same count as signing in, and a new name does not help.
    QCOMPARE(p.post(u"/register"_s, J{{u"name"_s, u"Eve"_s},
                                      {u"password"_s, u"secret-pass"_s},
                                      {u"email"_s, u"eve@example.org"_s}})
                 .body.str(u"error"_s),
             u"rate_limited"_s);
    // One millisecond more than a minute, the window for addresses.
    server.clock().advance(60'001);
    QVERIFY(p.signIn(u"Dana"_s));
}

void AccountsTest::plainPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // The answer is compared as text, so a new version or code has to be entered here and in the
    // /api row below.
    QTest::newRow("version") << u"/version"_s << 200
                             << u"{\"version\":\"1.3\",\"code\":23,\"site\":\"\"}"_s;
    QTest::newRow("version under /api")
        << u"/api/version"_s << 200 << u"{\"version\":\"1.3\",\"code\":23,\"site\":\"\"}"_s;
    QTest::newRow("ping") << u"/ping"_s << 200 << u"{}"_s;
    QTest::newRow("ping under /api") << u"/api/ping"_s << 200 << u"{}"_s;
    QTest::newRow("unknown path") << u"/nothing"_s << 404 << u"{\"error\":\"unknown\"}"_s;
    // The path exists but not for GET, so the status is 405 and not the 404 of an unknown path,
    // though the body is the same.
    QTest::newRow("sign-in with GET") << u"/login"_s << 405 << u"{\"error\":\"unknown\"}"_s;
    // The query is complete, so what is missing is only the token.
    QTest::newRow("voice without a token")
        << u"/voice/chunks?room=x&after=0"_s << 401 << u"{\"error\":\"no_token\"}"_s;
}

void AccountsTest::plainPaths()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, body);
    FIXTURE(server);
    Player p(server);
    const Player::Reply r = p.get(path);
    QCOMPARE(r.status, status);
    // Compares the raw bytes and not the parsed body, so the order of keys and the spacing count
    // too.
    QCOMPARE(QString::fromUtf8(r.raw), body);
}

void AccountsTest::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    // Ends without the blank line that closes a request head, so that each row can add its own
    // headers first.
    const QByteArray login =
        "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    // The length fits the five letters of "hello", so the request is well formed as HTTP and fails
    // only as JSON.
    QTest::newRow("body not JSON")
        << login + "Content-Length: 5\r\n\r\nhello" << QByteArray("HTTP/1.1 400");
    // Valid JSON, but the server wants an object at the top.
    QTest::newRow("body a JSON list")
        << login + "Content-Length: 2\r\n\r\n[]" << QByteArray("HTTP/1.1 400");
    // No body follows, so the refusal has to come from the announced length, before anything is
    // read.
    QTest::newRow("body far too large") << login + "Content-Length: 99999999\r\n\r\n"
                                        << QByteArray("HTTP/1.1 413");
    // A complete chunked body of zero length: the 501 is for the encoding itself, not for broken
    // data.
    QTest::newRow("chunked body") << login + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                                  << QByteArray("HTTP/1.1 501");
    QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << QByteArray("HTTP/1.1 400");
    // 20,000 letters without a line end. The server has to give up at some size instead of waiting
    // for the end of the head.
    QTest::newRow("head without end") << QByteArray(20000, 'a') << QByteArray("HTTP/1.1 431");
    // A proper upgrade request at a path other than /ws, where the players connect.
    QTest::newRow("upgrade elsewhere")
        << QByteArray("GET /other HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
                      "Upgrade\r\n\r\n")
        << QByteArray("HTTP/1.1 404");
}

void AccountsTest::malformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    FIXTURE(server);
    // A bare socket, because Qt's HTTP client would not send requests this broken.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The condition runs again and again, so it gathers an answer that arrives in pieces
            // until the blank line after the head.
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        },
        5000));
    // The expected text stops after the status number, which leaves the wording after it free.
    QVERIFY2(answer.startsWith(statusLine), answer.left(60).constData());
    // The server is still there for the next one.
    Player p(server);
    QCOMPARE(p.get(u"/ping"_s).status, 200);
}

void AccountsTest::noSecretInTheDatabaseOrLog()
{
    FIXTURE(server);
    const QString password = u"my very own secret"_s;
    Player p(server);
    QVERIFY(p.signUp(u"Secretive"_s, password));
    // Kept aside because signIn() replaces p.token; both tokens are searched for below.
    const QString first = p.token;
    QVERIFY(p.signIn(u"Secretive"_s, password));
    QVERIFY(p.connectSocket() == 0);
    // A wrong password sent over the socket is a secret as well, being perhaps a slip of the right
    // one. The refusal leaves the account in place, so its rows are there to be searched.
    p.send(J{{u"t"_s, u"deleteacct"_s}, {u"password"_s, u"a wrong guess"_s}});
    QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"wrong_credentials"_s);
    const QStringList secrets{password, first, p.token, u"a wrong guess"_s};

    // Every value of every table, read back through a connection of its own.
    QStringList values;
    {
        // Declared in a block of its own, so that the connection is out of use when
        // removeDatabase() is called.
        QSqlDatabase db;
        if (onPostgres()) {
            const QUrl url(server.database());
            db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"reader"_s);
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            // The path of the address is "/t1" for the first database; mid(1) drops the slash.
            db.setDatabaseName(url.path().mid(1));
        } else {
            db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"reader"_s);
            db.setDatabaseName(server.database());
        }
        QVERIFY(db.open());
        for (const QString& table : db.tables()) {
            QSqlQuery q(db);
            QVERIFY(q.exec(u"SELECT * FROM "_s + table));
            while (q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    values.append(q.value(i).toString());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"reader"_s);
    // Without this, an empty result would pass the search below and prove nothing.
    QVERIFY2(values.size() > 10, "the tables were read");
    QByteArray files;
    if (!onPostgres()) {
        // In write-ahead mode SQLite keeps recent changes in a second file ending in "-wal". The
        // raw bytes also show remains of deleted rows, which no query returns.
        for (const QString& suffix : {u""_s, u"-wal"_s}) {
            QFile f(server.database() + suffix);
            // The second file need not exist, so one that does not open is passed over.
            if (f.open(QIODevice::ReadOnly))
                files += f.readAll();
        }
    }
    for (const QString& secret : secrets) {
        for (const QString& v : values)
            QVERIFY2(!v.contains(secret), qPrintable(u"a table holds "_s + secret));
        for (const QString& line : server.log())
            QVERIFY2(!line.contains(secret), qPrintable(u"the log holds "_s + secret));
        // The bytes are searched for the UTF-8 form, in which SQLite stores text by default.
        QVERIFY2(!files.contains(secret.toUtf8()), "the database file holds a secret");
    }
    // Guards the search of the log in the same way: with no lines it would pass whatever the
    // server does.
    QVERIFY2(!server.log().isEmpty(), "the log was read");
}

// Supplies main() and the application object that the event loop needs. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
