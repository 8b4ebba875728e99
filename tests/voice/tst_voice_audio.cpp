// Voice chat on the private sound server of the test services: a tone written into a
// pipe-fed capture source goes out as vaudio frames, and frames from the server are heard on
// the null sink's monitor.

#include "audio/Monitor.h"
#include "net/Net.h"
#include "sound/AudioEngine.h"
#include "voice/Mulaw.h"
#include "voice/Voice.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

// Returns the trimmed standard output, which for load-module is the module's index, needed later
// to unload it. A failed start or an error that prints nothing there gives an empty string.
QString pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class VoiceAudioTest : public QObject
{
    Q_OBJECT
private slots:
    // A skip here skips every test of the class. Without the variable, pactl would change the
    // default source of whatever sound server the user is running.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test services' sound server (tests/support/with-services)");
    }

    void toneIntoTheMicrophoneGoesOutAsFrames()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("mic"));
        // Format, rate and channel count must match what the feeder writes: 16-bit little-endian
        // mono at 16000 Hz.
        const QString module =
            pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                   QStringLiteral("source_name=velmora_voice_mic"), QStringLiteral("file=") + fifo,
                   QStringLiteral("format=s16le"), QStringLiteral("rate=16000"),
                   QStringLiteral("channels=1")});
        QVERIFY2(!module.isEmpty(), "the pipe source loads");
        pactl({QStringLiteral("set-default-source"), QStringLiteral("velmora_voice_mic")});
        // Feeds the pipe at its own pace: 20 ms of a 440 Hz tone at a time.
        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            // Without blocking: the source stops reading its pipe while nobody records.
            const int pipe = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails when nobody has the pipe open for reading. The
            // thread then ends early, but it still has to be joined.
            if (pipe < 0)
                return;
            qint64 n = 0;
            // 320 samples of two bytes, which is 20 ms at 16000 Hz and matches the sleep below. n
            // runs on across blocks, so the tone has no jumps at their borders.
            QByteArray block(640, Qt::Uninitialized);
            while (feeding) {
                for (int i = 0; i < 320; ++i, ++n)
                    qToLittleEndian(
                        qint16(9000 * std::sin(6.283185307179586 * 440.0 * n / 16000.0)),
                        block.data() + 2 * i);
                if (::write(pipe, block.constData(), size_t(block.size())) < 0) {
                    // Full: this block is lost, as a real microphone's would be.
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(pipe);
        });

        // Stops the feeder and unloads the source however the test ends.
        struct Cleanup
        {
            // A failing QVERIFY returns from the test at once, and destroying a thread that was
            // not joined would terminate the program. Declared after feeding and feeder, this
            // object is destroyed before them.
            std::atomic<bool>& feeding;
            std::thread& feeder;
            QString module;
            ~Cleanup()
            {
                // Must come before join(), since the feeder loops until it sees this flag.
                feeding = false;
                feeder.join();
                pactl({QStringLiteral("unload-module"), module});
            }
        } cleanup{feeding, feeder, module};
        // The sound server tells Qt of a new source asynchronously.
        QAudioDevice mic;
        // Asks for the device list anew on each call and keeps the match in mic, which the
        // microphone hook below copies.
        auto listed = [&] {
            for (const QAudioDevice& d : QMediaDevices::audioInputs())
                if (d.id() == "velmora_voice_mic")
                    mic = d;
            return !mic.isNull();
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
        // Nobody advances this clock, so no further polls fall due and failed ones cannot add up
        // to a "retrying" announcement, which would break the check that said is empty.
        ManualClock clock;
        Net net(QStringList{QStringLiteral("http://127.0.0.1:9")}, clock);
        AudioEngine audio;
        QStringList said;
        QStringList sent;
        QObject::connect(&net, &Net::sent, [&](const QString& t) { sent.append(t); });
        {
            // Both text hooks write to said, so a microphone that fails to open, which is only
            // logged, also shows up in the failure message. The inner scope destroys voice before
            // the objects its hooks refer to.
            Voice voice(net, audio, clock,
                        VoiceHooks{[&](const QString& t) { said.append(t); },
                                   [&](const QString& t) { said.append(t); },
                                   [] { return QStringLiteral("r1"); },
                                   [mic] { return deviceMic(mic); }});
            voice.onPeers(J{});
            voice.setMic(true);
            (void)QTest::qWaitFor([&] { return sent.size() >= 5; }, 15000);
            QVERIFY2(sent.size() >= 5, qPrintable(QStringLiteral("sent %1, said: %2, mic on: %3")
                                                      .arg(sent.size())
                                                      .arg(said.join(QLatin1Char('|')))
                                                      .arg(voice.micOn())));
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('|'))));
            const QString& last = sent.back();
            const int at = last.indexOf(QStringLiteral("\"d\":\"")) + 5;
            const QByteArray bytes = QByteArray::fromBase64(
                last.mid(at, last.indexOf(QLatin1Char('"'), at) - at).toLatin1());
            // Mu-law takes one byte per sample, so a whole frame has exactly FRAME bytes.
            QCOMPARE(bytes.size(), Voice::FRAME);
            double sum = 0.0;
            for (char b : bytes) {
                const double s = Mulaw::decodeOne(quint8(b));
                sum += s * s;
            }
            // A sine with peak 9000 has an rms of about 6360, so 1000 leaves room for losses on
            // the way and is still far from silence.
            const double rms = std::sqrt(sum / bytes.size());
            QVERIFY2(rms > 1000.0,
                     qPrintable(QStringLiteral("the frame carries the tone: rms %1").arg(rms)));
            voice.stop();
        }
    }

    // Feeds frames straight into onAudio(), as if the server had sent them, and listens at the far
    // end of the sound server. The monitor starts first so that it cannot miss the tone.
    void framesFromTheServerAreHeard()
    {
        test::Monitor monitor;
        QVERIFY(monitor.start());
        ManualClock clock;
        Net net(QStringList{QStringLiteral("http://127.0.0.1:9")}, clock);
        AudioEngine audio;
        Voice voice(net, audio, clock,
                    VoiceHooks{[](const QString&) {},
                               [](const QString&) {},
                               [] { return QStringLiteral("r1"); },
                               {}});
        // A session must be open before onAudio(), which ignores frames outside one. The empty
        // microphone hook is enough because the microphone is never switched on.
        voice.onPeers(J{});
        QByteArray frame(Voice::FRAME, Qt::Uninitialized);
        // Twenty frames fit into the queue's limit of 30 even if none is played meanwhile. The
        // sample index goes on from block to block, which keeps the 500 Hz tone continuous.
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < Voice::FRAME; ++i)
                frame[i] = char(Mulaw::encodeOne(
                    qint16(12000 * std::sin(6.283185307179586 * 500.0 * (block * Voice::FRAME + i) /
                                            16000.0))));
            voice.onAudio(J{{QStringLiteral("d"), QString::fromLatin1(frame.toBase64())}});
        }
        QVERIFY2(monitor.waitFor([&] { return monitor.peak(0) > 3000; }, 8000),
                 "the tone is heard");
        // Eight of the twenty frames are enough, so the check does not depend on each one being
        // played.
        QTRY_VERIFY(voice.framesPlayed() >= 8);
        voice.stop();
    }
};

// Runs on a plain QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(VoiceAudioTest)
#include "tst_voice_audio.moc"
