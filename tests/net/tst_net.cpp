// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestKit.h"
#include "base/BuildConfig.h"
#include "net/HttpClient.h"
#include "net/Net.h"
#include "net/WebSocketClient.h"
#include "support/TestServer.h"

#include <QStringEncoder>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using Answer = TestServer::Answer;

// Runs Net against TestServer instances on the loopback and checks how it chooses endpoints,
// posts, gets, keeps its WebSocket alive and reports a loss. A connection test sets the server's
// answer, starts it, hands its base to a Net with a ManualClock, and collects signals in Notes and
// replies in Outcome. Two kinds of time run side by side: sockets need the real event loop, while
// time-outs, reconnection and the watchdog follow the manual clock. To show that something does
// not happen, a test therefore moves the clock and then also waits a little in real time.
Q_DECLARE_METATYPE(velmora::test::TestServer::Answer)

namespace {

// What a Net reported through its signals.
struct Notes
{
    // The lambdas hold this, so a Notes has to stay where it was built: a copy would receive
    // nothing, and the signals would go on writing to the first one. Messages are stored as text,
    // which makes the order of their keys part of every comparison.
    explicit Notes(Net& net)
    {
        QObject::connect(&net, &Net::message,
                         [this](const J& m) { messages.append(Json::write(m)); });
        QObject::connect(&net, &Net::opened, [this] { ++opened; });
        QObject::connect(&net, &Net::closed, [this](const ConnectionLoss& loss) {
            ++closed;
            losses.append(loss);
        });
        QObject::connect(&net, &Net::refused, [this](int status) { refusals.append(status); });
    }
    QStringList messages;
    int opened = 0;
    int closed = 0;
    // In the order of the closings, so losses[1] describes the second one and the size always
    // equals closed.
    QList<ConnectionLoss> losses;
    QList<int> refusals;
};

// Counts ping frames, opcode 0x9 in the WebSocket protocol. Both tests that call it set the server
// to Answer::Raw, which is what makes single frames visible.
int pingsSeen(const TestServer& server)
{
    int n = 0;
    for (const TestServer::Frame& f : server.rawFrames())
        n += f.opcode == 0x9;
    return n;
}

// The reply a post or get handed over, as text; empty until it came.
struct Outcome
{
    // The callback writes through this, so the Outcome must stay in place for as long as a reply
    // can still come. Calls are counted apart from the text because a second, equal reply would
    // leave the text unchanged.
    Net::Reply take()
    {
        return [this](const J& reply) {
            ++calls;
            text = Json::write(reply);
        };
    }
    int calls = 0;
    QString text;
};

// What a caller receives when no attempt brought a usable answer. A failure is thus handed over as
// an ordinary reply object, through the same callback as a success.
const QString network = QStringLiteral("{\"error\":\"network\"}");

// No length is passed, so fromUtf16 reads up to a terminating zero; the build constant has to end
// with one.
QString primary()
{
    return QString::fromUtf16(build::serverPrimary);
}
QString fallback()
{
    return QString::fromUtf16(build::serverFallback);
}

// Every log line written while it lives.
class LogCapture
{
public:
    // The handler is process-wide, and while it is in place lines are stored instead of printed.
    // Only one capture may live at a time: a second would clear the lines of the first. The
    // destructor puts the former handler back.
    LogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                              const QString& text) { lines().append(text); });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function pointer as handler, so the lambda can capture
    // nothing and needs a list it can reach without an object.
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

} // namespace

// A slot with a _data twin runs once for each row of that twin. The names and types given to
// QFETCH must match the addColumn calls, otherwise the test stops at run time and not at compile
// time.
class NetTest : public QObject
{
    Q_OBJECT
private slots:
    // Each expected list starts with the startup server, if there is one, and goes on with the
    // built-in servers in their fixed order, leaving out the one already placed.
    void endpointsStartupFirstWithoutRepeats_data()
    {
        QTest::addColumn<QString>("startup");
        QTest::addColumn<QStringList>("endpoints");
        QTest::newRow("none given") << QString() << QStringList{primary(), fallback()};
        QTest::newRow("another server")
            << QStringLiteral("https://test.velmora.example")
            << QStringList{"https://test.velmora.example", primary(), fallback()};
        QTest::newRow("the primary itself") << primary() << QStringList{primary(), fallback()};
        // The slash has to be gone before addresses are compared. Otherwise this spelling would
        // count as a third server and the primary would stand in the list twice.
        QTest::newRow("the primary with a slash")
            << primary() + QStringLiteral("/") << QStringList{primary(), fallback()};
        // The startup server goes first even when it is built in: the fallback moves to the front
        // and the primary becomes the one to try next.
        QTest::newRow("the fallback") << fallback() << QStringList{fallback(), primary()};
    }

    void endpointsStartupFirstWithoutRepeats()
    {
        QFETCH(QString, startup);
        QFETCH(QStringList, endpoints);
        Net net(startup);
        QCOMPARE(net.endpoints(), endpoints);
        QCOMPARE(net.base(), endpoints.first());
    }

    void socketAddressCarriesTheFormEncodedToken_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("address");
        // https turns into wss and http into ws. A path in the base is kept, and /ws is put after
        // it, not in its place.
        QTest::newRow("fallback with its path")
            << "https://backup.velmora.example/api"
            << "abc123"
            << "wss://backup.velmora.example/api/ws?token=abc123";
        QTest::newRow("plain http") << "http://127.0.0.1:8080"
                                    << "t"
                                    << "ws://127.0.0.1:8080/ws?token=t";
        // This is form encoding: a space becomes a plus sign, so a real plus must become %2B or
        // the server would read it as a space. The Arabic letter is two bytes in UTF-8, D8 and AF,
        // and each is escaped by itself.
        QTest::newRow("space, plus, slash, Arabic") << "https://h.example"
                                                    << "a b+c/د"
                                                    << "wss://h.example/ws?token=a+b%2Bc%2F%D8%AF";
        // The star stays and the tilde becomes %7E. QUrl::toPercentEncoding does the reverse for
        // both by default, so it cannot simply take the place of this encoding.
        QTest::newRow("kept as they are, and reserved signs")
            << "https://h.example"
            << "A-z_0.9*~&=%?#"
            << "wss://h.example/ws?token=A-z_0.9*%7E%26%3D%25%3F%23";
    }

    void socketAddressCarriesTheFormEncodedToken()
    {
        QFETCH(QString, base);
        QFETCH(QString, token);
        QFETCH(QString, address);
        QCOMPARE(Net::socketAddress(base, token), address);
    }

    void envelopeHasTheTypeFirst_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("text");
        QTest::newRow("no fields") << "list"
                                   << "{}"
                                   << "{\"t\":\"list\"}";
        QTest::newRow("one field") << "chat"
                                   << "{\"text\":\"مرحبا\"}"
                                   << "{\"t\":\"chat\",\"text\":\"مرحبا\"}";
        // The comparison is on text, so the order counts. Sorted keys would give game, max,
        // private and fail this row.
        QTest::newRow("the caller's order")
            << "create"
            << "{\"max\":4,\"private\":false,\"game\":\"uno\"}"
            << "{\"t\":\"create\",\"max\":4,\"private\":false,\"game\":\"uno\"}";
        // The repeated key keeps the first place but takes the caller's value, so a caller that
        // passes a field named t decides the type itself.
        QTest::newRow("a caller's own t replaces the type in first place")
            << "chat"
            << "{\"text\":\"x\",\"t\":\"other\"}"
            << "{\"t\":\"other\",\"text\":\"x\"}";
    }

    void envelopeHasTheTypeFirst()
    {
        QFETCH(QString, type);
        QFETCH(QString, fields);
        QFETCH(QString, text);
        QCOMPARE(Net::envelope(type, asJ(Json::parse(fields))), text);
    }

    void postGivesTheReplyObjectWhateverTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reply");
        QTest::newRow("sign-in") << 200 << QByteArray("application/json")
                                 << QByteArray("{\"token\":\"k\",\"me\":{\"name\":\"سامي\"}}")
                                 << "{\"token\":\"k\",\"me\":{\"name\":\"سامي\"}}";
        // The status does not decide whether an attempt succeeded: a 401 with a JSON body is
        // handed over like any reply and leads to no retry.
        QTest::newRow("an error status with its code")
            << 401 << QByteArray("application/json") << QByteArray("{\"error\":\"badpass\"}")
            << "{\"error\":\"badpass\"}";
        // Valid JSON is an answer even when it is no object; the caller then gets an empty one.
        // Text that is not JSON at all counts as a failed attempt, as the garbage-json row of the
        // retry test shows.
        QTest::newRow("JSON that is not an object")
            << 200 << QByteArray("application/json") << QByteArray("[1,2]") << "{}";
        // The charset may stand in quotes and has to be obeyed: read as UTF-8, the zero byte after
        // each ASCII character would make this body unparsable.
        QTest::newRow("declared UTF-16")
            << 200 << QByteArray("application/json; charset=\"UTF-16LE\"")
            << QByteArray(
                   QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("{\"msg\":\"أهلا\"}")))
            << "{\"msg\":\"أهلا\"}";
        QTest::newRow("unknown charset read as UTF-8")
            << 200 << QByteArray("application/json; charset=x-unknown")
            << QByteArray("{\"msg\":\"أهلا\"}") << "{\"msg\":\"أهلا\"}";
    }

    void postGivesTheReplyObjectWhateverTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, reply);
        TestServer server;
        server.route("/login", [&](const TestServer::Request&) {
            return TestServer::Reply{status, body, contentType};
        });
        QVERIFY(server.start());
        ManualClock clock;
        // The second base refuses connections, so a needless retry could not pass unseen: it would
        // turn the reply into the network error.
        Net net(QStringList{server.base(), closedBase()}, clock);
        Outcome outcome;
        net.post(QStringLiteral("/login"),
                 J{{QStringLiteral("name"), QStringLiteral("سامي")},
                   {QStringLiteral("password"), QStringLiteral("p w")}},
                 outcome.take());
        QTRY_COMPARE(outcome.calls, 1);
        QCOMPARE(outcome.text, reply);
        QVERIFY2(net.endpointIndex() == 0, "a reply keeps the endpoint");

        // value(0) gives an empty Request if none was recorded, so the checks below fail in the
        // normal way, where an index into an empty list would abort the program.
        const TestServer::Request sent = server.requests().value(0);
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QString::fromUtf8(sent.body),
                 QStringLiteral("{\"name\":\"سامي\",\"password\":\"p w\"}"));
    }

    // What the first endpoint does, and where the one retry goes at the second.
    void postRetriesOnceAtTheNextEndpoint_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("retryPath");
        // The first server may have carried out the registration although its reply got lost.
        // Registering again could then meet a name already taken, so the retry signs in with the
        // same fields. The same holds for the next two rows.
        QTest::newRow("register, no reply in time") << "silent"
                                                    << "/register"
                                                    << "/login";
        QTest::newRow("register, dropped after the request") << "drop"
                                                             << "/register"
                                                             << "/login";
        QTest::newRow("register, a reply that is not JSON") << "garbage-json"
                                                            << "/register"
                                                            << "/login";
        // In this row and the three after it the request never got through, so no account can have
        // been made and /register is simply repeated.
        QTest::newRow("register, refused") << "refused"
                                           << "/register"
                                           << "/register";
        QTest::newRow("register, no such host") << "no-host"
                                                << "/register"
                                                << "/register";
        QTest::newRow("register, untrusted certificate") << "tls"
                                                         << "/register"
                                                         << "/register";
        QTest::newRow("register, connection time-out") << "mute"
                                                       << "/register"
                                                       << "/register";
        // Only /register is ever swapped for another path here. A login is repeated as a login,
        // whether or not the first server had received it.
        QTest::newRow("login, no reply in time") << "silent"
                                                 << "/login"
                                                 << "/login";
        QTest::newRow("login, refused") << "refused"
                                        << "/login"
                                        << "/login";
    }

    void postRetriesOnceAtTheNextEndpoint()
    {
        QFETCH(QString, first);
        QFETCH(QString, path);
        QFETCH(QString, retryPath);

        TestServer plain;
        // The certificate comes from the test authority. This test never adds that authority to
        // the Net, so the client has to reject the server in spite of the name Trusted.
        TestServer untrusted(TestServer::Tls::Trusted);
        QString firstBase;
        if (first == "refused") {
            firstBase = closedBase();
        } else if (first == "no-host") {
            firstBase = QStringLiteral("https://no-such-host.invalid");
        } else if (first == "tls") {
            QVERIFY(untrusted.start());
            firstBase = untrusted.base();
        } else {
            if (first == "mute")
                plain.setSilent(true);
            // Rows other than silent and drop fall through to Answer::Reply. For garbage-json the
            // route below supplies that reply, and for mute no request gets far enough to be
            // answered.
            plain.setAnswer(path.toUtf8(), first == "silent" ? Answer::Silent
                                           : first == "drop" ? Answer::Drop
                                                             : Answer::Reply);
            if (first == "garbage-json")
                plain.route(path.toUtf8(), [](const TestServer::Request&) {
                    return TestServer::Reply{200, "<html>busy</html>", "text/html"};
                });
            QVERIFY(plain.start());
            // An https address that leads to a server without TLS which says nothing: the TCP
            // connection succeeds, but the handshake never ends. The request is therefore not
            // sent, and only a time-out can finish the attempt.
            firstBase = first == "mute" ? QStringLiteral("https://127.0.0.1:%1").arg(plain.port())
                                        : plain.base();
        }
        TestServer second;
        // Each path returns its own token, so the reply text tells which path answered, apart from
        // what the server recorded.
        second.reply("/login", 200, "{\"token\":\"from-login\"}");
        second.reply("/register", 200, "{\"token\":\"from-register\"}");
        QVERIFY(second.start());

        ManualClock clock;
        Net net(QStringList{firstBase, second.base()}, clock);
        Outcome outcome;
        net.post(path, J{{QStringLiteral("name"), QStringLiteral("n")}}, outcome.take());
        // The request must have arrived before time moves on. If the time-out struck while still
        // connecting, the attempt would count as not sent and the retry would go to /register, not
        // to /login.
        if (first == "silent")
            QTRY_VERIFY2(!plain.requestsTo(path.toUtf8()).isEmpty(),
                         "the first attempt should reach the silent server");
        // Time passes only as far as the request time-out.
        for (int i = 0; i < 21 && outcome.calls == 0; ++i) {
            // Gives socket failures a chance to arrive in real time before another second is
            // added. With 21 rounds the clock moves by 21 seconds at most.
            QTest::qWait(5);
            // Once the retry has reached the second server the clock stands still; otherwise the
            // retry's own time-out could strike while its reply is on the way.
            if (second.requests().isEmpty())
                clock.advance(1000);
        }
        QTRY_COMPARE(outcome.calls, 1);
        QCOMPARE(second.requests().size(), 1);
        QCOMPARE(QString::fromUtf8(second.requests()[0].path), retryPath);
        QCOMPARE(second.requests()[0].body, QByteArray("{\"name\":\"n\"}"));
        QCOMPARE(outcome.text, retryPath == "/login" ? "{\"token\":\"from-login\"}"
                                                     : "{\"token\":\"from-register\"}");
        QCOMPARE(net.endpointIndex(), 1);
    }

    void postGivesUpAfterTheRetry()
    {
        ManualClock clock;
        // Three bases make both moves visible: the first failure moves the index from 0 to 1, the
        // retry fails at 1 and moves it to 2. A third attempt would move it once more.
        Net net(QStringList{closedBase(), closedBase(), closedBase()}, clock);
        Outcome outcome;
        net.post(QStringLiteral("/login"), J{}, outcome.take());
        QTRY_COMPARE(outcome.calls, 1);
        QCOMPARE(outcome.text, network);
        QVERIFY2(net.endpointIndex() == 2, "each failed attempt moves to the next endpoint");
    }

    void getNeverRetriesNorRotates()
    {
        TestServer second;
        second.reply("/version", 200, "{\"version\":\"2.0\"}");
        QVERIFY(second.start());
        ManualClock clock;
        // The second endpoint would answer properly, so a mistaken retry would show both in the
        // reply and in that server's list of requests.
        Net net(QStringList{closedBase(), second.base()}, clock);
        Outcome failed;
        net.get(QStringLiteral("/version"), failed.take());
        QTRY_COMPARE(failed.calls, 1);
        QCOMPARE(failed.text, network);
        QVERIFY2(net.endpointIndex() == 0 && second.requests().isEmpty(),
                 "a failed get stays at its endpoint and is not repeated");

        Net good(QStringList{second.base()}, clock);
        Outcome ok;
        good.get(QStringLiteral("/version"), ok.take());
        QTRY_COMPARE(ok.text, QStringLiteral("{\"version\":\"2.0\"}"));
        // This is the first request the server has seen at all, since the failed get was shown
        // above to have sent it none.
        QCOMPARE(second.requests().value(0).method, QByteArray("GET"));
    }

    void replyIsDroppedWithItsCaller()
    {
        TestServer server;
        server.setAnswer("/login", Answer::Silent);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Outcome outcome;
        auto caller = std::make_unique<QObject>();
        // The last argument ties the request to the life of an object: once that object is
        // destroyed, neither the callback nor a retry may follow.
        net.post(QStringLiteral("/login"), J{}, outcome.take(), caller.get());
        // The request has to be under way before its caller goes, or the test would only show that
        // an unsent request stays unsent.
        QTRY_VERIFY(!server.requests().isEmpty());
        caller.reset();
        // Long enough for two attempts to run out, as the retry test above allows at most 21
        // seconds for one. With a single base, a retry could only appear as a second request at
        // this server.
        advance(clock, 45'000);
        QVERIFY2(outcome.calls == 0, "a caller that is gone hears nothing");
        QVERIFY2(server.requests().size() == 1, "and nothing is retried for it");
    }

    void connectOpensWithTheTokenOnce()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        LogCapture log;

        net.connect();
        // Nothing signals that an event stayed away, so a short real wait gives a wrongly started
        // connection the time to reach the server.
        QTest::qWait(20);
        QVERIFY2(server.requests().isEmpty() && !net.wanted(), "no token, no connection");

        net.setToken(QStringLiteral("s3cret token+/"));
        net.connect();
        net.connect(); // still opening: no second connection
        QTRY_COMPARE(notes.opened, 1);
        net.connect(); // open: nothing either
        QVERIFY(net.isOpen() && net.wanted());
        QTest::qWait(20);
        QCOMPARE(server.connectionsOpened(), 1);
        QCOMPARE(server.requestsTo("/ws").value(0).target,
                 QByteArray("/ws?token=s3cret+token%2B%2F"));
        // Looks for the part of the token before its space and signs. That part reads the same raw
        // and encoded, so a log line with either form would be caught.
        QVERIFY2(!LogCapture::lines().join('\n').contains(QStringLiteral("s3cret")),
                 "the token must never reach the log");
    }

    void refusalEndsSignInOtherFailuresRotate_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("refused");
        // Only 401 and 403 count as a refusal of the token. The 402 row shows that the other
        // client errors are not lumped in with them, but treated like a 500 or a dropped
        // connection.
        QTest::newRow("401") << Answer::Refuse << 401 << true;
        QTest::newRow("403") << Answer::Refuse << 403 << true;
        QTest::newRow("402") << Answer::Refuse << 402 << false;
        QTest::newRow("500") << Answer::Refuse << 500 << false;
        QTest::newRow("not HTTP") << Answer::Garbage << 0 << false;
        QTest::newRow("dropped") << Answer::Drop << 0 << false;
    }

    void refusalEndsSignInOtherFailuresRotate()
    {
        QFETCH(Answer, answer);
        QFETCH(int, status);
        QFETCH(bool, refused);
        TestServer first;
        first.setWebSocketAnswer(answer, status);
        QVERIFY(first.start());
        TestServer second;
        QVERIFY(second.start());
        ManualClock clock;
        Net net(QStringList{first.base(), second.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        // A refusal and a failure end in different signals, so the wait accepts either and the
        // branches below check that it was the right one.
        QTRY_VERIFY(!notes.refusals.isEmpty() || notes.closed > 0);

        if (refused) {
            QCOMPARE(notes.refusals, QList<int>{status});
            QVERIFY2(!net.wanted() && notes.closed == 0, "a refusal is not a loss");
            // More than three reconnection delays of 3 seconds, so a retry that had been scheduled
            // by mistake would have started by now.
            advance(clock, 10'000);
            QTest::qWait(20);
            QVERIFY2(second.requests().isEmpty() && first.requestsTo("/ws").size() == 1,
                     "nothing is retried after a refusal");
            QCOMPARE(net.endpointIndex(), 0);
            return;
        }
        QVERIFY(notes.refusals.isEmpty());
        QCOMPARE(notes.closed, 1);
        // The index has moved as soon as the failure is told, before the delay begins, so the
        // retry goes straight to the second server.
        QCOMPARE(net.endpointIndex(), 1);
        // Goes in steps of 100 ms to 2900 of the 3000 ms. The single step further down then
        // reaches the delay exactly, which pins the retry down to within one step.
        advance(clock, Net::reconnectDelayMs - 100, 100);
        QTest::qWait(20);
        QVERIFY2(second.requests().isEmpty(), "the retry waits its 3 seconds");
        advance(clock, 100);
        QTRY_COMPARE(notes.opened, 1);
        QCOMPARE(second.connectionsOpened(), 1);
    }

    void messagesArriveWholeInOrderAndUnparsableOnesAreDropped()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);

        const QString state =
            QStringLiteral("{\"t\":\"state\",\"seat\":1,\"names\":[\"سامي\",\"علي\"]}");
        // The pieces must come out as one message. Arabic letters take two bytes each in UTF-8, so
        // a cut may fall inside a letter, and decoding has to wait for the whole text.
        server.pushFragmented(state, 3);
        QTRY_COMPARE(notes.messages, QStringList{state});

        server.push(QStringLiteral("{\"t\":\"chat\",")); // cut short
        // Valid JSON but no object, so it arrives as an empty one, just as with a post. Of these
        // four pushes only the cut one vanishes: three messages join the first, which makes four.
        server.push(QStringLiteral("[1,2]"));
        server.push(QStringLiteral("{\"t\":\"a\"}"));
        server.push(QStringLiteral("{\"t\":\"b\"}"));
        QTRY_COMPARE(notes.messages.size(), 4);
        QCOMPARE(notes.messages.mid(1), (QStringList{"{}", "{\"t\":\"a\"}", "{\"t\":\"b\"}"}));
    }

    void sendWritesOnlyOnAnOpenConnection()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        QStringList sent;
        // This signal reports each envelope given to send, whether it is written or not. That is
        // why three texts are collected here while the server receives a single one.
        QObject::connect(&net, &Net::sent, [&](const QString& text) { sent.append(text); });

        net.send(QStringLiteral("list"));
        net.setToken(QStringLiteral("t"));
        net.connect();
        net.send(QStringLiteral("early")); // still opening: dropped, not queued
        QTRY_COMPARE(notes.opened, 1);
        net.send(QStringLiteral("chat"), J{{QStringLiteral("text"), QStringLiteral("أهلا")}});
        // Had the early message been queued, it would arrive ahead of this one and break the
        // comparison.
        QTRY_COMPARE(server.received(), QStringList{"{\"t\":\"chat\",\"text\":\"أهلا\"}"});
        QCOMPARE(sent, (QStringList{"{\"t\":\"list\"}", "{\"t\":\"early\"}",
                                    "{\"t\":\"chat\",\"text\":\"أهلا\"}"}));
    }

    // Raw frames, so the server sees the pings. This one is dead behind a live socket: it
    // answers nothing, not even the pings.
    void watchdogPingsAQuietConnectionAndCutsADeadOne()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        server.setAnswerPings(false);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        const qint64 openedAt = clock.now(); // the watchdog ticks at 5, 10, 15 s from here

        advance(clock, 10'000);
        QTest::qWait(20);
        QVERIFY2(pingsSeen(server) == 0, "no ping before 12 seconds of silence");
        advance(clock, 5'000);
        QTRY_VERIFY2(pingsSeen(server) == 1, "the tick after 12 seconds of silence pings");
        QVERIFY(server.rawFrames().last().payload.isEmpty());

        advance(clock, 15'000); // ticks at 20, 25 and 30 s: still pinging, 30 s is not over
        // These are the pings of the ticks at 15, 20, 25 and 30 s. At the last one the silence
        // equals the limit, and only a longer silence cuts the connection.
        QTRY_COMPARE(pingsSeen(server), 4);
        QVERIFY2(notes.closed == 0 && net.isOpen(), "30 seconds of silence are still allowed");
        advance(clock, 5'000);
        QTRY_COMPARE(notes.closed, 1);
        QVERIFY(!net.isOpen());
        // The cut comes at 35 s and not just after 30, because the watchdog looks only at its
        // ticks. A dead connection can thus outlast the limit by up to one tick.
        QCOMPARE(clock.now() - openedAt, 35'000);
        // The socket itself has to go, not just the client's notion of being open; otherwise the
        // reconnection below would leave two connections at the server.
        QTRY_COMPARE(server.openConnections(), 0);
        QVERIFY2(notes.losses[0].wasOpen && notes.losses[0].retrying, "a loss, to be retried");

        advance(clock, Net::reconnectDelayMs - 100, 100);
        QTest::qWait(20);
        QCOMPARE(server.connectionsOpened(), 1);
        advance(clock, 100);
        QTRY_COMPARE(notes.opened, 2);
        QCOMPARE(server.connectionsOpened(), 2);
    }

    // The pong to each ping proves the connection alive, though no message comes for ten
    // minutes.
    void aQuietServerThatAnswersPingsKeepsItsConnection()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        // Small steps give each pong many rounds of the event loop to arrive. From a ping at 15 s
        // to the limit at 30 s there are 150 rounds, against 15 with the default step of one
        // second.
        advance(clock, 10 * 60'000, 100);
        QTest::qWait(20);
        QVERIFY2(notes.closed == 0 && net.isOpen(), "the connection should never be cut");
        QCOMPARE(server.connectionsOpened(), 1);
        // A ping after each 12 s of silence, so one about every 15 s.
        QVERIFY2(pingsSeen(server) >= 35 && pingsSeen(server) <= 45,
                 qPrintable(QStringLiteral("%1 pings in ten minutes").arg(pingsSeen(server))));
    }

    // As any other close: the connection is lost and opened again 3 s later.
    void textThatIsNotUtf8EndsTheConnectionWith1007()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        server.rawWrite(TestServer::frame(0x1, "{\"t\":\"info\"}"));
        // D9 opens a two-byte sequence in UTF-8, and FF can never be part of one. The JSON around
        // the two bytes is sound, so only the check of the encoding can reject this message.
        server.rawWrite(TestServer::frame(0x1, "{\"t\":\"chat\",\"text\":\"\xD9\xFF\"}"));
        // A well-formed message right behind the bad one, likely to be received together with it.
        // It shows that nothing more is handed on once the fault is found.
        server.rawWrite(TestServer::frame(0x1, "{\"t\":\"after\"}"));
        QTRY_COMPARE(notes.closed, 1);
        // The client may report the closing before its close frame has reached the server, so the
        // frame needs a wait of its own.
        QTRY_VERIFY(!server.rawFrames().isEmpty());
        QCOMPARE(server.rawFrames().last().opcode, quint8(0x8));
        // A close frame begins with its code, high byte first: 0x03EF is 1007. Nothing follows it,
        // so no reason text is sent.
        QCOMPARE(server.rawFrames().last().payload, QByteArray("\x03\xEF", 2));
        QTest::qWait(20);
        QVERIFY2(notes.messages == QStringList{"{\"t\":\"info\"}"},
                 "only the message before the fault is handed on");
        QVERIFY(notes.losses[0].wasOpen && notes.losses[0].retrying);
        advance(clock, Net::reconnectDelayMs);
        QTRY_COMPARE(notes.opened, 2);
        QCOMPARE(server.connectionsOpened(), 2);
    }

    // What each closing tells: whether it had opened, whether another attempt follows, and
    // the endpoint it went to.
    void eachClosingSaysWhatItWas()
    {
        TestServer refusing;
        // With 401 or 403 this would be a refusal, which ends in the refused signal and never in
        // closed.
        refusing.setWebSocketAnswer(Answer::Refuse, 402);
        QVERIFY(refusing.start());
        TestServer good;
        QVERIFY(good.start());
        ManualClock clock;
        Net net(QStringList{refusing.base(), good.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.closed, 1);
        QCOMPARE(notes.losses[0].wasOpen, false);
        QCOMPARE(notes.losses[0].retrying, true);
        // Names the endpoint that failed, although the Net has by then moved on to the next. A
        // receiver that asked for base() here would get the wrong one.
        QCOMPARE(notes.losses[0].endpoint, refusing.base());

        advance(clock, Net::reconnectDelayMs);
        QTRY_COMPARE(notes.opened, 1);
        good.dropClients();
        QTRY_COMPARE(notes.closed, 2);
        QCOMPARE(notes.losses[1].wasOpen, true);
        QCOMPARE(notes.losses[1].retrying, true);
        QCOMPARE(notes.losses[1].endpoint, good.base());

        advance(clock, Net::reconnectDelayMs);
        QTRY_COMPARE(notes.opened, 2);
        net.logout();
        QTRY_COMPARE(notes.closed, 3);
        QCOMPARE(notes.losses[2].wasOpen, true);
        // A logout also ends in a closed signal for the connection that was open. A receiver must
        // look at retrying to tell it from a loss that will be repaired.
        QCOMPARE(notes.losses[2].retrying, false);
    }

    // A server that says `banned` closes right after: both arrive together. The message comes
    // first, and once its receiver has signed out, the close that follows is no loss to retry,
    // though it was received before the sign-out.
    void aLogoutBeforeAClosingIsToldMeansNoRetry()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        // Connected after Notes, and Qt calls slots in the order they were connected. The message
        // is therefore recorded before the logout it triggers.
        QObject::connect(&net, &Net::message, [&net](const J& m) {
            if (m.str(QStringLiteral("t")) == u"banned")
                net.logout();
        });
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        // Both frames go out in one write, so the close is likely to have been read already when
        // the logout runs. Its payload 0x03E8 is 1000, the code of a normal closing.
        server.rawWrite(TestServer::frame(0x1, "{\"t\":\"banned\"}") +
                        TestServer::frame(0x8, "\x03\xE8"));
        QTRY_COMPARE(notes.closed, 1);
        QCOMPARE(notes.messages, QStringList{"{\"t\":\"banned\"}"});
        // Whether a retry follows must be decided when the closing is told, not when it is
        // received, or the logout in between would come too late.
        QCOMPARE(notes.losses[0].retrying, false);
        advance(clock, 10'000);
        QTest::qWait(20);
        QCOMPARE(server.connectionsOpened(), 1);
    }

    void trafficPostponesThePing()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        advance(clock, 9'000);
        // The text comes in two frames, the first left unfinished and the second, opcode 0x0,
        // continuing it. Together they make one message, and its arrival sets the time from which
        // silence is counted.
        server.rawWrite(TestServer::frame(0x1, "{\"t\":", false));
        server.rawWrite(TestServer::frame(0x0, "\"info\"}"));
        QTRY_COMPARE(notes.messages.size(), 1);
        QCOMPARE(net.lastMessageAt(), clock.now());
        advance(clock, 11'000); // ticks at 10, 15 and 20 s: at most 11 s of silence
        QTest::qWait(20);
        QVERIFY2(server.rawFrames().isEmpty(), "a message resets the silence");
        // At the tick of 25 s the silence since the message at 9 s is 16 s, so the first ping goes
        // out now. Counted from the opening, it would have gone out at 15 s.
        advance(clock, 5'000);
        QTRY_COMPARE(server.rawFrames().size(), 1);
        QCOMPARE(server.rawFrames()[0].opcode, quint8(0x9));
    }

    void logoutClosesWithByeAndDoesNotReconnect()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.setMe(J{{QStringLiteral("name"), QStringLiteral("n")}});
        net.connect();
        QTRY_COMPARE(notes.opened, 1);

        net.logout();
        // The state changes within the call itself, while the closing is still under way. The
        // closed signal and the server's view follow later, so they are waited for below.
        QVERIFY(!net.isOpen() && !net.wanted());
        QVERIFY(net.token().isEmpty() && net.me().isEmpty());
        QTRY_COMPARE(server.clientCloses(), (QList<QPair<int, QString>>{{1000, "bye"}}));
        QTRY_COMPARE(notes.closed, 1);
        advance(clock, 20'000);
        QTest::qWait(20);
        QCOMPARE(notes.closed, 1);
        QVERIFY2(server.connectionsOpened() == 1, "the server's close reopens nothing");

        // Signing in again while the old close is under way gives one new connection.
        net.setToken(QStringLiteral("t2"));
        net.connect();
        QTRY_COMPARE(notes.opened, 2);
        // The connection closed by the logout must no longer count beside the new one, or one user
        // would be signed in twice.
        QCOMPARE(server.openConnections(), 1);
    }

    void logoutWhileOpeningLeavesNoConnection()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        // No event has been handled since connect, so the opening cannot have finished and the
        // logout surely meets it halfway.
        net.logout();
        QTest::qWait(50);
        advance(clock, 20'000);
        QVERIFY2(notes.opened == 0 && !net.isOpen(), "an opening cut by logout never opens");
        // The server may have seen a connection begin; what matters is that none is left.
        QCOMPARE(server.openConnections(), 0);
    }

    void serverCloseIsALossAtTheSameEndpoint()
    {
        TestServer server;
        TestServer other;
        QVERIFY(server.start());
        QVERIFY(other.start());
        ManualClock clock;
        Net net(QStringList{server.base(), other.base()}, clock);
        Notes notes(net);
        net.setToken(QStringLiteral("t"));
        net.connect();
        QTRY_COMPARE(notes.opened, 1);
        // 1001 is the code for a peer that is going away. Even so, the client comes back to the
        // same address and does not take the code as a reason to change servers.
        server.closeClients(1001, QStringLiteral("restart"));
        QTRY_COMPARE(notes.closed, 1);
        QVERIFY2(net.endpointIndex() == 0, "a loss after opening keeps the endpoint");
        advance(clock, Net::reconnectDelayMs);
        QTRY_COMPARE(notes.opened, 2);
        QCOMPARE(server.connectionsOpened(), 2);
        // Only an opening that fails moves on to the next endpoint; one that had worked is tried
        // again first.
        QCOMPARE(other.connectionsOpened(), 0);
    }

    void certificatesAreAlwaysChecked_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("test authority not trusted") << false;
        QTest::newRow("test authority trusted") << true;
    }

    void certificatesAreAlwaysChecked()
    {
        QFETCH(bool, trust);
        // Both rows use the same kind of server and certificate, and only the authority known to
        // the client differs. A different outcome can therefore come only from the client's check.
        TestServer server(TestServer::Tls::Trusted);
        server.reply("/login", 200, "{\"token\":\"k\"}");
        QVERIFY(server.start());
        ManualClock clock;
        Net net(QStringList{server.base()}, clock);
        if (trust)
            net.addTrustedCa(TestCerts::authority());
        Notes notes(net);
        Outcome outcome;
        net.post(QStringLiteral("/login"), J{}, outcome.take());
        QTRY_COMPARE(outcome.calls, 1);
        // In the untrusted row the one retry cannot help either, since the list has a single base
        // and its certificate is rejected again.
        QCOMPARE(outcome.text, trust ? QStringLiteral("{\"token\":\"k\"}") : network);

        net.setToken(QStringLiteral("k"));
        net.connect();
        QTRY_VERIFY(notes.opened > 0 || notes.closed > 0);
        QCOMPARE(notes.opened, trust ? 1 : 0);
        if (trust) {
            server.push(QStringLiteral("{\"t\":\"hello\"}"));
            QTRY_COMPARE(notes.messages, QStringList{"{\"t\":\"hello\"}"});
        } else {
            // The token is part of the request's address, so the certificate must be checked
            // before the request is written. A single recorded request would mean the token had
            // already been given away.
            QVERIFY2(server.requestsTo("/ws").isEmpty(), "an untrusted server hears no token");
        }
    }
};

QTEST_GUILESS_MAIN(NetTest)
#include "tst_net.moc"
