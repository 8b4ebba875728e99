// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestRoot.h"

#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Gain.h"
#include "sound/Limiter.h"
#include "sound/LoopVoice.h"
#include "sound/Music.h"
#include "sound/WavFixture.h"

#include <QDir>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

// The music keys on the whole client: the ambience that plays takes each new level at once.
class TestMusicKeysSound : public QObject
{
    Q_OBJECT

private slots:
    void musicKeysReachThePlayingAmbience_data()
    {
        // Each run starts from level 5, so one F9 gives 4, five give 0 and two F10 give 7.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("level");
        QTest::newRow("F9 once: level 4") << int(Qt::Key_F9) << 1 << 4;
        QTest::newRow("F9 five times: silence") << int(Qt::Key_F9) << 5 << 0;
        QTest::newRow("F10 twice: level 7") << int(Qt::Key_F10) << 2 << 7;
    }
    void musicKeysReachThePlayingAmbience()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, level);

        TestRoot t;
        QDir().mkpath(t.dir.filePath("amb"));
        QVERIFY(fixture::writeFile(t.dir.filePath("amb/amb_mall_lobby.wav"),
                                   fixture::steadyWav(20000, 48000)));
        // The cast is unchecked: it relies on TestRoot building its client on a RecordingBackend.
        auto& recorder = static_cast<RecordingBackend&>(t.root->audio().backend());
        Ambience& ambience = t.root->ambience();
        ambience.play(QStringLiteral("amb_mall_lobby"), false);
        QVERIFY2(ambience.looping(), "the lobby loop should play");
        QCOMPARE(t.root->music().level(), 5);
        // Audio is drawn before the keys, so the new level meets a loop that already sounds.
        recorder.pull(4800);

        for (int i = 0; i < presses; ++i)
            t.press(key);
        QCOMPARE(t.root->music().level(), level);
        // levelToDb must stay finite even at level 0, since the difference of two infinities is
        // NaN and would fail this comparison.
        QVERIFY(std::abs(ambience.gainDb() - levelToDb(level)) < 1e-9);
        // One fade plus the limiter's look-ahead is the longest the change may take, so only the
        // last sample is judged.
        const std::vector<qint16> heard = recorder.pull(LoopVoice::fadeFrames + Limiter::lookAhead);
        // Decibels become an amplitude factor, 10^(dB/20), on the fixture's steady 20000; one unit
        // of tolerance covers rounding to 16 bits.
        const double expected = 20000 * std::pow(10.0, levelToDb(level) / 20.0);
        QVERIFY2(std::abs(heard.back() - expected) <= 1.0,
                 qPrintable(QStringLiteral("the loop should sound at %1 at once, not %2")
                                .arg(expected)
                                .arg(heard.back())));
    }
};

QTEST_MAIN(TestMusicKeysSound)
#include "tst_music_keys_sound.moc"
