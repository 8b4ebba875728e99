#include "sound/WavFixture.h"

#include "sound/WavReader.h"

#include <QTest>

using namespace velmora;
using namespace velmora::fixture;

class WavReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void resamples_data();
    void resamples();
    void resamplingKeepsDuration();
};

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
    QTest::newRow("mu-law") << riff({{"fmt ", fmtBody(7, 1, 12000, 8)},
                                     {"data", QByteArray("\xFF\x7F\x80\x00", 4)}})
                            << true << 12000 << 1 << QList<qint16>{0, 0, 32124, -32124};
    QTest::newRow("mu-law with fact chunk, as sox writes it")
        << riff({{"fmt ", fmtBody(7, 1, 12000, 8) + le16(0)},
                 {"fact", le32(2)},
                 {"data", QByteArray("\xFF\x80", 2)}})
        << true << 12000 << 1 << QList<qint16>{0, 32124};
    QTest::newRow("odd-sized chunk is padded")
        << riff({{"fmt ", monoFmt}, {"LIST", "abc"}, {"data", data}}) << true << 22050 << 1
        << decoded;
    QTest::newRow("format after data")
        << riff({{"data", data}, {"fmt ", monoFmt}}) << true << 22050 << 1 << decoded;
    QTest::newRow("extensible header naming PCM")
        << riff({{"fmt ", fmtBody(0xFFFE, 1, 22050, 16) + le16(22) + le16(16) + le32(4) + le16(1) +
                              QByteArray(14, '\x01')},
                 {"data", data}})
        << true << 22050 << 1 << decoded;
    QTest::newRow("data size past the end plays what is there")
        << riff({{"fmt ", monoFmt}, {"data", data, 1000}}) << true << 22050 << 1 << decoded;
    QTest::newRow("data size 0xFFFFFFFF plays what is there")
        << riff({{"fmt ", monoFmt}, {"data", data, 0xFFFFFFFFu}}) << true << 22050 << 1 << decoded;
    QTest::newRow("half a sample at the end is dropped")
        << riff({{"fmt ", monoFmt}, {"data", samples16({5, 6}) + "\x07"}}) << true << 22050 << 1
        << QList<qint16>{5, 6};
    QTest::newRow("chunk size 0xFFFFFFFF before data")
        << riff({{"fmt ", monoFmt}, {"junk", "xx", 0xFFFFFFFFu}, {"data", data}}) << false << 0 << 0
        << none;
    QTest::newRow("no data chunk") << riff({{"fmt ", monoFmt}}) << false << 0 << 0 << none;
    QTest::newRow("fmt missing") << riff({{"data", data}}) << false << 0 << 0 << none;
    QTest::newRow("fmt runs past the end")
        << riff({{"fmt ", monoFmt.left(8), 16}}) << false << 0 << 0 << none;
    QTest::newRow("fmt too short")
        << riff({{"fmt ", monoFmt.left(14)}, {"data", data}}) << false << 0 << 0 << none;
    QTest::newRow("empty data") << riff({{"fmt ", monoFmt}, {"data", {}}}) << false << 0 << 0
                                << none;
    QTest::newRow("cut inside the first chunk header")
        << riff({{"fmt ", monoFmt}, {"data", data}}).left(18) << false << 0 << 0 << none;
    QTest::newRow("8-bit PCM") << riff({{"fmt ", fmtBody(1, 1, 22050, 8)}, {"data", "\x80\x80"}})
                               << false << 0 << 0 << none;
    QTest::newRow("24-bit PCM") << riff({{"fmt ", fmtBody(1, 1, 22050, 24)},
                                         {"data", QByteArray(6, '\0')}})
                                << false << 0 << 0 << none;
    QTest::newRow("float") << riff({{"fmt ", fmtBody(3, 1, 22050, 32)}, {"data", data}}) << false
                           << 0 << 0 << none;
    QTest::newRow("three channels")
        << riff({{"fmt ", fmtBody(1, 3, 22050, 16)}, {"data", data}}) << false << 0 << 0 << none;
    QTest::newRow("rate 0") << riff({{"fmt ", fmtBody(1, 1, 0, 16)}, {"data", data}}) << false << 0
                            << 0 << none;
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
    if (!plays)
        return;
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QList<qint16>, samples);
    QCOMPARE(clip->sampleRate, rate);
    QCOMPARE(clip->channels, channels);
    QCOMPARE(QList<qint16>(clip->samples.begin(), clip->samples.end()), samples);
}

void WavReaderTest::resamples_data()
{
    QTest::addColumn<int>("fromRate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<qint16>>("input");
    QTest::addColumn<QList<qint16>>("expected");

    QTest::newRow("doubling interpolates between samples")
        << 24000 << 1 << QList<qint16>{0, 1000} << QList<qint16>{0, 500, 1000, 1000};
    QTest::newRow("stereo sides stay apart")
        << 24000 << 2 << QList<qint16>{0, -1000, 1000, 0}
        << QList<qint16>{0, -1000, 500, -500, 1000, 0, 1000, 0};
    QTest::newRow("halving keeps every other sample")
        << 96000 << 1 << QList<qint16>{1, 2, 3, 4} << QList<qint16>{1, 3};
    QTest::newRow("same rate is unchanged")
        << 48000 << 1 << QList<qint16>{7, -7} << QList<qint16>{7, -7};
}

void WavReaderTest::resamples()
{
    QFETCH(int, fromRate);
    QFETCH(int, channels);
    QFETCH(QList<qint16>, input);
    QFETCH(QList<qint16>, expected);

    PcmClip clip{fromRate, channels, {input.begin(), input.end()}};
    const PcmClip out = resampled(clip, 48000);
    QCOMPARE(out.sampleRate, 48000);
    QCOMPARE(out.channels, channels);
    QCOMPARE(QList<qint16>(out.samples.begin(), out.samples.end()), expected);
}

void WavReaderTest::resamplingKeepsDuration()
{
    // One second at each shipped rate is one second at the engine's rate, and a steady signal
    // stays steady (no clicks from interpolating past the end).
    for (int rate : {16000, 22050, 44100}) {
        PcmClip clip{rate, 1, std::vector<qint16>(size_t(rate), 1234)};
        const PcmClip out = resampled(clip, 48000);
        QCOMPARE(out.frames(), 48000);
        QVERIFY2(
            std::all_of(out.samples.begin(), out.samples.end(), [](qint16 s) { return s == 1234; }),
            "a steady input should resample to the same steady value");
    }
}

QTEST_APPLESS_MAIN(WavReaderTest)
#include "tst_wav_reader.moc"
