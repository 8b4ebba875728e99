// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WavFixture.h"

#include "sound/WavReader.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace velmora;
using namespace velmora::fixture;

namespace {

// Tests the WAV reader and the resampler on data built in memory, so no sound files are needed.
// The helpers turn sample values into little-endian bytes, which the table in reads_data wraps in
// chunks and reads() decodes and compares exactly. The resampling tests generate tones or steady
// signals, convert them and judge the result by its spectrum, by a reference tone or by exact
// values. Rows for files that must be refused carry filler in the last three columns, which
// reads() does not fetch.
QByteArray bytes24(const QList<qint32>& samples)
{
    QByteArray b;
    // Keeping the low three bytes of the 32-bit form preserves two's complement: -0x1000 is
    // 0xFFFFF000 and becomes 00 F0 FF.
    for (qint32 v : samples)
        b += le32(quint32(v)).left(3);
    return b;
}

// Copies the bit pattern with memcpy, since a cast would convert the value and reading through
// another pointer type is undefined; le32 then fixes the byte order.
QByteArray floats32(const QList<float>& samples)
{
    QByteArray b;
    for (float v : samples) {
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        b += le32(bits);
    }
    return b;
}

QByteArray floats64(const QList<double>& samples)
{
    QByteArray b;
    for (double v : samples) {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The low half goes first, which makes the eight bytes little-endian as a whole.
        b += le32(quint32(bits)) + le32(quint32(bits >> 32));
    }
    return b;
}

// The extensible header: the encoding is named in the first two bytes of its sub-format.
QByteArray extensible(quint16 encoding, quint16 channels, quint32 rate, quint16 bits)
{
    // The 22 is the size of what follows it: 2 bytes of valid bits, 4 of speaker mask, 2 of
    // encoding and 14 that complete the sub-format. The mask is 3 for front left and right, 4 for
    // front centre. The explicit length of 14 is needed because the literal contains zero bytes.
    return fmtBody(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) +
           le32(channels == 2 ? 3 : 4) + le16(encoding) +
           QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

QByteArray withBlockAlign(QByteArray fmt, quint16 blockAlign)
{
    // The block size sits at offset 12, after encoding (2), channels (2), rate (4) and byte rate
    // (4). The byte rate is left as it was.
    fmt.replace(12, 2, le16(blockAlign));
    return fmt;
}

// The level of `hz` in the middle second of a 48 kHz clip, in dB relative to a full-scale
// sine: one bin of a Hann-windowed transform.
double levelDb(const PcmClip& clip, double hz)
{
    // Skips the first and last quarter, where the resampler has no neighbours on one side. Samples
    // are indexed by frame, so the clip must be mono.
    const qsizetype from = clip.frames() / 4;
    const qsizetype count = clip.frames() / 2;
    double re = 0, im = 0, windowSum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // The Hann window fades both ends to zero, which keeps a strong tone from leaking into the
        // distant frequency being measured.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count));
        const double v = clip.samples[size_t(from + i)] / 32768.0 * w;
        const double phase = 2 * std::numbers::pi * hz * double(i) / clip.sampleRate;
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
        windowSum += w;
    }
    // Dividing by the window's sum undoes its loss of level, and the factor 2 makes up for the
    // half of a real sine's energy that lies at the negative frequency. A full-scale sine thus
    // gives 1, or 0 dB.
    const double amplitude = 2 * std::hypot(re, im) / windowSum;
    // The floor of 1e-12 caps silence at -240 dB instead of taking the logarithm of zero.
    return 20 * std::log10(std::max(amplitude, 1e-12));
}

// Starts at phase zero, so tones of the same pitch at two rates line up in time. The amplitude
// must not exceed 32767, or the cast to 16 bits overflows.
PcmClip tone(int rate, double hz, double amplitude, int seconds = 1)
{
    PcmClip clip{rate, 1, {}};
    for (int i = 0; i < rate * seconds; ++i)
        clip.samples.push_back(
            qint16(std::lrint(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate))));
    return clip;
}

} // namespace

class WavReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void resamples_data();
    void resamples();
    void sameRateIsUnchanged();
    void loopSeamStaysSmooth();
    void resamplingKeepsDuration();
};

// Each row gives the file, whether it should decode, and the rate, channels and interleaved
// samples expected.
void WavReaderTest::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<qint16>>("samples");

    const QByteArray monoFmt = fmtBody(1, 1, 22050, 16);
    const QByteArray data = samples16({0, 1000, -1000, 32767, -32768});
    const QList<qint16> decoded{0, 1000, -1000, 32767, -32768};
    const QList<qint16> none;

    QTest::newRow("16-bit mono") << riff({{"fmt ", monoFmt}, {"data", data}}) << true << 22050 << 1
                                 << decoded;
    QTest::newRow("16-bit stereo")
        << riff({{"fmt ", fmtBody(1, 2, 44100, 16)}, {"data", samples16({1, -2, 3, -4})}}) << true
        << 44100 << 2 << QList<qint16>{1, -2, 3, -4};
    // Mu-law has two codes for zero, 0xFF and 0x7F, and its largest magnitude is 32124, not 32767.
    QTest::newRow("mu-law") << riff({{"fmt ", fmtBody(7, 1, 12000, 8)},
                                     {"data", QByteArray("\xFF\x7F\x80\x00", 4)}})
                            << true << 12000 << 1 << QList<qint16>{0, 0, 32124, -32124};
    QTest::newRow("mu-law with fact chunk, as sox writes it")
        << riff({{"fmt ", fmtBody(7, 1, 12000, 8) + le16(0)},
                 {"fact", le32(2)},
                 {"data", QByteArray("\xFF\x80", 2)}})
        << true << 12000 << 1 << QList<qint16>{0, 32124};
    // A chunk of three bytes is followed by a pad byte that its size does not count; a reader that
    // ignored it would look for the next chunk one byte early.
    QTest::newRow("odd-sized chunk is padded")
        << riff({{"fmt ", monoFmt}, {"LIST", "abc"}, {"data", data}}) << true << 22050 << 1
        << decoded;
    // The samples cannot be decoded when they are met, since their format is not yet known.
    QTest::newRow("format after data")
        << riff({{"data", data}, {"fmt ", monoFmt}}) << true << 22050 << 1 << decoded;
    QTest::newRow("extensible header naming PCM")
        << riff({{"fmt ", fmtBody(0xFFFE, 1, 22050, 16) + le16(22) + le16(16) + le32(4) + le16(1) +
                              QByteArray(14, '\x01')},
                 {"data", data}})
        << true << 22050 << 1 << decoded;
    // The third value of a chunk is the size its header claims: 1000 here, against the 10 bytes
    // present.
    QTest::newRow("data size past the end plays what is there")
        << riff({{"fmt ", monoFmt}, {"data", data, 1000}}) << true << 22050 << 1 << decoded;
    // The largest 32-bit size would turn into -1 or wrap round if added to an offset in 32-bit
    // arithmetic.
    QTest::newRow("data size 0xFFFFFFFF plays what is there")
        << riff({{"fmt ", monoFmt}, {"data", data, 0xFFFFFFFFu}}) << true << 22050 << 1 << decoded;
    // Five bytes hold two 16-bit samples and one stray byte.
    QTest::newRow("half a sample at the end is dropped")
        << riff({{"fmt ", monoFmt}, {"data", samples16({5, 6}) + "\x07"}}) << true << 22050 << 1
        << QList<qint16>{5, 6};
    // Unlike an oversized data chunk, this one hides the chunks after it, so no samples can be
    // found.
    QTest::newRow("chunk size 0xFFFFFFFF before data")
        << riff({{"fmt ", monoFmt}, {"junk", "xx", 0xFFFFFFFFu}, {"data", data}}) << false << 0 << 0
        << none;
    QTest::newRow("no data chunk") << riff({{"fmt ", monoFmt}}) << false << 0 << 0 << none;
    QTest::newRow("fmt missing") << riff({{"data", data}}) << false << 0 << 0 << none;
    // Only 8 of the claimed 16 bytes are there, and half a format cannot be used the way half the
    // samples can.
    QTest::newRow("fmt runs past the end")
        << riff({{"fmt ", monoFmt.left(8), 16}}) << false << 0 << 0 << none;
    // Fourteen bytes end just before the bits-per-sample field.
    QTest::newRow("fmt too short")
        << riff({{"fmt ", monoFmt.left(14)}, {"data", data}}) << false << 0 << 0 << none;
    QTest::newRow("empty data") << riff({{"fmt ", monoFmt}, {"data", {}}}) << false << 0 << 0
                                << none;
    // The RIFF header takes 12 bytes, so 18 leaves 6 of the 8 bytes of the chunk header.
    QTest::newRow("cut inside the first chunk header")
        << riff({{"fmt ", monoFmt}, {"data", data}}).left(18) << false << 0 << 0 << none;
    // The common forms other tools write, each read into 16 bits.
    QTest::newRow("8-bit unsigned at 11 kHz")
        << riff({{"fmt ", fmtBody(1, 1, 11025, 8)}, {"data", QByteArray("\x80\xFF\x00\xC0", 4)}})
        << true << 11025 << 1 << QList<qint16>{0, 32512, -32768, 16384};
    // The low byte decides the rounding: 0x56 is under half of 256 and leaves 0x1234, 0xC0 is over
    // and gives 0x1235. Rounding 0x7FFFFF up would reach 32768, so it is held at 32767.
    QTest::newRow("24-bit PCM, rounded to 16")
        << riff({{"fmt ", fmtBody(1, 1, 22050, 24)},
                 {"data", bytes24({0, 0x123456, 0x1234C0, -0x1000, 0x7FFFFF, -0x800000})}})
        << true << 22050 << 1 << QList<qint16>{0, 0x1234, 0x1235, -16, 32767, -32768};
    QTest::newRow("24-bit stereo, extensible header")
        << riff({{"fmt ", extensible(1, 2, 48000, 24)},
                 {"data", bytes24({0x7FFF00, -0x100, 256, 0})}})
        << true << 48000 << 2 << QList<qint16>{32767, -1, 1, 0};
    // One 16-bit step is 0x10000 here, and the largest input would round to 32768, so it is
    // clamped.
    QTest::newRow("32-bit PCM") << riff({{"fmt ", fmtBody(1, 1, 44100, 32)},
                                         {"data", le32(0x7FFFFFFF) + le32(0x80000000u) +
                                                      le32(0x10000) + le32(0xFFFF0000u)}})
                                << true << 44100 << 1 << QList<qint16>{32767, -32768, 1, -1};
    // Floats scale by 32768, so 0.5 gives 16384, while 1.0 and anything above it must stop at
    // 32767. Only -1.0 reaches the full -32768.
    QTest::newRow("32-bit float stereo at 44.1 kHz")
        << riff({{"fmt ", fmtBody(3, 2, 44100, 32)},
                 {"fact", le32(3)},
                 {"data", floats32({0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f})}})
        << true << 44100 << 2 << QList<qint16>{0, 16384, -16384, 32767, -32768, 32767};
    // Converting a not-a-number to an integer is undefined in C++, so the reader has to handle it
    // before the conversion.
    QTest::newRow("32-bit float, extensible header, not-a-number is silence")
        << riff({{"fmt ", extensible(3, 1, 32000, 32)},
                 {"data", floats32({0.25f, std::numeric_limits<float>::quiet_NaN()})}})
        << true << 32000 << 1 << QList<qint16>{8192, 0};
    QTest::newRow("64-bit float") << riff({{"fmt ", fmtBody(3, 1, 8000, 64)},
                                           {"data", floats64({-0.25, 0.125})}})
                                  << true << 8000 << 1 << QList<qint16>{-8192, 4096};
    // A-law has no code for zero; its quietest values are 8 and -8.
    QTest::newRow("A-law") << riff({{"fmt ", fmtBody(6, 1, 8000, 8)},
                                    {"data", QByteArray("\xD5\x55\xAA\x2A", 4)}})
                           << true << 8000 << 1 << QList<qint16>{8, -8, 32256, -32256};
    QTest::newRow("mu-law, extensible header")
        << riff({{"fmt ", extensible(7, 1, 12000, 8)}, {"data", QByteArray("\xFF\x80", 2)}}) << true
        << 12000 << 1 << QList<qint16>{0, 32124};
    // Each frame takes 4 bytes but holds one 2-byte sample; the 99s are filler that must not be
    // heard.
    QTest::newRow("padded frames follow the block size")
        << riff({{"fmt ", withBlockAlign(fmtBody(1, 1, 22050, 16), 4)},
                 {"data", samples16({5, 99, 6, 99})}})
        << true << 22050 << 1 << QList<qint16>{5, 6};
    // The data would decode as 16-bit, so this row and the next two show that the format alone
    // leads to refusal.
    QTest::newRow("12-bit PCM") << riff({{"fmt ", fmtBody(1, 1, 22050, 12)}, {"data", data}})
                                << false << 0 << 0 << none;
    QTest::newRow("16-bit float") << riff({{"fmt ", fmtBody(3, 1, 22050, 16)}, {"data", data}})
                                  << false << 0 << 0 << none;
    QTest::newRow("ADPCM") << riff({{"fmt ", fmtBody(2, 1, 22050, 4)}, {"data", data}}) << false
                           << 0 << 0 << none;
    QTest::newRow("three channels")
        << riff({{"fmt ", fmtBody(1, 3, 22050, 16)}, {"data", data}}) << false << 0 << 0 << none;
    QTest::newRow("rate 0") << riff({{"fmt ", fmtBody(1, 1, 0, 16)}, {"data", data}}) << false << 0
                            << 0 << none;
    // The length is given because the size field contains zero bytes, which would otherwise end
    // the string.
    QTest::newRow("RIFF but not WAVE")
        << QByteArray("RIFF\x04\0\0\0AVI ", 12) << false << 0 << 0 << none;
    QTest::newRow("not RIFF") << QByteArray("OggS\0\x02\0\0\0\0\0\0\0\0") << false << 0 << 0
                              << none;
    QTest::newRow("empty file") << QByteArray() << false << 0 << 0 << none;
}

void WavReaderTest::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, plays);

    const std::optional<PcmClip> clip = readWav(file);
    QVERIFY2(clip.has_value() == plays,
             plays ? "the file should decode" : "the file should be refused, not decoded");
    // The remaining columns mean nothing for a refused file, and there is no clip to dereference.
    if (!plays)
        return;
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QList<qint16>, samples);
    QCOMPARE(clip->sampleRate, rate);
    QCOMPARE(clip->channels, channels);
    // Copies the samples into a QList because the comparison needs the same type on both sides.
    QCOMPARE(QList<qint16>(clip->samples.begin(), clip->samples.end()), samples);
}

void WavReaderTest::resamples_data()
{
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("toRate");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("imageHz");

    // A tone high in the band keeps its level; what linear interpolation left as an image
    // (the mirror of the tone about the source's Nyquist frequency, folded into the output's
    // band) is gone.
    QTest::newRow("22.05 kHz") << 22050 << 48000 << 9000.0 << 13050.0;
    // The mirror of 18000 Hz is 44100 - 18000 = 26100 Hz, above the output's 24000 Hz limit, so it
    // folds to 48000 - 26100 = 21900 Hz. The other upsampled rows stay below the limit and are
    // just the source rate minus the tone.
    QTest::newRow("44.1 kHz") << 44100 << 48000 << 18000.0 << 21900.0;
    QTest::newRow("16 kHz") << 16000 << 48000 << 6500.0 << 9500.0;
    QTest::newRow("11.025 kHz") << 11025 << 48000 << 4500.0 << 6525.0;
    QTest::newRow("12 kHz") << 12000 << 48000 << 5000.0 << 7000.0;
    // Lowering the rate: a tone above the new Nyquist frequency must not fold back into the
    // band as an alias.
    QTest::newRow("96 kHz, tone beyond the new band") << 96000 << 48000 << 30000.0 << 18000.0;
}

void WavReaderTest::resamples()
{
    QFETCH(int, fromRate);
    QFETCH(int, toRate);
    QFETCH(double, toneHz);
    QFETCH(double, imageHz);

    const double amplitude = 16000;
    // Two seconds, so that the level is measured over the middle second, clear of both ends.
    const PcmClip out = resampled(tone(fromRate, toneHz, amplitude, 2), toRate);
    QCOMPARE(out.sampleRate, toRate);
    QCOMPARE(out.frames(), qsizetype(2 * toRate));
    // 16000 of 32768 is about -6.2 dB, so the unwanted frequency must measure below about -76.2
    // dB.
    const double input = 20 * std::log10(amplitude / 32768.0);
    const double kept = levelDb(out, toneHz);
    const double image = levelDb(out, imageHz);
    qInfo("image %.1f dB below the tone, tone change %.3f dB", input - image, kept - input);
    // A tone at or above the output's Nyquist frequency cannot be kept; the 30000 Hz row is
    // checked only for its alias.
    if (toneHz < toRate / 2.0)
        QVERIFY2(std::abs(kept - input) < 0.1,
                 qPrintable(QStringLiteral("the tone should keep its level: %1 dB, not %2 dB")
                                .arg(input)
                                .arg(kept)));
    QVERIFY2(image < input - 70,
             qPrintable(QStringLiteral("at %1 Hz %2 dB: should be 70 dB under the tone's %3 dB")
                            .arg(imageHz)
                            .arg(image)
                            .arg(input)));
}

void WavReaderTest::sameRateIsUnchanged()
{
    // Two stereo frames. The comparison is exact, so filtering or rounding at an equal rate would
    // fail it.
    const PcmClip clip{48000, 2, {7, -7, 1, 2}};
    const PcmClip out = resampled(clip, 48000);
    QCOMPARE(out.samples, clip.samples);
}

void WavReaderTest::loopSeamStaysSmooth()
{
    // A whole number of periods loops without a seam; resampled as a loop it still does, all
    // the way round to its first sample.
    const PcmClip loop = tone(16000, 500, 10000);
    // At 16000 Hz a period of 500 Hz is 32 samples, so the second holds 500 whole periods. With
    // looped edges the filter must take its missing neighbours from the other end of the clip.
    const PcmClip out = resampled(loop, 48000, Edges::Loop);
    const PcmClip reference = tone(48000, 500, 10000);
    int worst = 0;
    for (qsizetype i = 0; i < out.frames(); ++i)
        worst = std::max(worst, std::abs(out.samples[size_t(i)] - reference.samples[size_t(i)]));
    // Allows 8 steps at an amplitude of 10000, room for rounding and filter ripple but not for a
    // click at the seam.
    QVERIFY2(worst <= 8, qPrintable(QStringLiteral("the loop differs by %1").arg(worst)));
}

void WavReaderTest::resamplingKeepsDuration()
{
    // One second at each shipped rate is one second at the engine's rate, and a steady signal
    // stays steady (no clicks from interpolating past the end).
    for (int rate : {11025, 12000, 16000, 22050, 44100, 96000}) {
        // The rates include awkward ratios: 48000 / 11025 is 640 / 147, so the output length
        // depends on careful rounding. Requiring exactly 1234 also checks that the filter's gain
        // is one at the edges.
        PcmClip clip{rate, 1, std::vector<qint16>(size_t(rate), 1234)};
        const PcmClip out = resampled(clip, 48000);
        QCOMPARE(out.frames(), 48000);
        QVERIFY2(
            std::all_of(out.samples.begin(), out.samples.end(), [](qint16 s) { return s == 1234; }),
            "a steady input should resample to the same steady value");
    }
}

// The functions under test need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(WavReaderTest)
#include "tst_wav_reader.moc"
