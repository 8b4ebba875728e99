// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFixture.h"
#include "base/Settings.h"
#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Gain.h"
#include "sound/Limiter.h"
#include "sound/LoopVoice.h"
#include "sound/RecordingBackend.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace velmora;
using namespace velmora::fixture;

namespace {

// Loops of their own in a sounds folder, the engine on a recorder drained by hand.
class Rig
{
public:
    // The members are filled in order: the `amb` folder must exist before addLoop, since writeFile
    // opens a file but makes no folders, and the ambience is built from the settings and the
    // engine.
    Rig()
    {
        QDir(dir.path()).mkpath("amb");
        settings = std::make_unique<Settings>(dir.filePath("settings.ini"));
        auto backend = std::make_unique<RecordingBackend>();
        // Taken before the move, which leaves `backend` null; the recorder is then reached only
        // through this raw pointer.
        recorder = backend.get();
        engine = std::make_unique<AudioEngine>(std::move(backend));
        ambience = std::make_unique<Ambience>(*settings, *engine, dir.path());
    }
    // Call it before playing the name. A failed QVERIFY in here returns from this helper only: the
    // test is marked as failed, but its caller goes on.
    void addLoop(const QString& name, const QByteArray& wav)
    {
        QVERIFY(writeFile(dir.filePath("amb/" + name + ".wav"), wav));
    }
    std::vector<qint16> pull(int frames) { return recorder->pull(frames); }

    // Members are destroyed in reverse order: the ambience goes before the engine and settings it
    // was built on, and the folder is removed last.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    RecordingBackend* recorder = nullptr;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<Ambience> ambience;
};

// A mono 48 kHz ramp: each sample tells where in the loop the output is.
QByteArray rampWav(int frames)
{
    QList<qint16> samples;
    // Neighbouring samples differ by one up to frame 31767, where 1000 + 31767 reaches the largest
    // qint16; tests that compare neighbours have to read before that.
    for (int i = 0; i < frames; ++i)
        samples.append(qint16(1000 + i));
    return pcmWav(48000, 1, samples);
}

} // namespace

class AmbienceTest : public QObject
{
    Q_OBJECT

private slots:
    void gain_data();
    void gain();
    void sameNameDoesNotRestart();
    void newNameFadesTheOldOneOut();
    void emptyNameStops();
    void missingRecordingIsSilent();
    void levelIsReadAtEachStart();
    void levelChangeReachesThePlayingLoop_data();
    void levelChangeReachesThePlayingLoop();
};

// Half the level is half the amplitude, 20 * log10(0.5) = -6.0206 dB. Level 0 is -80 dB rather
// than minus infinity, and a game screen takes 7 dB off after that, hence -87.
void AmbienceTest::gain_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<double>("db");
    QTest::newRow("level 10") << 10 << false << 0.0;
    QTest::newRow("level 10, game screen") << 10 << true << -7.0;
    QTest::newRow("level 5") << 5 << false << -6.0206;
    QTest::newRow("level 5, game screen") << 5 << true << -13.0206;
    QTest::newRow("level 0") << 0 << false << -80.0;
    QTest::newRow("level 0, game screen") << 0 << true << -87.0;
}

void AmbienceTest::gain()
{
    QFETCH(int, level);
    QFETCH(bool, quiet);
    QFETCH(double, db);
    QVERIFY(std::abs(Ambience::gainFor(level, quiet) - db) < 1e-3);

    // What reaches the output: a steady loop at its gain, once the fade-in is over.
    Rig rig;
    // Stored before play(), because a loop takes its level when it starts.
    rig.settings->setInteger("vol_music", level);
    rig.addLoop("amb_cave", steadyWav(20000, 48000));
    rig.ambience->play("amb_cave", quiet);
    QVERIFY2(rig.ambience->looping(), "the loop should start");
    QVERIFY(std::abs(rig.ambience->gainDb() - db) < 1e-3);
    // These frames are thrown away: they hold the fade-in, delayed by the limiter's look-ahead,
    // and would not match a steady gain.
    rig.pull(LoopVoice::fadeFrames + Limiter::lookAhead);
    const std::vector<qint16> heard = rig.pull(480);
    // Decibels back to amplitude: -6.0206 dB turns 20000 into about 10000, and -7 dB into about
    // 8934. At -80 dB 2 is left, so plain zeros would fail that row.
    const double expected = 20000 * std::pow(10.0, db / 20.0);
    for (qint16 s : heard)
        QVERIFY2(
            std::abs(s - expected) <= 1.0,
            qPrintable(QStringLiteral("the loop should sound at %1, not %2").arg(expected).arg(s)));
}

void AmbienceTest::sameNameDoesNotRestart()
{
    Rig rig;
    // Level 10 is 0 dB, which keeps the ramp's step of one per frame intact at the output.
    rig.settings->setInteger("vol_music", 10);
    rig.addLoop("amb_mall_lobby", rampWav(48000));
    QSignalSpy changed(rig.ambience.get(), &Ambience::changed);
    rig.ambience->play("amb_mall_lobby", false);
    // Moves past the start of the loop: the step of one can only be compared while the gain stands
    // still.
    rig.pull(4800);
    const qint16 before = rig.pull(1).front();

    // The lobby, then another screen with the same loop (even a game screen): it plays on.
    rig.ambience->play("amb_mall_lobby", false);
    rig.ambience->play("amb_mall_lobby", true);
    const qint16 after = rig.pull(1).front();
    // One step further on the ramp means that no frame was skipped or repeated. The input count
    // then rules out a second voice of the same loop, and the signal count shows that only the
    // first play() was a change.
    QCOMPARE(after, qint16(before + 1));
    QCOMPARE(rig.engine->inputCount(), 1);
    QCOMPARE(changed.count(), 1);
}

void AmbienceTest::newNameFadesTheOldOneOut()
{
    Rig rig;
    rig.settings->setInteger("vol_music", 10);
    // The two loops have opposite signs, so a single output value tells which of them is heard.
    rig.addLoop("amb_cave", steadyWav(10000, 48000));
    rig.addLoop("amb_race_track", steadyWav(-10000, 48000));
    rig.ambience->play("amb_cave", false);
    rig.pull(4800);
    rig.ambience->play("amb_race_track", true);
    // The name changes at once, while the old loop is still fading.
    QCOMPARE(rig.ambience->current(), QStringLiteral("amb_race_track"));
    // Across the crossing the sum never jumps: the old loop fades out as the new fades in.
    const std::vector<qint16> crossing = rig.pull(LoopVoice::fadeFrames + Limiter::lookAhead + 10);
    // From 10000 down to -4467, a hard switch would step by about 14467 in one frame.
    for (size_t i = 1; i < crossing.size(); ++i)
        QVERIFY2(std::abs(crossing[i] - crossing[i - 1]) < 100, "changing loops should not click");
    // The faded loop has to leave the engine by itself; otherwise each change of screen would add
    // an input that is mixed for nothing.
    QCOMPARE(rig.engine->inputCount(), 1);
    // The new loop was started as on a game screen: 10^(-7/20) is about 0.447, so the output
    // should rest near -4467, and adding 4467 gives about zero.
    const double quietGain = std::pow(10.0, -7.0 / 20.0);
    QVERIFY(std::abs(rig.pull(1).front() + 10000 * quietGain) <= 1.0);
}

// Stopping is a fade too: the name is cleared immediately, but the input stays until its fade has
// been pulled through the output.
void AmbienceTest::emptyNameStops()
{
    Rig rig;
    rig.addLoop("amb_cave", steadyWav(10000, 48000));
    rig.ambience->play("amb_cave", false);
    rig.pull(4800);
    rig.ambience->play("", false);
    QVERIFY(rig.ambience->current().isEmpty());
    rig.pull(LoopVoice::fadeFrames + Limiter::lookAhead + 1);
    QCOMPARE(rig.engine->inputCount(), 0);
    // With no input left the output must be exactly zero, with no tolerance.
    for (qint16 s : rig.pull(480))
        QCOMPARE(s, qint16(0));
}

void AmbienceTest::missingRecordingIsSilent()
{
    Rig rig;
    rig.ambience->play("amb_tv_studio", false);
    // The name is kept even though nothing plays, so current() tells what was asked for and
    // looping() whether it sounds.
    QCOMPARE(rig.ambience->current(), QStringLiteral("amb_tv_studio"));
    QVERIFY(!rig.ambience->looping());
    QCOMPARE(rig.engine->inputCount(), 0);
    // Names come from a fixed table; one that would leave the folder is never read.
    rig.addLoop("amb_cave", steadyWav(10000, 48000));
    // Joined to the `amb` folder, this name leads back to the file just written, so a missing file
    // cannot be what keeps the loop from starting.
    rig.ambience->play("../amb/amb_cave", false);
    QVERIFY(!rig.ambience->looping());
}

void AmbienceTest::levelIsReadAtEachStart()
{
    Rig rig;
    rig.addLoop("amb_cave", steadyWav(10000, 48000));
    rig.addLoop("amb_arcade", steadyWav(10000, 48000));
    rig.ambience->play("amb_cave", false);
    QVERIFY(std::abs(rig.ambience->gainDb() - levelToDb(5)) < 1e-9); // the default level
    rig.settings->setInteger("vol_music", 2);
    // The same name again leaves the running loop alone, its gain included, although the stored
    // level is now 2.
    rig.ambience->play("amb_cave", false);
    QVERIFY2(std::abs(rig.ambience->gainDb() - levelToDb(5)) < 1e-9,
             "a level change reaches a loop only when the next one starts");
    rig.ambience->play("amb_arcade", false);
    QVERIFY(std::abs(rig.ambience->gainDb() - levelToDb(2)) < 1e-9);
}

// The rows cover both directions, both kinds of screen and both ends of the range; 0 to 10 is the
// widest step the glide has to cover.
void AmbienceTest::levelChangeReachesThePlayingLoop_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("quiet");

    QTest::newRow("one step down") << 5 << 4 << false;
    QTest::newRow("one step up on a game screen") << 5 << 6 << true;
    QTest::newRow("down to silence") << 1 << 0 << false;
    QTest::newRow("up from silence") << 0 << 10 << false;
}

void AmbienceTest::levelChangeReachesThePlayingLoop()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, quiet);

    Rig rig;
    rig.settings->setInteger("vol_music", from);
    rig.addLoop("amb_restaurant_room", steadyWav(20000, 48000));
    QSignalSpy changed(rig.ambience.get(), &Ambience::changed);
    rig.ambience->play("amb_restaurant_room", quiet);
    rig.pull(4800);

    // As the music keys do it: the level is stored, then the ambience is told.
    rig.settings->setInteger("vol_music", to);
    // Storing the level does not touch a playing loop, so this call is needed. It passes no
    // `quiet`: the ambience has to remember that from play().
    rig.ambience->setLevel(to);
    const double db = Ambience::gainFor(to, quiet);
    QVERIFY(std::abs(rig.ambience->gainDb() - db) < 1e-9);
    const std::vector<qint16> step = rig.pull(4800);
    // From level 0 to 10 the output goes from 2 to 20000, so at 100 per frame at most the glide
    // needs some 200 frames.
    for (size_t i = 1; i < step.size(); ++i)
        QVERIFY2(std::abs(step[i] - step[i - 1]) <= 100,
                 qPrintable(QStringLiteral("the level step should glide, not jump: %1 to %2")
                                .arg(step[i - 1])
                                .arg(step[i])));
    const double expected = 20000 * std::pow(10.0, db / 20.0);
    // The glide must be over by the last of the 4800 frames, 100 ms after the change.
    QVERIFY2(std::abs(step.back() - expected) <= 1.0,
             qPrintable(QStringLiteral("the loop should now sound at %1, not %2")
                            .arg(expected)
                            .arg(step.back())));
    QCOMPARE(changed.count(), 1); // the same loop went on: it was not started again
    QCOMPARE(rig.engine->inputCount(), 1);
}

QTEST_GUILESS_MAIN(AmbienceTest)
#include "tst_ambience.moc"
