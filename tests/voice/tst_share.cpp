/*
 * Checks how captured sound becomes 8 kHz mono and which capture device is picked for it. The
 * synthetic frames carry their own position as their value, so a sample that comes out tells which
 * input frame it was taken from. The resampler hands finished chunks to a callback, and the tests
 * judge those chunks and the bytes still pending. Device choice runs on hand-made descriptions, so
 * it needs no sound hardware. Slots ending in _data fill the rows that Qt Test feeds to the slot
 * of the same name.
 */
#include "voice/ShareResampler.h"

#include <QTest>
#include <QtEndian>

#include <vector>

using namespace velmora;

Q_DECLARE_METATYPE(QList<ShareDevice>)

namespace {

// `frames` interleaved frames whose every channel holds the frame's number (mod 30000).
QByteArray numbered(qint64 from, int frames, int channels)
{
    // Equal channels make the mono mix equal to the frame number. The wrap at 30000 keeps values
    // inside a qint16: frame 44100 holds 14100.
    QByteArray out(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            qToLittleEndian(qint16((from + f) % 30000), out.data() + 2 * (f * channels + c));
    return out;
}

ShareDevice device(const QString& name, const QString& description, QList<QPair<int, int>> formats)
{
    // The lambda holds its own copy of formats, since it is called after the parameter is gone.
    return {name, description, [formats](int rate, int channels) {
                return formats.contains(qMakePair(rate, channels));
            }};
}

} // namespace

class ShareTest : public QObject
{
    Q_OBJECT
private slots:
    // Reads of odd sizes, as a device gives them: the step's fraction carries across them.
    void picksEightThousandASecond_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("readFrames");
        QTest::newRow("44.1 kHz stereo, half-second reads") << 44100 << 2 << 22050;
        QTest::newRow("44.1 kHz stereo, ragged reads") << 44100 << 2 << 997;
        QTest::newRow("48 kHz stereo") << 48000 << 2 << 4801;
        QTest::newRow("22.05 kHz mono") << 22050 << 1 << 333;
        QTest::newRow("8 kHz mono passes through") << 8000 << 1 << 1234;
    }
    void picksEightThousandASecond()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, readFrames);
        QList<QByteArray> chunks;
        ShareResampler r(rate, channels, [&](const QByteArray& c) { chunks.append(c); });
        qint64 fed = 0;
        // Three whole seconds make 24000 output samples, hence three full chunks and nothing
        // pending. The last read is cut short to end exactly there.
        const qint64 total = qint64(rate) * 3;
        while (fed < total) {
            const int n = int(std::min<qint64>(readFrames, total - fed));
            const QByteArray block = numbered(fed, n, channels);
            r.feed(block.constData(), block.size());
            fed += n;
        }
        QCOMPARE(chunks.size(), 3);
        const double step = double(rate) / 8000.0;
        for (int c = 0; c < chunks.size(); ++c) {
            QCOMPARE(chunks[c].size(), ShareResampler::CHUNK);
            for (int i = 0; i < 8000; i += 397) {
                // Output numbers run on across chunks. At 44.1 kHz the step is 5.5125, so output
                // 397 points at 2188.4625 and must hold frame 2188. The 1e-9 keeps a product that
                // rounds to just under a whole number from falling to the frame before.
                const qint64 out = qint64(c) * 8000 + i;
                // The picked frame is the one the running phase points at, whatever the reads.
                const qint64 expected = qint64(std::floor(double(out) * step + 1e-9)) % 30000;
                QCOMPARE(int(qFromLittleEndian<qint16>(chunks[c].constData() + 2 * i)),
                         int(expected));
            }
        }
        QCOMPARE(r.pending(), qsizetype(0));
    }

    void stereoToMonoRoundsTowardZero()
    {
        QByteArray got;
        ShareResampler r(8000, 2, [&](const QByteArray& c) { got = c; });
        QByteArray frame(4, Qt::Uninitialized);
        qToLittleEndian(qint16(1000), frame.data());
        qToLittleEndian(qint16(-1001), frame.data() + 2);
        // (1000 - 1001) / 2 is -0.5, which must become 0; rounding down would give -1.
        r.feed(frame.constData(), frame.size());
        r.feed(frame.constData(), 3); // a partial frame is no frame
        // Two bytes are the one mono sample made so far. The three stray bytes are dropped, not
        // joined to the next read, which would shift every later sample.
        QCOMPARE(r.pending(), qsizetype(2));
        QByteArray zero(2, '\0');
        // These 7999 frames complete the chunk of 8000 samples; got stays empty until then.
        for (int i = 1; i < 8000; ++i)
            r.feed(frame.constData(), frame.size());
        QCOMPARE(got.left(2), zero);
    }

    void choosesTheDevice_data()
    {
        const QList<QPair<int, int>> all{{44100, 2}, {48000, 2}};
        const QList<QPair<int, int>> mono8{{8000, 1}};
        QTest::addColumn<QList<ShareDevice>>("devices");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("rate");
        // The microphone at index 0 can capture, yet a loopback goes before it. One loopback is
        // recognised by its name, the other by its description.
        QTest::newRow("two loopbacks: the first in order")
            << QList<ShareDevice>{device(QStringLiteral("Mic"), QStringLiteral("Built-in"), all),
                                  device(QStringLiteral("Stereo Mix"), QString(), mono8),
                                  device(QStringLiteral("x"), QStringLiteral("Monitor of Speakers"),
                                         all)}
            << 1 << true << 8000;
        QTest::newRow("no loopback: the first that captures")
            << QList<ShareDevice>{device(QStringLiteral("Dead"), QString(), {}),
                                  device(QStringLiteral("Headset"), QString(), mono8)}
            << 1 << false << 8000;
        // With index -1 the test returns before it looks at loop and rate, so those two values are
        // only filler.
        QTest::newRow("nothing captures")
            << QList<ShareDevice>{device(QStringLiteral("Dead"), QString(), {})} << -1 << false
            << 0;
    }
    void choosesTheDevice()
    {
        QFETCH(QList<ShareDevice>, devices);
        QFETCH(int, index);
        QFETCH(bool, loop);
        QFETCH(int, rate);
        const std::optional<SharePick> pick = pickShareDevice(devices);
        QCOMPARE(pick.has_value(), index >= 0);
        if (!pick)
            return;
        QCOMPARE(pick->index, index);
        QCOMPARE(pick->loop, loop);
        QCOMPARE(pick->rate, rate);
        QCOMPARE(pick->name, devices[index].name);
    }
};

QTEST_GUILESS_MAIN(ShareTest)
#include "tst_share.moc"
