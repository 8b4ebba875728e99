// SPDX-License-Identifier: GPL-3.0-or-later
#include "Monitor.h"
#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/OneShotVoice.h"
#include "sound/Sfx.h"
#include "sound/WavReader.h"

#include <QElapsedTimer>
#include <QFile>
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
    void burstsStayBelowFullScale_data();
    void burstsStayBelowFullScale();

private:
    // Each test that needs settings keeps its own file here, so the level 0 set in one can't reach
    // the other.
    QTemporaryDir dir_;
};

void AudioOutputTest::initTestCase()
{
    // A skip raised in initTestCase skips the whole class, so without a sound server no test tries
    // to open a device.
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
    // The settings file is new in this temporary directory, so this is the level a user starts
    // with, and the loudness check below relies on it.
    QCOMPARE(sfx.uiVol(), 10);
    monitor.record(300);

    // Several presses, apart, for a rough figure of key-to-sound latency: from the play call
    // to the arrival of the first audible sample from the monitor (which adds its own 20 ms).
    std::vector<qint64> latencies;
    for (int press = 0; press < 5; ++press) {
        // The position and the time are both taken before the play call: the first bounds the
        // search for sound, the second is the zero point of the latency.
        const qsizetype from = monitor.size();
        const qint64 pressed = monitor.now();
        sfx.play("click");
        QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 2000),
                 "the click should be heard at the sink's monitor");
        // Lets the click ring out, so that its tail isn't taken for the next press, and gives
        // loudestWindow full 20 ms windows to measure; with fewer than 960 samples after the mark
        // it would return 0.
        monitor.record(500);
        QVERIFY2(monitor.loudestWindow(from) > 2000,
                 "the click should be clearly louder than silence");
        // The arrival time is that of the block holding the first audible sample, not of the
        // sample itself. A press at 1000 ms whose block is read at 1045 ms counts as 45 ms.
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
    // Sound from an earlier test may still be in the sink, and would count as a failure if it
    // arrived after the mark below.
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

void AudioOutputTest::burstsStayBelowFullScale_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<int>("copies");

    // The chat chime and friend-request notice, the turn signal, and a win: as many copies as
    // a burst of room messages starts at once.
    QTest::newRow("ten chat chimes") << "cue/ui.notify/v1.wav" << 10;
    QTest::newRow("ten notices") << "notify_7.wav" << 10;
    QTest::newRow("ten turn signals") << "cue/turn.yours/v2.wav" << 10;
    QTest::newRow("thirty chimes") << "cue/ui.notify/v2.wav" << 30;
}

// Plays the copies at once through the engine and compares the peak heard at the monitor with the
// peak of a single copy, computed from its samples.
void AudioOutputTest::burstsStayBelowFullScale()
{
    QFETCH(QString, recording);
    QFETCH(int, copies);

    QFile file(QStringLiteral(":/sounds/") + recording);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(recording + " should be in the archive"));
    const std::optional<PcmClip> clip = readWav(file.readAll());
    QVERIFY2(clip, "the recording should decode");
    // Converted before both uses, so the voices play, and the single-copy peak is measured on, the
    // same samples.
    const PcmClip atRate = resampled(*clip, AudioEngine::sampleRate);

    Monitor monitor;
    QVERIFY2(monitor.start(), "parec should record the null sink's monitor");
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.isRunning(), "the device should open", 5000);
    QVERIFY2(monitor.settleQuiet(300, 5000), "the sink should fall quiet before the burst");

    const qsizetype from = monitor.size();
    // Every copy is a voice of its own at full gain, and each must be accepted, or the burst would
    // be smaller than the row says.
    for (int i = 0; i < copies; ++i)
        QVERIFY(engine.add(std::make_shared<OneShotVoice>(atRate, 1.0f)));
    QVERIFY2(monitor.waitFor([&] { return monitor.firstAudible(from) >= 0; }, 2000),
             "the burst should be heard");
    // Covers the clip's whole length plus 300 ms for the delay on the way to the monitor; a
    // half-second clip is recorded for 800 ms.
    monitor.record(int(1000 * atRate.frames() / AudioEngine::sampleRate) + 300);

    const int single = [&] {
        int peak = 0;
        for (qint16 s : atRate.samples)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }();
    const int peak = monitor.peak(from);
    // Counts magnitudes, so 32767, -32767 and -32768 all qualify.
    const qsizetype fullScale = monitor.countAtLeast(from, 32767);
    // Levels are relative to 32768, so a peak of 16384 prints as about -6.02 dBFS. The floor of 1
    // keeps the logarithm finite if the burst's peak is 0.
    qInfo("%s: one copy peaks at %.2f dBFS; %d at once peak at %.2f dBFS with %lld samples at "
          "full scale",
          qPrintable(recording), 20 * std::log10(single / 32768.0), copies,
          20 * std::log10(std::max(1, peak) / 32768.0), qlonglong(fullScale));
    QVERIFY2(fullScale == 0, "no sample of a burst should reach full scale");
    // Tighter than the check above: 0.95 of 32767 is 31128.65, so a peak of 31128 passes and 31129
    // fails.
    QVERIFY2(peak < 32767 * 0.95, "the burst should stay below full scale");
    // Keeps the limits above from being met by turning the whole burst down to the level of one
    // copy or lower.
    QVERIFY2(peak > single, "the burst should still be louder than one copy");
}

QTEST_GUILESS_MAIN(AudioOutputTest)
#include "tst_audio_output.moc"
