// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WavFixture.h"

#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/Commentary.h"
#include "sound/OneShotVoice.h"
#include "sound/Sfx.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::fixture;

// The real output, started where no sound server answers (PULSE_SERVER points nowhere).
class NoAudioServerTest : public QObject
{
    Q_OBJECT

private slots:
    void everythingIsSilentAndNothingBreaks();
    void everyCommentaryLineIsSpoken();
};

void NoAudioServerTest::everythingIsSilentAndNothingBreaks()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sounds"));
    QVERIFY(writeFile(dir.filePath("sounds/index.txt"), "place p\n"));
    QVERIFY(writeFile(dir.filePath("sounds/p.wav"), steadyWav(3000)));
    Settings settings(dir.filePath("settings.ini"));

    // The retry timing below counts from the failed opening that this engine makes by itself,
    // before any sound is asked for.
    AudioEngine engine;
    QTRY_VERIFY2_WITH_TIMEOUT(engine.backend().state() == AudioBackend::State::Closed,
                              "opening should fail, not hang", 5000);
    QVERIFY2(!engine.add(std::make_shared<OneShotVoice>(PcmClip{48000, 1, {1, 2}}, 1.0f)),
             "with no device a one-shot should be refused");

    Sfx sfx(settings, engine, dir.filePath("sounds"));
    QSignalSpy played(&sfx, &Sfx::played);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        sfx.play("place");
    // Twenty requests share this one-second limit, so a play call that waited for the device would
    // break it.
    QVERIFY2(timer.elapsed() < 1000, "play should return at once even with no device");
    // The signal reports a request that was accepted, not a sound that was heard, so all twenty
    // count even though no device exists.
    QCOMPARE(played.count(), 20);
    // Loads have to settle first, or a voice added by a late load could slip past the count.
    sfx.finishLoads();
    QCOMPARE(engine.inputCount(), 0);

    // A later request, after the retry interval, tries the device again and fails the same way.
    QTest::qWait(1100);
    sfx.play("place");
    sfx.finishLoads();
    QTRY_VERIFY2_WITH_TIMEOUT(engine.backend().state() == AudioBackend::State::Closed,
                              "the retry should fail cleanly too", 5000);
    QCOMPARE(engine.inputCount(), 0);
}

void NoAudioServerTest::everyCommentaryLineIsSpoken()
{
    // Eleven recorded lines, said as a match would say them: some right after an attempt to
    // open the output failed, some while a new attempt is under way.
    QTemporaryDir dir;
    QByteArray index;
    QStringList lines;
    for (int i = 0; i < 11; ++i) {
        const QString text = QStringLiteral("تعليق رقم ") + QString::number(i);
        const QString id = Clips::idOf(text);
        // Each index row holds the spoken text, a tab and the id. The same id names the WAV file,
        // which is how a line finds its recording.
        index += text.toUtf8() + '\t' + id.toUtf8() + '\n';
        QVERIFY(writeFile(
            dir.filePath(id + ".wav"),
            riff({{"fmt ", fmtBody(7, 1, 12000, 8)}, {"data", QByteArray(2400, char(0x90))}})));
        lines.append(text);
    }
    QVERIFY(writeFile(dir.filePath("index.tsv"), index));

    AudioEngine engine;
    Clips clips(engine, dir.path());
    QStringList heardOrSpoken, logged;
    // The first and third callbacks fill one list, so a line counts the same whichever way it is
    // delivered. The second only feeds the message at the end.
    Commentary commentary(
        clips, [&](const QString& t) { heardOrSpoken.append(t); },
        [&](const QString& t) { logged.append(t); },
        [&](const QString& t) { heardOrSpoken.append(t); });
    for (const QString& text : lines) {
        commentary.say(text);
        // Eleven waits of 350 ms span about 3.9 seconds, longer than the 1100 ms retry wait used
        // above, so lines fall at different points of the retry cycle.
        QTest::qWait(350);
    }
    QTRY_COMPARE_WITH_TIMEOUT(heardOrSpoken.size(), lines.size(), 5000);
    // Delivery order is not checked. Sorting both lists also puts number 10 before number 2 in
    // each, and a lost or repeated line still makes them differ.
    heardOrSpoken.sort();
    lines.sort();
    QCOMPARE(heardOrSpoken, lines);
    qInfo("%lld of %lld lines were taken for playback and then spoken", qlonglong(logged.size()),
          qlonglong(lines.size()));
    QCOMPARE(clips.playedLines(), 0);
}

QTEST_GUILESS_MAIN(NoAudioServerTest)
#include "tst_no_audio_server.moc"
