// SPDX-License-Identifier: GPL-3.0-or-later
#include "Monitor.h"
#include "base/Settings.h"
#include "platform/MusicPlayerCommand.h"
#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/Music.h"
#include "sound/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::Monitor;

// Commentary, ambience and music from the built tree, heard on the test services' null sink.
class SoundLayersAudioTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others and then runs them in the order declared; a skip
    // or a failure here keeps the rest from running.
    void initTestCase();
    void commentaryIsHeard();
    void ambienceIsHeard();
    void musicPlayerPlaysTheBuiltMusic();
    void musicLevelStepPlaysOn();

private:
    // One folder for the whole run, removed with the test object. The tests write different names
    // in it, so no settings carry over from one to another.
    QTemporaryDir dir_;
};

void SoundLayersAudioTest::initTestCase()
{
    // An unset and an empty variable count alike, and the run is then reported as skipped, not
    // failed.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("no PULSE_SERVER: run inside tests/support/with-services");
    // Registered once for the process and left in place, so the clips and the ambience loop can be
    // read by the tests that follow.
    QVERIFY2(QResource::registerResource(QStringLiteral(VELMORA_RESOURCE_ARCHIVE)),
             "the packed resource archive should register");
}

void SoundLayersAudioTest::commentaryIsHeard()
{
    // The monitor starts before the engine, so the capture is already running when the first sound
    // is asked for.
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Clips clips(engine);
    const QStringList lines{QStringLiteral("هدف"), QStringLiteral("بعيدة عن المرمى تماما"),
                            QStringLiteral("قرا زاوية التسديد وتصدى للكرة ببراعة")};
    // The lines are announced ahead and a short stretch is recorded before the first request, so
    // the times below are taken after the prewarm call and not across it.
    clips.prewarm(lines);
    monitor.record(300);

    std::vector<qint64> latencies;
    for (const QString& line : lines) {
        // Marks the end of the capture so far. The searches below begin here, so the sound of the
        // line before cannot pass for this one.
        const qsizetype from = monitor.size();
        // Taken before play() is called, so the measured time includes whatever that call itself
        // costs.
        const qint64 asked = monitor.now();
        QVERIFY2(clips.play(line, true), qPrintable(line + " should have a clip to play"));
        // firstAudible() gives a negative index while nothing has been heard, so the wait goes on
        // until a sample at or after the mark is audible, or 3 seconds pass.
        QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 3000),
                 qPrintable(line + " should be heard at the sink's monitor"));
        // The index of the first audible sample is turned into its arrival time, and the time of
        // the request is taken off. The result is only logged; no limit is set on it.
        latencies.push_back(monitor.arrivalOf(monitor.firstAudible(from)) - asked);
        // The idle check is given a wait of 0 and is repeated by the monitor's own wait, which
        // sets the real limit of 15 seconds.
        QVERIFY2(monitor.waitFor([&] { return clips.waitUntilIdle(0); }, 15000),
                 "the line should play to its end");
        monitor.record(250); // what the device still held
        QVERIFY2(monitor.loudestWindow(from) > 2000, "speech should be clearly audible");
        qInfo("clip \"%s\": lastDispatchMs %lld, firstWriteMs %lld, request to sound %lld ms",
              qPrintable(line), clips.lastDispatchMs(), clips.firstWriteMs(), latencies.back());
    }
    // One for each of the three lines played; the prewarm call must not add to the count.
    QCOMPARE(clips.playedLines(), 3);
}

void SoundLayersAudioTest::ambienceIsHeard()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    Settings settings(dir_.filePath("ambience.ini"));
    // Written before Ambience is built, so the loudness checked below does not hang on a default
    // level.
    settings.setInteger("vol_music", 10);
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Ambience ambience(settings, engine);
    monitor.record(200);
    const qsizetype from = monitor.size();
    ambience.play(QStringLiteral("amb_restaurant_room"), false);
    QVERIFY2(ambience.looping(), "the loop should be read from the archive");
    monitor.record(1500);
    // The limit is far below the 2000 asked of speech, as the loop is a quiet background.
    QVERIFY2(monitor.loudestWindow(from) > 300, "the loop should be heard at the monitor");

    ambience.stop();
    // Sound already on its way may still arrive after stop(). These 300 ms let it run out before
    // the mark is set; only the 500 ms after the mark must be silent.
    monitor.record(300);
    const qsizetype after = monitor.size();
    monitor.record(500);
    QVERIFY2(monitor.firstAudible(after) < 0, "a stopped loop should fall silent");
}

void SoundLayersAudioTest::musicPlayerPlaysTheBuiltMusic()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    monitor.record(200);
    const qsizetype from = monitor.size();
    // The built program is its own music player: the command runs it on the built music folder at
    // level 10, with no Music object between.
    const ProcessCommand command = music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE),
                                                      QStringLiteral(VELMORA_MUSIC_DIR), 10);
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(command.program, command.arguments);
    QVERIFY2(player.waitForStarted(5000), "the player process should start");
    // The result is kept and checked only after the player is killed, because a failing QVERIFY2
    // returns at once and would skip the lines that end the process.
    const bool heard = monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 15000);
    player.kill();
    player.waitForFinished(3000);
    QVERIFY2(heard, "the player should play an MP3 of the music folder to the sink");
}

void SoundLayersAudioTest::musicLevelStepPlaysOn()
{
    // The music keys on the real player: one step down must neither pause the music nor start
    // the piece again, and the music must come out that much quieter. The piece is a steady
    // tone, so that its level shows the step (the decoder goes by content, not by name).
    const QString folder = dir_.filePath("steady-music");
    QDir().mkpath(folder);
    QByteArray tone;
    // 20 seconds of a 440 Hz sine, 882,000 samples with a peak of 16000, well inside 16 bits. It
    // outlasts the 3 seconds recorded after the music is first heard.
    for (int i = 0; i < 44100 * 20; ++i)
        tone += fixture::le16(
            quint16(qint16(std::lrint(16000 * std::sin(2 * M_PI * 440 * i / 44100.0)))));
    QVERIFY(fixture::writeFile(
        folder + "/steady.mp3",
        fixture::riff({{"fmt ", fixture::fmtBody(1, 1, 44100, 16)}, {"data", tone}})));
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    Settings settings(dir_.filePath("music.ini"));
    settings.setInteger("vol_music", 10);
    Music music(
        settings, folder,
        [](const QString& folder, int level) {
            return music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), folder, level);
        },
        &music::selfVolumeLine);
    const qsizetype from = monitor.size();
    music.start();
    QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 15000),
             "the music should be heard");
    // Kept to compare after the step: a player started anew would have another process id.
    const qint64 player = music.processId();
    monitor.record(1500);
    // The capture position just before the level is changed. The 1.5 seconds recorded on either
    // side cover the windows measured below, which reach half a second back and one second on.
    const qsizetype stepAt = monitor.size();
    music.setLevel(8);
    monitor.record(1500);
    QCOMPARE(music.processId(), player);
    music.stop();

    // From half a second before the step to a second after it: the longest run of silence.
    const qsizetype window = test::rate / 2;
    qsizetype longestQuiet = 0;
    // run counts quiet samples in a row and falls back to 0 at an audible one. A sine passes
    // through zero, so very short runs are normal even in unbroken music.
    for (qsizetype i = stepAt - window, run = 0; i < stepAt + 2 * window; ++i) {
        run = monitor.magnitude(i) <= test::audible ? run + 1 : 0;
        longestQuiet = std::max(longestQuiet, run);
    }
    const double before = monitor.rms(stepAt - window, stepAt);
    // Starts half a second after the step, so the time the change needs to reach the monitor is
    // left out of the comparison.
    const double after = monitor.rms(stepAt + window, stepAt + 2 * window);
    // Equal levels would give 0 dB. The last check accepts about -2.94 to -0.94 dB, so a step that
    // changed nothing fails.
    qInfo("music level 10 to 8: longest quiet stretch %lld ms around the step, level change "
          "%.2f dB",
          qlonglong(longestQuiet * 1000 / test::rate), 20 * std::log10(after / before));
    // The comparison of process ids above would also hold if both were 0, so a real id is asked
    // for here.
    QVERIFY2(player > 0, "the player should have run");
    QVERIFY2(longestQuiet * 1000 / test::rate < 30, "the music should not pause at a level step");
    // Level 8 is 0.32 of full volume against 0.4 at level 10: -1.94 dB.
    QVERIFY2(std::abs(20 * std::log10(after / before) + 1.94) < 1.0,
             "the music should be one step quieter after the step");
}

QTEST_GUILESS_MAIN(SoundLayersAudioTest)
#include "tst_sound_layers_audio.moc"
