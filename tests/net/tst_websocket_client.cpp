// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestKit.h"
#include "net/WebSocketClient.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using Kind = WebSocketFailure::Kind;
using Answer = TestServer::Answer;

// Test data columns hold their values as meta types, so QTest::addColumn and QFETCH need these
// enums declared, outside any namespace and before their first use.
Q_DECLARE_METATYPE(velmora::WebSocketFailure::Kind)
Q_DECLARE_METATYPE(velmora::test::TestServer::Answer)
Q_DECLARE_METATYPE(velmora::test::TestServer::Tls)

namespace {

// One client and what it reported.
struct Probe
{
    // All signals are connected before open() can be called, so none is missed. The handlers keep
    // a pointer to this object, so it must not be moved. The client takes its time-outs from the
    // given clock, and they pass only when a test advances it.
    explicit Probe(ManualClock& clock) : client(clock)
    {
        QObject::connect(&client, &WebSocketClient::opened, [this] { ++opened; });
        QObject::connect(&client, &WebSocketClient::traffic, [this] { ++traffic; });
        QObject::connect(&client, &WebSocketClient::textMessage,
                         [this](const QByteArray& m) { messages.append(QString::fromUtf8(m)); });
        QObject::connect(&client, &WebSocketClient::failed,
                         [this](const WebSocketFailure& f) { failures.append(f); });
        QObject::connect(&client, &WebSocketClient::closed, [this](int code, const QString& r) {
            closes.append({code, r});
        });
    }
    // Turns the server's http or https base into a ws or wss address and starts the opening. It
    // returns at once; the outcome shows up later in the counters and lists.
    void open(const QString& base, const QSslCertificate& trusted = QSslCertificate())
    {
        QString url = base + QStringLiteral("/ws?token=t");
        url.replace(QStringLiteral("https://"), QStringLiteral("wss://"));
        url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // A given certificate replaces the whole list of authorities, so only servers signed by it
        // are accepted. Without one the default list stays.
        if (!trusted.isNull())
            tls.setCaCertificates({trusted});
        client.open(QUrl(url), tls);
    }
    // An opening that does not succeed ends in failures, an open connection in closes; either one
    // means the client is done.
    bool ended() const { return !failures.isEmpty() || !closes.isEmpty(); }

    WebSocketClient client;
    int opened = 0;
    // Counts signals, not frames or bytes, so tests compare it with zero or with an earlier value.
    int traffic = 0;
    QStringList messages;
    QList<WebSocketFailure> failures;
    QList<QPair<int, QString>> closes;
};

// The body of a close frame: the code in two bytes, high byte first, then the reason. 4001 is
// 0x0FA1 and becomes the bytes 0F A1.
QByteArray closePayload(quint16 code, QByteArrayView reason = {})
{
    QByteArray p;
    p.append(char(code >> 8)).append(char(code & 0xFF)).append(reason);
    return p;
}

} // namespace

class WebSocketClientTest : public QObject
{
    Q_OBJECT
private slots:
    void textTravelsBothWaysWithQtsServer()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY2(probe.opened == 1, "the upgrade should be accepted");

        const QString arabic = QStringLiteral("{\"t\":\"chat\",\"text\":\"مرحبا بكم\"}");
        probe.client.sendText(arabic.toUtf8());
        QTRY_COMPARE(server.received(), QStringList{arabic});

        // More than 65,535 bytes, so a single frame holding it needs the eight-byte length field.
        const QString big = QStringLiteral("{\"t\":\"state\",\"pad\":\"%1\"}")
                                .arg(QString(200'000, QLatin1Char('x')));
        server.push(arabic);
        server.push(big);
        QTRY_COMPARE(probe.messages.size(), 2);
        // The list is compared as a whole, so order counts as well as content.
        QCOMPARE(probe.messages, (QStringList{arabic, big}));
    }

    // The bytes of one character fall into different frames; only the whole message is text.
    void fragmentsAreJoinedIntoOneMessage()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        const QString text = QStringLiteral("{\"t\":\"info\",\"lines\":[\"دورك الآن\"]}");
        // The expected list has one entry, so a fragment handed on by itself would fail the test.
        server.pushFragmented(text, 3);
        QTRY_COMPARE(probe.messages, QStringList{text});
    }

    // Whatever the server sends proves the connection alive, not only text.
    void everyFrameFromTheServerIsTraffic_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pong") << TestServer::frame(0xA, "");
        QTest::newRow("ping") << TestServer::frame(0x9, "p");
        QTest::newRow("binary") << TestServer::frame(0x2, "\x01");
        // The frame announces 1,000 bytes, but only its four-byte header and 96 bytes of text
        // arrive. It never completes, yet it must count.
        QTest::newRow("the first part of a long text frame")
            << TestServer::frame(0x1, QByteArray(1000, 'x')).left(100);
    }

    void everyFrameFromTheServerIsTraffic()
    {
        QFETCH(QByteArray, bytes);
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        // Gives late signals from the upgrade time to arrive. The upgrade itself must not count as
        // traffic, or the check after the write would prove nothing.
        QTest::qWait(20);
        QCOMPARE(probe.traffic, 0);
        server.rawWrite(bytes);
        QTRY_VERIFY2(probe.traffic > 0, "the bytes should count as traffic");
        // No row completes a text message or breaks the protocol, so there is nothing to hand on
        // and no reason to close.
        QVERIFY2(probe.messages.isEmpty() && !probe.ended(), "and change nothing else");
    }

    // A character may be cut between frames, and between the pieces TCP delivers; only text
    // that is not UTF-8 at all ends the connection.
    void textCutInsideCharactersIsWhole()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);

        const QByteArray text = QStringLiteral("{\"t\":\"chat\",\"text\":\"مرحبًا 😀 €\"}").toUtf8();
        // The face takes four bytes, F0 9F 98 80. The cut falls after the second, so neither frame
        // is valid UTF-8 by itself.
        const qsizetype inFace = text.indexOf("\xF0\x9F") + 2;
        server.rawWrite(TestServer::frame(0x1, text.left(inFace), false));
        server.rawWrite(TestServer::frame(0x0, text.mid(inFace)));
        QTRY_COMPARE(probe.messages, QStringList{QString::fromUtf8(text)});

        // One frame written a byte at a time, each byte read on its own.
        const QByteArray frame = TestServer::frame(0x1, text);
        // Waiting for traffic after each byte makes sure the client has read it before the next is
        // written; otherwise TCP could deliver several together. This also cuts the frame header
        // apart, not only the characters.
        for (const char byte : frame) {
            const int trafficBefore = probe.traffic;
            server.rawWrite(QByteArray(1, byte));
            QTRY_VERIFY(probe.traffic > trafficBefore);
        }
        QTRY_COMPARE(probe.messages.size(), 2);
        QCOMPARE(probe.messages.last(), QString::fromUtf8(text));

        // Binary messages are not text: their bytes are not checked.
        server.rawWrite(TestServer::frame(0x2, "\xFF\xC0"));
        // FF and C0 never occur in UTF-8, so checking the binary message as text would have ended
        // the connection. This message must be the third, not the fourth, which shows that the
        // binary one was dropped.
        server.rawWrite(TestServer::frame(0x1, "{}"));
        QTRY_COMPARE(probe.messages.size(), 3);
        QVERIFY2(!probe.ended(), "the connection stays open");
    }

    // Raw frames: text, a ping in the middle, continuation, continuation.
    void controlFramesMayInterleaveAFragmentedMessage()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);

        server.rawWrite(TestServer::frame(0x1, "{\"t\":", false));
        server.rawWrite(TestServer::frame(0x9, "mid"));
        server.rawWrite(TestServer::frame(0x0, "\"list\"", false));
        // The last fragment is held back until the pong has arrived, so the ping has to be
        // answered in the middle of the message and not after it.
        QTRY_VERIFY2(!server.rawFrames().isEmpty(), "the ping should be answered");
        QCOMPARE(server.rawFrames().first().opcode, quint8(0xA));
        // A pong must carry the same payload as the ping it answers.
        QCOMPARE(server.rawFrames().first().payload, QByteArray("mid"));
        QVERIFY2(probe.messages.isEmpty(), "no message before its last frame");

        // Only this frame is marked final, so the three text parts are joined now and the payload
        // of the ping must not be among them.
        server.rawWrite(TestServer::frame(0x0, "}", true));
        QTRY_COMPARE(probe.messages, QStringList{"{\"t\":\"list\"}"});

        // Binary messages are read and dropped; text after them still arrives.
        server.rawWrite(TestServer::frame(0x2, "\x01\x02", false));
        // A continuation has no type of its own; it belongs to the binary message begun above and
        // must be dropped with it.
        server.rawWrite(TestServer::frame(0x0, "\x03", true));
        server.rawWrite(TestServer::frame(0x1, "{}"));
        QTRY_COMPARE(probe.messages.size(), 2);
        QCOMPARE(probe.messages.last(), QStringLiteral("{}"));
    }

    // Read a piece at a time: a server that writes megabytes and its close, then hangs up,
    // still has all of it read, the close with its own code.
    void whatCameBeforeTheEndIsStillRead()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        const QByteArray big = "{\"t\":\"x\",\"pad\":\"" + QByteArray(3'000'000, 'p') + "\"}";
        server.setAnswerCloses(false);
        // All three frames go out in one write, and the hang-up follows at once. The end of the
        // connection can therefore reach the client while megabytes are still unread.
        server.rawWrite(TestServer::frame(0x1, big) + TestServer::frame(0x1, "{}") +
                        TestServer::frame(0x8, closePayload(4001, "bye")));
        server.hangUpRawClients();
        // The close frame comes last in the stream, so once it is reported both messages must
        // already be there; they are checked below without waiting.
        QTRY_COMPARE(probe.closes.size(), 1);
        // A client that took the hang-up for the end would have lost the code 4001 and its reason.
        QCOMPARE(probe.closes[0], (QPair<int, QString>{4001, "bye"}));
        QCOMPARE(probe.messages.size(), 2);
        QCOMPARE(probe.messages[0].size(), big.size());
    }

    void megabytesOverTls()
    {
        TestServer server(TestServer::Tls::Trusted);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        // The server's certificate is signed by the test authority, which the default list does
        // not need to contain.
        probe.open(server.base(), TestCerts::authority());
        QTRY_VERIFY(probe.opened == 1);
        // Three million letters of two bytes each, so about 6 MB of text pass through the
        // encrypted connection.
        const QString big =
            QStringLiteral("{\"t\":\"chat\",\"text\":\"%1\"}").arg(QString(3'000'000, QChar(u'ع')));
        server.push(big);
        // A short message after the long one shows that the stream is still in step.
        server.push(QStringLiteral("{}"));
        QTRY_COMPARE(probe.messages.size(), 2);
        QVERIFY2(probe.messages[0] == big, "the message should arrive whole");
    }

    void everyClientFrameIsMasked()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        // The three texts use the three ways a frame states its length: 2 bytes fit the short
        // field (up to 125), 300 need the 16-bit field, and 70,000 need the 64-bit one.
        const QByteArray medium(300, 'm');
        const QByteArray large(70'000, 'l');
        probe.client.sendText("{}");
        probe.client.sendText(medium);
        probe.client.sendText(large);
        probe.client.ping();
        // Three texts and a ping make exactly four frames, so the client must not split even the
        // large text.
        QTRY_COMPARE(server.rawFrames().size(), 4);
        const QList<TestServer::Frame> frames = server.rawFrames();
        for (const TestServer::Frame& f : frames)
            QVERIFY2(f.masked && f.fin, "a client frame must be masked and whole");
        // The payloads compare equal only if the mask the client applied matches the key it sent
        // along.
        QCOMPARE(frames[0].payload, QByteArray("{}"));
        QCOMPARE(frames[1].payload, medium);
        QCOMPARE(frames[2].payload, large);
        QCOMPARE(frames[3].opcode, quint8(0x9));
    }

    void refusedOrBrokenUpgradesSayWhy_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("rawHandshake");
        QTest::addColumn<Kind>("kind");
        // The HTTP status the client should report: 0 when no HTTP answer came, and 101 when the
        // server agreed to switch but its headers were wrong.
        QTest::addColumn<int>("reportedStatus");

        const QByteArray none;
        QTest::newRow("401") << Answer::Refuse << 401 << none << Kind::HttpStatus << 401;
        QTest::newRow("402") << Answer::Refuse << 402 << none << Kind::HttpStatus << 402;
        QTest::newRow("403") << Answer::Refuse << 403 << none << Kind::HttpStatus << 403;
        QTest::newRow("500") << Answer::Refuse << 500 << none << Kind::HttpStatus << 500;
        // Success in ordinary HTTP is still a refusal here: only 101 turns the connection into a
        // WebSocket.
        QTest::newRow("200 instead of 101")
            << Answer::Refuse << 200 << none << Kind::HttpStatus << 200;
        QTest::newRow("not HTTP") << Answer::Garbage << 0 << none << Kind::BadHandshake << 0;
        QTest::newRow("closed after the request")
            << Answer::Drop << 0 << none << Kind::Network << 0;
        // The accept key must be derived from the key the client sent, and this fixed one is not.
        QTest::newRow("wrong accept key")
            << Answer::Raw << 0
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: AAAA\r\n\r\n")
            << Kind::BadHandshake << 101;
        // The @ is replaced by the right accept key when the request comes, so the missing Upgrade
        // header is the only fault.
        QTest::newRow("no upgrade header")
            << Answer::Raw << 0
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: @\r\n\r\n")
            << Kind::BadHandshake << 101;
        // The key is right, and "Upgrade" as one item of a list is allowed in the Connection
        // header, so only the extension is at fault.
        QTest::newRow("an extension nobody asked for")
            << Answer::Raw << 0
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: @\r\n"
                          "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n")
            << Kind::BadHandshake << 101;
    }

    void refusedOrBrokenUpgradesSayWhy()
    {
        QFETCH(Answer, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, rawHandshake);
        QFETCH(Kind, kind);
        QFETCH(int, reportedStatus);

        TestServer server;
        // Must be set before the server starts to take connections. The status matters only for
        // the rows that refuse.
        server.setWebSocketAnswer(answer, status);
        if (!rawHandshake.isEmpty()) {
            // Runs when a request arrives, with that client's key, so it keeps its own copy of the
            // row's text. Text without an @ goes out unchanged.
            server.setRawHandshake([rawHandshake](const QByteArray& key) {
                QByteArray reply = rawHandshake;
                return reply.replace("@", TestServer::acceptKey(key));
            });
        }
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        // The clock is never advanced here, so no time-out can have ended the opening: the client
        // must act on the answer itself.
        QTRY_VERIFY2(probe.ended(), "the opening should end by itself");
        QVERIFY2(probe.opened == 0 && probe.closes.isEmpty(), "a failed opening never opens");
        // One failure for one opening, even where the server also drops the connection.
        QCOMPARE(probe.failures.size(), 1);
        QCOMPARE(probe.failures[0].kind, kind);
        QCOMPARE(probe.failures[0].status, reportedStatus);
    }

    void unreachableServersFailByKind()
    {
        ManualClock clock;
        Probe refused(clock);
        refused.open(closedBase());
        QTRY_VERIFY(refused.ended());
        // value(0) gives a default failure when the list is empty, so a wrong outcome fails the
        // comparison instead of reading past the end.
        QCOMPARE(refused.failures.value(0).kind, Kind::Refused);

        // Accepts the connection but never answers the upgrade.
        TestServer silentWs;
        silentWs.setWebSocketAnswer(Answer::Silent);
        QVERIFY(silentWs.start());
        Probe noAnswer(clock);
        noAnswer.open(silentWs.base());
        // Once the request has reached the server the client is past connecting, so it is the
        // time-out for the upgrade that the next steps measure.
        QTRY_VERIFY(!silentWs.requestsTo("/ws").isEmpty());
        // Stops one second short and then adds that second, so ending too early fails as surely as
        // ending too late.
        advance(clock, WebSocketClient::handshakeTimeoutMs - 1000);
        QVERIFY2(!noAnswer.ended(), "the upgrade gets its full time-out");
        advance(clock, 1000);
        QTRY_VERIFY(noAnswer.ended());
        QCOMPARE(noAnswer.failures.value(0).kind, Kind::HandshakeTimeout);

        // Accepts the connection but never speaks TLS.
        TestServer mute;
        mute.setSilent(true);
        QVERIFY(mute.start());
        Probe noTls(clock);
        noTls.open(QStringLiteral("https://127.0.0.1:%1").arg(mute.port()));
        // This server gives no sign that can be waited for, so a short real pause lets the TCP
        // connection come about before the clock moves.
        QTest::qWait(50);
        advance(clock, WebSocketClient::connectTimeoutMs);
        QTRY_VERIFY(noTls.ended());
        // The TLS handshake counts as part of connecting, so an accepted TCP connection alone does
        // not stop this time-out.
        QCOMPARE(noTls.failures.value(0).kind, Kind::ConnectTimeout);
    }

    void certificatesAreChecked_data()
    {
        QTest::addColumn<TestServer::Tls>("tls");
        QTest::addColumn<bool>("trustAuthority");
        QTest::addColumn<bool>("opens");
        QTest::newRow("authority not trusted") << TestServer::Tls::Trusted << false << false;
        QTest::newRow("authority trusted") << TestServer::Tls::Trusted << true << true;
        // The authority is trusted in this row, so only the host name can make the client refuse.
        QTest::newRow("trusted, but for another host")
            << TestServer::Tls::WrongHost << true << false;
    }

    void certificatesAreChecked()
    {
        QFETCH(TestServer::Tls, tls);
        QFETCH(bool, trustAuthority);
        QFETCH(bool, opens);
        TestServer server(tls);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Even a caller that asks for no checking gets it.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Without this the default authorities stay, and they do not include the one made for the
        // tests.
        if (trustAuthority)
            config.setCaCertificates({TestCerts::authority()});
        QString url = server.base() + QStringLiteral("/ws");
        // The client is opened directly because Probe::open() builds its own TLS settings and
        // would not pass on the one prepared here.
        probe.client.open(QUrl(url.replace(QStringLiteral("https"), QStringLiteral("wss"))),
                          config);
        // Waits for either outcome, so a wrong one is reported by the next line at once and not
        // after a time-out.
        QTRY_VERIFY(probe.opened == 1 || probe.ended());
        QCOMPARE(probe.opened == 1, opens);
        if (!opens)
            QCOMPARE(probe.failures.value(0).kind, Kind::Tls);
        else {
            // A message must get through as well, so the row proves a working connection and not
            // only a finished handshake.
            server.push(QStringLiteral("{\"t\":\"hello\"}"));
            QTRY_COMPARE(probe.messages, QStringList{"{\"t\":\"hello\"}"});
        }
    }

    void protocolFaultsEndTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        // Only clients mask their frames; a masked one from the server is an error.
        QTest::newRow("masked frame") << TestServer::frame(0x1, "{}", true, true) << 1002;
        // 0xC1 is the first byte of a final text frame, 0x81, with the bit 0x40 added. That bit
        // has a meaning only when an extension was agreed on.
        QTest::newRow("reserved bit") << QByteArray("\xC1\x02{}", 4) << 1002;
        QTest::newRow("unknown opcode") << TestServer::frame(0x3, "x") << 1002;
        QTest::newRow("continuation with nothing to continue")
            << TestServer::frame(0x0, "x") << 1002;
        // A new message may begin only after the last fragment of the one before; only control
        // frames may come between.
        QTest::newRow("new text inside a fragmented one")
            << TestServer::frame(0x1, "a", false) + TestServer::frame(0x1, "b") << 1002;
        QTest::newRow("fragmented ping") << TestServer::frame(0x9, "p", false) << 1002;
        // Control frames hold at most 125 bytes, so this is the shortest ping that is too long.
        QTest::newRow("ping too long") << TestServer::frame(0x9, QByteArray(126, 'p')) << 1002;
        // The body of a close is either empty or starts with a code of two bytes.
        QTest::newRow("close with one byte") << TestServer::frame(0x8, "\x03") << 1002;
        // 0x7F announces an eight-byte length, here 2^63 - 1. The header itself is well formed, so
        // only the size can be refused, with 1009 and not 1002. The client must decide from the
        // header, as no payload follows.
        QTest::newRow("length beyond any message")
            << QByteArray("\x81\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) << 1009;
        QTest::newRow("text that is not UTF-8")
            << TestServer::frame(0x1, "{\"t\":\"chat\",\"text\":\"\xFF\xFE\"}") << 1007;
        // D9 starts a character of two bytes, and the message ends before the second.
        QTest::newRow("a character cut by the end of the message")
            << TestServer::frame(0x1, "{\"t\":\"\xD9") << 1007;
        // C0 AF spells the slash in two bytes, though UTF-8 allows only its one-byte form.
        QTest::newRow("an overlong form") << TestServer::frame(0x1, "\xC0\xAF") << 1007;
        // ED A0 80 would be U+D800, half of a UTF-16 pair and no character by itself.
        QTest::newRow("a surrogate") << TestServer::frame(0x1, "\xED\xA0\x80") << 1007;
        // F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("beyond the last code point")
            << TestServer::frame(0x1, "\xF4\x90\x80\x80") << 1007;
        // The first fragment ends on a whole character, so 80, which can only continue one, has
        // nothing to continue.
        QTest::newRow("not UTF-8 in the second fragment")
            << TestServer::frame(0x1, "ab", false) + TestServer::frame(0x0, "\x80") << 1007;
        // The state of a half-read character must be carried over to the next frame: D9 needs a
        // byte from 80 to BF, and "a" is 61.
        QTest::newRow("a cut character not continued in the next fragment")
            << TestServer::frame(0x1, "\xD9", false) + TestServer::frame(0x0, "a") << 1007;
        // A frame of 100 bytes of which only the first two came: no need to wait for the rest.
        QTest::newRow("not UTF-8 in a frame still arriving")
            << QByteArray("\x81\x64\xFF\xFF", 4) << 1007;
    }

    void protocolFaultsEndTheConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        server.rawWrite(bytes);
        QTRY_VERIFY2(!probe.closes.isEmpty(), "a protocol fault should end the connection");
        // The code is the client's own verdict, as the server sent no close frame.
        QCOMPARE(probe.closes.first().first, code);
        QVERIFY2(probe.messages.isEmpty(), "nothing of a faulty stream is handed on");
        QTRY_VERIFY2(!server.rawFrames().isEmpty(), "the client should say why it closes");
        QCOMPARE(server.rawFrames().last().opcode, quint8(0x8));
        // The frame holds the two bytes of the code and no reason: 1002 goes out as 03 EA.
        QCOMPARE(server.rawFrames().last().payload, closePayload(quint16(code)));
    }

    void serverCloseIsAnsweredAndReported_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("code and reason") << closePayload(4000, "وداعا") << 4000 << "وداعا";
        // 1005 stands for "no code was given". It is only reported locally and never travels in a
        // frame.
        QTest::newRow("no code") << QByteArray() << 1005 << "";
    }

    void serverCloseIsAnsweredAndReported()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, code);
        QFETCH(QString, reason);
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        server.rawWrite(TestServer::frame(0x8, payload));
        QTRY_COMPARE(probe.closes.size(), 1);
        // The reason in the first row is Arabic, so it must be decoded as UTF-8 to compare equal.
        QCOMPARE(probe.closes[0], (QPair<int, QString>{code, reason}));
        QTRY_VERIFY(!server.rawFrames().isEmpty());
        QCOMPARE(server.rawFrames().last().opcode, quint8(0x8));
        // The answer repeats the code without the reason. For the empty payload left(2) is empty
        // too, so the answer must have no code either, and above all not 1005.
        QCOMPARE(server.rawFrames().last().payload, payload.left(2));
        QTRY_VERIFY2(server.openConnections() == 0, "the connection should then end");
    }

    void ownCloseWaitsForTheServersAnswer()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        probe.client.close(1000, QStringLiteral("bye"));
        // Sent straight after close(), before the server can have answered: from the call on,
        // texts must be dropped without an error.
        probe.client.sendText("{\"t\":\"late\"}");
        QTRY_COMPARE(server.clientCloses().size(), 1);
        QCOMPARE(server.clientCloses()[0], (QPair<int, QString>{1000, "bye"}));
        // The clock stands still, so it is the server's answer and not the time-out that ends the
        // closing.
        QTRY_COMPARE(probe.closes.size(), 1);
        QCOMPARE(probe.closes[0].first, 1000);
        QVERIFY2(server.received().isEmpty(), "nothing is sent after the close");
    }

    void ownCloseGivesUpOnASilentServer()
    {
        TestServer server;
        server.setWebSocketAnswer(Answer::Raw);
        // The server reads the close frame but sends none back, which leaves the client waiting.
        server.setAnswerCloses(false);
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        probe.client.close(1000, QStringLiteral("bye"));
        // The close frame must have left before the clock moves, so that the server had its chance
        // to answer.
        QTRY_VERIFY(!server.rawFrames().isEmpty());
        QCOMPARE(server.rawFrames().last().payload, closePayload(1000, "bye"));
        advance(clock, WebSocketClient::closeTimeoutMs - 1000);
        QVERIFY2(probe.closes.isEmpty(), "the server gets the full time to answer");
        advance(clock, 1000);
        // Compared without waiting: the time-out ends the connection by itself and needs nothing
        // more from the server.
        QCOMPARE(probe.closes.size(), 1);
        // 1006 means that the connection ended without a close frame from the other side, so the
        // 1000 the client sent must not be reported as the outcome.
        QCOMPARE(probe.closes[0].first, 1006);
    }

    void abortIsSilent()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Probe probe(clock);
        probe.open(server.base());
        QTRY_VERIFY(probe.opened == 1);
        probe.client.abort();
        // Waiting for the server to notice also gives a wrongly sent signal time to arrive before
        // the next check.
        QTRY_VERIFY2(server.openConnections() == 0, "the server should see the connection end");
        QVERIFY2(!probe.ended(), "abort reports nothing");
        // Nothing is checked after this: the call has only to return without a crash when there is
        // no connection.
        probe.client.sendText("{}");
    }
};

QTEST_GUILESS_MAIN(WebSocketClientTest)
#include "tst_websocket_client.moc"
