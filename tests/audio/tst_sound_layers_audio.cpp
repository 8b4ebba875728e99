#include "Monitor.h"
#include "base/Settings.h"
#include "platform/MusicPlayerCommand.h"
#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Clips.h"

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
    void initTestCase();
    void commentaryIsHeard();
    void ambienceIsHeard();
    void musicPlayerPlaysTheBuiltMusic();

private:
    QTemporaryDir dir_;
};

void SoundLayersAudioTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("no PULSE_SERVER: run inside tests/support/with-services");
    QVERIFY2(QResource::registerResource(QStringLiteral(VELMORA_RESOURCE_ARCHIVE)),
             "the packed resource archive should register");
}

void SoundLayersAudioTest::commentaryIsHeard()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Clips clips(engine);
    const QStringList lines{QStringLiteral("هدف"), QStringLiteral("بعيدة عن المرمى تماما"),
                            QStringLiteral("قرا زاوية التسديد وتصدى للكرة ببراعة")};
    clips.prewarm(lines);
    monitor.record(300);

    std::vector<qint64> latencies;
    for (const QString& line : lines) {
        const qsizetype from = monitor.size();
        const qint64 asked = monitor.now();
        QVERIFY2(clips.play(line, true), qPrintable(line + " should have a clip to play"));
        QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 3000),
                 qPrintable(line + " should be heard at the sink's monitor"));
        latencies.push_back(monitor.arrivalOf(monitor.firstAudible(from)) - asked);
        QVERIFY2(monitor.waitFor([&] { return clips.waitUntilIdle(0); }, 15000),
                 "the line should play to its end");
        monitor.record(250); // what the device still held
        QVERIFY2(monitor.loudestWindow(from) > 2000, "speech should be clearly audible");
        qInfo("clip \"%s\": lastDispatchMs %lld, firstWriteMs %lld, request to sound %lld ms",
              qPrintable(line), clips.lastDispatchMs(), clips.firstWriteMs(), latencies.back());
    }
    QCOMPARE(clips.playedLines(), 3);
}

void SoundLayersAudioTest::ambienceIsHeard()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    Settings settings(dir_.filePath("ambience.ini"));
    settings.setInteger("vol_music", 10);
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Ambience ambience(settings, engine);
    monitor.record(200);
    const qsizetype from = monitor.size();
    ambience.play(QStringLiteral("amb_restaurant_room"), false);
    QVERIFY2(ambience.looping(), "the loop should be read from the archive");
    monitor.record(1500);
    QVERIFY2(monitor.loudestWindow(from) > 300, "the loop should be heard at the monitor");

    ambience.stop();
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
    const ProcessCommand command = music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE),
                                                      QStringLiteral(VELMORA_MUSIC_DIR), 10);
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(command.program, command.arguments);
    QVERIFY2(player.waitForStarted(5000), "the player process should start");
    const bool heard = monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 15000);
    player.kill();
    player.waitForFinished(3000);
    QVERIFY2(heard, "the player should play an MP3 of the music folder to the sink");
}

QTEST_GUILESS_MAIN(SoundLayersAudioTest)
#include "tst_sound_layers_audio.moc"
