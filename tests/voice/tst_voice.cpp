/*
 * Drives Voice and its helpers without real sound hardware: a local test server answers the polls,
 * a hand-moved clock decides when the next poll is due, and a scripted microphone feeds the
 * capture side. A Rig ties these together, and each test that needs a session builds its own, so
 * no state passes between tests. Sessions begin with onPeers() and end with stop() or with a
 * roster that lacks the player. Answers, announcements and frames arrive asynchronously, so checks
 * on them wait with QTRY macros or qWaitFor, while checks on direct effects of a call are plain.
 */
#include "net/Net.h"
#include "sound/AudioEngine.h"
#include "sound/RecordingBackend.h"
#include "support/TestServer.h"
#include "voice/Mulaw.h"
#include "voice/Voice.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>
#include <QtEndian>

#include <cmath>
#include <mutex>

using namespace velmora;
using velmora::test::TestServer;

namespace {

// The tests compare these announcements in full, so they must match the text Voice speaks
// character for character.
const QString connected = QStringLiteral("تم الاتصال بالدردشة الصوتية");
const QString retrying = QStringLiteral("تعذر الاتصال، جارٍ إعادة المحاولة");
const QString cannotConnect =
    QStringLiteral("تعذر الاتصال بالدردشة الصوتية. جرّب مرة أخرى أو انتقل إلى شبكة أخرى");
const QString noMicrophone =
    QStringLiteral("لا يوجد ميكروفون على هذا الحاسب. تعذر تشغيل الدردشة الصوتية");

// Packs the samples as 16-bit little-endian bytes whatever the host's byte order, so pcm({100}) is
// the two bytes 0x64 0x00. Values outside the qint16 range would be narrowed.
QByteArray pcm(std::initializer_list<int> samples)
{
    QByteArray out;
    for (int s : samples) {
        char b[2];
        qToLittleEndian(qint16(s), b);
        out.append(b, 2);
    }
    return out;
}

// A microphone that plays a script: `frames` frames, each silent or a 440 Hz tone, then
// nothing more. What the capture thread reads, it reads as fast as it can.
struct ScriptedMic final : VoiceMic
{
    struct Script
    {
        bool present = true;
        bool opens = true;
        QList<bool> toneFrames; // one entry per frame: tone or silence
    };
    // Takes a copy of the script, so a change to Rig::mic reaches only microphones made
    // afterwards, and each new one starts again at frame 0.
    explicit ScriptedMic(const Script& script) : script_(script) {}
    bool available() override { return script_.present; }
    bool open() override { return script_.opens; }
    qint64 read(char* data, qint64 max) override
    {
        // Past the end of the script a read gives no bytes. The short sleep keeps a caller that
        // reads in a loop from spinning.
        if (frame_ >= script_.toneFrames.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 0;
        }
        // Counts samples, not bytes: the smaller of the caller's room and what is left of the
        // current frame, with an odd max rounded down (101 bytes give 50 samples). A read thus
        // never crosses a frame border, and one toneFrames entry holds for the whole loop.
        const qint64 n = std::min<qint64>(max, (Voice::FRAME - offset_) * 2) / 2;
        for (qint64 i = 0; i < n; ++i, ++offset_, ++sample_) {
            // sample_ also advances through silent frames and is not reset per frame, so
            // neighbouring tone frames join without a jump in phase. The peak is 0.3 * 32767,
            // about 9830.
            const double v = script_.toneFrames[frame_]
                                 ? 0.3 * std::sin(6.283185307179586 * 440.0 * sample_ / 16000.0)
                                 : 0.0;
            qToLittleEndian(qint16(v * 32767), data + 2 * i);
        }
        if (offset_ == Voice::FRAME) {
            offset_ = 0;
            ++frame_;
        }
        return n * 2;
    }
    void close() override {}

    Script script_;
    qsizetype frame_ = 0;
    int offset_ = 0;
    qint64 sample_ = 0;
};

// One Voice with what it needs around it: a recording audio device, a scriptable server
// for the polls, a clock moved by hand.
struct Rig
{
    // Members are destroyed in reverse order. voice comes after net, audio, clock and the fields
    // its hooks use through this, so it is gone before any of them.
    TestServer server;
    ManualClock clock;
    std::unique_ptr<Net> net;
    AudioEngine audio{std::make_unique<RecordingBackend>()};
    QStringList said, logged;
    QString room = QStringLiteral("r1");
    ScriptedMic::Script mic;
    std::unique_ptr<Voice> voice;
    int pollStatus = 200;
    QByteArray pollBody = R"({"last":0,"chunks":[]})";

    Rig()
    {
        server.start();
        // The handler reads pollStatus and pollBody at each request, so a test changes the next
        // answer just by assigning to them.
        server.route("/voice/chunks", [this](const TestServer::Request&) {
            return TestServer::Reply{pollStatus, pollBody};
        });
        net = std::make_unique<Net>(QStringList{server.base()}, clock);
        // The & must be percent-encoded in the poll's query; left raw, it would end the token at
        // "tok".
        net->setToken(QStringLiteral("tok&en"));
        voice = std::make_unique<Voice>(
            *net, audio, clock,
            VoiceHooks{[this](const QString& t) { said.append(t); },
                       [this](const QString& t) { logged.append(t); }, [this] { return room; },
                       [this] { return std::make_unique<ScriptedMic>(mic); }});
    }
    int polls() const { return int(server.requestsTo("/voice/chunks").size()); }
    // Lets the next poll go out and waits for its answer to be handled.
    bool nextPoll()
    {
        // Read before the clock moves, so an answer that comes quickly still counts as new.
        const qint64 before = voice->pollsAnswered();
        clock.advance(Voice::POLL_MS);
        return QTest::qWaitFor([&] { return voice->pollsAnswered() > before; }, 5000);
    }
    // Needs no clock step, because joining sends the first poll at once.
    bool firstPoll()
    {
        return QTest::qWaitFor([&] { return voice->pollsAnswered() > 0; }, 5000);
    }
};

} // namespace

class VoiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Each sample is followed by the midpoint to its successor, and the last one is repeated.
    // Halves are cut toward zero: 200 and 301 give 250, -3 and 0 give -1.
    void doublesTheRate_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("three samples")
            << pcm({100, 200, 301}) << pcm({100, 150, 200, 250, 301, 301});
        QTest::newRow("toward zero") << pcm({-3, 0}) << pcm({-3, -1, 0, 0});
        QTest::newRow("extremes") << pcm({32767, -32768}) << pcm({32767, 0, -32768, -32768});
        // The stray byte is no whole sample and is dropped; the single 7 has no successor and so
        // comes out twice.
        QByteArray odd = pcm({7});
        odd.append('\x01');
        QTest::newRow("trailing odd byte") << odd << pcm({7, 7});
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void doublesTheRate()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(Voice::doubleRate(in), out);
    }

    // With room for 30, the 31st push drops item 0 and leaves 1 to 30. Trimming to 8 keeps the
    // newest, 23 to 30, so take() returns 23. On an empty queue take() gives up after its timeout
    // and returns nothing.
    void queueDropsTheOldest()
    {
        VoiceQueue queue;
        for (int i = 0; i < 31; ++i)
            queue.push(QByteArray(1, char(i)));
        QCOMPARE(queue.size(), 30);
        queue.trim(8);
        QCOMPARE(queue.size(), 8);
        QCOMPARE(queue.take(std::chrono::milliseconds(0))->at(0), char(23));
        QVERIFY(!VoiceQueue().take(std::chrono::milliseconds(1)));
    }

    // The reader owns its position and pop() moves it. An empty ring yields 0.0 and leaves the
    // position alone, which is why it is still 1 after the second pop on an empty ring.
    void referenceRing()
    {
        RefRing ring;
        qint64 read = 0;
        QCOMPARE(ring.pop(read), 0.0);
        // Samples are scaled by 32768: 16384 / 32768 = 0.5.
        ring.write(16384);
        QCOMPARE(ring.pop(read), 0.5);
        QCOMPARE(ring.pop(read), 0.0);
        QCOMPARE(read, qint64(1));
        for (int i = 0; i < RefRing::size; ++i)
            ring.write(qint16(i % 1000));
        // The reader stands at 1 while size + 1 samples have been written, so it has fallen too
        // far behind. pop() moves it to 1600 samples before the writer and then reads one, hence
        // the + 1.
        ring.pop(read);
        QCOMPARE(read, ring.written() - 1600 + 1);
    }

    void audioBeforePeersIsIgnored()
    {
        Rig rig;
        rig.voice->onAudio(J{{QStringLiteral("d"), QStringLiteral("/////w==")}});
        QCOMPARE(rig.voice->queued(), 0);
        QVERIFY(rig.said.isEmpty());
    }

    void sessionStartAndSecondPeers()
    {
        Rig rig;
        rig.voice->onPeers(J{{QStringLiteral("me"), 2}});
        QVERIFY(rig.voice->joined());
        QCOMPARE(rig.voice->mySeat(), 2);
        QCOMPARE(rig.voice->roomId(), QStringLiteral("r1"));
        QTRY_COMPARE(rig.polls(), 1);
        const TestServer::Request first = rig.server.requestsTo("/voice/chunks").front();
        const QUrlQuery query(QUrl(QString::fromLatin1(first.target)));
        QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
                 QStringLiteral("tok&en"));
        QCOMPARE(query.queryItemValue(QStringLiteral("room")), QStringLiteral("r1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("after")), QStringLiteral("0"));
        QTRY_COMPARE(rig.said, QStringList{connected});
        // A second one keeps everything and starts nothing more.
        rig.voice->onPeers(J{});
        // The second message has no "me", and the seat from the first must survive that.
        QCOMPARE(rig.voice->mySeat(), 2);
        QTest::qWait(50); // time for a wrong second poll to arrive
        QCOMPARE(rig.polls(), 1);
        QCOMPARE(rig.said, QStringList{connected});
    }

    void pollAnswers()
    {
        Rig rig;
        // Only some of these chunks are usable. The others must be passed over without spoiling
        // the answer, whose "last" is still taken.
        rig.pollBody = R"({"last":7,"chunks":[{"d":"ZAAsAQ=="},{"d":"%%%"},{"d":""},{"x":1},5]})";
        rig.voice->onPeers(J{});
        QTRY_COMPARE(rig.voice->lastSeq(), qint64(7));
        // A lower "last" must not move the position back, or chunks already heard would be asked
        // for again.
        rig.pollBody = R"({"last":3})";
        QVERIFY(rig.nextPoll());
        QCOMPARE(rig.voice->lastSeq(), qint64(7));
        const QUrlQuery query(
            QUrl(QString::fromLatin1(rig.server.requestsTo("/voice/chunks").back().target)));
        QCOMPARE(query.queryItemValue(QStringLiteral("after")), QStringLiteral("7"));
        // Not JSON: nothing counted; JSON but no object: a success.
        rig.pollBody = "nonsense";
        QVERIFY(rig.nextPoll());
        rig.pollBody = "[1,2]";
        QVERIFY(rig.nextPoll());
        QCOMPARE(rig.said, QStringList{connected});
        // The playback thread may already have taken the good chunk from the queue, so either
        // place counts.
        QVERIFY(rig.voice->framesPlayed() + rig.voice->queued() >= 1);
    }

    // Failed polls are counted in a row. The first two are silent, the third says retrying, and
    // the final message comes after the seventh and by the ninth; each is said once.
    void connectionAnnouncements()
    {
        Rig rig;
        rig.pollStatus = 500;
        rig.voice->onPeers(J{});
        QVERIFY(rig.firstPoll());
        for (int i = 2; i <= 9; ++i) {
            QVERIFY(rig.nextPoll());
            if (i == 2)
                QVERIFY(rig.said.isEmpty());
            if (i == 3 || i == 7)
                QCOMPARE(rig.said, QStringList{retrying});
        }
        QCOMPARE(rig.said, (QStringList{retrying, cannotConnect}));
        // A success says connected once, and the count starts again.
        rig.pollStatus = 200;
        QVERIFY(rig.nextPoll());
        QCOMPARE(rig.said.back(), connected);
        rig.pollStatus = 404;
        // A 404 counts as a failure just like a 500, and three are needed again because the
        // success reset the count.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rig.nextPoll());
        }
        QCOMPARE(rig.said, (QStringList{retrying, cannotConnect, connected, retrying}));
    }

    void rosterWithoutThePlayerEndsTheSession()
    {
        Rig rig;
        rig.voice->onPeers(J{{QStringLiteral("me"), 1}});
        rig.voice->sync({}, 1);
        QVERIFY2(rig.voice->joined(), "an empty roster says nothing");
        // With -1 for the seat, Voice goes by the one it already knows, 1. It is in {0, 1}, so the
        // session goes on; {0, 2} lacks it and ends the session.
        rig.voice->sync({0, 1}, -1);
        QVERIFY(rig.voice->joined());
        rig.voice->sync({0, 2}, -1);
        QVERIFY(!rig.voice->joined());
        QVERIFY(rig.voice->roomId().isEmpty());
        // Joining in another room polls that room.
        rig.room = QStringLiteral("r2");
        rig.voice->onPeers(J{});
        QTRY_VERIFY(rig.polls() >= 2);
        const QUrlQuery query(
            QUrl(QString::fromLatin1(rig.server.requestsTo("/voice/chunks").back().target)));
        QCOMPARE(query.queryItemValue(QStringLiteral("room")), QStringLiteral("r2"));
    }

    void sendsOnlyWhileSpeaking()
    {
        Rig rig;
        QStringList sent;
        QObject::connect(rig.net.get(), &Net::sent, [&](const QString& t) { sent.append(t); });
        for (int i = 0; i < 40; ++i)
            rig.mic.toneFrames.append(false);
        for (int i = 0; i < 10; ++i)
            rig.mic.toneFrames.append(true);
        for (int i = 0; i < 200; ++i)
            rig.mic.toneFrames.append(false);
        // The switch is remembered: capture starts once onPeers() opens the session, with no
        // second setMic().
        rig.voice->setMic(true);
        QVERIFY2(!rig.voice->captureRunning(), "no capture outside a session");
        rig.voice->onPeers(J{});
        QTRY_VERIFY_WITH_TIMEOUT(rig.voice->framesSent() > 0, 10000);
        QTRY_VERIFY(!sent.isEmpty());
        // The gate closes by 12 % per frame after the tone: the frames stop well before the
        // script's silence ends, and then no more come.
        QTest::qWait(500);
        const qint64 total = rig.voice->framesSent();
        // At least the 10 tone frames must go out. Staying under 100 shows that the gate shut well
        // before the 200 silent frames were through.
        QVERIFY2(total >= 10 && total < 100, qPrintable(QString::number(total)));
        QTest::qWait(100);
        QCOMPARE(rig.voice->framesSent(), total);
        const QString& first = sent.front();
        QVERIFY(first.contains(QStringLiteral("vaudio")));
        // The searched text is five characters long, so + 5 lands on the first base64 character;
        // the payload runs to the next quote.
        const int at = first.indexOf(QStringLiteral("\"d\":\"")) + 5;
        const QByteArray bytes =
            QByteArray::fromBase64(first.mid(at, first.indexOf('"', at) - at).toLatin1());
        QCOMPARE(bytes.size(), Voice::FRAME);
        // The root mean square of the decoded samples tells tone from silence: the scripted tone
        // has about 6950, silence about 0.
        double sum = 0.0;
        for (char b : bytes)
            sum += std::pow(Mulaw::decodeOne(quint8(b)), 2);
        QVERIFY2(std::sqrt(sum / Voice::FRAME) > 1000.0,
                 "the first frame sent is the tone: the silence before it sent nothing");
        rig.voice->setMic(false);
        QVERIFY(!rig.voice->captureRunning());
    }

    // A missing microphone is announced to the player, while one that will not open is only
    // logged. Both switch the microphone off again, so the second setMic(true) is a fresh attempt
    // that gets a microphone with the changed script.
    void microphoneFailures()
    {
        Rig rig;
        rig.mic.present = false;
        rig.voice->onPeers(J{});
        rig.voice->setMic(true);
        QTRY_VERIFY(rig.said.contains(noMicrophone));
        QVERIFY(!rig.voice->micOn());
        QVERIFY(rig.voice->joined());
        rig.mic.present = true;
        rig.mic.opens = false;
        rig.voice->setMic(true);
        QTRY_COMPARE(rig.logged,
                     QStringList{QStringLiteral("الدردشة الصوتية: تعذر فتح الميكروفون")});
        QVERIFY(!rig.voice->micOn());
        QVERIFY2(!rig.logged.front().isEmpty() && !rig.said.contains(rig.logged.front()),
                 "the log line is not spoken");
    }

    // Start while ending, and many quick joins and leaves: no thread outlives its session.
    void rapidJoinAndLeave()
    {
        Rig rig;
        for (int i = 0; i < 40; ++i)
            rig.mic.toneFrames.append(true);
        for (int i = 0; i < 1000; ++i) {
            rig.voice->onPeers(J{});
            rig.voice->setMic(i % 2 == 0);
            if (i % 3 == 0)
                rig.voice->onAudio(J{{QStringLiteral("d"), QStringLiteral("AAAAAA==")}});
            rig.voice->stop();
        }
        // Capture must have ended by the time stop() returns, so this check does not wait;
        // playback is given time to finish.
        QVERIFY(!rig.voice->captureRunning());
        QTRY_VERIFY(!rig.voice->playbackRunning());
        rig.voice->onPeers(J{});
        rig.voice->setMic(true);
        QTRY_VERIFY(rig.voice->captureRunning() && rig.voice->playbackRunning());
        // Destroys Voice with both threads running and no stop() before it, so the destructor has
        // to end them.
        rig.voice.reset();
    }
};

QTEST_MAIN(VoiceTest)
#include "tst_voice.moc"
