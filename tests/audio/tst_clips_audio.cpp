// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WavFixture.h"

#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/Commentary.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>

using namespace velmora;
using namespace velmora::fixture;

namespace {

// A silent input that counts what the device has taken.
class FrameCounter : public AudioInput
{
public:
    bool mixInto(float*, int frames, int) override
    {
        frames_ += frames;
        return true;
    }
    bool keepWhileSilent() const override { return true; }
    qint64 frames() const { return frames_; }

private:
    std::atomic<qint64> frames_{0};
};

} // namespace

// Commentary on a real device whose sound server then fails: a private PulseAudio daemon with
// a null sink, stopped (its sink never drains) and then killed (it disappears mid-line). A
// line that cannot be heard must be spoken.
class ClipsAudioTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void linesTheServerFailsAreSpoken();

private:
    bool startDaemon();

    QTemporaryDir dir_;
    QProcess daemon_;
};

bool ClipsAudioTest::startDaemon()
{
    const QString socket = dir_.filePath("native");
    QFile config(dir_.filePath("daemon.pa"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(("load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                  "\nload-module module-null-sink sink_name=clips_null rate=48000\n"
                  "set-default-sink clips_null\n")
                     .toUtf8());
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_.path());
    // Off the session bus, where the test services' own daemon holds the PulseAudio name.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    daemon_.setProcessEnvironment(env);
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    daemon_.setStandardErrorFile(dir_.filePath("pulse.log"));
    daemon_.start("pulseaudio",
                  {"-n", "-F", config.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                   "--disallow-exit", "--use-pid-file=no", "--realtime=no", "--log-target=stderr"});
    if (!daemon_.waitForStarted(5000))
        return false;
    for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
        QTest::qWait(50);
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return QFileInfo::exists(socket);
}

void ClipsAudioTest::initTestCase()
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
        QSKIP("no pulseaudio here");
    QVERIFY2(startDaemon(), "a private PulseAudio daemon should start");
}

void ClipsAudioTest::cleanupTestCase()
{
    if (daemon_.state() != QProcess::NotRunning) {
        ::kill(pid_t(daemon_.processId()), SIGCONT);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

void ClipsAudioTest::linesTheServerFailsAreSpoken()
{
    QTemporaryDir clipsDir;
    QByteArray index;
    const auto addLine = [&](const QString& text, int seconds) {
        const QString id = Clips::idOf(text);
        index += text.toUtf8() + '\t' + id.toUtf8() + '\n';
        QVERIFY(writeFile(clipsDir.filePath(id + ".wav"),
                          riff({{"fmt ", fmtBody(7, 1, 12000, 8)},
                                {"data", QByteArray(12000 * seconds, char(0x90))}})));
        QVERIFY(writeFile(clipsDir.filePath("index.tsv"), index));
    };
    const QString stalled = QStringLiteral("هجمة مرتدة سريعة");
    const QString heard = QStringLiteral("ركلة ركنية");
    const QString cut = QStringLiteral("تسديدة قوية");
    const QString after = QStringLiteral("تبديل في الفريق");
    addLine(stalled, 3);
    addLine(heard, 1);
    addLine(cut, 3);
    addLine(after, 1);

    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    auto pulled = std::make_shared<FrameCounter>();
    engine.add(pulled);
    Clips clips(engine, clipsDir.path());
    QStringList spoken, logged;
    Commentary commentary(
        clips, [&](const QString& t) { spoken.append("said " + t); },
        [&](const QString& t) { logged.append(t); },
        [&](const QString& t) { spoken.append("said again " + t); });
    const auto pid = pid_t(daemon_.processId());

    // A sink that never drains: the server stops answering in the middle of a line.
    commentary.say(stalled);
    QTest::qWait(400);
    QVERIFY2(spoken.isEmpty(), "a line being heard is not spoken");
    ::kill(pid, SIGSTOP);
    QTRY_COMPARE_WITH_TIMEOUT(spoken, QStringList{"said again " + stalled}, 5000);
    ::kill(pid, SIGCONT);

    // The server answers again: once it takes sound again, the next line is heard, not spoken.
    QVERIFY2(clips.waitUntilIdle(3000), "the stalled line should have been given up");
    const qint64 before = pulled->frames();
    QTRY_VERIFY2_WITH_TIMEOUT(pulled->frames() > before + 48000 / 10, "the sink should drain again",
                              5000);
    commentary.say(heard);
    QVERIFY2(clips.waitUntilIdle(4000), "the line should play to its end");
    QCOMPARE(clips.playedLines(), 1);
    QCOMPARE(spoken.size(), 1);

    // The server disappears in the middle of a line, and stays away.
    commentary.say(cut);
    QTest::qWait(400);
    daemon_.kill();
    daemon_.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(spoken.size(), 2, 5000);
    QCOMPARE(spoken.last(), "said again " + cut);
    commentary.say(after);
    QTRY_COMPARE_WITH_TIMEOUT(spoken.size(), 3, 5000);
    QVERIFY2(spoken.last().endsWith(after), "with no server a line is spoken");
    QCOMPARE(clips.playedLines(), 1);
}

QTEST_GUILESS_MAIN(ClipsAudioTest)
#include "tst_clips_audio.moc"
