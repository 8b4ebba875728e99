// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile or careless client can try: text that would be SQL, text that would pass for
// the server's own lines, acting outside one's own room, floods, huge frames and malformed
// messages. None of it may crash the server or reach another player unchanged.

#include "ServerKit.h"

#include "Hub.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

namespace {

// Declares the server fixture in the test's own scope, so it lives until the test returns. QSKIP
// returns from the enclosing function, so use this directly in a void test function and not as the
// body of an unbraced `if`. A fixture that is not ok() skips the test with its reason instead of
// failing it.
#define FIXTURE(f, ...)                                                                            \
    ServerFixture f{__VA_ARGS__};                                                                  \
    if (!f.ok())                                                                                   \
        QSKIP(qPrintable(f.skip()));

// Skips what p has received so far, so the `room` taken below answers this request and not an
// earlier one. If the answer holds no room object the result is an empty J, and the failure shows
// up in whatever the caller checks next.
J create(Player& p, const QString& game, int max, bool isPrivate = false)
{
    p.skip();
    p.send(J{{u"t"_s, u"create"_s}, {u"max"_s, max}, {u"private"_s, isPrivate}, {u"game"_s, game}});
    return p.take(u"room"_s).obj(u"room"_s).value_or(J{});
}

// A WebSocket spoken by hand, for frames no well-behaved client sends.
class RawSocket
{
public:
    // Sends the upgrade request as plain text and reads until the blank line that ends the
    // headers. The token is percent-encoded because it travels in the query string. Bytes that
    // arrive together with the headers are dropped with `head`.
    bool open(ServerFixture& server, const QString& token)
    {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("GET /ws?token=" + QUrl::toPercentEncoding(token) +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray head;
        const bool answered = QTest::qWaitFor(
            [&] {
                head += socket.readAll();
                return head.contains("\r\n\r\n");
            },
            5000);
        // A refusal also ends its headers with a blank line, so having an answer is not enough:
        // the status must be 101, which switches the connection to WebSocket.
        return answered && head.startsWith("HTTP/1.1 101");
    }
    // A client frame, masked as the protocol wants; `length` may claim more than is sent.
    void frame(quint8 opcode, const QByteArray& payload, quint64 length)
    {
        QByteArray out;
        // 0x80 is the final-fragment bit, so what follows is a whole message; text (1) gives 0x81
        // and binary (2) gives 0x82.
        out += char(0x80 | opcode);
        // The length has three forms: below 126 it sits in the second byte, 126 announces two more
        // bytes and 127 announces eight, high byte first. A length of 300 goes out as 126, 0x01,
        // 0x2c. The 0x80 in the second byte says that a mask follows.
        if (length < 126) {
            out += char(0x80 | length);
        } else if (length < 65536) {
            out += char(0x80 | 126);
            out += char(length >> 8);
            out += char(length & 0xff);
        } else {
            out += char(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                out += char((length >> (8 * i)) & 0xff);
        }
        // The key is sent in the clear before the body, so a fixed one serves: the receiver undoes
        // the XOR with the same four bytes. An 'a' (0x61) in first place goes out as 0x73.
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        out.append(mask, 4);
        QByteArray body = payload;
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(body[i] ^ mask[i % 4]);
        // The write is buffered; the bytes leave once the event loop runs, which the callers' next
        // qWaitFor sees to.
        socket.write(out + body);
    }
    // Throws away what is still coming in while it waits, so read any answer that matters first.
    // On a socket that is already disconnected it returns true at once.
    bool closedByServer(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }
    // Public because malformedMessagesAreRefused reads the raw answer bytes itself.
    QTcpSocket socket;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in `_data` supplies the rows for the
// test of the same name. The tests build their own server, once per row where there are rows.
class SecurityTest : public QObject
{
    Q_OBJECT

private slots:
    void sqlTextRoundTrips();
    void shownTextIsCleaned_data();
    void shownTextIsCleaned();
    void noActingOutsideOnesOwnRoom_data();
    void noActingOutsideOnesOwnRoom();
    void floodIsThrottledForTheFlooderOnly();
    void chatLinesArePaced();
    void hugeFramesCloseTheConnection_data();
    void hugeFramesCloseTheConnection();
    void malformedMessagesAreRefused_data();
    void malformedMessagesAreRefused();
};

void SecurityTest::sqlTextRoundTrips()
{
    FIXTURE(server);
    // Holds both kinds of quote, a comment marker and a semicolon, so pasting it into a statement
    // would break that statement whichever quote surrounds it.
    const QString name = u"o'b\"--;x"_s;
    const QString evil = u"'); DROP TABLE accounts; -- \" OR 1=1; --"_s;
    Player p(server), q(server);
    QVERIFY(p.signUp(name, u"pass'--;\"word"_s));
    QCOMPARE(p.me.str(u"name"_s), name);
    // Signing in with other letter case must reach the same account, while the hello below still
    // shows the name as it was first typed.
    QVERIFY(p.signIn(u"O'B\"--;X"_s, u"pass'--;\"word"_s));
    QCOMPARE(p.connectSocket(), 0);
    QCOMPARE(p.take(u"hello"_s).obj(u"me"_s)->str(u"name"_s), name);
    QVERIFY(q.enter(u"quiet"_s));
    // In a room, in chat, in a saved table, in a display name and in a private message.
    const J room = create(p, u"uno"_s, 4);
    QCOMPARE(room.str(u"host"_s), name);
    q.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!q.take(u"room"_s).isEmpty());
    p.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, evil}});
    // Compared at the receiving player, so text that was escaped, shortened or stripped on the way
    // would fail here.
    QCOMPARE(q.take(u"chat"_s).str(u"text"_s), evil);
    p.send(J{{u"t"_s, u"table_save"_s},
             {u"name"_s, u"x'; DELETE FROM tables; --"_s},
             {u"game"_s, u"uno"_s},
             {u"max"_s, 4},
             {u"private"_s, false}});
    QCOMPARE(p.take(u"tables"_s).list(u"list"_s).front().object()->str(u"name"_s),
             u"x'; DELETE FROM tables; --"_s);
    p.send(J{{u"t"_s, u"setdisp"_s}, {u"text"_s, u"a';--"_s}});
    QCOMPARE(p.take(u"hello"_s).obj(u"me"_s)->str(u"disp"_s), u"a';--"_s);
    p.send(J{{u"t"_s, u"pm"_s}, {u"to"_s, u"quiet"_s}, {u"text"_s, evil}});
    // The recipient first gets an `unread` notice; the text itself is fetched with `inboxlist`,
    // which brings it back from where it was kept.
    QVERIFY(!q.take(u"unread"_s).isEmpty());
    q.send(J{{u"t"_s, u"inboxlist"_s}});
    const J message = *q.take(u"inbox"_s).list(u"list"_s).front().object();
    QCOMPARE(message.str(u"from"_s), name);
    QCOMPARE(message.str(u"text"_s), evil);
    // And lookups by such a name find exactly that player.
    q.send(J{{u"t"_s, u"profile"_s}, {u"name"_s, name}});
    // The lookup goes by account name, but the first line of the profile starts with the display
    // name that was set above.
    QVERIFY(q.take(u"info"_s).list(u"lines"_s).front().string()->startsWith(u"a';--"_s));
    q.send(J{{u"t"_s, u"profile"_s}, {u"name"_s, u"' OR '1'='1"_s}});
    // Pasted into a query, this condition would be true for all rows and return somebody's
    // profile. Not finding a user shows that it was compared as plain text.
    QCOMPARE(q.take(u"error"_s).str(u"msg"_s), u"user_not_found"_s);
    // Everything is still where it was.
    Player r(server);
    // Signing in reads the accounts and signing up adds one, so both would fail if the DROP TABLE
    // text had ever been run.
    QVERIFY(r.signIn(name, u"pass'--;\"word"_s));
    QVERIFY(r.signUp(u"another"_s));
}

void SecurityTest::shownTextIsCleaned_data()
{
    // `typed` is what the writer sends and `shown` is what the reader must get. An empty `shown`
    // means the line is refused altogether.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("right-to-left override") << u"ok\u202Eevil"_s << u"okevil"_s;
    QTest::newRow("isolates and embeddings") << u"\u2067a\u202Bb\u2069c"_s << u"abc"_s;
    QTest::newRow("marks") << u"\u200Fa\u200Eb\u061Cc"_s << u"abc"_s;
    // The Arabic word imitates a line from the system. With the break turned into a blank it stays
    // inside the writer's own line and cannot stand as a separate one.
    QTest::newRow("line breaks become one blank")
        << u"one\n\nالنظام: two"_s << u"one النظام: two"_s;
    QTest::newRow("control characters") << u"a\u0007b\u001Bc\u009Bd"_s << u"abcd"_s;
    // U+0085 lies in the same control range as U+009B above, but it becomes a blank where the
    // other is dropped.
    QTest::newRow("next-line is a line break") << u"a\u0085b"_s << u"a b"_s;
    QTest::newRow("zero-width space and byte-order mark") << u"a\u200Bb\uFEFFc"_s << u"abc"_s;
    // U+200D is invisible too, yet it binds emoji into one picture; removing it would split this
    // pair in two.
    QTest::newRow("joiners stay") << u"👨\u200D👩"_s << u"👨\u200D👩"_s;
    QTest::newRow("blanks around") << u"   hi   "_s << u"hi"_s;
    // The two invisible characters go, the line break becomes a blank and the blank is trimmed,
    // which leaves nothing.
    QTest::newRow("only invisible") << u"\u202E\u200B\n"_s << u""_s;
}

void SecurityTest::shownTextIsCleaned()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    FIXTURE(server);
    Player p(server), q(server);
    QVERIFY(p.enter(u"writer"_s));
    QVERIFY(q.enter(u"reader"_s));
    const J room = create(p, u"uno"_s, 4);
    q.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!q.take(u"room"_s).isEmpty());
    p.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, typed}});
    if (shown.isEmpty()) {
        QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"illegal"_s);
        // The writer's error alone would not prove that the line was held back, so the reader is
        // watched for a moment as well.
        QVERIFY(!q.sees(u"chat"_s, 100));
    } else {
        QCOMPARE(q.take(u"chat"_s).str(u"text"_s), shown);
    }
    // Display names are cleaned the same way (and must keep two characters or more).
    p.send(J{{u"t"_s, u"setdisp"_s}, {u"text"_s, typed + u"xy"_s}});
    const QString disp = p.take(u"hello"_s).obj(u"me"_s)->str(u"disp"_s);
    QVERIFY2(!disp.contains(QChar(0x202E)) && !disp.contains(u'\n') && !disp.contains(QChar(7)),
             qPrintable(disp));
    q.skip();
    p.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"x"_s}});
    // Chat carries the display name as its sender, so it must match the cleaned form that the
    // writer was told and not what was typed.
    QCOMPARE(q.take(u"chat"_s).str(u"from"_s), disp);
}

void SecurityTest::noActingOutsideOnesOwnRoom_data()
{
    // ROOM in a request is replaced by the id of the host's real room before sending. The outsider
    // has joined no room, and naming one in the message must not make up for that.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("error");
    QTest::newRow("kick") << u"{\"t\":\"kick\",\"name\":\"victim\"}"_s << u"room_not_found"_s;
    QTest::newRow("kick naming the room")
        << u"{\"t\":\"kick\",\"name\":\"victim\",\"id\":\"ROOM\"}"_s << u"room_not_found"_s;
    QTest::newRow("start") << u"{\"t\":\"start\",\"id\":\"ROOM\"}"_s << u"room_not_found"_s;
    QTest::newRow("chat") << u"{\"t\":\"chat\",\"text\":\"hi\",\"room\":\"ROOM\"}"_s
                          << u"room_not_found"_s;
    QTest::newRow("voice audio") << u"{\"t\":\"vaudio\",\"d\":\"AAAA\"}"_s << u"room_not_found"_s;
    QTest::newRow("setopt") << u"{\"t\":\"setopt\",\"key\":\"timer\",\"value\":15}"_s
                            << u"room_not_found"_s;
    // A game move from somebody without a room is answered with `unknown`, unlike the rows above.
    QTest::newRow("a move") << u"{\"t\":\"udraw\",\"seat\":0}"_s << u"unknown"_s;
}

void SecurityTest::noActingOutsideOnesOwnRoom()
{
    QFETCH(QString, request);
    QFETCH(QString, error);
    FIXTURE(server);
    Player host(server), victim(server), outsider(server);
    QVERIFY(host.enter(u"host"_s));
    QVERIFY(victim.enter(u"victim"_s));
    QVERIFY(outsider.enter(u"outsider"_s));
    const J room = create(host, u"uno"_s, 2);
    victim.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!victim.take(u"room"_s).isEmpty());
    // A move needs a running game to aim at, so this row starts one and waits for its state before
    // the snapshot is taken.
    if (request.contains(u"udraw"_s)) {
        host.send(J{{u"t"_s, u"start"_s}});
        QVERIFY(!host.take(u"state"_s).isEmpty());
    }
    // The host's record is kept as text and compared after the request, so a change in it shows
    // even if no message was sent about it.
    const QString before = text(host.record());
    host.skip();
    outsider.sendText(QString(request).replace(u"ROOM"_s, room.str(u"id"_s)));
    QCOMPARE(outsider.take(u"error"_s).str(u"msg"_s), error);
    // The outsider's error has arrived by now; the short waits catch a broadcast to the room that
    // might come after it.
    QVERIFY2(!host.sees(u"room"_s, 150) && !host.sees(u"chat"_s, 10), "the room did not change");
    QCOMPARE(text(host.record()), before);
}

void SecurityTest::floodIsThrottledForTheFlooderOnly()
{
    FIXTURE(server);
    Player flooder(server), bystander(server);
    QVERIFY(flooder.enter(u"flooder"_s));
    QVERIFY(bystander.enter(u"bystander"_s));
    // Far more requests than anyone may send at once; the clock does not move meanwhile.
    for (int i = 0; i < 300; ++i)
        flooder.send(J{{u"t"_s, u"tables"_s}});
    bystander.send(J{{u"t"_s, u"list"_s}});
    QVERIFY2(!bystander.take(u"rooms"_s).isEmpty(), "another connection is still answered");
    QCOMPARE(flooder.take(u"error"_s).str(u"msg"_s), u"rate_limited"_s);
    flooder.settle(200);
    const qsizetype answered = flooder.all(u"tables"_s).size();
    // With the clock standing still nothing is refilled, so at most 40 of the 300 requests get a
    // list and at least 260 go without.
    QVERIFY2(answered >= 30 && answered <= 40, qPrintable(QString::number(answered)));
    QVERIFY2(flooder.all(u"error"_s).size() == 1, "one warning, not one per dropped request");
    // The budget fills again with time.
    server.advance(2000);
    flooder.skip();
    flooder.send(J{{u"t"_s, u"tables"_s}});
    QVERIFY(!flooder.take(u"tables"_s).isEmpty());
    // A connection that goes on flooding is closed; the others stay.
    for (int i = 0; i < 500; ++i)
        flooder.send(J{{u"t"_s, u"tables"_s}});
    QVERIFY(QTest::qWaitFor([&] { return flooder.closed; }, 10'000));
    // 1008 is the WebSocket close code for a policy violation, which tells this apart from a
    // dropped connection. The first 300 requests brought a warning; going on after it is what ends
    // the connection.
    QCOMPARE(flooder.closeCode, 1008);
    QVERIFY(bystander.isOpen());
    bystander.send(J{{u"t"_s, u"list"_s}});
    QVERIFY(!bystander.take(u"rooms"_s).isEmpty());
}

void SecurityTest::chatLinesArePaced()
{
    FIXTURE(server);
    Player talker(server), listener(server);
    QVERIFY(talker.enter(u"talker"_s));
    QVERIFY(listener.enter(u"listener"_s));
    const J room = create(talker, u"uno"_s, 4);
    listener.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QVERIFY(!listener.take(u"room"_s).isEmpty());
    for (int i = 0; i < 12; ++i)
        talker.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"line "_s + QString::number(i)}});
    QCOMPARE(talker.take(u"error"_s).str(u"msg"_s), u"rate_limited"_s);
    listener.settle(200);
    QCOMPARE(listener.all(u"chat"_s).size(), qsizetype(8));
    QCOMPARE(listener.all(u"chat"_s).last().str(u"text"_s), u"line 7"_s);
    server.advance(10'001);
    listener.skip();
    talker.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"later"_s}});
    QCOMPARE(listener.take(u"chat"_s).str(u"text"_s), u"later"_s);
}

void SecurityTest::hugeFramesCloseTheConnection_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::newRow("16 MiB in one frame") << true;
    QTest::newRow("16 MiB as one message") << false;
}

void SecurityTest::hugeFramesCloseTheConnection()
{
    QFETCH(bool, oneFrame);
    FIXTURE(server);
    Player p(server), other(server);
    QVERIFY(p.enter(u"sender"_s));
    QVERIFY(other.enter(u"other"_s));
    const qint64 size = 16 * 1024 * 1024;
    if (oneFrame) {
        RawSocket raw;
        QVERIFY(raw.open(server, p.token));
        // The header claims 16 MiB; the server need not wait for them to refuse.
        raw.frame(0x1, QByteArray(4096, 'a'), quint64(size));
        QVERIFY2(raw.closedByServer(), "the server closes the connection");
    } else {
        QString big(size, u'a');
        // Replaces exactly eight characters, so the size stays at 16 MiB while the text begins
        // like an ordinary request.
        big.replace(0, 8, u"{\"t\":\"x"_s);
        p.sendText(big);
        QVERIFY(QTest::qWaitFor([&] { return p.closed; }, 20'000));
        // 1009 is the close code for a message that is too big. The raw case can check only that
        // the connection ends, as RawSocket does not decode the server's frames.
        QCOMPARE(p.closeCode, 1009);
    }
    other.send(J{{u"t"_s, u"list"_s}});
    QVERIFY2(!other.take(u"rooms"_s).isEmpty(), "the server is still there");
}

void SecurityTest::malformedMessagesAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QString>("outcome"); // "error", "room" (taken, with defaults) or "close"
    QTest::newRow("not JSON") << QByteArray("{\"t\":") << 1 << u"error"_s;
    QTest::newRow("a list") << QByteArray("[\"list\"]") << 1 << u"error"_s;
    QTest::newRow("a string") << QByteArray("\"list\"") << 1 << u"error"_s;
    QTest::newRow("no type") << QByteArray("{\"watch\":true}") << 1 << u"error"_s;
    QTest::newRow("type not a string") << QByteArray("{\"t\":7}") << 1 << u"error"_s;
    QTest::newRow("unknown type") << QByteArray("{\"t\":\"launch\"}") << 1 << u"error"_s;
    // Sixty thousand open brackets are small as a message but would go equally deep in a parser
    // that recurses without a limit. The sender must get an ordinary error.
    QTest::newRow("deep nesting") << QByteArray(60'000, '[') << 1 << u"error"_s;
    QTest::newRow("fields of the wrong kind")
        << QByteArray("{\"t\":\"create\",\"max\":\"many\",\"private\":\"yes\",\"game\":[1]}") << 1
        << u"error"_s;
    // 1e308 is valid JSON but fits no integer type. The room is still created, with four seats in
    // place of the number sent.
    QTest::newRow("number out of range")
        << QByteArray("{\"t\":\"create\",\"max\":1e308,\"private\":false,\"game\":\"uno\"}") << 1
        << u"room"_s;
    // The length is given explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    QTest::newRow("binary frame") << QByteArray("\x00\x01\x02", 3) << 2 << u"error"_s;
    // Invalid UTF-8 in a text frame breaks the protocol itself.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"t\":\"\xff\xfe\"}") << 1 << u"close"_s;
}

void SecurityTest::malformedMessagesAreRefused()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, opcode);
    QFETCH(QString, outcome);
    FIXTURE(server);
    Player p(server);
    // Signing up is enough here: it supplies the token, and the raw socket then makes the
    // connection.
    QVERIFY(p.signUp(u"sender"_s));
    RawSocket raw;
    QVERIFY(raw.open(server, p.token));
    QByteArray answer;
    raw.frame(quint8(opcode), payload, quint64(payload.size()));
    // A well-formed request after it is still answered, after the refusal.
    const QByteArray list("{\"t\":\"list\"}");
    raw.frame(0x1, list, quint64(list.size()));
    // Answers are gathered across reads, as a frame may arrive in pieces. Server frames are not
    // masked, so their JSON can be searched in the raw bytes. A disconnect also ends the wait,
    // which the `close` row needs.
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += raw.socket.readAll();
            return answer.contains("\"rooms\"") ||
                   raw.socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    if (outcome == u"close"_s) {
        QVERIFY(raw.closedByServer());
    } else if (outcome == u"error"_s) {
        QVERIFY2(answer.contains("{\"t\":\"error\",\"msg\":\""), answer.right(200).constData());
        // The list request was sent second, so its answer must come after the error; the refusal
        // belongs to the bad message and not to the good one.
        QVERIFY2(answer.indexOf("\"error\"") < answer.indexOf("\"rooms\""), "refused first");
    } else {
        QVERIFY2(answer.contains("\"max\":4"), "the default seat count");
    }
    if (outcome != u"close"_s)
        QVERIFY2(answer.contains("\"rooms\""), "the connection goes on");
    // Whatever came, the server still serves everyone else.
    Player q(server);
    QVERIFY(q.enter(u"next"_s));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included at
// the end, after the class is complete.
QTEST_MAIN(SecurityTest)
#include "tst_security.moc"
