// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFixture.h"
#include "sound/AudioEngine.h"
#include "sound/ClipLine.h"
#include "sound/Clips.h"
#include "sound/Commentary.h"
#include "sound/Limiter.h"
#include "sound/RecordingBackend.h"
#include "sound/WavReader.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace velmora;
using namespace velmora::fixture;

namespace {

// µ-law codes whose decoded values tell the lines apart at the output.
constexpr quint8 codeA = 0x90; // +15996
// Clearing the top bit of a µ-law code flips the sign, which gives two pairs. Neighbouring levels
// are at least 8064 apart, far more than the margin label() allows.
constexpr quint8 codeB = 0x10; // -15996
constexpr quint8 codeC = 0xA0; // +7932
constexpr quint8 codeD = 0x20; // -7932

// Mono at 8 bits and 12 kHz, so one byte is one sample: 24000 bytes last two seconds, and `bytes`
// is also the sample count that the fact chunk holds.
QByteArray mulawClip(quint8 code, int bytes)
{
    // As sox writes it: a fact chunk between the format and the data.
    return riff({{"fmt ", fmtBody(7, 1, 12000, 8)},
                 {"fact", le32(quint32(bytes))},
                 {"data", QByteArray(bytes, char(code))}});
}

// A clips folder of its own, the engine on a recorder that the test drains by hand.
class Rig
{
public:
    explicit Rig(int failOpens = 0)
    {
        auto backend = std::make_unique<RecordingBackend>();
        recorder = backend.get();
        // Set before the engine gets the backend, so that it already covers the first attempt to
        // open.
        recorder->failOpens(failOpens);
        engine = std::make_unique<AudioEngine>(std::move(backend));
    }

    // Writes the clip under the id its text hashes to and rewrites the whole index with the new
    // line added. Tests add their clips before the first call to clips().
    void addClip(const QString& text, quint8 code, int bytes)
    {
        const QString id = Clips::idOf(text);
        index += text.toUtf8() + '\t' + id.toUtf8() + '\n';
        QVERIFY(writeFile(dir.filePath(id + ".wav"), mulawClip(code, bytes)));
        QVERIFY(writeFile(dir.filePath("index.tsv"), index));
    }

    // Built on first use rather than in the constructor, so that a test can write its index and
    // files first.
    Clips& clips()
    {
        if (!clips_)
            clips_ = std::make_unique<Clips>(*engine, dir.path());
        return *clips_;
    }

    // Drains the output as a device would, labelling every frame by the line it came from.
    void drain(int maxFrames = 48000 * 10)
    {
        // Counts silent blocks seen while the worker is idle; sound sets it back to zero. Thirty
        // blocks of 1920 frames are 1.2 seconds of output with nothing in it.
        int idle = 0;
        // The frame limit ends the loop if the worker never comes to rest. It applies to all of
        // `heard`, so frames from earlier pulls count towards it.
        while (heard.size() < maxFrames && idle < 30) {
            const std::vector<qint16> block = recorder->pull(1920);
            bool silent = true;
            for (qint16 s : block) {
                heard.append(label(s));
                silent = silent && s == 0;
            }
            if (silent) {
                // Silence alone does not mean the end: the worker may have taken a line and not
                // written it yet. A timeout of zero asks without waiting.
                if (clips().waitUntilIdle(0))
                    ++idle;
                // The recorder is drained faster than real time, so the worker thread needs a
                // moment to write more.
                QThread::msleep(1);
            } else {
                idle = 0;
            }
        }
    }
    // Pulls until `frames` frames of output were heard.
    void pull(int frames)
    {
        // `frames` is a total for `heard`, not an amount to add: after 4800 frames, pull(4800)
        // does nothing. The 1000 rounds keep a test from hanging when no output comes.
        for (int n = 0; n < 1000 && framesOf(0) < frames; ++n) {
            const std::vector<qint16> block = recorder->pull(480);
            for (qint16 s : block)
                heard.append(label(s));
            QThread::msleep(1);
        }
    }
    // A `line` of 0 counts every frame, silence and transitions included; label() never returns 0.
    // `from` limits the count to what was heard after a given moment.
    qsizetype framesOf(char line, qsizetype from = 0) const
    {
        if (line == 0)
            return heard.size() - from;
        return std::count(heard.begin() + from, heard.end(), line);
    }
    // The lines heard in order, each run named once ("AD"). A value passing through another
    // line's level on the way between two lines is no run of its own.
    QString order() const
    {
        QString out;
        for (qsizetype i = 0; i < heard.size();) {
            qsizetype end = i;
            while (end < heard.size() && heard[end] == heard[i])
                ++end;
            const char c = heard[i];
            // Going from A to B the output crosses the levels of C and D, but for fewer than 8
            // frames. A letter equal to the last one is not added, so a line broken by silence, or
            // played twice in a row, shows once.
            if (c != '.' && c != '~' && end - i >= 8 &&
                (out.isEmpty() || out.back() != QLatin1Char(c)))
                out += QLatin1Char(c);
            i = end;
        }
        return out;
    }

    // Only an exact zero is silence. A line's level may be off by less than 40, which leaves room
    // for filter ripple and rounding.
    static char label(qint16 s)
    {
        const auto near = [s](int v) { return std::abs(s - v) < 40; };
        if (s == 0)
            return '.';
        if (near(mulawToLinear(codeA)))
            return 'A';
        if (near(mulawToLinear(codeB)))
            return 'B';
        if (near(mulawToLinear(codeC)))
            return 'C';
        if (near(mulawToLinear(codeD)))
            return 'D';
        return '~'; // a transition between two lines
    }

    QTemporaryDir dir;
    QByteArray index;
    RecordingBackend* recorder = nullptr;
    std::unique_ptr<AudioEngine> engine;
    // One label per output frame, so positions and counts in it are times: 48 entries make a
    // millisecond.
    QList<char> heard;

private:
    // Declared last and so destroyed first: the clips and their worker end while the engine and
    // the folder still exist.
    std::unique_ptr<Clips> clips_;
};

// Four output frames per byte of a 12 kHz line on the 48 kHz engine.
constexpr int framesPerByte = 4;
// What the output holds back after the line's own buffer: the interpolating filter's reach and
// the mixer's look-ahead.
constexpr int heldBack = 2 * ClipLine::zeroCrossings * framesPerByte + Limiter::lookAhead;

} // namespace

// In the tests with a Rig two threads take part: play() leaves a key in the slot for the worker,
// which writes the clip to its line, while the test acts as the device by pulling. Output time
// passes only with those pulls, but the worker's own waits run on the real clock.
class ClipsTest : public QObject
{
    Q_OBJECT

private slots:
    void norm_data();
    void norm();
    void wavData_data();
    void wavData();
    void queuePolicy_data();
    void queuePolicy();
    void indexLookup();
    void criticalLineCutsWithinOneChunk();
    void criticalRightAfterANormalLineNeverWaits();
    void freshLinesReplaceStaleOnes();
    void stopDiscardsBufferedAudio();
    void noClipLeavesEverythingAlone();
    void noOutputSpeaksTheText();
    void lineRaisesTheRateWithoutImages();
    void undeliveredLinesAreSpoken_data();
    void undeliveredLinesAreSpoken();
    void commentaryLogsWhatTheClipSays();
};

void ClipsTest::norm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // The key several spellings share: alef maksura has become yeh, and no vowel signs are left.
    const QString shot = QStringLiteral("تسديد علي المرمي");
    QTest::newRow("plain") << QStringLiteral("تسديد على المرمى") << shot;
    QTest::newRow("harakat") << QStringLiteral("تَسْدِيدٌ عَلَى الْمَرْمَى") << shot;
    QTest::newRow("shadda and sukun") << QStringLiteral("المرّمى") << QStringLiteral("المرمي");
    QTest::newRow("hamza above, below, madda, wasla")
        << QStringLiteral("أ إ آ ٱ") << QStringLiteral("ا ا ا ا");
    // The expected text is typed with one yeh of U+06CC, which replace() turns into U+064A, the
    // yeh that a hamza on yeh becomes in a key.
    QTest::newRow("waw and yeh with hamza")
        << QStringLiteral("مؤمن بريئة") << QStringLiteral("مومن بريیه").replace(u'ی', u'ي');
    QTest::newRow("teh marbuta") << QStringLiteral("كرة") << QStringLiteral("كره");
    QTest::newRow("alef maksura") << QStringLiteral("على") << QStringLiteral("علي");
    QTest::newRow("tatweel") << QStringLiteral("هـــدف") << QStringLiteral("هدف");
    QTest::newRow("superscript alef") << QStringLiteral("هٰذا") << QStringLiteral("هذا");
    QTest::newRow("trailing full stop") << QStringLiteral("هدف.") << QStringLiteral("هدف");
    QTest::newRow("Arabic comma and question mark")
        << QStringLiteral("هدف، رائع؟") << QStringLiteral("هدف رايع");
    // A run of different blanks becomes one plain space. The hamza on yeh in the second word
    // changes as well.
    QTest::newRow("no-break space and tabs")
        << QStringLiteral("هدف\u00A0\t  رائع") << QStringLiteral("هدف رايع");
    // The dash between the digits leaves a space, but the mark at the end leaves none: spaces at
    // the ends are trimmed. Arabic digits stay as they are.
    QTest::newRow("symbols become spaces") << QStringLiteral("٣-١!") << QStringLiteral("٣ ١");
    QTest::newRow("Latin case is kept")
        << QStringLiteral("VAR check") << QStringLiteral("VAR check");
    QTest::newRow("nothing but punctuation") << QStringLiteral(" ... ") << QString();
}

void ClipsTest::norm()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(Clips::norm(text), key);
}

void ClipsTest::wavData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("data");
    const QByteArray fmt = fmtBody(7, 1, 12000, 8);
    const QByteArray none;
    QTest::newRow("fact chunk before data")
        << riff({{"fmt ", fmt}, {"fact", le32(3)}, {"data", "abc"}}) << true << QByteArray("abc");
    // riff() adds a zero after the three bytes. A reader that did not skip it would look for the
    // next chunk header one byte too early.
    QTest::newRow("odd-sized chunk takes its pad byte")
        << riff({{"LIST", "odd"}, {"data", "xy"}}) << true << QByteArray("xy");
    QTest::newRow("odd-sized data") << riff({{"data", "xyz"}}) << true << QByteArray("xyz");
    QTest::newRow("data size past the end is cut at the end")
        << riff({{"data", "abcd", 1000}}) << true << QByteArray("abcd");
    QTest::newRow("data size 0xFFFFFFFF is cut at the end")
        << riff({{"data", "abcd", 0xFFFFFFFFu}}) << true << QByteArray("abcd");
    // The chunk's body starts at byte 20, and in 32 bits 20 + 0xFFFFFFFF wraps round to 19, back
    // inside the file. The sum has to end up past the end instead, and the data chunk is not
    // found.
    QTest::newRow("chunk size 0xFFFFFFFF jumps past the end")
        << riff({{"LIST", "junk", 0xFFFFFFFFu}, {"data", "abcd"}}) << false << none;
    // The data chunk is there, but inside the 64 bytes the first chunk claims. Sizes are followed
    // as written; nothing searches for the letters "data".
    QTest::newRow("chunk size past the end")
        << riff({{"LIST", "junk", 64}, {"data", "abcd"}}) << false << none;
    QTest::newRow("no data chunk") << riff({{"fmt ", fmt}}) << false << none;
    // A data chunk without bytes counts as found, which is a different answer from having no data
    // chunk.
    QTest::newRow("empty data") << riff({{"data", {}}}) << true << QByteArray("");
    // Twelve bytes of RIFF header and six of the eight that a chunk header needs.
    QTest::newRow("header cut short") << riff({{"data", "abcd"}}).left(18) << false << none;
    QTest::newRow("only the RIFF header") << QByteArray("RIFF\4\0\0\0WAVE") << false << none;
    QTest::newRow("shorter than a header") << QByteArray("RIFF") << false << none;
}

void ClipsTest::wavData()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, found);
    QFETCH(QByteArray, data);
    // Qualified because the test method of the same name hides the free function. The result is a
    // view, so `file` has to stay alive while it is read.
    const std::optional<QByteArrayView> body = velmora::wavData(file);
    QCOMPARE(body.has_value(), found);
    if (found)
        QCOMPARE(body->toByteArray(), data);
}

void ClipsTest::queuePolicy_data()
{
    QTest::addColumn<QString>("waiting"); // "", "normal" or "critical"
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QString>("waitingAfter");
    QTest::addColumn<bool>("criticalAfter");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("cut");
    QTest::newRow("empty, normal") << "" << false << "new" << false << false << false;
    // An empty slot still gives a cut: that concerns the line already playing, which the slot
    // knows nothing about. In every row `cut` equals `critical`.
    QTest::newRow("empty, critical") << "" << true << "new" << true << false << true;
    QTest::newRow("normal, normal") << "normal" << false << "new" << false << true << false;
    QTest::newRow("normal, critical") << "normal" << true << "new" << true << true << true;
    // The one case where the newcomer loses: a waiting critical line keeps its place, and the line
    // counted as dropped is the new one.
    QTest::newRow("critical, normal") << "critical" << false << "old" << true << true << false;
    QTest::newRow("critical, critical") << "critical" << true << "new" << true << true << true;
}

void ClipsTest::queuePolicy()
{
    QFETCH(QString, waiting);
    QFETCH(bool, critical);
    QFETCH(QString, waitingAfter);
    QFETCH(bool, criticalAfter);
    QFETCH(bool, dropped);
    QFETCH(bool, cut);
    // offer() works on a bare slot, so the policy is checked without a worker, files or timing.
    Clips::Slot slot;
    if (!waiting.isEmpty())
        slot = {QStringLiteral("old"), waiting == u"critical"};
    const Clips::Offered result = Clips::offer(slot, QStringLiteral("new"), critical);
    QCOMPARE(slot.key.value_or(QString()), waitingAfter);
    QCOMPARE(slot.critical, criticalAfter);
    QCOMPARE(result.dropped, dropped);
    QCOMPARE(result.cut, cut);
    // No column of its own: a line was taken exactly when it is the one now waiting.
    QCOMPARE(result.taken, waitingAfter == u"new");
}

void ClipsTest::indexLookup()
{
    Rig rig;
    const QByteArray clip = mulawClip(codeA, 100);
    rig.index = "تسديد على المرمى\tc_one\n"
                "a line with\ttoo\tmany fields\n"
                "no tab at all\n"
                "المرمى\t  c_first \n"
                "المرمي\tc_second\r\n" // the same key once normalised: the later line wins
                "escape\t../../etc/passwd\n";
    QVERIFY(writeFile(rig.dir.filePath("index.tsv"), rig.index));
    QVERIFY(writeFile(rig.dir.filePath("c_one.wav"), clip));
    // No file is written for c_first, so if the earlier of the two equal keys won, play() would
    // have nothing to play. The id is also found only if the carriage return after it is stripped.
    QVERIFY(writeFile(rig.dir.filePath("c_second.wav"), mulawClip(codeB, 100)));
    Clips& clips = rig.clips();
    QVERIFY2(clips.has(QStringLiteral("تَسْدِيدٌ عَلَى المَرمى.")),
             "a line with harakat, alef maksura and a full stop should be found");
    QVERIFY2(!clips.has(QStringLiteral("a line with")), "a line with three fields is ignored");
    QVERIFY2(!clips.has(QStringLiteral("no tab at all")), "a line with one field is ignored");
    QVERIFY2(clips.play(QStringLiteral("المرمى")), "the later of two equal keys should play");
    rig.drain();
    QCOMPARE(rig.order(), QStringLiteral("B"));
    QVERIFY2(!clips.play(QStringLiteral("escape")), "an id that leaves the folder is no clip");
    // The word is already in its normal form, so this fixes the hash, the prefix and the ten hex
    // digits, but does not tell whether idOf() normalises first.
    QCOMPARE(Clips::idOf(QStringLiteral("هدف")),
             QStringLiteral("c_") +
                 QCryptographicHash::hash(QStringLiteral("هدف").toUtf8(), QCryptographicHash::Md5)
                     .toHex()
                     .left(10));
}

void ClipsTest::criticalLineCutsWithinOneChunk()
{
    Rig rig;
    rig.addClip(QStringLiteral("هجمة طويلة"), codeA, 24000); // two seconds
    rig.addClip(QStringLiteral("هدف"), codeB, 2400);
    Clips& clips = rig.clips();
    QVERIFY(clips.play(QStringLiteral("هجمة طويلة")));
    // 24000 output frames use up 6000 bytes of the clip, so three quarters of it are still to come
    // when the goal arrives.
    rig.pull(48000 / 2); // half a second in
    QVERIFY2(rig.framesOf('A') > 0, "the long line should be playing");
    // Nothing is pulled between this mark and the critical play(), so each A after it sounded
    // after the request.
    const qsizetype requested = rig.heard.size();
    QVERIFY(clips.play(QStringLiteral("هدف"), true));
    rig.drain();

    // What still sounds of the cut line: at most the line's 200 ms buffer and the rest of the
    // 40 ms chunk being written.
    const qsizetype tail = rig.framesOf('A', requested);
    // A 40 ms chunk is 480 bytes at 12 kHz, so (2400 + 480) * 4 = 11520 frames, 240 ms, plus what
    // the filter and the look-ahead hold back.
    QVERIFY2(tail <= (2400 + Clips::chunkBytes) * framesPerByte + heldBack,
             qPrintable(QStringLiteral("the goal should cut in within a chunk, but %1 ms of the "
                                       "long line followed")
                            .arg(tail / 48)));
    QCOMPARE(rig.order(), QStringLiteral("AB"));
    // The whole goal is heard, less the frames that ring in and out of it.
    QVERIFY2(rig.framesOf('B') >= 2400 * framesPerByte - 2 * heldBack,
             "the goal should be heard whole");
    // A line that was cut counts as played. It is not a dropped one either: it had left the slot
    // before the goal came.
    QCOMPARE(clips.playedLines(), 2);
    QCOMPARE(clips.droppedLines(), 0);
    QVERIFY2(clips.lastDispatchMs() >= 0 && clips.lastDispatchMs() < 200,
             "the goal should start at once after the cut");
}

void ClipsTest::criticalRightAfterANormalLineNeverWaits()
{
    // The critical line may arrive just after the worker took the normal one and before it
    // started: it must still cut, every time.
    Rig rig;
    rig.addClip(QStringLiteral("هجمة طويلة"), codeA, 24000);
    rig.addClip(QStringLiteral("هدف"), codeB, 1200);
    Clips& clips = rig.clips();
    clips.prewarm({QStringLiteral("هجمة طويلة"), QStringLiteral("هدف")});
    for (int round = 0; round < 20; ++round) {
        // Each round is judged by itself, and drain() measures its limit by all that `heard`
        // holds.
        rig.heard.clear();
        QVERIFY(clips.play(QStringLiteral("هجمة طويلة")));
        // Odd rounds wait 50 to 950 microseconds and even ones not at all, so the goal meets the
        // worker at different points of its start.
        if (round % 2)
            QThread::usleep(50 * round);
        QVERIFY(clips.play(QStringLiteral("هدف"), true));
        rig.drain();
        QVERIFY2(rig.framesOf('A') <= (2400 + Clips::chunkBytes) * framesPerByte + heldBack,
                 qPrintable(QStringLiteral("round %1: the goal waited for %2 ms of the long line")
                                .arg(round)
                                .arg(rig.framesOf('A') / 48)));
        // Only the end is fixed: the long line may have been replaced before it made a sound,
        // which gives "B", or cut while playing, which gives "AB".
        QVERIFY2(rig.order().endsWith(u'B'), "the goal should be heard last");
    }
}

void ClipsTest::freshLinesReplaceStaleOnes()
{
    Rig rig;
    rig.addClip(QStringLiteral("هجمة طويلة"), codeA, 6000);
    rig.addClip(QStringLiteral("تمريرة"), codeB, 600);
    rig.addClip(QStringLiteral("ركنية"), codeC, 600);
    rig.addClip(QStringLiteral("تسلل"), codeD, 600);
    Clips& clips = rig.clips();
    QVERIFY(clips.play(QStringLiteral("هجمة طويلة")));
    // Without this wait the first line could still be in the slot when the next one comes; it
    // would be replaced, making three drops and leaving only D to hear.
    QTRY_VERIFY2(!clips.waitingKey(), "the worker should take the first line");
    QVERIFY(clips.play(QStringLiteral("تمريرة")));
    QVERIFY(clips.play(QStringLiteral("ركنية")));
    QVERIFY(clips.play(QStringLiteral("تسلل")));
    // B waits in the slot, C replaces it, then D replaces C: two lines dropped while A goes on
    // playing.
    QCOMPARE(clips.droppedLines(), 2);
    rig.drain();
    QCOMPARE(rig.order(), QStringLiteral("AD"));
    QCOMPARE(clips.playedLines(), 2);
}

void ClipsTest::stopDiscardsBufferedAudio()
{
    Rig rig;
    rig.addClip(QStringLiteral("هجمة طويلة"), codeA, 24000);
    Clips& clips = rig.clips();
    QVERIFY(clips.play(QStringLiteral("هجمة طويلة")));
    rig.pull(4800);
    QVERIFY(rig.framesOf('A') > 0);
    clips.stop();
    // Nothing is pulled during this wait, and the clip is far longer than the line's buffer, so
    // stop() has to release a worker that is waiting for room.
    QVERIFY2(clips.waitUntilIdle(2000), "the worker should end the line after a stop");
    const qsizetype stopped = rig.heard.size();
    rig.drain();
    // What the mixer's look-ahead already holds sounds, as a device's own buffer would.
    QVERIFY2(rig.framesOf('A', stopped) <= heldBack,
             qPrintable(QStringLiteral("nothing buffered should sound after a stop, but %1 frames "
                                       "did")
                            .arg(rig.framesOf('A', stopped))));
    // A line ended by stop() counts as played, as a cut one does.
    QCOMPARE(clips.playedLines(), 1);
}

void ClipsTest::noClipLeavesEverythingAlone()
{
    Rig rig;
    rig.addClip(QStringLiteral("هدف"), codeA, 100);
    rig.index += "ملف مفقود\tc_missing\n";
    QVERIFY(writeFile(rig.dir.filePath("index.tsv"), rig.index));
    QVERIFY(writeFile(rig.dir.filePath("c_nodata.wav"), riff({{"fmt ", fmtBody(7, 1, 12000, 8)}})));
    rig.index += "بلا بيانات\tc_nodata\n";
    QVERIFY(writeFile(rig.dir.filePath("index.tsv"), rig.index));
    Clips& clips = rig.clips();
    // Three ways to have no clip: no index line, an index line without its file, and a file
    // without a data chunk. play() must say so at once, because its caller then has to speak the
    // text.
    for (const QString& text : {QStringLiteral("ليس في الفهرس"), QStringLiteral("ملف مفقود"),
                                QStringLiteral("بلا بيانات")}) {
        QVERIFY2(!clips.play(text), qPrintable(text + QStringLiteral(" should have no clip")));
        QVERIFY2(!clips.play(text, true), "nor as a critical line");
    }
    QVERIFY(!clips.waitingKey());
    QCOMPARE(clips.droppedLines(), 0);
    QCOMPARE(clips.playedLines(), 0);
    // -1 stands for no measurement: no line was started or written, and a refused one must not
    // leave a time behind.
    QCOMPARE(clips.lastDispatchMs(), -1);
    QCOMPARE(clips.firstWriteMs(), -1);
}

void ClipsTest::noOutputSpeaksTheText()
{
    Rig rig(1000); // every attempt to open the device fails
    rig.addClip(QStringLiteral("هدف"), codeA, 100);
    QStringList spoken, logged;
    // The first callback speaks a line that no clip will say; the second only logs one that a clip
    // has taken. Each line should go to one of them.
    Commentary commentary(
        rig.clips(), [&](const QString& t) { spoken.append(t); },
        [&](const QString& t) { logged.append(t); });
    commentary.say(QStringLiteral("هدف"), true);
    // Checked straight after say(), with no waiting: a dead output has to be noticed within the
    // call.
    QCOMPARE(spoken, QStringList{QStringLiteral("هدف")});
    QVERIFY2(logged.isEmpty(), "a line nobody hears must be spoken, not only logged");
}

void ClipsTest::commentaryLogsWhatTheClipSays()
{
    Rig rig;
    rig.addClip(QStringLiteral("هدف"), codeA, 1200);
    QStringList spoken, logged;
    Commentary commentary(
        rig.clips(), [&](const QString& t) { spoken.append(t); },
        [&](const QString& t) { logged.append(t); });
    // One of the texts has no clip; prewarm() has to pass over it.
    commentary.prewarm({QStringLiteral("هدف"), QStringLiteral("لا تسجيل له")});
    // The clip is found by the normal form, without the exclamation mark, but the log gets the
    // text as it was given.
    commentary.say(QStringLiteral("هدف!"), true);
    commentary.say(QStringLiteral("لا تسجيل له"));
    QCOMPARE(logged, QStringList{QStringLiteral("هدف!")});
    QCOMPARE(spoken, QStringList{QStringLiteral("لا تسجيل له")});
    rig.drain();
    QCOMPARE(rig.order(), QStringLiteral("A"));
    QVERIFY2(rig.clips().firstWriteMs() >= 0, "the first write should be timed");
}

void ClipsTest::lineRaisesTheRateWithoutImages()
{
    // A 4 kHz tone on the 12 kHz line: at 48 kHz it keeps its level, and its mirror about
    // 6 kHz, which sharp-edged interpolation leaves at 8 kHz, is far below it.
    ClipLine line(48000);
    // 2400 bytes are 200 ms, just what the line's buffer holds, so write() can take them all
    // although nothing drains it. At four frames per byte they give the 9600 frames read below.
    QByteArray bytes;
    for (int i = 0; i < 2400; ++i) {
        // Three samples per period: 0, then about 13856 and -13856.
        const double v = 16000 * std::sin(2 * M_PI * 4000 * i / 12000.0);
        // The µ-law code nearest to v.
        int best = 0;
        for (int code = 1; code < 256; ++code)
            if (std::abs(mulawToLinear(quint8(code)) - v) <
                std::abs(mulawToLinear(quint8(best)) - v))
                best = code;
        bytes += char(best);
    }
    QCOMPARE(line.write(
                 bytes, [] { return false; }, std::chrono::milliseconds(100)),
             ClipLine::Written::All);
    // Zeroed, so that it ends up holding only what the line puts there.
    std::vector<float> out(9600, 0.0f);
    line.mixInto(out.data(), 9600, 1);
    // Correlates the output with one frequency. A real tone gives half its amplitude there, hence
    // the factor 2; `sum` takes out the window's own weight, and 16000 makes the input's level 0
    // dB.
    const auto level = [&](double hz) {
        double re = 0, im = 0, sum = 0;
        // The middle half only, away from where the filter rings in and out. These 4800 frames
        // hold 400 whole periods of 4 kHz and 800 of 8 kHz.
        for (int i = 2400; i < 7200; ++i) {
            // A Hann window, zero at the edges, which keeps the strong 4 kHz tone from leaking
            // into the reading at 8 kHz.
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i - 2400) / 4800.0);
            re += out[size_t(i)] * w * std::cos(2 * M_PI * hz * i / 48000.0);
            im += out[size_t(i)] * w * std::sin(2 * M_PI * hz * i / 48000.0);
            sum += w;
        }
        return 20 * std::log10(2 * std::hypot(re, im) / sum / 16000.0);
    };
    QVERIFY2(std::abs(level(4000)) < 0.5,
             qPrintable(QStringLiteral("the tone is at %1 dB").arg(level(4000))));
    // -50 dB of 16000 is an amplitude of about 51.
    QVERIFY2(level(8000) < -50,
             qPrintable(QStringLiteral("the image is at %1 dB").arg(level(8000))));
}

void ClipsTest::undeliveredLinesAreSpoken_data()
{
    // The value picks the branch in the test. "stops draining" has none of its own: there the test
    // simply pulls no more once the line has started.
    QTest::addColumn<QString>("trouble");
    QTest::newRow("output fails to open after the line was taken") << "open fails";
    QTest::newRow("output never finishes opening") << "never opens";
    QTest::newRow("output goes away mid-line") << "goes away";
    QTest::newRow("output stops draining mid-line") << "stops draining";
}

void ClipsTest::undeliveredLinesAreSpoken()
{
    QFETCH(QString, trouble);
    Rig rig;
    const QString line = QStringLiteral("هجمة طويلة");
    const QString next = QStringLiteral("تسديد");
    rig.addClip(line, codeA, 24000); // two seconds
    rig.addClip(next, codeD, 1200);
    QStringList spoken, logged, spokenAgain;
    // The third callback is for a line that was logged as playing and then not delivered: it is to
    // be spoken without a second entry in the log.
    Commentary commentary(
        rig.clips(), [&](const QString& t) { spoken.append(t); },
        [&](const QString& t) { logged.append(t); },
        [&](const QString& t) { spokenAgain.append(t); });
    const bool opening = trouble == "open fails" || trouble == "never opens";
    if (opening) {
        // The output is lost and its reopening left undecided, so the line is accepted with the
        // outcome open. With opens that fail at once, as in noOutputSpeaksTheText, say() would
        // speak it itself.
        rig.recorder->lose();
        rig.recorder->holdOpens(true);
    }

    commentary.say(line);
    // In all four cases the line is taken at first; the trouble shows only afterwards.
    QCOMPARE(logged, QStringList{line});
    if (trouble == "open fails") {
        rig.recorder->finishOpen(false);
    } else if (!opening) {
        // 100 ms of a line of two seconds, so the trouble comes with most of it still unheard.
        rig.pull(4800);
        QVERIFY2(rig.framesOf('A') > 0, "the line should have started");
        if (trouble == "goes away")
            rig.recorder->lose();
    }
    // Where the output never opens or is no longer drained, no event reports the failure: the
    // worker has to give up waiting by itself, within these three seconds.
    QTRY_COMPARE_WITH_TIMEOUT(spokenAgain, QStringList{line}, 3000);
    QVERIFY2(spoken.isEmpty(),
             "the history already holds the line: it is spoken, not logged again");
    QVERIFY2(rig.clips().waitUntilIdle(2000), "the worker should give the line up");
    // A failed line does not count as played even if its beginning was heard, unlike one that was
    // cut or stopped.
    QCOMPARE(rig.clips().playedLines(), 0);

    // Once the output works again, the next line is heard, and only logged.
    rig.recorder->holdOpens(false);
    rig.recorder->finishOpen(true);
    // Marks where the working output begins, so that what was heard of the failed line earlier is
    // left out of the counts below.
    const qsizetype before = rig.heard.size();
    commentary.say(next);
    rig.drain();
    QVERIFY2(rig.framesOf('D', before) > 0, "the next line should be heard");
    // At most what the output itself held back: the look-ahead and one sample's glide.
    QVERIFY2(rig.framesOf('A', before) <= heldBack,
             "the rest of the failed line should not sound late");
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(logged, (QStringList{line, next}));
    QCOMPARE(spokenAgain, QStringList{line});
    // Only the second line: recovery must not play the failed one again, as it has been spoken
    // already.
    QCOMPARE(rig.clips().playedLines(), 1);
}

QTEST_GUILESS_MAIN(ClipsTest)
#include "tst_clips.moc"
