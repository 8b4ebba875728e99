// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestKit.h"
#include "net/Net.h"
#include "support/TestServer.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Server messages of every wrong shape: wrong field types, missing fields, huge numbers,
// deep nesting, cut-off and damaged text, bare values, odd escapes.
class Mutator
{
public:
    // The seed fixes the run of random numbers, so a message that fails a test turns up again on
    // the next run.
    explicit Mutator(quint32 seed) : rng_(seed) {}

    QString next()
    {
        // The ten cases are equally likely. Some messages come out valid and others broken; the
        // caller learns which from expectedFor(), not from the case taken here.
        switch (rng_.bounded(10)) {
        case 0:
            return wrongTypes();
        case 1:
            return Json::write(value(5));
        case 2:
            return deepNesting();
        case 3: {
            const QString good = wellFormed();
            // The bound is exclusive, so at least the closing brace is lost and the text can never
            // parse. A draw of 0 gives an empty message.
            return good.left(int(rng_.bounded(good.size())));
        }
        case 4:
            return noise();
        case 5:
            return damaged(wellFormed());
        case 6:
            return pick({"{\"t\":123}", "{\"t\":null}", "{\"x\":1}", "{}", "{\"t\":[\"state\"]}",
                         "{\"t\":{\"t\":\"state\"}}", "{\"t\":\"state\"}", "{\"t\":\"\"}"});
        case 7:
            // One message in a hundred is long: 1,000 to 99,999 Arabic letters at two bytes each
            // in UTF-8, so up to about 200 KB.
            if (rng_.bounded(10) == 0)
                return QStringLiteral("{\"t\":\"chat\",\"text\":\"%1\"}")
                    .arg(QString(int(rng_.bounded(1000, 100'000)), QChar(u'ع')));
            return wellFormed();
        case 8:
            return pick({"null", "true", "12", "\"state\"", "[]", "[{\"t\":\"state\"}]", "", " ",
                         "-0", "1e999"});
        default:
            return pick({"{\"t\":\"chat\",\"text\":\"\\ud800\"}", "{\"t\":\"a\\u0000b\"}",
                         "{\"t\":\"a\",\"t\":\"b\"}", "{\"t\":\"chat\",\"text\":\"\\x\"}",
                         "{\"t\":\"state\",\"seat\":1e308,\"names\":[-1e308]}",
                         "{\"seat\":123456789012345678901234567890,\"t\":\"state\"}",
                         "{\"t\":\"info\",\"lines\":[\"\\uDC00\\uD800\"]}"});
        }
    }

private:
    QString pick(std::initializer_list<const char*> options)
    {
        // The bound is exclusive, so the iterator stays inside the list; the list must not be
        // empty.
        const auto* it = options.begin() + rng_.bounded(int(options.size()));
        return QString::fromUtf8(*it);
    }

    QString wellFormed()
    {
        return pick({"{\"t\":\"state\",\"seat\":2,\"names\":[\"سامي\",\"علي\"],\"view\":{"
                     "\"hand\":[\"R5\",\"G7\"],\"turn\":1}}",
                     "{\"t\":\"room\",\"room\":{\"id\":7,\"players\":[{\"name\":\"a\"}]}}",
                     "{\"t\":\"hello\",\"me\":{\"name\":\"n\",\"coins\":120,\"wins\":3}}",
                     "{\"t\":\"rooms\",\"rooms\":[{\"id\":1,\"game\":\"uno\",\"max\":4}]}",
                     "{\"t\":\"error\",\"msg\":\"full\"}"});
    }

    QString wrongTypes()
    {
        // The type is a known one, so the message gets past a check of "t" alone. Up to four
        // fields then get random values, whether or not they belong to that type: an "error" may
        // carry a "seat" that is a list.
        J m{{QStringLiteral("t"), pick({"state", "room", "hello", "rooms", "chat", "error"})}};
        const QStringList keys{"seat", "names", "view", "room", "me", "rooms", "text", "msg"};
        for (int i = 0, n = int(rng_.bounded(5)); i < n; ++i)
            m.put(keys[int(rng_.bounded(keys.size()))], value(2));
        return Json::write(m);
    }

    Value value(int depth)
    {
        // At depth 0 the draw stops at 5, so only plain values come out and the recursion ends.
        // Above that, 6 and 7 give a list and 8 an object, each built from values one level
        // shallower.
        switch (rng_.bounded(depth > 0 ? 9 : 6)) {
        case 0:
            return nullptr;
        case 1:
            return rng_.bounded(2) == 0;
        case 2: {
            // Edges of number handling: negative zero, values near the limit of a double, one step
            // outside the 32-bit int range on either side, a fraction, and a subnormal.
            // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is stored as 2^53.
            static const double numbers[] = {
                0.0,          -0.0,          1e308, -1e308, 9007199254740993.0,
                2147483648.0, -2147483649.0, 0.5,   1e-320};
            // The bound must equal the number of entries above.
            return numbers[rng_.bounded(9)];
        }
        case 3:
            return int(rng_.generate());
        case 4:
            // Up to 19 copies of one character below U+07FF, so each takes one or two bytes in
            // UTF-8 and none is a surrogate.
            return QString(int(rng_.bounded(20)), QChar(char16_t(rng_.bounded(0x20, 0x7FF))));
        case 5:
            return QString();
        case 6:
        case 7: {
            List l;
            // The length is drawn once, in the loop's first clause; drawn in the condition it
            // would change on each pass.
            for (int i = 0, n = int(rng_.bounded(4)); i < n; ++i)
                l.push_back(value(depth - 1));
            return l;
        }
        default: {
            J o;
            // Only six names are possible, k0 to k5, so one object can be given the same key
            // twice.
            for (int i = 0, n = int(rng_.bounded(4)); i < n; ++i)
                o.put(QStringLiteral("k%1").arg(rng_.bounded(6)), value(depth - 1));
            return o;
        }
        }
    }

    QString deepNesting()
    {
        // 100 to 2,999 levels, with the brackets balanced. The text is sound JSON, so only its
        // depth can trouble a parser.
        const int depth = int(rng_.bounded(100, 3000));
        if (rng_.bounded(2))
            return QString(depth, u'[') + QString(depth, u']');
        return QStringLiteral("{\"a\":").repeated(depth) + QStringLiteral("1") +
               QString(depth, u'}');
    }

    QString noise()
    {
        QString s;
        // 1 to 59 characters from U+0001 to U+024F: control characters, ASCII and accented Latin
        // letters, but no NUL.
        for (int i = 0, n = int(rng_.bounded(1, 60)); i < n; ++i)
            s += QChar(char16_t(rng_.bounded(1, 0x250)));
        return s;
    }

    QString damaged(QString s)
    {
        // One to three edits. A removal can empty the string, and then there is no position left
        // to draw, so the loop stops early. The result may still parse, for instance when only a
        // letter inside a name changed.
        for (int i = 0, n = int(rng_.bounded(1, 4)); i < n && !s.isEmpty(); ++i) {
            const int at = int(rng_.bounded(s.size()));
            switch (rng_.bounded(3)) {
            case 0:
                s.remove(at, 1);
                break;
            case 1:
                // The range includes quotes, braces and the backslash, so an insertion can break
                // the structure as well as the words.
                s.insert(at, QChar(char16_t(rng_.bounded(0x20, 0x7E))));
                break;
            default:
                s[at] = QChar(char16_t(rng_.bounded(0x20, 0x7E)));
                break;
            }
        }
        return s;
    }

    QRandomGenerator rng_;
};

// What the client must hand on for a message: its object when the bytes parse.
std::optional<QString> expectedFor(const QByteArray& utf8)
{
    // The project's own parser decides what is valid, so these tests check what Net does with a
    // message and not the JSON grammar. Only JsonParseError means "dropped"; another exception
    // would escape into the test.
    try {
        return Json::write(asJ(Json::parseUtf8(utf8)));
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

// A Net and a record of its signals. The handlers hold a pointer to this object, so it must stay
// where it was built.
struct Session
{
    // The handlers are connected before connect() is called, so the first opening is counted too.
    Session(const QStringList& endpoints, ManualClock& clock) : net(endpoints, clock)
    {
        QObject::connect(&net, &Net::message,
                         [this](const J& m) { messages.append(Json::write(m)); });
        QObject::connect(&net, &Net::opened, [this] { ++opened; });
        QObject::connect(&net, &Net::closed, [this] { ++closed; });
        net.setToken(QStringLiteral("t"));
        net.connect();
    }
    Net net;
    // Each object is written back to text by Json::write, the same form that expectedFor()
    // returns, so the two lists compare directly.
    QStringList messages;
    int opened = 0;
    int closed = 0;
};

// Shared by the tests below; the second one gives its Mutator seed + 1 and so gets other messages
// than the first.
const quint32 seed = 20240611;

// 100 ms of clock time, then real time until an opening it started has ended, so that
// socket work does not count as clock time.
void step(ManualClock& clock, Net& net)
{
    // Advancing the clock may start an opening. Events are then processed and the opening awaited
    // in real time, while the clock stands still; the last call delivers what is still queued.
    clock.advance(100);
    QCoreApplication::processEvents();
    // qFail marks the running test as failed but does not leave it, so the caller goes on.
    if (!QTest::qWaitFor([&] { return !net.isOpening(); }, 5'000))
        QTest::qFail("an opening should end within seconds", __FILE__, __LINE__);
    QCoreApplication::processEvents();
}

} // namespace

class NetFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void mutatedMessagesAreHandedOnOrDropped()
    {
        TestServer server;
        QVERIFY(server.start());
        ManualClock clock;
        Session s({server.base()}, clock);
        QTRY_COMPARE(s.opened, 1);

        Mutator mutator(seed);
        QStringList expected;
        for (int i = 0; i < 10'000; ++i) {
            const QString text = mutator.next();
            // The expected list grows in the order of sending, and only for messages that parse.
            if (std::optional<QString> e = expectedFor(text.toUtf8()))
                expected.append(*e);
            server.push(text);
        }
        // Sent last and sure to parse: once it has been handed on, everything before it has been
        // dealt with. It must be spelled exactly as Json::write would write it, because it joins
        // the expected list as it is.
        const QString normal = QStringLiteral("{\"t\":\"info\",\"lines\":[\"بعد العاصفة\"]}");
        server.push(normal);
        expected.append(normal);
        QTRY_COMPARE_WITH_TIMEOUT(s.messages.size(), expected.size(), 60'000);
        QVERIFY2(s.messages == expected,
                 "every message that parses is handed on once, in order; nothing else is");
        // If nearly all or nearly none of the messages parsed, equal lists would prove little.
        QVERIFY2(expected.size() > 3000 && expected.size() < 9000,
                 "the mix should hold both kinds in numbers");

        // The count of closes matters as well: after a loss and a quick reconnection isOpen()
        // would be true again.
        QVERIFY2(s.net.isOpen() && s.closed == 0, "bad messages never cost the connection");
        // Sending must still work after the flood, and this must be the only message the server
        // ever got.
        s.net.send(QStringLiteral("list"));
        QTRY_COMPARE(server.received(), QStringList{"{\"t\":\"list\"}"});
    }

    // Below the message level: damaged text, its UTF-8 split at random into frames (often
    // inside a character), with pings between them. (Bytes that are not UTF-8 end the
    // connection: the WebSocket tests show that.)
    void damagedTextInRandomFramesIsHandedOnOrDropped()
    {
        TestServer server;
        // In this mode the test writes the frames itself, byte for byte.
        server.setWebSocketAnswer(TestServer::Answer::Raw);
        QVERIFY(server.start());
        ManualClock clock;
        Session s({server.base()}, clock);
        QTRY_COMPARE(s.opened, 1);

        QRandomGenerator rng(seed);
        Mutator mutator(seed + 1);
        QStringList expected;
        QByteArray stream;
        for (int i = 0; i < 2'000; ++i) {
            QString text = mutator.next();
            // Up to two further characters are replaced, many of them by two-byte ones, which
            // gives the random cuts more characters to fall into.
            for (int k = 0, n = int(rng.bounded(3)); k < n && !text.isEmpty(); ++k)
                text[int(rng.bounded(text.size()))] = QChar(char16_t(rng.bounded(0x20, 0x800)));
            const QByteArray bytes = text.toUtf8();
            if (std::optional<QString> e = expectedFor(bytes))
                expected.append(*e);
            const int parts = int(rng.bounded(1, 5));
            qsizetype at = 0;
            for (int p = 0; p < parts; ++p) {
                // The last part takes all that is left; an earlier one takes anything from nothing
                // to the whole rest. Ten bytes in three parts with draws of 4 and 0 give frames of
                // 4, 0 and 6 bytes, so empty frames occur too.
                const qsizetype end =
                    p == parts - 1 ? bytes.size() : at + rng.bounded(bytes.size() - at + 1);
                // Only the first frame carries the text opcode, the others are continuations, and
                // only the last is marked final.
                stream +=
                    TestServer::frame(p == 0 ? 0x1 : 0x0, bytes.mid(at, end - at), p == parts - 1);
                // Control frames may stand between the fragments of a message, so a ping must not
                // disturb the joining.
                if (rng.bounded(4) == 0)
                    stream += TestServer::frame(0x9, "x");
                at = end;
            }
        }
        const QByteArray normal = "{\"t\":\"event\",\"text\":\"ok\"}";
        stream += TestServer::frame(0x1, normal);
        expected.append(QString::fromUtf8(normal));
        server.rawWrite(stream);
        QTRY_COMPARE_WITH_TIMEOUT(s.messages.size(), expected.size(), 30'000);
        QVERIFY2(s.messages == expected, "each whole message is parsed once, in order");
        QVERIFY(s.net.isOpen());
    }

    // The server dies and returns 50 times; each time the client is back within 4 s of the
    // server's return (time on the clock), and never holds two connections.
    void survivesFiftyServerRestarts()
    {
        TestServer server;
        QVERIFY(server.start());
        // The client knows only the first address, so each restart has to use this same port.
        const quint16 port = server.port();
        ManualClock clock;
        Session s({server.base()}, clock);
        QTRY_COMPARE(s.opened, 1);
        QRandomGenerator rng(seed);

        qint64 slowest = 0;
        for (int round = 1; round <= 50; ++round) {
            const int closedBefore = s.closed;
            server.stop();
            QTRY_VERIFY2(s.closed > closedBefore, "the client should notice the loss");
            QVERIFY(!s.net.isOpen());
            // Down for up to 7 s: reconnection attempts meet a closed port.
            const qint64 down = rng.bounded(0, 7'000);
            // Time down is rounded up to whole steps: 250 ms takes three. A draw of 0 brings the
            // server back at once.
            for (qint64 t = 0; t < down; t += 100)
                step(clock, s.net);
            QVERIFY2(server.start(port), "the server should get its port back");
            const qint64 back = clock.now();
            // The loop runs past the 4 s limit, so a late return is still seen and then fails the
            // check on time below.
            while (!s.net.isOpen() && clock.now() - back <= 6'000)
                step(clock, s.net);
            // Exactly one opening for each restart, besides the first one.
            QTRY_COMPARE(s.opened, round + 1);
            slowest = std::max(slowest, clock.now() - back);
            QVERIFY2(clock.now() - back <= 4'000, "back within 4 s of the server's return");
            QTRY_COMPARE(server.openConnections(), 1);
        }
        qInfo("slowest return: %lld ms of clock time", slowest);
        // The check in the loop sees only the present count; the maximum also catches an overlap
        // that had ended by then.
        QVERIFY2(server.maxOpenConnections() == 1, "never two connections at once");
        // The first connection and one for each of the 50 restarts.
        QCOMPARE(server.connectionsOpened(), 51);
        s.net.send(QStringLiteral("list"));
        QTRY_COMPARE(server.received(), QStringList{"{\"t\":\"list\"}"});
    }
};

QTEST_GUILESS_MAIN(NetFaultsTest)
#include "tst_net_faults.moc"
