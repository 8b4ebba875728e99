// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WavFixture.h"

#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/Gain.h"
#include "sound/Limiter.h"
#include "sound/RecordingBackend.h"
#include "sound/Sfx.h"
#include "sound/SoundIndex.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace velmora;
using namespace velmora::fixture;

namespace {

// A sounds folder of its own, settings of its own, and an engine that records instead of
// playing.
struct Rig
{
    QTemporaryDir dir;
    // Initialisers run in declaration order, so dir has to stay above the members that take their
    // paths from it.
    QString root = dir.filePath(QStringLiteral("sounds/"));
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    // The engine takes ownership through the unique_ptr below. This raw pointer is kept only so
    // that heard can pull samples, and it is valid as long as the engine lives.
    RecordingBackend* backend = new RecordingBackend;
    AudioEngine engine{std::unique_ptr<AudioBackend>(backend)};
    // Declared last so that it is destroyed first, while the settings and the engine it was built
    // with still exist.
    std::unique_ptr<Sfx> sfx;

    Rig() { QDir().mkpath(root); }

    // A failed QVERIFY marks the test as failed but returns only from this helper, so the calling
    // test runs on.
    void write(const QString& path, const QByteArray& bytes)
    {
        // Creates the parent folders, which paths such as cue/ui.confirm/v1.wav need before the
        // file can be opened.
        QDir().mkpath(QFileInfo(root + path).path());
        QVERIFY(writeFile(root + path, bytes));
    }
    // Takes one file from the source tree under the same name. Tests that copy only the index
    // files therefore have none of the sounds those files list, unless they write them too.
    void copyShipped(const QString& name)
    {
        QFile::copy(QStringLiteral(VELMORA_RESOURCES_SOURCE "/sounds/") + name, root + name);
    }
    // A second call destroys the previous Sfx, so references returned earlier must not be used
    // after it.
    Sfx& make()
    {
        sfx = std::make_unique<Sfx>(settings, engine, root);
        return *sfx;
    }
    // The first sample the device would play now, once every load has settled.
    int heard()
    {
        sfx->finishLoads();
        // The limiter delays its output by lookAhead samples. Reading index 0 would give that
        // delay instead of the mix, so the pull has to reach past it.
        return backend->pull(Limiter::lookAhead + 16)[Limiter::lookAhead];
    }
};

// Both ends are included: range("select", 0, 2) gives select_0, select_1 and select_2.
QStringList range(const QString& stem, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << stem + u'_' + QString::number(i);
    return out;
}

// Builds the entries as the cue index spells them: "ui.open" gives cue/ui.open/v1.wav, then v2 and
// v3. These keep their .wav ending, unlike the bare stems from range.
QStringList cueFiles(const QString& key)
{
    QStringList out;
    for (const char* variant : {"v1", "v2", "v3"})
        out << QStringLiteral("cue/") + key + u'/' + QLatin1String(variant) +
                   QStringLiteral(".wav");
    return out;
}

} // namespace

// QTest runs each slot on its own and takes its rows from the slot of the same name ending in
// _data. The class has no data members, so tests share nothing and can be reordered.
class SfxTest : public QObject
{
    Q_OBJECT

private slots:
    void resolvesThroughShippedIndex_data();
    void resolvesThroughShippedIndex();
    void cueOf_data();
    void cueOf();
    void categories_data();
    void categories();
    void disabledPlaysNothing();
    void gainFollowsLevel_data();
    void gainFollowsLevel();
    void unknownEventDoesNothing();
    void missingOrEmptyIndexIsSilence_data();
    void missingOrEmptyIndexIsSilence();
    void brokenFileIsSilentAndRetried_data();
    void brokenFileIsSilentAndRetried();
    void levelZeroLoadsNothing();
    void fileIsReadOnce();
    void twentyQuickPlaysOverlap();
    void playsFromManyThreads();
    void levelsComeFromSettings_data();
    void levelsComeFromSettings();
    void settersStoreAtOnce();
    void parsesIndex_data();
    void parsesIndex();
    void entryNamesItsFile_data();
    void entryNamesItsFile();
};

void SfxTest::resolvesThroughShippedIndex_data()
{
    QTest::addColumn<bool>("withCues");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("click takes the confirm cue") << true << "click" << cueFiles("ui.confirm");
    QTest::newRow("toggle takes the confirm cue") << true << "toggle" << cueFiles("ui.confirm");
    QTest::newRow("back takes the close cue") << true << "back" << cueFiles("ui.close");
    QTest::newRow("door takes the open cue") << true << "door" << cueFiles("ui.open");
    QTest::newRow("turn takes turn.yours") << true << "turn" << cueFiles("turn.yours");
    // Here the event name is itself a cue key, so the cue list hides the effects list of the same
    // name. The row without cues further down shows the effects list coming back.
    QTest::newRow("step passed directly takes the cue list") << true << "step" << cueFiles("step");
    QTest::newRow("hit passed directly takes the cue list") << true << "hit" << cueFiles("hit");
    QTest::newRow("goal passed directly takes the cue list") << true << "goal" << cueFiles("goal");
    // This event has no cue of its own. Its list in the effects index borrows three select files.
    QTest::newRow("cue_left plays the first three selects")
        << true << "cue_left" << range("select", 0, 2);
    QTest::newRow("cue_jump plays the first three powers")
        << true << "cue_jump" << range("power", 0, 2);
    QTest::newRow("race_engine resolves to the engine cue")
        << true << "race_engine" << cueFiles("engine");
    QTest::newRow("race_nitro keeps its own file")
        << true << "race_nitro" << QStringList{"race_nitro_0"};
    QTest::newRow("coins takes coin.earn") << true << "coins" << cueFiles("coin.earn");
    QTest::newRow("coins_spend takes coin.spend")
        << true << "coins_spend" << cueFiles("coin.spend");
    QTest::newRow("applause has no cue") << true << "applause" << QStringList{"applause_crowd"};
    QTest::newRow("power has no cue") << true << "power" << range("power", 0, 7);
    // A key that exists only in the cue index can be requested by name, without an event that maps
    // to it.
    QTest::newRow("a cue key plays directly") << true << "ui.reject" << cueFiles("ui.reject");
    // Same event as the first row, but with no cue index its mapped key does not exist, so the
    // event's own list is used.
    QTest::newRow("without cues click falls back to its own files")
        << false << "click" << range("click", 0, 9);
    QTest::newRow("without cues step plays its own files")
        << false << "step" << range("step", 0, 9);
    QTest::newRow("without cues door plays its own file")
        << false << "door" << QStringList{"door_handle_creak"};
    QTest::newRow("without cues race_engine plays its own file")
        << false << "race_engine" << QStringList{"race_engine_0"};
}

void SfxTest::resolvesThroughShippedIndex()
{
    QFETCH(bool, withCues);
    QFETCH(QString, event);
    QFETCH(QStringList, entries);

    Rig rig;
    // Only index files are copied, so none of the picked sounds can load. The test still works
    // because the signal is sent for the pick, whatever happens to the file later.
    rig.copyShipped("index.txt");
    if (withCues)
        rig.copyShipped("index_cues.txt");
    Sfx& sfx = rig.make();
    QSignalSpy played(&sfx, &Sfx::played);

    // Enough picks that every variant of a ten-entry list turns up (missing one: ~1e-13).
    const int plays = 300;
    for (int i = 0; i < plays; ++i)
        sfx.play(event);
    QCOMPARE(played.count(), plays);
    QSet<QString> seen;
    for (const QList<QVariant>& args : played) {
        // The signal carries the name that was asked for, not the cue it was mapped to: a click
        // reports "click" together with an entry such as cue/ui.confirm/v2.wav.
        QCOMPARE(args.at(0).toString(), event);
        seen.insert(args.at(1).toString());
    }
    // Comparing sets checks both directions: a variant that never came up fails, and so does a
    // pick from outside the list.
    QCOMPARE(seen, QSet<QString>(entries.begin(), entries.end()));
}

void SfxTest::cueOf_data()
{
    QTest::addColumn<bool>("withCues");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("cue"); // empty: none

    QTest::newRow("click") << true << "click"
                           << "ui.confirm";
    QTest::newRow("door") << true << "door"
                          << "ui.open";
    QTest::newRow("turn") << true << "turn"
                          << "turn.yours";
    QTest::newRow("race_brake") << true << "race_brake"
                                << "tires";
    // Several events may share one cue: chip lands on coin.earn, as coins does in the table above.
    QTest::newRow("chip") << true << "chip"
                          << "coin.earn";
    QTest::newRow("power has no pair") << true << "power"
                                       << "";
    QTest::newRow("cue_left has no pair") << true << "cue_left"
                                          << "";
    // The mapping is applied once, from event to cue. A name that is already a cue key has no
    // pair.
    QTest::newRow("a cue key is not remapped") << true << "ui.confirm"
                                               << "";
    QTest::newRow("unknown") << true << "no_such_sound"
                             << "";
    // A pair counts only when its cue key is in the loaded index. With the effects index alone,
    // ui.confirm is absent and click has no cue.
    QTest::newRow("without cues the pair's key is missing") << false << "click"
                                                            << "";
    // hit maps to hit, which the effects index holds as well.
    QTest::newRow("without cues hit still names hit") << false << "hit"
                                                      << "hit";
}

void SfxTest::cueOf()
{
    QFETCH(bool, withCues);
    QFETCH(QString, event);
    QFETCH(QString, cue);

    Rig rig;
    rig.copyShipped("index.txt");
    if (withCues)
        rig.copyShipped("index_cues.txt");
    const std::optional<QString> got = rig.make().cueOf(event);
    // No cue becomes an empty string here, which is how the table writes it.
    QCOMPARE(got.value_or(QString()), cue);
}

void SfxTest::categories_data()
{
    QTest::addColumn<int>("ui");
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("alert");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("heard");

    QTest::newRow("ui 0 silences click") << 0 << 10 << 10 << "click" << false;
    QTest::newRow("ui 0 silences select") << 0 << 10 << 10 << "select" << false;
    QTest::newRow("ui 0 leaves place") << 0 << 10 << 10 << "place" << true;
    // The level is chosen by the requested event, not by the cue it plays. Door sounds through
    // ui.open and still follows the game level.
    QTest::newRow("ui 0 leaves door, though it takes the open cue")
        << 0 << 10 << 10 << "door" << true;
    // The "ui." prefix does not make a key a UI sound. Requested directly it follows the game
    // level, as the later row with game 0 confirms.
    QTest::newRow("ui 0 leaves a cue key played directly") << 0 << 10 << 10 << "ui.confirm" << true;
    // The same rule from the other side: turn plays turn.yours but stays an alert.
    QTest::newRow("alert 0 silences turn, though it is remapped")
        << 10 << 10 << 0 << "turn" << false;
    QTest::newRow("alert 0 silences notify") << 10 << 10 << 0 << "notify" << false;
    QTest::newRow("alert 0 leaves click") << 10 << 10 << 0 << "click" << true;
    QTest::newRow("game 0 silences door") << 10 << 0 << 10 << "door" << false;
    QTest::newRow("game 0 silences place") << 10 << 0 << 10 << "place" << false;
    QTest::newRow("game 0 silences a cue key") << 10 << 0 << 10 << "ui.confirm" << false;
    QTest::newRow("game 0 leaves turn") << 10 << 0 << 10 << "turn" << true;
    QTest::newRow("game 0 leaves click") << 10 << 0 << 10 << "click" << true;
}

void SfxTest::categories()
{
    QFETCH(int, ui);
    QFETCH(int, game);
    QFETCH(int, alert);
    QFETCH(QString, event);
    QFETCH(bool, heard);

    Rig rig;
    // Each event and each cue has a file of its own, so whichever list the lookup takes, there is
    // something to load. A silent result can then come only from the level.
    rig.write("index.txt", "click c\nselect s\nplace p\nturn t\nnotify n\ndoor d\n");
    rig.write("index_cues.txt", "ui.confirm k.wav\nui.open o.wav\nturn.yours y.wav\n");
    // All files hold the same sample value, so the expected 3000 does not depend on which one was
    // picked.
    for (const char* stem : {"c", "s", "p", "t", "n", "d", "k", "o", "y"})
        rig.write(QString::fromLatin1(stem) + ".wav", steadyWav(3000));
    Sfx& sfx = rig.make();
    sfx.setUiVol(ui);
    sfx.setGameVol(game);
    sfx.setAlertVol(alert);
    QSignalSpy played(&sfx, &Sfx::played);

    sfx.play(event);
    // At level 0 the request is dropped before the signal, so listeners are not told of it either.
    QCOMPARE(played.count(), heard ? 1 : 0);
    QCOMPARE(rig.heard(), heard ? 3000 : 0);
}

void SfxTest::disabledPlaysNothing()
{
    Rig rig;
    rig.write("index.txt", "place p\n");
    rig.write("p.wav", steadyWav(3000));
    Sfx& sfx = rig.make();
    QSignalSpy played(&sfx, &Sfx::played);

    sfx.setEnabled(false);
    sfx.play("place");
    // This also lets any load settle, so a sound wrongly started while disabled would be caught
    // here.
    QCOMPARE(rig.heard(), 0);
    sfx.setEnabled(true);
    sfx.play("place");
    QCOMPARE(rig.heard(), 3000);
    // Only the second request counts. The one made while disabled was dropped, not held back until
    // sounds were enabled again.
    QCOMPARE(played.count(), 1);
}

void SfxTest::gainFollowsLevel_data()
{
    // The values follow 20 * log10(level / 10): level 5 gives 20 * log10(0.5) = -6.02 dB. Level 0
    // has no finite value in dB and is covered by the silence tests.
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("db");

    QTest::newRow("10") << 10 << 0.0;
    QTest::newRow("8") << 8 << -1.94;
    QTest::newRow("5") << 5 << -6.02;
    QTest::newRow("2") << 2 << -13.98;
    QTest::newRow("1") << 1 << -20.0;
}

void SfxTest::gainFollowsLevel()
{
    QFETCH(int, level);
    QFETCH(double, db);

    // The table is rounded to two decimals, so the tolerance is half of the last digit: -6.0206
    // has to match -6.02.
    QVERIFY2(std::abs(levelToDb(level) - db) < 0.005, "the level should map to its gain in dB");

    Rig rig;
    rig.write("index.txt", "place p\n");
    // A loud sample keeps integer rounding small. At level 1 it plays as 2000, where one step is
    // about 0.004 dB, inside the 0.01 allowed. A sample of 3000 would play as 300, where one step
    // is about 0.03 dB.
    rig.write("p.wav", steadyWav(20000));
    Sfx& sfx = rig.make();
    sfx.setGameVol(level);
    sfx.play("place");
    const double measured = 20.0 * std::log10(rig.heard() / 20000.0);
    QVERIFY2(std::abs(measured - db) < 0.01,
             qPrintable(QStringLiteral("the sound should play at %1 dB, it played at %2 dB")
                            .arg(db)
                            .arg(measured)));
}

void SfxTest::unknownEventDoesNothing()
{
    Rig rig;
    // The shipped indexes are used so that an unknown name is looked up among real keys, not in an
    // empty table.
    rig.copyShipped("index.txt");
    rig.copyShipped("index_cues.txt");
    Sfx& sfx = rig.make();
    QSignalSpy played(&sfx, &Sfx::played);
    sfx.play("no_such_sound");
    sfx.play("");
    QCOMPARE(played.count(), 0);
    sfx.finishLoads();
    // Counted after the loads settle, so a voice that arrived late would show.
    QCOMPARE(rig.engine.inputCount(), 0);
}

void SfxTest::missingOrEmptyIndexIsSilence_data()
{
    // QByteArray() is null and QByteArray("") is empty but not null. The test relies on that
    // difference to tell a missing file from an empty one.
    QTest::addColumn<QByteArray>("index"); // null: no file
    QTest::addColumn<QByteArray>("cues");

    QTest::newRow("no index files") << QByteArray() << QByteArray();
    QTest::newRow("empty index files") << QByteArray("") << QByteArray("");
    QTest::newRow("only white space") << QByteArray("\n   \n\t\n") << QByteArray(" \r\n");
    // A key with nothing after it, with or without a trailing space, gives no variants and so
    // behaves like an unknown event.
    QTest::newRow("keys without entries")
        << QByteArray("click\nplace \n") << QByteArray("ui.confirm\n");
}

void SfxTest::missingOrEmptyIndexIsSilence()
{
    QFETCH(QByteArray, index);
    QFETCH(QByteArray, cues);

    Rig rig;
    if (!index.isNull())
        rig.write("index.txt", index);
    if (!cues.isNull())
        rig.write("index_cues.txt", cues);
    // This file is present but no index row lists it. It must stay silent, which shows that files
    // are found through the index and not by guessing from the event name.
    rig.write("click_0.wav", steadyWav(3000));
    Sfx& sfx = rig.make();
    QSignalSpy played(&sfx, &Sfx::played);
    for (const char* event : {"click", "place", "ui.confirm"})
        sfx.play(event);
    QCOMPARE(played.count(), 0);
    QCOMPARE(rig.heard(), 0);
}

void SfxTest::brokenFileIsSilentAndRetried_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    // Thirty bytes end before the 44-byte header of a plain PCM WAV file is complete, so no
    // samples are left to play.
    QTest::newRow("truncated") << steadyWav(3000).left(30);
    QTest::newRow("not a WAV file") << QByteArray("ID3\x03\0\0\0\0\0\0 an mp3 file");
}

void SfxTest::brokenFileIsSilentAndRetried()
{
    QFETCH(QByteArray, content);

    Rig rig;
    rig.write("index.txt", "place p\n");
    if (!content.isNull())
        rig.write("p.wav", content);
    Sfx& sfx = rig.make();
    QSignalSpy played(&sfx, &Sfx::played);

    sfx.play("place");
    // The signal is sent even for a file that cannot be read, because it does not depend on the
    // load. A listener cannot take it as proof that a sound was heard.
    QCOMPARE(played.count(), 1);
    QCOMPARE(rig.heard(), 0);
    // A failed load must leave no silent voice behind in the engine.
    QCOMPARE(rig.engine.inputCount(), 0);

    // Nothing was cached, so the repaired file is read and heard on the next request.
    rig.write("p.wav", steadyWav(3000));
    sfx.play("place");
    QCOMPARE(rig.heard(), 3000);
}

void SfxTest::levelZeroLoadsNothing()
{
    Rig rig;
    rig.write("index.txt", "click c\n");
    rig.write("c.wav", steadyWav(3000));
    Sfx& sfx = rig.make();
    sfx.setUiVol(0);
    sfx.play("click");
    // Lets any load the silent request had started finish before the file is removed. Otherwise a
    // late read could fail and hide the mistake.
    sfx.finishLoads();

    // Had the silent request read the file, it would still be heard from the cache now.
    QVERIFY(QFile::remove(rig.root + "c.wav"));
    sfx.setUiVol(10);
    sfx.play("click");
    // With the file gone, only a cached copy could sound at full level. Zero shows that nothing
    // was cached.
    QCOMPARE(rig.heard(), 0);
}

void SfxTest::fileIsReadOnce()
{
    Rig rig;
    rig.write("index.txt", "place p\n");
    rig.write("p.wav", steadyWav(3000, 16));
    Sfx& sfx = rig.make();
    sfx.play("place");
    // This first reading waits for the load, so the clip is in memory before the file is deleted.
    QCOMPARE(rig.heard(), 3000);

    QVERIFY(QFile::remove(rig.root + "p.wav"));
    sfx.play("place");
    // The value is 3000 and not 6000, so the first voice had already ended and what is heard comes
    // from the second request alone.
    QVERIFY2(rig.heard() == 3000, "a file played once should be played from memory after that");
}

void SfxTest::twentyQuickPlaysOverlap()
{
    Rig rig;
    // Twenty requests over three files mean that at least one file plays seven times or more at
    // once, so voices of the same clip have to overlap as well.
    rig.write("index.txt", "place p0 p1 p2\n");
    for (const char* stem : {"p0", "p1", "p2"})
        rig.write(QString::fromLatin1(stem) + ".wav", steadyWav(1000));
    Sfx& sfx = rig.make();
    for (int i = 0; i < 20; ++i)
        sfx.play("place");
    sfx.finishLoads();
    // Counted before anything is pulled from the backend, so no voice has had the chance to play
    // to its end.
    QCOMPARE(rig.engine.inputCount(), 20);
    // Voices add up: 20 * 1000 = 20000, which still fits a 16-bit sample. No level is stored, so
    // each voice plays at the default full level.
    QVERIFY2(rig.heard() == 20000, "twenty requests should sound together, not one after another");
}

void SfxTest::playsFromManyThreads()
{
    Rig rig;
    rig.copyShipped("index.txt");
    rig.copyShipped("index_cues.txt");
    // Click maps to ui.confirm, so these three files cover whatever variant a thread picks. A
    // missing one would lose voices and break the final count.
    rig.write("cue/ui.confirm/v1.wav", steadyWav(1, 16));
    rig.write("cue/ui.confirm/v2.wav", steadyWav(1, 16));
    rig.write("cue/ui.confirm/v3.wav", steadyWav(1, 16));
    Sfx& sfx = rig.make();
    std::atomic<int> played = 0;
    // The direct connection runs the lambda in the thread that called play, hence the atomic
    // counter. An automatic connection would queue the calls for this thread's event loop, which
    // does not run while the threads are waited for.
    connect(
        &sfx, &Sfx::played, &sfx, [&] { ++played; }, Qt::DirectConnection);

    // The first requests race to build the index and fill the cache.
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(QThread::create([&sfx] {
            for (int i = 0; i < 50; ++i)
                sfx.play("click");
        }));
    for (auto& t : threads)
        t->start();
    // All threads must end before finishLoads, or new requests could start loads after it
    // returned. The lambdas also hold a reference to sfx, which has to outlive them.
    for (auto& t : threads)
        t->wait();
    sfx.finishLoads();
    QCOMPARE(played.load(), 200);
    // Four threads with fifty plays each make 200 voices. Nothing pulls samples in this test, so
    // none can finish and leave the count.
    QCOMPARE(rig.engine.inputCount(), 200);
}

void SfxTest::levelsComeFromSettings_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: not stored
    QTest::addColumn<int>("level");

    QTest::newRow("absent gives 10") << QVariant() << 10;
    QTest::newRow("stored level") << QVariant(3) << 3;
    QTest::newRow("zero") << QVariant(0) << 0;
    // Text that is no number falls back to the default 10, while numbers outside the range are
    // clamped to the nearer end: 57 gives 10 and -4 gives 0.
    QTest::newRow("not a number gives 10") << QVariant("loud") << 10;
    QTest::newRow("above the range is full level") << QVariant(57) << 10;
    QTest::newRow("below the range is silence") << QVariant(-4) << 0;
}

void SfxTest::levelsComeFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, level);

    Rig rig;
    // The block matters: QSettings writes pending changes when it is destroyed, so the values are
    // in place before Settings opens the file below.
    if (stored.isValid()) {
        QSettings ini(rig.dir.filePath("settings.ini"), QSettings::IniFormat);
        // The raw keys carry the velmora/ group, while callers of Settings leave it out, as
        // "vol_ui" in the next test does.
        for (const char* key : {"velmora/vol_ui", "velmora/vol_game", "velmora/vol_alert"})
            ini.setValue(key, stored);
    }
    // A fresh Settings and Sfx are built because the Rig's own Settings was created before the
    // values were stored.
    Settings settings(rig.dir.filePath("settings.ini"));
    Sfx sfx(settings, rig.engine, rig.root);
    QCOMPARE(sfx.uiVol(), level);
    QCOMPARE(sfx.gameVol(), level);
    QCOMPARE(sfx.alertVol(), level);
}

void SfxTest::settersStoreAtOnce()
{
    Rig rig;
    Sfx& sfx = rig.make();
    sfx.setUiVol(4);
    sfx.setGameVol(6);
    sfx.setAlertVol(0);

    // A second Settings on the same path stands for the next start of the program, while the first
    // one is still alive and has not been closed.
    Settings reread(rig.dir.filePath("settings.ini"));
    // The default of -1 is outside the level range, so a value that was never stored cannot pass
    // for a real one. This matters most for the stored 0 of the alert level.
    QCOMPARE(reread.integer("vol_ui", -1), 4);
    QCOMPARE(reread.integer("vol_game", -1), 6);
    QCOMPARE(reread.integer("vol_alert", -1), 0);
    Sfx next(reread, rig.engine, rig.root);
    QCOMPARE(next.uiVol(), 4);
}

void SfxTest::parsesIndex_data()
{
    QTest::addColumn<QByteArray>("effects");
    QTest::addColumn<QByteArray>("cues");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("variants");

    QTest::newRow("entries after the key")
        << QByteArray("click a b c\n") << QByteArray() << "click" << QStringList{"a", "b", "c"};
    QTest::newRow("blank and white-space lines skipped")
        << QByteArray("\n  \nclick a\n\t\nplace b\n") << QByteArray() << "place"
        << QStringList{"b"};
    // The carriage return must be cut off, or the last entry would be "b" with a stray character
    // and name a file that does not exist.
    QTest::newRow("windows line ends") << QByteArray("click a b\r\nplace c\r\n") << QByteArray()
                                       << "click" << QStringList{"a", "b"};
    QTest::newRow("no newline at the end")
        << QByteArray("click a") << QByteArray() << "click" << QStringList{"a"};
    QTest::newRow("doubled space makes no empty entry")
        << QByteArray("click a  b\n") << QByteArray() << "click" << QStringList{"a", "b"};
    // The lists are not merged: s0, s1 and s2 all disappear once the cue index has the same key.
    QTest::newRow("cue list replaces the effects list")
        << QByteArray("step s0 s1 s2\n") << QByteArray("step cue/step/v1.wav\n") << "step"
        << QStringList{"cue/step/v1.wav"};
    QTest::newRow("effects list kept when cues lack the key")
        << QByteArray("step s0\n") << QByteArray("hit h\n") << "step" << QStringList{"s0"};
    QTest::newRow("utf-8 key") << QByteArray("صوت a\n") << QByteArray() << "صوت"
                               << QStringList{"a"};
}

void SfxTest::parsesIndex()
{
    QFETCH(QByteArray, effects);
    QFETCH(QByteArray, cues);
    QFETCH(QString, key);
    QFETCH(QStringList, variants);

    // The argument order decides who wins: for a key found in both, the second index replaces the
    // first.
    const SoundIndex index = SoundIndex::join(SoundIndex::parse(effects), SoundIndex::parse(cues));
    QCOMPARE(index.variants(key), variants);
}

void SfxTest::entryNamesItsFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");

    QTest::newRow("stem") << "click_0"
                          << "click_0.wav";
    // The extension is added only when it is missing, so cue paths do not end up as v1.wav.wav.
    QTest::newRow("path ending in .wav") << "cue/ui.open/v1.wav"
                                         << "cue/ui.open/v1.wav";
    // Only a final .wav counts as an extension. Any other dot belongs to the stem, so ui.open
    // becomes ui.open.wav.
    QTest::newRow("dots inside a stem") << "ui.open"
                                        << "ui.open.wav";
    // An empty result means the entry is refused, because its path would climb out of the sounds
    // folder.
    QTest::newRow("leaving the folder") << "../settings"
                                        << "";
    // The entry already ends in .wav, so it is refused for being absolute and not for its
    // extension.
    QTest::newRow("absolute") << "/etc/passwd.wav"
                              << "";
    // Paths starting with ":/" address Qt's compiled-in resources and would ignore the sounds
    // folder, so they are refused like absolute ones.
    QTest::newRow("another resource") << ":/other.wav"
                                      << "";
}

void SfxTest::entryNamesItsFile()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QCOMPARE(SoundIndex::fileOf(entry), file);
}

QTEST_GUILESS_MAIN(SfxTest)
#include "tst_sfx.moc"
