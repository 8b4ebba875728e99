// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavFixture.h"
#include "base/Settings.h"
#include "platform/MusicPlayerCommand.h"
#include "platform/MusicPlayerMode.h"
#include "sound/Music.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// The client's own executable in its music-player mode: the real player on Linux.
Music::CommandFor realPlayer()
{
    // The command is built on each call, so a restart picks up the folder and level of that
    // moment. VELMORA_EXECUTABLE has to be a string literal set by the build.
    return [](const QString& dir, int level) {
        return music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), dir, level);
    };
}

// Running and not a zombie waiting to be reaped.
bool alive(qint64 pid)
{
    // In /proc stat the state letter follows the process name in parentheses, so ") Z " marks a
    // zombie. A process that is gone has no such file and the open fails; a pid of 0 or less is
    // also taken as not alive. This works on Linux only.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return pid > 0 && stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

} // namespace

// Some tests only compare the command lines, scripts and volume texts that are built; others start
// VELMORA_EXECUTABLE as a real child process, so that program must exist before they run. Settings
// and music folders live in a temporary directory made for each test.
class MusicTest : public QObject
{
    Q_OBJECT

private slots:
    void volume_data();
    void volume();
    void shellScriptQuotesTheFolder();
    void shellCommandLine();
    void ownPlayerCommandLine();
    void togglingStartsANewProcess();
    void levelChange_data();
    void levelChange();
    void playerReadsOnlyWellFormedVolumes_data();
    void playerReadsOnlyWellFormedVolumes();
    void playerSurvivesGarbageOnItsInput();
    void noMusicNoPlayer();
    void playerEndsWithTheClient();
};

void MusicTest::volume_data()
{
    // Each level is worth 0.04, so 5 gives 0.2 and 10 gives 0.4. Trailing zeros are dropped,
    // except that level 0 is written 0.0.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0.0";
    QTest::newRow("1") << 1 << "0.04";
    QTest::newRow("3") << 3 << "0.12";
    QTest::newRow("5") << 5 << "0.2";
    QTest::newRow("7") << 7 << "0.28";
    QTest::newRow("10") << 10 << "0.4";
    QTest::newRow("above 10 is 10") << 14 << "0.4";
}

void MusicTest::volume()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QCOMPARE(music::volumeText(level), text);
}

void MusicTest::shellScriptQuotesTheFolder()
{
    const QString script =
        music::powershellScript(QStringLiteral("C:\\Users\\O'Brien\\Velmora\\music"), 5);
    // Inside single quotes PowerShell reads two quotes as one, so O'Brien has to be written
    // O''Brien or the string would end early. With -LiteralPath, brackets in a folder name are not
    // taken as wildcards.
    QVERIFY2(script.contains(QStringLiteral("Get-ChildItem -LiteralPath "
                                            "'C:\\Users\\O''Brien\\Velmora\\music' -Filter *.mp3")),
             "the quote in the folder should reach the script doubled");
    QVERIFY(script.contains(QStringLiteral("$p.Volume=0.2;")));
    QVERIFY(script.startsWith(QStringLiteral("Add-Type -AssemblyName PresentationCore;")));
    QVERIFY(script.endsWith(QStringLiteral("else{Start-Sleep -Seconds 5};$p.Stop()}}")));
    // A folder name that looks like a placeholder stays a name.
    QVERIFY(music::powershellScript(QStringLiteral("D:\\{volume}"), 10)
                .contains(QStringLiteral("-LiteralPath 'D:\\{volume}'")));
}

void MusicTest::shellCommandLine()
{
    const ProcessCommand command = music::powershellCommand(QStringLiteral("C:\\m'usic"), 0);
    QCOMPARE(command.program, QStringLiteral("powershell"));
    const QStringList expected{"-NoProfile", "-NonInteractive",  "-STA",   "-WindowStyle",
                               "Hidden",     "-ExecutionPolicy", "Bypass", "-Command"};
    // The first eight arguments are fixed switches. The ninth is the whole script as a single
    // argument, which -Command then runs.
    QCOMPARE(command.arguments.mid(0, 8), expected);
    QCOMPARE(command.arguments.size(), 9);
    QCOMPARE(command.arguments.at(8), music::powershellScript(QStringLiteral("C:\\m'usic"), 0));
    QVERIFY(command.arguments.at(8).contains(QStringLiteral("'C:\\m''usic'")));
    QVERIFY(command.arguments.at(8).contains(QStringLiteral("$p.Volume=0.0;")));
}

void MusicTest::ownPlayerCommandLine()
{
    // One argument per word: the folder reaches the player untouched, quote and all.
    const ProcessCommand command = music::selfCommand(QStringLiteral("/opt/velmora/velmora"),
                                                      QStringLiteral("/home/o'brien/m u"), 7);
    QCOMPARE(command.program, QStringLiteral("/opt/velmora/velmora"));
    // No shell reads this list, so unlike in the PowerShell script the quote is not doubled and
    // the blank needs no quoting. Level 7 becomes 7 * 0.04 = 0.28.
    QCOMPARE(command.arguments,
             (QStringList{"--music-player", "/home/o'brien/m u", "--volume", "0.28"}));
}

void MusicTest::togglingStartsANewProcess()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("mu'sic");
    QDir().mkpath(folder);
    // The file needs the .mp3 name to count as music, but its content is no valid track; the
    // player has to stay up all the same.
    QVERIFY(fixture::writeFile(folder + "/track.mp3", QByteArray("not really an mp3")));
    Settings settings(dir.filePath("settings.ini"));
    Music music(settings, folder, realPlayer());
    music.start();
    QVERIFY2(music.running(), "the player should start for a folder with music");
    const qint64 first = music.processId();
    music.start();
    QCOMPARE(music.processId(), first); // a running player is left alone

    // toggle returns the new state: false now that music is off, true at the next call.
    QVERIFY(!music.toggle());
    // Asks the system about the old pid as well as Music itself, so a player that was merely
    // forgotten would be noticed. There is no wait before it: the process must be gone when toggle
    // returns.
    QVERIFY2(!music.running() && !alive(first), "toggling off should end the player");
    music.start();
    QVERIFY2(!music.running(), "start does nothing while music is off");
    QVERIFY(music.toggle());
    QVERIFY2(music.running(), "toggling on should start a player again");
    // The old pid belongs to a process that has ended, so a different one shows that a new process
    // was launched.
    QVERIFY2(music.processId() != first, "toggling on should start a fresh process");
    const qint64 second = music.processId();
    music.stop();
    QVERIFY(!alive(second));
}

void MusicTest::levelChange_data()
{
    QTest::addColumn<bool>("takesVolumeOnInput");
    QTest::newRow("the client's own player takes the level on its input") << true;
    QTest::newRow("a player that reads its volume once is restarted") << false;
}

void MusicTest::levelChange()
{
    QFETCH(bool, takesVolumeOnInput);
    QTemporaryDir dir;
    QVERIFY(fixture::writeFile(dir.filePath("a.mp3"), QByteArray("x")));
    Settings settings(dir.filePath("settings.ini"));
    // Gets one entry each time Music asks for a command, so its length tells how often a player
    // was launched. It is declared before music, whose callback refers to it, and so outlives it.
    QStringList volumes;
    Music music(
        settings, dir.path(),
        [&](const QString& folder, int level) {
            volumes.append(music::volumeText(level));
            return music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), folder, level);
        },
        takesVolumeOnInput ? Music::VolumeLine(&music::selfVolumeLine) : Music::VolumeLine());
    QSignalSpy changed(&music, &Music::levelChanged);
    // The settings file is new, so this is the default level.
    QCOMPARE(music.level(), 5);
    music.start();
    const qint64 first = music.processId();
    // Two changes in a row, 8 (0.32) and then 4 (0.16), show that each is passed on and that the
    // last one is stored.
    music.setLevel(8);
    music.setLevel(4);
    // The fallback of -1 is no valid level, so a value that was never saved cannot pass.
    QCOMPARE(settings.integer("vol_music", -1), 4);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toInt(), 4);
    QVERIFY(music.running());
    if (takesVolumeOnInput) {
        QCOMPARE(music.processId(), first);
        // One command for the whole run: the later levels went to the running process and did not
        // cause a launch.
        QCOMPARE(volumes, QStringList{"0.2"});
        // Gives the player time to read the new levels; without the pause, one that quits on
        // reading them might still look alive.
        QTest::qWait(300);
        QVERIFY2(alive(first), "the player should play on after taking the new levels");
    } else {
        QVERIFY(music.processId() != first && !alive(first));
        // One launch at the first level, then one for each change, in order.
        QCOMPARE(volumes, (QStringList{"0.2", "0.32", "0.16"}));
    }

    music.stop();
    // Set while no player runs, so the level has to be remembered until the next start, which then
    // asks for 0.0.
    music.setLevel(0);
    QVERIFY2(!music.running(), "a level change does not start a stopped player");
    music.start();
    QVERIFY2(music.running(), "at level 0 the player still runs, at volume 0");
    QCOMPARE(volumes.last(), QStringLiteral("0.0"));
}

void MusicTest::playerReadsOnlyWellFormedVolumes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("volume"); // -1: refused

    QTest::newRow("as written") << "0.16" << 0.16f;
    QTest::newRow("blanks around") << " 0.4 " << 0.4f;
    QTest::newRow("above 1 is 1") << "7" << 1.0f;
    QTest::newRow("below 0 is 0") << "-0.5" << 0.0f;
    QTest::newRow("not a number") << "loud" << -1.0f;
    // Qt's number parsing accepts this word, so a successful conversion alone is not enough to
    // take a text as a volume.
    QTest::newRow("nan") << "nan" << -1.0f;
    QTest::newRow("empty") << "" << -1.0f;
}

void MusicTest::playerReadsOnlyWellFormedVolumes()
{
    QFETCH(QString, text);
    QFETCH(float, volume);
    const std::optional<float> parsed = MusicPlayerMode::parseVolume(text);
    // An empty result is turned into -1 for the comparison. Accepted values are brought into 0 to
    // 1, so the two cannot be confused.
    QCOMPARE(parsed.value_or(-1.0f), volume);
}

void MusicTest::playerSurvivesGarbageOnItsInput()
{
    QTemporaryDir dir;
    QVERIFY(fixture::writeFile(dir.filePath("a.mp3"), QByteArray("x")));
    QProcess player;
    const ProcessCommand command =
        music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), dir.path(), 5);
    player.start(command.program, command.arguments);
    QVERIFY(player.waitForStarted(5000));
    // Covers a missing value, a value that is no number, two values, empty lines and bytes that
    // are not valid UTF-8.
    player.write("volume\nvolume abc\nvolume 0.3 0.4\n\n\x01\x02\xff\n");
    // A long run without a line end. The newline in the next write closes it, so the well-formed
    // command after it starts on a line of its own.
    player.write(QByteArray(4000, 'v'));
    player.write("\nvolume 0.12\n");
    QVERIFY(player.waitForBytesWritten(2000));
    // Here a timeout is the good outcome: waitForFinished returns false when the player is still
    // running after half a second.
    QVERIFY2(!player.waitForFinished(500), "the player should keep running through noise");
    player.closeWriteChannel();
    QVERIFY2(player.waitForFinished(10000), "the player should end when the client has gone");
}

void MusicTest::noMusicNoPlayer()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.ini"));
    // Counts requests for a command. It must stay 0 for a folder that does not exist, one without
    // music and an empty path, so the folder is checked before a command is built.
    int asked = 0;
    const auto counting = [&](const QString& folder, int level) {
        ++asked;
        return music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), folder, level);
    };
    Music missing(settings, dir.filePath("nowhere"), counting);
    missing.start();
    Music empty(settings, dir.path(), counting);
    empty.start();
    Music unset(settings, QString(), counting);
    unset.start();
    QCOMPARE(asked, 0);
    QVERIFY(!missing.running() && !empty.running() && !unset.running());

    // Written only now, because the case of a folder without music above uses the same directory.
    // With a track present, the next start gets as far as launching.
    QVERIFY(fixture::writeFile(dir.filePath("a.mp3"), QByteArray("x")));
    Music noShell(settings, dir.path(), [](const QString&, int) {
        return ProcessCommand{QStringLiteral("/nonexistent/player"), {}};
    });
    noShell.start();
    // Checked straight after start, so the failed launch must already be known when start returns.
    QVERIFY2(!noShell.running(), "a player that cannot start leaves no process behind");
}

void MusicTest::playerEndsWithTheClient()
{
    // The player holds the read end of a pipe from the client; the client's end closing (as at
    // a crash) ends the player.
    QTemporaryDir dir;
    QVERIFY(fixture::writeFile(dir.filePath("a.mp3"), QByteArray("x")));
    QProcess player;
    const ProcessCommand command =
        music::selfCommand(QStringLiteral(VELMORA_EXECUTABLE), dir.path(), 5);
    player.start(command.program, command.arguments);
    QVERIFY(player.waitForStarted(5000));
    // Shows first that the player does not end by itself; otherwise its end after the pipe closes
    // would prove nothing.
    QVERIFY2(!player.waitForFinished(500), "the player should keep running");
    // This sends no signal: the player sees the end of its input and has to quit on its own,
    // within the ten seconds allowed below.
    player.closeWriteChannel();
    QVERIFY2(player.waitForFinished(10000), "the player should end when the client has gone");
}

// Creates a QCoreApplication, which gives the processes and qWait an event loop but needs no
// display.
QTEST_GUILESS_MAIN(MusicTest)
#include "tst_music.moc"
