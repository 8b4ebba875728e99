/*
 * Checks the voice processing stages one by one: mu-law coding, the high-pass filter, the echo
 * canceller with its vector kernels, the noise gate and the automatic gain. Each test builds its
 * own objects and feeds them computed tones, constants or seeded noise, so runs repeat exactly and
 * no slot depends on another. Expected values come from closed formulas, from a recurrence run
 * beside the object, or from the plain kernel path, which serves as the reference for the faster
 * ones. The stages keep state between calls, so the order and number of samples fed are part of
 * what is tested.
 */
#include "voice/Aec.h"
#include "voice/HighPass.h"
#include "voice/Mulaw.h"
#include "voice/NoiseGate.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

// Lets a test data column carry the kernel path and QFETCH read it back.
Q_DECLARE_METATYPE(AecKernels::Path)

namespace {

constexpr double rate = 16000.0;
constexpr double twoPi = 6.283185307179586;

// Deterministic white noise in [-1, 1): the same signal in every run.
struct Noise
{
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double next()
    {
        // The multiplication wraps modulo 2^32, which unsigned arithmetic defines. The shift
        // leaves 24 bits, so dividing by 2^23 gives [0, 2) and the subtraction centres it. It also
        // drops the low bits, the least random ones in a generator of this kind.
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 23) - 1.0;
    }
};

// Mean square over the half-open range [from, to). The range must not be empty, or the division is
// 0 / 0.
double power(const std::vector<double>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += v[i] * v[i];
    return sum / double(to - from);
}

// The level, in dB, of a steady sine of `freq` after the filter.
double highPassGainDb(double freq)
{
    HighPass hp(rate);
    // One second of signal, of which only the second half is measured. The tested 30, 110 and 1000
    // Hz all complete whole cycles in that half second, so no partial cycle skews the ratio.
    const int n = int(rate);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = std::sin(twoPi * freq * i / rate);
        const double y = hp.process(x);
        if (i >= n / 2) { // past the filter's settling
            in += x * x;
            out += y * y;
        }
    }
    // These are sums of squares, so the factor is 10, not 20; both sums cover the same samples and
    // need no averaging.
    return 10.0 * std::log10(out / in);
}

} // namespace

class SignalChainTest : public QObject
{
    Q_OBJECT
private slots:
    void mulawEdges_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("decoded");
        // Codes are stored inverted, so zero is 0xFF and the loudest positive code is 0x80. A
        // clear top bit marks a negative sample: -1 becomes 0x7F, a second code that decodes to 0.
        QTest::newRow("zero") << 0 << 0xFF << 0;
        QTest::newRow("full scale") << 32767 << 0x80 << 32124;
        QTest::newRow("clip point") << 32635 << 0x80 << 32124;
        QTest::newRow("most negative") << -32768 << 0x00 << -32124;
        QTest::newRow("minus one") << -1 << 0x7F << 0;
        QTest::newRow("one") << 1 << 0xFF << 0;
    }
    void mulawEdges()
    {
        QFETCH(int, sample);
        QFETCH(int, byte);
        QFETCH(int, decoded);
        QCOMPARE(int(Mulaw::encodeOne(qint16(sample))), byte);
        QCOMPARE(int(Mulaw::decodeOne(quint8(byte))), decoded);
    }

    void mulawRoundTripOverEverySample()
    {
        std::vector<qint16> all(65536);
        for (int i = 0; i < 65536; ++i)
            all[size_t(i)] = qint16(i - 32768);
        std::vector<quint8> coded(all.size());
        std::vector<qint16> back(all.size());
        Mulaw::encode(all.data(), int(all.size()), coded.data());
        Mulaw::decode(coded.data(), int(coded.size()), back.data());
        for (size_t i = 0; i < all.size(); ++i) {
            const int s = all[i];
            // Undoing the inversion exposes the three exponent bits, and the step doubles with
            // each exponent. For 32635 the code 0x80 gives 0x7F and exponent 7, so the bound is 4
            // << 7 = 512, and the actual error is 32635 - 32124 = 511. Past the clip point the
            // bound is the exact distance to 32124, for example 643 for 32767.
            const int exponent = ((coded[i] ^ 0xFF) >> 4) & 7;
            // Each code stands for the middle of its step, so the error is at most half a step;
            // beyond the clip point the code is the loudest one.
            const int bound = std::abs(s) > Mulaw::CLIP ? std::abs(s) - 32124 : 4 << exponent;
            QVERIFY2(std::abs(back[i] - s) <= bound,
                     qPrintable(QStringLiteral("sample %1 came back as %2").arg(s).arg(back[i])));
            // A decoded value must survive another round trip unchanged. Values are compared, not
            // codes, because 0x7F and 0xFF both decode to 0.
            QCOMPARE(Mulaw::decodeOne(Mulaw::encodeOne(back[i])), back[i]);
        }
    }

    void highPassRejectsDc()
    {
        HighPass hp(rate);
        double y = 1.0;
        for (int i = 0; i < int(rate); ++i)
            y = hp.process(0.5);
        QVERIFY2(std::abs(y) < 1e-9, qPrintable(QStringLiteral("DC left: %1").arg(y)));
        // After a reset, silence must give exact silence; a filter that still remembered the 0.5
        // input would answer with a jump.
        hp.reset();
        QCOMPARE(hp.process(0.0), 0.0);
    }

    void highPassResponse_data()
    {
        QTest::addColumn<double>("freq");
        QTest::addColumn<double>("lowDb");
        QTest::addColumn<double>("highDb");
        // The cutoff is the -3 dB point. 30 Hz separates filter orders: a second-order Butterworth
        // slope gives about -22.6 dB there, while a first-order one reaches only about -11.6 dB
        // and would miss the band.
        QTest::newRow("cutoff") << 110.0 << -3.3 << -2.7;
        QTest::newRow("hum, far below") << 30.0 << -30.0 << -20.0;
        QTest::newRow("speech") << 1000.0 << -0.1 << 0.1;
    }
    void highPassResponse()
    {
        QFETCH(double, freq);
        QFETCH(double, lowDb);
        QFETCH(double, highDb);
        const double db = highPassGainDb(freq);
        QVERIFY2(db >= lowDb && db <= highDb,
                 qPrintable(QStringLiteral("%1 Hz came out at %2 dB").arg(freq).arg(db)));
    }

    void aecKernelsMatchThePlainLoop_data()
    {
        QTest::addColumn<AecKernels::Path>("path");
        QTest::newRow("portable") << AecKernels::Path::Portable;
        QTest::newRow("avx2") << AecKernels::Path::Avx2;
    }
    void aecKernelsMatchThePlainLoop()
    {
        QFETCH(AecKernels::Path, path);
        if (!AecKernels::available(path))
            QSKIP("this processor lacks the instructions");
        const AecKernels plain = AecKernels::of(AecKernels::Path::Plain);
        const AecKernels fast = AecKernels::of(path);
        Noise noise(7);
        // Lengths around the vector widths and the canceller's own, at every start offset that
        // the sliding window takes.
        for (int n : {1, 7, 8, 31, 33, 3072}) {
            // Three spare elements are exactly enough: the fused call below starts at offset + 1,
            // at most 3, and reads n values from there.
            std::vector<float> w(size_t(n) + 3), x(size_t(n) + 3);
            for (size_t i = 0; i < w.size(); ++i) {
                w[i] = float(noise.next() * 0.01);
                x[i] = float(noise.next());
            }
            for (int offset = 0; offset < 3; ++offset) {
                // Summing in another order gives rounding errors that grow with the size of the
                // terms, not with the result, which may cancel to almost nothing. The tolerance
                // therefore scales with the sum of absolute products.
                double scale = 0.0;
                for (int k = 0; k < n; ++k)
                    scale += std::abs(double(w[size_t(k)]) * x[size_t(offset + k)]);
                const float a = plain.dot(w.data(), x.data() + offset, n);
                const float b = fast.dot(w.data(), x.data() + offset, n);
                QVERIFY2(
                    std::abs(a - b) <= 1e-5 * scale,
                    qPrintable(QStringLiteral("dot over %1: %2 against %3").arg(n).arg(b).arg(a)));
                // Both kernels start from copies of the same weights. The comparison runs over the
                // three spare elements too, so a write past n is noticed.
                std::vector<float> wa = w, wb = w;
                plain.update(wa.data(), x.data() + offset, 0.37f, n);
                fast.update(wb.data(), x.data() + offset, 0.37f, n);
                for (size_t k = 0; k < wa.size(); ++k)
                    QVERIFY2(std::abs(wa[k] - wb[k]) <= 1e-6f * (1.0f + std::abs(wa[k])),
                             "the update changes the same weights by the same amounts");
                // The fused form: the same update, and the next window's sum but its newest term.
                if (!fast.updateThenDot)
                    continue;
                // The history slides toward lower addresses: the next window starts at offset, one
                // before the samples used for this update. There weight 0 meets the newest sample,
                // and weights 1 to n - 1 meet samples already known here. The fused call returns
                // that second part, computed with the updated weights; for n = 1 nothing is left
                // and the sum is 0.
                std::vector<float> wc = w;
                const float partial =
                    fast.updateThenDot(wc.data(), x.data() + offset + 1, 0.37f, n);
                std::vector<float> wd = w;
                plain.update(wd.data(), x.data() + offset + 1, 0.37f, n);
                const float expected =
                    n > 1 ? plain.dot(wd.data() + 1, x.data() + offset + 1, n - 1) : 0.0f;
                // scale was taken from the old weights and another alignment, so it is only an
                // estimate here; the added 1e-3 leaves some room when it is tiny, as it can be for
                // n = 1.
                QVERIFY2(std::abs(partial - expected) <= 1e-5 * (scale + 1e-3),
                         qPrintable(QStringLiteral("fused over %1: %2 against %3")
                                        .arg(n)
                                        .arg(partial)
                                        .arg(expected)));
                for (size_t k = 0; k < wc.size(); ++k)
                    QVERIFY(std::abs(wc[k] - wd[k]) <= 1e-6f * (1.0f + std::abs(wd[k])));
            }
        }
    }

    // The fast paths sum in another order; over a second of adaptation, with a wrap of the
    // history every 3072 samples, their output stays within a hair of the plain loop's.
    void aecPathsTrackThePlainLoop_data() { aecKernelsMatchThePlainLoop_data(); }
    void aecPathsTrackThePlainLoop()
    {
        QFETCH(AecKernels::Path, path);
        if (!AecKernels::available(path))
            QSKIP("this processor lacks the instructions");
        // The two cancellers differ only in kernel path and receive identical samples, so every
        // difference in output comes from the kernels.
        Aec plain(3072, 0.25f, AecKernels::Path::Plain), fast(3072, 0.25f, path);
        Noise noise(9);
        std::vector<double> ref(16000);
        double worst = 0.0;
        for (size_t i = 0; i < ref.size(); ++i) {
            ref[i] = noise.next() * 0.3;
            // Far-end pauses make the canceller skip samples, and double talk freezes it.
            if (i % 5000 > 4600)
                ref[i] = 0.0;
            // The echo is the reference 300 samples late at half strength. Between samples 9000
            // and 11000 independent noise plays the near talker.
            const double mic = (i >= 300 ? 0.5 * ref[i - 300] : 0.0) +
                               (i > 9000 && i < 11000 ? noise.next() * 0.5 : 0.0);
            worst =
                std::max(worst, std::abs(plain.process(mic, ref[i]) - fast.process(mic, ref[i])));
            // The freeze decision is checked on each sample, because a path that froze earlier or
            // later would go on with different weights.
            QCOMPARE(fast.frozen(), plain.frozen());
        }
        QVERIFY2(worst < 1e-4, qPrintable(QStringLiteral("outputs differ by %1").arg(worst)));
    }

    void aecWithSilentReferencePassesMicUntouched()
    {
        Aec aec(3072);
        Noise noise(1);
        // 4000 samples are more than the 3072 the canceller spans, so its whole history has been
        // replaced at least once.
        for (int i = 0; i < 4000; ++i) {
            const double mic = noise.next() * 0.8;
            QCOMPARE(aec.process(mic, 0.0), mic);
        }
        QVERIFY(!aec.frozen());
        for (float w : aec.weights())
            QVERIFY2(w == 0.0f, "nothing is learnt without a far end");
    }

    // The player's speakers come back through the microphone, late and quieter.
    void aecCancelsADelayedCopy_data()
    {
        QTest::addColumn<AecKernels::Path>("path");
        QTest::addColumn<int>("delay");
        // Delays must stay below the 3072 samples the canceller spans. At 16 kHz, 2500 samples are
        // about 156 ms.
        QTest::newRow("short path") << AecKernels::Path::Avx2 << 40;
        QTest::newRow("long path") << AecKernels::Path::Avx2 << 2500;
        QTest::newRow("long path, portable") << AecKernels::Path::Portable << 2500;
    }
    void aecCancelsADelayedCopy()
    {
        QFETCH(AecKernels::Path, path);
        QFETCH(int, delay);
        Aec aec(3072, 0.25f, path);
        Noise noise(3);
        const size_t n = size_t(5 * rate);
        std::vector<double> ref(n), mic(n), out(n);
        for (size_t i = 0; i < n; ++i) {
            ref[i] = noise.next() * 0.3;
            mic[i] = i >= size_t(delay) ? 0.5 * ref[i - size_t(delay)] : 0.0;
            out[i] = aec.process(mic[i], ref[i]);
        }
        const size_t second = size_t(rate);
        // The early window starts at delay, since there is no echo before it, and lasts a quarter
        // of a second. The late one is the last half second. A ratio of 100 means the residual
        // fell by at least 20 dB.
        const double early = power(out, size_t(delay), size_t(delay) + second / 4);
        const double late = power(out, n - second / 2, n);
        // Echo power against what is left of it: 30 dB means that less than a thousandth of the
        // power remains.
        const double erle = 10.0 * std::log10(power(mic, n - second / 2, n) / late);
        QVERIFY2(late < early / 100.0, "the residual decays");
        QVERIFY2(erle > 30.0, qPrintable(QStringLiteral("echo return loss enhancement after 5 s: "
                                                        "%1 dB")
                                             .arg(erle)));
        QVERIFY(!aec.frozen());

        // When the far end falls silent, the microphone passes as it is once the echo path
        // holds no more of it.
        for (int i = 0; i < 3072; ++i)
            aec.process(0.0, 0.0);
        QCOMPARE(aec.process(0.25, 0.0), 0.25);
        aec.reset();
        for (float w : aec.weights())
            QVERIFY(w == 0.0f);
    }

    void aecFreezesWhileThePlayerTalks()
    {
        Aec aec(512);
        Noise far(5), near(6);
        std::vector<double> ref(1024, 0.0);
        // Learn the echo first, with the player silent.
        int i = 0;
        // ref is a ring of 1024 samples, which is ample for a delay of 20. The guard keeps the
        // index from going negative at the start. The newest reference must be stored before
        // process is called with it.
        auto echoOf = [&](int at) {
            return at >= 20 ? 0.4 * ref[size_t(at - 20) % ref.size()] : 0.0;
        };
        for (; i < 16000; ++i) {
            ref[size_t(i) % ref.size()] = far.next() * 0.1;
            aec.process(echoOf(i), ref[size_t(i) % ref.size()]);
        }
        QVERIFY(!aec.frozen());
        // Then the player speaks loudly over the far end.
        std::vector<float> learnt;
        int frozenAt = -1;
        for (; i < 32000; ++i) {
            ref[size_t(i) % ref.size()] = far.next() * 0.1;
            // The near voice peaks at 0.5 while the echo stays within 0.04, so the microphone
            // holds far more than the far end can explain.
            aec.process(echoOf(i) + near.next() * 0.5, ref[size_t(i) % ref.size()]);
            if (aec.frozen() && frozenAt < 0) {
                frozenAt = i;
                // The weights are copied at the first frozen sample, so the exact comparison at
                // the end covers the rest of the talk.
                learnt = aec.weights();
            }
            if (frozenAt >= 0)
                QVERIFY2(aec.frozen(), "stays frozen while the player keeps talking");
        }
        // If the canceller never froze, frozenAt is still -1 and fails the lower bound. The upper
        // bound allows 2000 samples, or 125 ms.
        QVERIFY2(frozenAt >= 16000 && frozenAt < 16000 + 2000,
                 "freezes within a fraction of a second of double talk");
        QVERIFY2(aec.weights() == learnt, "no weight moves while frozen");
    }

    void gateFollowsTheFloorAndOpensFast()
    {
        NoiseGate gate;
        double g = 1.0;
        // The floor starts at 0.004 and has to come down to the steady level. Once shut, the gate
        // loses 12 % of its gain per frame, so 300 frames are plenty.
        for (int i = 0; i < 300; ++i)
            g = gate.next(0.0015);
        QVERIFY2(std::abs(gate.floor() - 0.0015) < 1e-12, "the floor settles at its minimum");
        QVERIFY2(g < 1e-3, qPrintable(QStringLiteral("steady noise shuts the gate: %1").arg(g)));
        double before = g;
        // Starting near 0, the gain goes to about 0.55, 0.80, 0.91, 0.96 and 0.98. A level of
        // 0.015 is ten times the floor, well above the opening threshold of three times.
        for (int i = 0; i < 5; ++i) {
            const double now = gate.next(0.015);
            QVERIFY2(std::abs((1.0 - now) - 0.45 * (1.0 - before)) < 1e-12,
                     "each frame closes 55 % of the gap to fully open");
            before = now;
        }
        // Closing takes its time: 12 % of the gap per frame.
        const double closing = gate.next(0.0);
        QVERIFY(std::abs(closing - before * 0.88) < 1e-12);
        gate.reset();
        QCOMPARE(gate.floor(), 0.004);
        QCOMPARE(gate.gain(), 1.0);
    }

    void gateRampsBetweenItsThresholds()
    {
        // A level between the shut and open thresholds asks for a partial gain, which an
        // open gate reaches by closing slowly.
        NoiseGate gate;
        // The midpoint between 1.35 and 3 times the starting floor: 0.0087.
        const double level = 0.004 * (1.35 + 3.0) / 2.0;
        const double g = gate.next(level);
        const double f = gate.floor();
        QVERIFY(std::abs(f - (0.998 * 0.004 + 0.002 * level)) < 1e-15);
        // The thresholds use the floor as already updated by this same call, about 0.0040094. The
        // target is then about 0.497, and one closing step of 12 % takes the gain from 1 to about
        // 0.940.
        const double target = (level - 1.35 * f) / (3.0 * f - 1.35 * f);
        QVERIFY(target > 0.0 && target < 1.0);
        QVERIFY(std::abs(g - (1.0 + (target - 1.0) * 0.12)) < 1e-12);
    }

    void autoGainTrajectories_data()
    {
        QTest::addColumn<double>("rms");
        QTest::addColumn<double>("want");
        QTest::addColumn<double>("k");
        // The first row lifts 0.055 to 0.11. Bringing 0.001 to that level would take a gain of
        // 110, so the last row rests at the ceiling of 4.
        QTest::newRow("quiet talker, raised slowly") << 0.055 << 2.0 << 0.03;
        QTest::newRow("very loud, pulled down fast") << 1.0 << 0.3 << 0.3;
        QTest::newRow("whisper, raised at most fourfold") << 0.001 << 4.0 << 0.03;
    }
    void autoGainTrajectories()
    {
        QFETCH(double, rms);
        QFETCH(double, want);
        QFETCH(double, k);
        AutoGain agc;
        double expected = 1.0;
        for (int i = 0; i < 400; ++i) {
            // The same recurrence runs beside the object, so each step is checked and not just the
            // end. With k = 0.03 the first gain toward 2 is 1.03, and after 400 steps about
            // 0.000005 of the gap is left.
            expected += (want - expected) * k;
            QVERIFY(std::abs(agc.next(rms) - expected) < 1e-12);
        }
        QVERIFY2(std::abs(agc.gain() - want) < 0.01 * want, "settles at the wanted gain");
        QCOMPARE(agc.next(0.0), agc.gain());
        agc.reset();
        QCOMPARE(agc.gain(), 1.0);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SignalChainTest)
#include "tst_signal_chain.moc"
