// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AudioEngine.h"
#include "sound/Limiter.h"
#include "sound/OneShotVoice.h"
#include "sound/RecordingBackend.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace velmora;

namespace {

// Every sample holds the same value, so a test can compare any output frame with one number. The
// clip needs frames times channels samples: 480 stereo frames take 960.
std::shared_ptr<OneShotVoice> steady(qint16 value, int frames, float gain = 1.0f, int channels = 1)
{
    return std::make_shared<OneShotVoice>(
        PcmClip{48000, channels, std::vector<qint16>(size_t(frames) * size_t(channels), value)},
        gain);
}

// An input that lasts until told otherwise, like the ambience loop.
class LastingInput : public AudioInput
{
public:
    bool mixInto(float* mix, int frames, int channels) override
    {
        // Adds to the buffer instead of assigning, so what other inputs have mixed survives. The
        // lost-device test relies on this when it expects 1000 + 100 = 1100.
        for (int i = 0; i < frames * channels; ++i)
            mix[i] += 100;
        return true;
    }
    // This answer is what sets the input apart when the device is lost: it stays attached while a
    // one-shot is dropped.
    bool keepWhileSilent() const override { return true; }
};

struct Rig
{
    // Not owned here: the constructor hands the object to the engine in a unique_ptr, and this
    // pointer is kept to drive pull and lose. It must stay declared before the engine, since
    // members are initialised in declaration order and the engine's initialiser reads it.
    RecordingBackend* backend;
    AudioEngine engine;

    explicit Rig(int channels = 1)
        : backend(new RecordingBackend(channels)), engine(std::unique_ptr<AudioBackend>(backend))
    {}

    // What is heard once the limiter's look-ahead has let out what came before.
    std::vector<qint16> heard(int frames)
    {
        // These frames are thrown away on every call, not just the first. Two heard calls in a row
        // therefore leave a gap of lookAhead frames; call pull directly where the output must
        // continue without one.
        backend->pull(Limiter::lookAhead);
        return backend->pull(frames);
    }
};

// The mono output of `inputs` started together, `frames` long after the look-ahead.
std::vector<qint16> mixOf(const std::vector<std::shared_ptr<AudioInput>>& inputs, int frames,
                          int channels = 1)
{
    // All inputs are added before the first pull, so they start on the same frame and their
    // samples line up.
    Rig rig(channels);
    for (const auto& input : inputs)
        rig.engine.add(input);
    return rig.heard(frames);
}

// A chime: a decaying sine that starts at `peak`.
std::vector<qint16> chime(double peak, double hz, int frames, int channels = 1)
{
    std::vector<qint16> samples;
    for (int i = 0; i < frames; ++i) {
        // Clips are made for 48000 frames a second. The decay leaves about 5% after half a second,
        // since exp(-3) is 0.0498.
        const double t = i / 48000.0;
        const double v = peak * std::exp(-t * 6.0) * std::sin(2 * M_PI * hz * t + 0.5);
        // Samples are interleaved. Further channels carry the wave inverted at 0.7 of its size, so
        // the two sides of a stereo clip differ: 1000 on the first gives -700 on the second.
        for (int c = 0; c < channels; ++c)
            samples.push_back(qint16(std::lrint(c == 0 ? v : -0.7 * v)));
    }
    return samples;
}

int fullScaleCount(const std::vector<qint16>& out)
{
    // The test on the negative side is <= -32767, so both -32767 and -32768 count as full scale.
    return int(
        std::count_if(out.begin(), out.end(), [](qint16 s) { return s >= 32767 || s <= -32767; }));
}

int peakOf(const std::vector<qint16>& out)
{
    // Worked out in int because the magnitude of -32768 is 32768, which a qint16 cannot hold.
    // Empty output gives 0.
    int peak = 0;
    for (qint16 s : out)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

// Each test builds its own AudioEngine on a RecordingBackend, adds inputs and pulls a chosen
// number of frames to compare. Qt Test runs a slot once for each row that its partner ending in
// _data supplies; the other slots set up a single case themselves.
class MixerTest : public QObject
{
    Q_OBJECT

private slots:
    void sumsAndLimits_data();
    void sumsAndLimits();
    void burstsStayBelowFullScale_data();
    void burstsStayBelowFullScale();
    void mixUnderTheCeilingPassesUntouched();
    void gainReturnsAfterABurst();
    void channelsAdapt_data();
    void channelsAdapt();
    void voiceEndsAndIsLetGo();
    void twentyVoicesOverlap();
    void removeDetachesAnInput();
    void noDeviceMeansSilenceAndALaterAddRetries();
    void lostDeviceDropsOneShotsButKeepsLastingInputs();
};

void MixerTest::sumsAndLimits_data()
{
    // Each entry in values becomes one voice, and the row's gain applies to all of them.
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<float>("gain");
    QTest::addColumn<int>("expected");

    QTest::newRow("one voice") << QList<int>{1000} << 1.0f << 1000;
    QTest::newRow("two voices add") << QList<int>{1000, 2500} << 1.0f << 3500;
    QTest::newRow("opposite voices cancel") << QList<int>{-8000, 8000} << 1.0f << 0;
    QTest::newRow("gain scales") << QList<int>{10000} << 0.5f << 5000;
    // The sum, 29204, is tied to the present Limiter::ceiling. If the ceiling is lowered, these
    // values have to go down with it.
    QTest::newRow("just under the ceiling is kept") << QList<int>{29000, 204} << 1.0f << 29204;
    // A steady loud sum comes out steady at the ceiling from its first sample: the gain has
    // fallen during the look-ahead, before the sound arrived.
    QTest::newRow("loud sum is held at the ceiling")
        << QList<int>{20000, 20000} << 1.0f << int(Limiter::ceiling);
    QTest::newRow("loud negative sum too")
        << QList<int>{-20000, -20000} << 1.0f << -int(Limiter::ceiling);
    QTest::newRow("three full-scale voices")
        << QList<int>{32767, 32767, 32767} << 1.0f << int(Limiter::ceiling);
}

void MixerTest::sumsAndLimits()
{
    QFETCH(QList<int>, values);
    QFETCH(float, gain);
    QFETCH(int, expected);

    Rig rig;
    for (int v : values)
        QVERIFY2(rig.engine.add(steady(qint16(v), 480, gain)), "a running output takes a voice");
    // The voices are 480 frames long and so is the stretch compared. The output runs lookAhead
    // frames late, so it covers the voices from first to last frame; asking for more would bring
    // in silence and fail the check.
    const std::vector<qint16> out = rig.heard(480);
    QVERIFY2(
        std::all_of(out.begin(), out.end(), [&](qint16 s) { return std::abs(s - expected) <= 1; }),
        qPrintable(QStringLiteral("every sample should be %1, first is %2")
                       .arg(expected)
                       .arg(out.front())));
}

void MixerTest::channelsAdapt_data()
{
    QTest::addColumn<int>("voiceChannels");
    QTest::addColumn<QList<qint16>>("voice");
    QTest::addColumn<int>("deviceChannels");
    QTest::addColumn<QList<qint16>>("expected");

    QTest::newRow("mono voice on stereo device is heard on both sides")
        << 1 << QList<qint16>{300, -300} << 2 << QList<qint16>{300, 300, -300, -300};
    // Each interleaved pair becomes one sample: (1000 + 0) / 2 = 500 and (-400 - 200) / 2 = -300.
    QTest::newRow("stereo voice on mono device is the mean of its sides")
        << 2 << QList<qint16>{1000, 0, -400, -200} << 1 << QList<qint16>{500, -300};
    QTest::newRow("stereo on stereo is kept")
        << 2 << QList<qint16>{1, 2, 3, 4} << 2 << QList<qint16>{1, 2, 3, 4};
}

void MixerTest::channelsAdapt()
{
    QFETCH(int, voiceChannels);
    QFETCH(QList<qint16>, voice);
    QFETCH(int, deviceChannels);
    QFETCH(QList<qint16>, expected);

    Rig rig(deviceChannels);
    rig.engine.add(std::make_shared<OneShotVoice>(
        PcmClip{48000, voiceChannels, {voice.begin(), voice.end()}}, 1.0f));
    // The frame count comes from the expected samples: four of them on a stereo device are two
    // frames, the same length as the voice.
    const std::vector<qint16> out = rig.heard(int(expected.size()) / deviceChannels);
    QCOMPARE(QList<qint16>(out.begin(), out.end()), expected);
}

void MixerTest::voiceEndsAndIsLetGo()
{
    Rig rig;
    rig.engine.add(steady(700, 300));
    const std::vector<qint16> first = rig.heard(200);
    QCOMPARE(first.back(), qint16(700));
    // The voice must not be used up yet. With lookAhead frames and 200 more pulled, a lookAhead
    // above 100 would run past its 300 frames and this count would fail.
    QCOMPARE(rig.engine.inputCount(), 1);

    // The voice's last 100 frames, then silence: it neither stops early nor repeats.
    const std::vector<qint16> second = rig.backend->pull(200);
    // The second stretch was taken with pull, so it follows the first without a gap. Frames 200 to
    // 299 of the voice land at indexes 0 to 99, and index 100 is the first silent one.
    QCOMPARE(second[99], qint16(700));
    QCOMPARE(second[100], qint16(0));
    QCOMPARE(second.back(), qint16(0));
    QCOMPARE(rig.engine.inputCount(), 0);
}

void MixerTest::twentyVoicesOverlap()
{
    Rig rig;
    // Twenty times 1000 is 20000, which is below the ceiling, so a missing voice would show as a
    // drop of 1000. At 4800 frames the voices outlast the pull, which keeps the later count at 20.
    for (int i = 0; i < 20; ++i)
        rig.engine.add(steady(1000, 4800));
    QCOMPARE(rig.engine.inputCount(), 20);
    const std::vector<qint16> out = rig.heard(480);
    QVERIFY2(out.front() == 20000 && out.back() == 20000,
             "twenty voices started together should all sound at once");
    QCOMPARE(rig.engine.inputCount(), 20);
}

void MixerTest::removeDetachesAnInput()
{
    Rig rig;
    auto lasting = std::make_shared<LastingInput>();
    rig.engine.add(lasting);
    QCOMPARE(rig.heard(10).front(), qint16(100));
    // The engine finds the input by its address. The test's own shared_ptr keeps the object alive
    // after it is detached.
    rig.engine.remove(lasting.get());
    // The look-ahead still holds samples mixed before the removal; heard discards them, so the
    // first frame compared was mixed without the input.
    QCOMPARE(rig.heard(10).front(), qint16(0));
    QCOMPARE(rig.engine.inputCount(), 0);
}

void MixerTest::noDeviceMeansSilenceAndALaterAddRetries()
{
    auto* backend = new RecordingBackend;
    // Must be set before the engine exists, because constructing the engine already makes the
    // first attempt to open. The refused add makes the second, and the third succeeds. Rig creates
    // both together and leaves no room for this.
    backend->failOpens(2);
    AudioEngine engine{std::unique_ptr<AudioBackend>(backend)};
    QVERIFY2(!engine.isRunning(), "an output that failed to open is not running");

    QVERIFY2(!engine.add(steady(1000, 480)), "with no device a one-shot is not taken");
    QCOMPARE(backend->openAttempts(), 2);
    QCOMPARE(engine.inputCount(), 0);

    QVERIFY2(engine.add(steady(1000, 480)), "once the device opens, the next sound is taken");
    QCOMPARE(backend->openAttempts(), 3);
    backend->pull(Limiter::lookAhead);
    // Exactly 1000 also shows that the refused voice was not queued: with both playing it would be
    // 2000.
    QCOMPARE(backend->pull(10).front(), qint16(1000));
}

void MixerTest::lostDeviceDropsOneShotsButKeepsLastingInputs()
{
    Rig rig;
    // One second long, so the voice is far from its end when the device goes and only the loss can
    // explain its absence.
    rig.engine.add(steady(1000, 48000));
    rig.engine.add(std::make_shared<LastingInput>());
    QCOMPARE(rig.heard(10).front(), qint16(1100));

    rig.backend->lose();
    QCOMPARE(rig.engine.inputCount(), 1);
    // The next sound reopens the device; the loop was kept and is heard again with it, and
    // nothing held back from before the loss comes out first.
    QVERIFY2(rig.engine.add(steady(5, 480)), "a sound after the loss should reopen the device");
    // Taken with pull because heard would throw away the very frames that are checked for silence.
    const std::vector<qint16> reopened = rig.backend->pull(Limiter::lookAhead + 10);
    QVERIFY2(std::all_of(reopened.begin(), reopened.begin() + Limiter::lookAhead,
                         [](qint16 s) { return s == 0; }),
             "the look-ahead should start empty on a reopened device");
    // The kept input gives 100 and the new voice 5. Had the old one-shot survived, this would be
    // 1105.
    QCOMPARE(reopened.back(), qint16(105));
}

void MixerTest::burstsStayBelowFullScale_data()
{
    QTest::addColumn<int>("voices");
    QTest::addColumn<double>("peak");
    QTest::addColumn<int>("channels");

    // A chat chime peaks at -11 dBFS; ten of them at once added up to 0 dBFS and more.
    QTest::newRow("ten chimes at -11 dBFS") << 10 << 9200.0 << 1;
    QTest::newRow("ten stereo chimes") << 10 << 9200.0 << 2;
    QTest::newRow("one full-scale chime") << 1 << 32767.0 << 1;
    QTest::newRow("forty full-scale chimes") << 40 << 32767.0 << 1;
}

// The last check wants the peak above nine tenths of the ceiling, so a limiter that turns
// everything far down fails. It excuses rows whose voices times peak stay below the ceiling, as
// those could not get there.
void MixerTest::burstsStayBelowFullScale()
{
    QFETCH(int, voices);
    QFETCH(double, peak);
    QFETCH(int, channels);

    std::vector<std::shared_ptr<AudioInput>> inputs;
    // The voices play identical chimes from the same frame, so they add in phase, the loudest
    // case: ten at 9200 come to about 92000.
    for (int i = 0; i < voices; ++i)
        inputs.push_back(std::make_shared<OneShotVoice>(
            PcmClip{48000, channels, chime(peak, 880, 24000, channels)}, 1.0f));
    const std::vector<qint16> out = mixOf(inputs, 24000, channels);
    QVERIFY2(fullScaleCount(out) == 0,
             qPrintable(QStringLiteral("%1 samples at full scale").arg(fullScaleCount(out))));
    QVERIFY2(peakOf(out) <= int(Limiter::ceiling),
             qPrintable(QStringLiteral("peak %1 above the ceiling").arg(peakOf(out))));
    // Limited, not silenced: the burst is still as loud as the ceiling allows.
    QVERIFY2(peakOf(out) > int(Limiter::ceiling) * 9 / 10 || voices * peak < Limiter::ceiling,
             qPrintable(QStringLiteral("peak %1 is far below the ceiling").arg(peakOf(out))));
}

void MixerTest::mixUnderTheCeilingPassesUntouched()
{
    // Two sounds whose sum peaks just under the ceiling come out sample for sample as they
    // went in, only the look-ahead later.
    const std::vector<qint16> a = chime(20000, 440, 9600);
    // The two peaks total at most 29000, which keeps the sum below the ceiling. Louder chimes
    // would bring the limiter in and break the comparison.
    const std::vector<qint16> b = chime(9000, 1320, 9600);
    const std::vector<qint16> out =
        mixOf({std::make_shared<OneShotVoice>(PcmClip{48000, 1, a}, 1.0f),
               std::make_shared<OneShotVoice>(PcmClip{48000, 1, b}, 1.0f)},
              9600);
    // No tolerance is given: float adds whole numbers of this size exactly, so at gain 1 nothing
    // is rounded.
    for (int i = 0; i < 9600; ++i)
        QVERIFY2(out[size_t(i)] == a[size_t(i)] + b[size_t(i)],
                 qPrintable(QStringLiteral("frame %1 changed: %2 instead of %3")
                                .arg(i)
                                .arg(out[size_t(i)])
                                .arg(a[size_t(i)] + b[size_t(i)])));
}

void MixerTest::gainReturnsAfterABurst()
{
    // A loud burst, then a quiet tone that goes on: the tone is brought back to its own level
    // within half a second, and stays there without a wobble.
    Rig rig;
    // Each chime lasts 4800 frames, a tenth of a second, and together they push the sum far over
    // the ceiling.
    for (int i = 0; i < 10; ++i)
        rig.engine.add(
            std::make_shared<OneShotVoice>(PcmClip{48000, 1, chime(9200, 880, 4800)}, 1.0f));
    const std::vector<qint16> tone = chime(3000, 300, 96000);
    rig.engine.add(std::make_shared<OneShotVoice>(PcmClip{48000, 1, tone}, 1.0f));
    const std::vector<qint16> out = rig.heard(96000);
    QVERIFY2(peakOf({out.begin(), out.begin() + 4800}) <= int(Limiter::ceiling),
             "the burst should be limited");
    // Frame 24000 is half a second in, 19200 frames after the burst has ended. The tone's envelope
    // is down to about 149 there, from 3000 times exp(-3).
    for (int i = 24000; i < 96000; ++i)
        QVERIFY2(out[size_t(i)] == tone[size_t(i)],
                 qPrintable(QStringLiteral("frame %1 of the tone is %2, not %3")
                                .arg(i)
                                .arg(out[size_t(i)])
                                .arg(tone[size_t(i)])));
}

// Starts the tests without an application object, so nothing reached from them may need an event
// loop. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_APPLESS_MAIN(MixerTest)
#include "tst_mixer.moc"
