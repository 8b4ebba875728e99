#include "sound/AudioEngine.h"
#include "sound/OneShotVoice.h"
#include "sound/RecordingBackend.h"

#include <QTest>

using namespace velmora;

namespace {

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
        for (int i = 0; i < frames * channels; ++i)
            mix[i] += 100;
        return true;
    }
    bool keepWhileSilent() const override { return true; }
};

struct Rig
{
    RecordingBackend* backend;
    AudioEngine engine;

    explicit Rig(int channels = 1)
        : backend(new RecordingBackend(channels)), engine(std::unique_ptr<AudioBackend>(backend))
    {}
};

} // namespace

class MixerTest : public QObject
{
    Q_OBJECT

private slots:
    void sumsAndClips_data();
    void sumsAndClips();
    void channelsAdapt_data();
    void channelsAdapt();
    void voiceEndsAndIsLetGo();
    void twentyVoicesOverlap();
    void removeDetachesAnInput();
    void noDeviceMeansSilenceAndALaterAddRetries();
    void lostDeviceDropsOneShotsButKeepsLastingInputs();
};

void MixerTest::sumsAndClips_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<float>("gain");
    QTest::addColumn<int>("expected");

    QTest::newRow("one voice") << QList<int>{1000} << 1.0f << 1000;
    QTest::newRow("two voices add") << QList<int>{1000, 2500} << 1.0f << 3500;
    QTest::newRow("opposite voices cancel") << QList<int>{-8000, 8000} << 1.0f << 0;
    QTest::newRow("gain scales") << QList<int>{10000} << 0.5f << 5000;
    QTest::newRow("loud sum clips high") << QList<int>{20000, 20000} << 1.0f << 32767;
    QTest::newRow("loud sum clips low") << QList<int>{-20000, -20000} << 1.0f << -32768;
    QTest::newRow("full scale stays in range") << QList<int>{32767, 32767, -32768} << 1.0f << 32766;
}

void MixerTest::sumsAndClips()
{
    QFETCH(QList<int>, values);
    QFETCH(float, gain);
    QFETCH(int, expected);

    Rig rig;
    for (int v : values)
        QVERIFY2(rig.engine.add(steady(qint16(v), 480, gain)), "a running output takes a voice");
    const std::vector<qint16> out = rig.backend->pull(480);
    QVERIFY2(std::all_of(out.begin(), out.end(), [&](qint16 s) { return s == expected; }),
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
    const std::vector<qint16> out = rig.backend->pull(int(expected.size()) / deviceChannels);
    QCOMPARE(QList<qint16>(out.begin(), out.end()), expected);
}

void MixerTest::voiceEndsAndIsLetGo()
{
    Rig rig;
    rig.engine.add(steady(700, 300));
    const std::vector<qint16> first = rig.backend->pull(200);
    QCOMPARE(first.back(), qint16(700));
    QCOMPARE(rig.engine.inputCount(), 1);

    // The voice's last 100 frames, then silence: it neither stops early nor repeats.
    const std::vector<qint16> second = rig.backend->pull(200);
    QCOMPARE(second[99], qint16(700));
    QCOMPARE(second[100], qint16(0));
    QCOMPARE(second.back(), qint16(0));
    QCOMPARE(rig.engine.inputCount(), 0);
}

void MixerTest::twentyVoicesOverlap()
{
    Rig rig;
    for (int i = 0; i < 20; ++i)
        rig.engine.add(steady(1000, 4800));
    QCOMPARE(rig.engine.inputCount(), 20);
    const std::vector<qint16> out = rig.backend->pull(480);
    QVERIFY2(out.front() == 20000 && out.back() == 20000,
             "twenty voices started together should all sound at once");
    QCOMPARE(rig.engine.inputCount(), 20);
}

void MixerTest::removeDetachesAnInput()
{
    Rig rig;
    auto lasting = std::make_shared<LastingInput>();
    rig.engine.add(lasting);
    QCOMPARE(rig.backend->pull(10).front(), qint16(100));
    rig.engine.remove(lasting.get());
    QCOMPARE(rig.backend->pull(10).front(), qint16(0));
    QCOMPARE(rig.engine.inputCount(), 0);
}

void MixerTest::noDeviceMeansSilenceAndALaterAddRetries()
{
    auto* backend = new RecordingBackend;
    backend->failOpens(2);
    AudioEngine engine{std::unique_ptr<AudioBackend>(backend)};
    QVERIFY2(!engine.isRunning(), "an output that failed to open is not running");

    QVERIFY2(!engine.add(steady(1000, 480)), "with no device a one-shot is not taken");
    QCOMPARE(backend->openAttempts(), 2);
    QCOMPARE(engine.inputCount(), 0);

    QVERIFY2(engine.add(steady(1000, 480)), "once the device opens, the next sound is taken");
    QCOMPARE(backend->openAttempts(), 3);
    QCOMPARE(backend->pull(10).front(), qint16(1000));
}

void MixerTest::lostDeviceDropsOneShotsButKeepsLastingInputs()
{
    Rig rig;
    rig.engine.add(steady(1000, 48000));
    rig.engine.add(std::make_shared<LastingInput>());
    QCOMPARE(rig.backend->pull(10).front(), qint16(1100));

    rig.backend->lose();
    QCOMPARE(rig.engine.inputCount(), 1);
    // The next sound reopens the device; the loop was kept and is heard again with it.
    QVERIFY2(rig.engine.add(steady(5, 10)), "a sound after the loss should reopen the device");
    QCOMPARE(rig.backend->pull(10).front(), qint16(105));
}

QTEST_APPLESS_MAIN(MixerTest)
#include "tst_mixer.moc"
