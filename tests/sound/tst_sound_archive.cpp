// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/RecordingBackend.h"
#include "sound/Sfx.h"
#include "sound/SoundIndex.h"
#include "sound/WavReader.h"

#include <QFile>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// Checks the packed resource archive end to end: it registers the archive, then compares the sound
// indexes, the recordings and the credits inside it with what the client needs. The first slot
// registers the archive, and the later slots read it through ":/" paths, so they depend on it
// having succeeded. A path that cannot be opened yields empty bytes rather than an error, so a
// missing file shows up as a failed count, decode or text check. One slot plays events through the
// real engine into a recording backend and listens to the mixed samples.
QByteArray resource(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rate of the recordings of sounds/ itself, by family.
int shippedRate(const QString& file)
{
    // The order of the tests matters: cue files first, then family prefixes, then exact names, and
    // 22050 for the rest. For example "door_handle_creak.wav" matches no prefix, equals a listed
    // name plus ".wav" and gives 16000.
    if (file.startsWith(u"cue/"))
        return 22050;
    static const QStringList at44k{"close_", "dice_roll_", "goal_",  "move_",   "notify_",
                                   "open_",  "page_",      "power_", "toggle_", "race_"};
    static const QStringList at16k{"applause_crowd", "coins_metal_box", "coins_wood_floor",
                                   "door_handle_creak"};
    for (const QString& prefix : at44k)
        if (file.startsWith(prefix))
            return 44100;
    for (const QString& name : at16k)
        if (file == name + QStringLiteral(".wav"))
            return 16000;
    return 22050;
}

} // namespace

// The packed archive as the client loads it: every index entry must be a playable file.
class SoundArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others and skips them if it fails.
    void initTestCase();
    void indexFilesAreTheShippedOnes();
    void everyEntryIsAPlayableFile();
    void everyEventIsHeard();
    void creditsNameTheSourceAndLicence();
};

void SoundArchiveTest::initTestCase()
{
    QVERIFY2(QResource::registerResource(QStringLiteral(VELMORA_RESOURCE_ARCHIVE)),
             "the packed resource archive should register");
}

void SoundArchiveTest::indexFilesAreTheShippedOnes()
{
    const auto effects = SoundIndex::parse(resource(":/sounds/index.txt"));
    const auto cues = SoundIndex::parse(resource(":/sounds/index_cues.txt"));
    QCOMPARE(effects.size(), 45);
    QCOMPARE(cues.size(), 121);
    qsizetype entries = 0;
    // Counts list entries, not distinct files, so a recording named under two keys counts twice.
    for (const QStringList& list : effects)
        entries += list.size();
    QCOMPARE(entries, 250);
    QCOMPARE(effects.value("win").size(), 34);
    QCOMPARE(effects.value("cue_duck"), (QStringList{"step_0", "step_1", "step_2", "step_3"}));
    QCOMPARE(effects.value("door"), QStringList{"door_handle_creak"});
    // Each cue key must list exactly three takes, in order and in a folder named after the key.
    for (auto it = cues.begin(); it != cues.end(); ++it) {
        const QString base = QStringLiteral("cue/") + it.key() + u'/';
        QCOMPARE(it.value(), (QStringList{base + "v1.wav", base + "v2.wav", base + "v3.wav"}));
    }
}

void SoundArchiveTest::everyEntryIsAPlayableFile()
{
    const SoundIndex index = SoundIndex::load(":/sounds/");
    int files = 0;
    for (const QString& key : index.keys()) {
        for (const QString& entry : index.variants(key)) {
            const QString file = SoundIndex::fileOf(entry);
            const std::optional<PcmClip> clip = readWav(resource(":/sounds/" + file));
            // A failed check returns from the slot, so the lines below can dereference the clip.
            QVERIFY2(clip, qPrintable(file + " should be a WAV file the player reads"));
            QCOMPARE(clip->channels, 1);
            QCOMPARE(clip->sampleRate, shippedRate(file));
            // At 22050 Hz the bounds are 220 frames (the division drops the half) and 132300
            // frames.
            QVERIFY2(clip->frames() >= clip->sampleRate / 100 &&
                         clip->frames() <= clip->sampleRate * 6,
                     qPrintable(file + " should last between 10 ms and 6 seconds"));
            ++files;
        }
    }
    // The joined index: cue lists replace the effects lists of step, hit and goal.
    QCOMPARE(files, 250 - 28 + 363);
}

void SoundArchiveTest::everyEventIsHeard()
{
    const QStringList events{
        "open",        "close",         "page",        "door",       "click",       "select",
        "toggle",      "error",         "turn",        "notify",     "applause",    "coins",
        "coins_spend", "whistle_start", "whistle_end", "win",        "lose",        "place",
        "draw",        "dice",          "move",        "coin",       "shuffle",     "chip",
        "hit",         "step",          "goal",        "power",      "danger",      "jump",
        "cue_left",    "cue_right",     "cue_jump",    "cue_duck",   "ob_ground",   "ob_high",
        "ob_block",    "roar",          "mile",        "race_start", "race_engine", "race_nitro",
        "race_brake",  "race_crash",    "back"};
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.ini"));
    // The engine owns the backend through the unique_ptr; this raw pointer is only for pulling
    // samples and must not outlive the engine.
    auto* backend = new RecordingBackend;
    AudioEngine engine{std::unique_ptr<AudioBackend>(backend)};
    Sfx sfx(settings, engine);
    QSignalSpy played(&sfx, &Sfx::played);

    for (const QString& event : events) {
        sfx.play(event);
        // Completes pending loads, so that the input count below does not depend on timing.
        sfx.finishLoads();
        QVERIFY2(engine.inputCount() == 1, qPrintable(event + " should reach the mixer"));
        bool loud = false;
        // Keeps pulling after a loud sample is found, because the input must run out before the
        // next event can expect a count of exactly one.
        while (engine.inputCount() > 0)
            for (qint16 s : backend->pull(4800))
                loud = loud || std::abs(s) > 3000;
        QVERIFY2(loud, qPrintable(event + " should be clearly audible"));
    }
    QCOMPARE(played.count(), events.size());
}

void SoundArchiveTest::creditsNameTheSourceAndLicence()
{
    const QByteArray credits = resource(":/credits.txt");
    const QString text = QString::fromUtf8(credits);
    // Invalid bytes decode to replacement characters, so encoding the text again would no longer
    // give the same bytes.
    QVERIFY2(!credits.isEmpty() && text.toUtf8() == credits, "credits should be UTF-8 text");
    QVERIFY(text.contains("CC0"));
    QVERIFY2(text.contains(QString::fromUtf8("الترخيص")), "credits should carry Arabic text");
    // A line for every recording: file | title | author | licence | source | edits.
    const SoundIndex index = SoundIndex::load(":/sounds/");
    // The leading newline ties the name to the start of a line, and the " | " after it stops a
    // longer file name from matching.
    for (const QString& key : index.keys())
        for (const QString& entry : index.variants(key))
            QVERIFY2(text.contains(QStringLiteral("\nsounds/") + SoundIndex::fileOf(entry) +
                                   QStringLiteral(" | ")),
                     qPrintable(entry + " should have its credits line"));
}

// The slots need an application object but no windows, so this main runs without a display.
QTEST_GUILESS_MAIN(SoundArchiveTest)
#include "tst_sound_archive.moc"
