// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/RecordingBackend.h"
#include "sound/WavReader.h"

#include <QFile>
#include <QResource>
#include <QSet>
#include <QTest>

using namespace velmora;

namespace {

// Gives an empty array both for a path that can't be opened and for an empty file, so callers
// check the content rather than an error.
QByteArray resource(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The speech clips as the client loads them from its archive.
class ClipArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void idsAreTheDigestsOfTheirText();
    void theFootballLinesAreRecorded();
};

void ClipArchiveTest::initTestCase()
{
    // The ":/clips/" paths read below exist only once this archive is registered, and Qt Test runs
    // this function before the tests.
    QVERIFY2(QResource::registerResource(QStringLiteral(VELMORA_RESOURCE_ARCHIVE)),
             "the packed resource archive should register");
}

void ClipArchiveTest::idsAreTheDigestsOfTheirText()
{
    const QList<QByteArray> lines = resource(":/clips/index.tsv").split('\n');
    QSet<QString> keys;
    int count = 0;
    for (const QByteArray& line : lines) {
        // A newline at the end of the index leaves an empty last piece after the split. A missing
        // index gives only empty input, so the count of 448 below fails.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 2);
        const QString text = QString::fromUtf8(fields[0]);
        const QString id = QString::fromUtf8(fields[1]);
        QCOMPARE(id, Clips::idOf(text));
        const QByteArray file = resource(":/clips/" + id + ".wav");
        QVERIFY2(!file.isEmpty(), qPrintable(text + " should have its recording " + id));
        const std::optional<PcmClip> clip = readWav(file);
        QVERIFY2(clip && clip->sampleRate == 12000 && clip->channels == 1,
                 qPrintable(id + " should be 12 kHz mono"));
        // With one channel, one byte per sample makes the data size equal the frame count; 16-bit
        // samples would give twice as many bytes.
        QVERIFY2(wavData(file) && wavData(file)->size() == clip->frames(),
                 qPrintable(id + " should be one byte of µ-law per sample"));
        keys.insert(Clips::norm(text));
        ++count;
    }
    QCOMPARE(count, 448);
    // 448 lines give 447 normalised keys, so exactly one line repeats the key of another. A
    // further collision would lower this number even though each line has its own recording.
    QCOMPARE(keys.size(), 447);
}

void ClipArchiveTest::theFootballLinesAreRecorded()
{
    AudioEngine engine(std::make_unique<RecordingBackend>());
    Clips clips(engine);
    for (const QString& line :
         {QStringLiteral("هدف"), QStringLiteral("قرا زاوية التسديد وتصدى للكرة ببراعة"),
          QStringLiteral("بعيدة عن المرمى تماما"), QStringLiteral("تَسْدِيدٌ عَلَى المرمى."),
          QStringLiteral("المباراة على وشك البدء")})
        QVERIFY2(clips.has(line), qPrintable(line + " should have a recording"));
}

QTEST_GUILESS_MAIN(ClipArchiveTest)
#include "tst_clip_archive.moc"
