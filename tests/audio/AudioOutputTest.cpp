#include "core/Settings.h"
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

namespace {

constexpr int rate = 48000;
// Samples above this are sound; the null sink's monitor is exact zeros otherwise.
constexpr int audible = 300;

// Records the null sink's monitor with parec, keeping when each block arrived.
class Monitor
{
public:
    bool start()
    {
        process_.start("parec", {"--device=velmora_monitor", "--latency-msec=20", "--raw",
                                 "--format=s16le", "--rate=48000", "--channels=1"});
        if (!process_.waitForStarted(5000))
            return false;
        clock_.start();
        return waitFor([this] { return !samples_.empty(); }, 5000);
    }
    ~Monitor()
    {
        process_.kill();
        process_.waitForFinished(2000);
    }

    // Reads whatever arrived for `ms` milliseconds.
    void record(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            readSome(5);
    }
    template <typename F> bool waitFor(F done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            readSome(5);
        return done();
    }

    qsizetype size() const { return qsizetype(samples_.size()); }
    qint64 now() const { return clock_.elapsed(); }
    // The first audible sample at or after `from`, or -1.
    qsizetype firstAudible(qsizetype from) const
    {
        for (qsizetype i = from; i < size(); ++i)
            if (std::abs(samples_[i]) > audible)
                return i;
        return -1;
    }
    // When the block holding sample `i` reached us, in ms on this monitor's clock.
    qint64 arrivalOf(qsizetype i) const
    {
        const auto block = std::upper_bound(arrivals_.begin(), arrivals_.end(), i,
                                            [](qsizetype v, const auto& a) { return v < a.first; });
        return block == arrivals_.end() ? -1 : block->second;
    }
    // The loudest 20 ms window from `from` on, as RMS.
    double loudestWindow(qsizetype from) const
    {
        const qsizetype window = rate / 50;
        double best = 0;
        for (qsizetype start = from; start + window <= size(); start += window / 2) {
            double sum = 0;
            for (qsizetype i = start; i < start + window; ++i)
                sum += double(samples_[i]) * samples_[i];
            best = std::max(best, std::sqrt(sum / window));
        }
        return best;
    }

private:
    void readSome(int ms)
    {
        process_.waitForReadyRead(ms);
        pending_ += process_.readAllStandardOutput();
        const qsizetype whole = pending_.size() / 2;
        if (whole == 0)
            return;
        for (qsizetype i = 0; i < whole; ++i)
            samples_.push_back(
                qint16(quint8(pending_[2 * i]) | (quint8(pending_[2 * i + 1]) << 8)));
        pending_.remove(0, whole * 2);
        arrivals_.emplace_back(size(), clock_.elapsed());
    }

    QProcess process_;
    QElapsedTimer clock_;
    QByteArray pending_;
    std::vector<qint16> samples_;
    // (samples received so far, time) after each read.
    std::vector<std::pair<qsizetype, qint64>> arrivals_;
};

} // namespace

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
    monitor.record(200);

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
#include "AudioOutputTest.moc"
