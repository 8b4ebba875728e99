// SPDX-License-Identifier: GPL-3.0-or-later
// The whole client, signed in over a real loopback WebSocket, taking 10,000 damaged server
// messages: each goes through the connection, the controller's dispatch, the current
// screen and its redraws and announcements. Afterwards the client still answers.
#include "MessageMutator.h"

#include "app/ServerSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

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

// The test server on a thread of its own, so that its work on a long message (converting
// it, framing it, writing it) is not counted as the client's.
class ServerThread
{
public:
    ServerThread()
    {
        server_ = new TestServer;
        server_->moveToThread(&thread_);
        thread_.start();
        run([this] { started_ = server_->start(); });
    }
    ~ServerThread()
    {
        run([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    bool started() const { return started_; }
    QString base() const { return server_->base(); }
    int opened()
    {
        int n = 0;
        run([&] { n = server_->connectionsOpened(); });
        return n;
    }
    int received()
    {
        int n = 0;
        run([&] { n = int(server_->received().size()); });
        return n;
    }
    void push(const QString& text, int frames)
    {
        QMetaObject::invokeMethod(
            server_,
            [this, text, frames] {
                if (frames > 1)
                    server_->push(text);
                else
                    server_->pushFragmented(text, 1);
            },
            Qt::QueuedConnection);
    }

private:
    template <typename Fn> void run(Fn fn)
    {
        QMetaObject::invokeMethod(server_, fn, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    TestServer* server_;
    bool started_ = false;
};

// The longest time the UI thread's event loop went without running a 1 ms timer, while it
// waits for done().
template <typename Done> qint64 longestStallWhile(Done done, int deadlineMs)
{
    QEventLoop loop;
    QElapsedTimer since;
    QElapsedTimer total;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        if (done() || total.elapsed() > deadlineMs)
            loop.quit();
    });
    since.start();
    total.start();
    probe.start();
    loop.exec();
    return longest;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Arabic words until the UTF-8 reaches bytes.
QString arabicText(qsizetype bytes)
{
    const QString words = QStringLiteral("مرحبا بكم في الغرفة يا أصدقاء ");
    const qsizetype wordsBytes = words.toUtf8().size();
    QString text;
    text.reserve(bytes);
    for (qsizetype size = 0; size + wordsBytes <= bytes; size += wordsBytes)
        text += words;
    return text;
}

} // namespace

class TestLiveFaults : public QObject
{
    Q_OBJECT

private slots:
    void hugeLinesStayCheap_data();
    void hugeLinesStayCheap();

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

// One line of megabytes, in a chat message or an info message: the window keeps answering
// (the longest pause of its event loop is measured and printed), what is spoken and logged of
// it is a few kilobytes, and the connection carries on.
void TestLiveFaults::hugeLinesStayCheap_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<int>("frames");
    // The largest stays under the client's limit for one message (16 MiB).
    const qsizetype mb = 1000 * 1000;
    QTest::newRow("chat, 2 MB, one frame") << QStringLiteral("chat") << 2 * mb << 1;
    QTest::newRow("chat, 16 MB, frames of 512 KiB") << QStringLiteral("chat") << 16 * mb << 32;
    QTest::newRow("chat, 16 MB, one frame") << QStringLiteral("chat") << 16 * mb << 1;
    QTest::newRow("info, 2 MB of lines") << QStringLiteral("info") << 2 * mb << 4;
    QTest::newRow("info, 16 MB of lines") << QStringLiteral("info") << 16 * mb << 32;
}

void TestLiveFaults::hugeLinesStayCheap()
{
    QFETCH(QString, type);
    QFETCH(qsizetype, bytes);
    QFETCH(int, frames);

    ServerThread server;
    QVERIFY(server.started());
    TestRoot t(true, [&server](RootOptions& options) {
        options.endpoints = {server.base()};
        options.clock = std::make_unique<ManualClock>();
    });
    t.secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-live"));
    t.app().start();
    QTRY_COMPARE(t.ui().current() ? t.ui().current()->title() : QString(), lobby);
    QTRY_VERIFY(t.root->net().isOpen());
    QTRY_COMPARE(server.received(), 1);

    QString message;
    QString expectedStart;
    if (type == u"chat") {
        const QString line = arabicText(bytes - 100);
        message = Json::write(J{{QStringLiteral("t"), type},
                                {QStringLiteral("from"), QStringLiteral("علي")},
                                {QStringLiteral("text"), line}});
        expectedStart = QStringLiteral("علي يقول: ") + line.left(100);
    } else {
        List lines;
        qsizetype size = 0;
        for (int i = 0; size < bytes - 4000; ++i) {
            lines.push_back(QStringLiteral("سطر %1 ").arg(i) + arabicText(1000));
            size += 1010;
        }
        message = Json::write(J{{QStringLiteral("t"), type}, {QStringLiteral("lines"), lines}});
        expectedStart = QStringLiteral("سطر 0 ");
    }
    QVERIFY2(message.toUtf8().size() <= bytes && message.toUtf8().size() > bytes * 9 / 10,
             "the message should have about its size");

    const qint64 residentBefore = residentKiB();
    const int repeats = 3;
    qint64 longest = 0;
    for (int round = 0; round < repeats; ++round) {
        const qsizetype spokenBefore = t.spoken.size();
        server.push(message, frames);
        longest = std::max(
            longest, longestStallWhile([&] { return t.spoken.size() > spokenBefore; }, 120'000));
        QVERIFY2(t.spoken.size() == spokenBefore + 1, "the line should be spoken once");
        const QString said = t.spoken.last().text;
        QVERIFY2(said.startsWith(expectedStart), "what is spoken is the line's start");
        QVERIFY2(said.endsWith(Ui::cutMarker) &&
                     said.size() <= Ui::announcementLimit + Ui::cutMarker.size(),
                 qPrintable(QStringLiteral("%1 characters spoken").arg(said.size())));
    }
    // What follows the long lines costs as little: the pause while the last one is released.
    longest = std::max(longest, longestStallWhile([] { return false; }, 200));
    const qint64 residentAfter = residentKiB();
    qsizetype logHeld = 0;
    for (const QString& entry : t.ui().log())
        logHeld += entry.capacity() * qsizetype(sizeof(QChar));
    qInfo("%s: longest stall of the UI thread %lld ms; the log holds %lld bytes; resident "
          "memory %lld -> %lld KiB",
          QTest::currentDataTag(), longest, qint64(logHeld), residentBefore, residentAfter);

    QVERIFY2(logHeld <= repeats * 2 * (Ui::announcementLimit + Ui::cutMarker.size()) * 2,
             qPrintable(
                 QStringLiteral("the log holds %1 bytes for %2 lines").arg(logHeld).arg(repeats)));

    // Still the one connection, and it still carries the next message.
    QCOMPARE(server.opened(), 1);
    QVERIFY(t.root->net().isOpen());
    server.push(QStringLiteral(R"({"t":"error","msg":"room_full"})"), 1);
    QTRY_COMPARE(t.spoken.last().text, QStringLiteral("الغرفة ممتلئة"));
}

QTEST_MAIN(TestLiveFaults)
#include "tst_live_faults.moc"
