#include "Monitor.h"
#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/Sfx.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace velmora;

using velmora::test::Monitor;

// The real engine on the test services' PulseAudio null sink, heard through its monitor.
class AudioOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickIsHeard();
    void levelZeroIsSilent();

private:
    QTemporaryDir dir_;
};

void AudioOutputTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("no PULSE_SERVER: run inside tests/support/with-services");
    QVERIFY2(QResource::registerResource(QStringLiteral(VELMORA_RESOURCE_ARCHIVE)),
             "the packed resource archive should register");
}

void AudioOutputTest::clickIsHeard()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    Settings settings(dir_.filePath("click.ini"));
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Sfx sfx(settings, engine);
    QCOMPARE(sfx.uiVol(), 10);
    monitor.record(300);

    // Several presses, apart, for a rough figure of key-to-sound latency: from the play call
    // to the arrival of the first audible sample from the monitor (which adds its own 20 ms).
    std::vector<qint64> latencies;
    for (int press = 0; press < 5; ++press) {
        const qsizetype from = monitor.size();
        const qint64 pressed = monitor.now();
        sfx.play("click");
        QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 2000),
                 "the click should be heard at the sink's monitor");
        monitor.record(500);
        QVERIFY2(monitor.loudestWindow(from) > 2000,
                 "the click should be clearly louder than silence");
        latencies.push_back(monitor.arrivalOf(monitor.firstAudible(from)) - pressed);
    }
    std::sort(latencies.begin(), latencies.end());
    qInfo("key-to-sound latency at the monitor: min %lld ms, median %lld ms, max %lld ms",
          latencies.front(), latencies[latencies.size() / 2], latencies.back());
}

void AudioOutputTest::levelZeroIsSilent()
{
    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    Settings settings(dir_.filePath("silent.ini"));
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    Sfx sfx(settings, engine);
    sfx.setUiVol(0);
    QVERIFY2(monitor.settleQuiet(300, 5000), "the sink should fall quiet before the check");

    const qsizetype from = monitor.size();
    sfx.play("click");
    sfx.play("select");
    monitor.record(600);
    QVERIFY2(monitor.firstAudible(from) < 0, "at interface level 0 a click should be silent");

    // The same engine still plays a game sound: the silence was the level, not the device.
    const qsizetype then = monitor.size();
    sfx.play("place");
    QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(then) >= 0; }, 2000),
             "a game sound should still be heard");
}

QTEST_GUILESS_MAIN(AudioOutputTest)
#include "tst_audio_output.moc"
