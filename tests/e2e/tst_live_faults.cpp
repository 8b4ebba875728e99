// The whole client, signed in over a real loopback WebSocket, taking 10,000 damaged server
// messages: each goes through the connection, the controller's dispatch, the current
// screen and its redraws and announcements. Afterwards the client still answers.
#include "MessageMutator.h"

#include "app/ServerSession.h"

#include <QElapsedTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString lobby = QStringLiteral("الردهة");
const quint32 seed = 20260104;
const int messages = 10'000;
// Sent in batches, each waited for, so that a hang shows at the batch it happened in.
const int batch = 500;
const int batchDeadlineMs = 60'000;

bool parses(const QString& text)
{
    try {
        Json::parseUtf8(text.toUtf8());
        return true;
    } catch (const JsonParseError&) {
        return false;
    }
}

} // namespace

class TestLiveFaults : public QObject
{
    Q_OBJECT

private slots:
    void damagedMessagesThroughTheLiveConnection()
    {
        ServerSession s;
        TestRoot& t = s.t();
        t.secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-live"));
        t.app().start();
        QTRY_COMPARE(s.title(), lobby);
        QTRY_COMPARE(s.server.received(), QStringList{QStringLiteral(R"({"t":"list"})")});

        // Counted after the controller, which connected first, has handled each message.
        int handled = 0;
        QObject::connect(&t.root->net(), &Net::message, [&handled](const J&) { ++handled; });
        int redraws = 0;
        QObject::connect(&t.ui(), &Ui::redrawn, [&redraws] { ++redraws; });

        MessageMutator mutator(seed);
        int expected = 0;
        QElapsedTimer took;
        took.start();
        for (int sent = 0; sent < messages;) {
            for (const int end = sent + batch; sent < end; ++sent) {
                const QString text = mutator.next();
                if (parses(text))
                    ++expected;
                s.server.push(text);
            }
            QTRY_COMPARE_WITH_TIMEOUT(handled, expected, batchDeadlineMs);
            QVERIFY2(
                s.server.openConnections() == 1,
                qPrintable(QStringLiteral("the connection should survive message %1").arg(sent)));
        }
        t.settle();
        qInfo("%d messages, %d of them JSON, %d redraws, %lld announcements in %lld ms", messages,
              expected, redraws, qint64(t.spoken.size()), took.elapsed());
        for (const auto& [kind, count] : mutator.used())
            QVERIFY2(count > 0, qPrintable(QStringLiteral("the stream should hold %1").arg(kind)));
        QVERIFY2(expected > messages / 2 && expected < messages,
                 "the stream should hold messages that parse and text that does not");
        QVERIFY2(redraws > 100 && t.spoken.size() > 1000,
                 "the messages should have moved the screens and been spoken");

        // One connection all along, the same one, still signed in.
        QVERIFY2(t.root->net().isOpen(), "the connection should still be open");
        QCOMPARE(s.server.openConnections(), 1);
        QCOMPARE(s.server.connectionsOpened(), 1);
        QCOMPARE(s.server.maxOpenConnections(), 1);
        QCOMPARE(t.root->net().token(), QStringLiteral("tok-live"));

        // It still answers: an error is spoken, a room list is kept, a friend request is
        // answered over the same connection.
        t.clearNotes();
        s.server.push(QStringLiteral(R"({"t":"error","msg":"room_full"})"));
        QTRY_COMPARE(spokenLines(t), QStringList{logged(QStringLiteral("الغرفة ممتلئة"))});
        QCOMPARE(t.played, QStringList{QStringLiteral("error")});

        const QString rooms =
            QStringLiteral(R"([{"id":"r9","host":"ali","game":"uno","players":2,"max":4}])");
        s.server.push(QStringLiteral(R"({"t":"rooms","rooms":%1})").arg(rooms));
        QTRY_COMPARE(stateOf(t, QStringLiteral("rooms")), rooms);

        const int receivedBefore = int(s.server.received().size());
        s.server.push(QStringLiteral(R"({"t":"freq","from":"ليلى"})"));
        QTRY_COMPARE(s.server.received().size(), receivedBefore + 1);
        QCOMPARE(s.server.received().last(), QStringLiteral(R"({"t":"friends"})"));
        QCOMPARE(s.server.connectionsOpened(), 1);
    }
};

QTEST_MAIN(TestLiveFaults)
#include "tst_live_faults.moc"
