// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MusicPlayerCommand.h"

#include "platform/MusicPlayerMode.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace velmora::music {

// Turns a folder and a volume level into the program and arguments that start a player, and a
// level into the line that adjusts one already running. Levels are formatted by volumeText, so
// both kinds of player get the same number. commandFor and volumeLineFor choose by platform at
// compile time; the functions they call build either form anywhere.
QString volumeText(int level)
{
    // Counting in whole hundredths avoids float rounding; a level outside 0 to 10 is clamped, so
    // 12 gives 40 and the text 0.4.
    const int hundredths = std::clamp(level, 0, 10) * 4;
    const int whole = hundredths / 100;
    const int fraction = hundredths % 100;
    if (fraction % 10 == 0)
        return QStringLiteral("%1.%2").arg(whole).arg(fraction / 10);
    // Padding to two digits keeps level 1 at 0.04; unpadded it would read 0.4.
    return QStringLiteral("%1.%2").arg(whole).arg(fraction, 2, 10, QChar(u'0'));
}

QString powershellScript(const QString& dir, int level)
{
    // Inside a single-quoted shell string a quote is written twice.
    QString quoted = dir;
    quoted.replace(u'\'', QStringLiteral("''"));
    QString script = QStringLiteral(
        "Add-Type -AssemblyName PresentationCore;$p=New-Object "
        "System.Windows.Media.MediaPlayer;while($true){foreach($f in (Get-ChildItem -LiteralPath "
        "'{dir}' -Filter *.mp3 | Get-Random -Count "
        "100)){$p.Open([uri]$f.FullName);$p.Volume={volume};$p.Play();$t=0;while(-not "
        "$p.NaturalDuration.HasTimeSpan -and $t -lt 100){Start-Sleep -Milliseconds "
        "50;$t++};if($p.NaturalDuration.HasTimeSpan){Start-Sleep -Seconds "
        "([int]$p.NaturalDuration.TimeSpan.TotalSeconds+1)}else{Start-Sleep -Seconds "
        "5};$p.Stop()}}");
    // The volume first: a folder name may itself contain "{volume}".
    script.replace(QStringLiteral("{volume}"), volumeText(level));
    script.replace(QStringLiteral("{dir}"), quoted);
    return script;
}

ProcessCommand powershellCommand(const QString& dir, int level)
{
    // -Command stays last because PowerShell takes everything after it as script text.
    return {QStringLiteral("powershell"),
            {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
             QStringLiteral("-STA"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
             QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
             QStringLiteral("-Command"), powershellScript(dir, level)}};
}

ProcessCommand selfCommand(const QString& executable, const QString& dir, int level)
{
    // The folder must directly follow the option, and the volume --volume: MusicPlayerMode::run
    // finds each by its neighbour.
    return {executable,
            {MusicPlayerMode::option, dir, QStringLiteral("--volume"), volumeText(level)}};
}

ProcessCommand commandFor(const QString& dir, int level)
{
#ifdef Q_OS_WIN
    return powershellCommand(QDir::toNativeSeparators(dir), level);
#else
    return selfCommand(QCoreApplication::applicationFilePath(), dir, level);
#endif
}

QByteArray selfVolumeLine(int level)
{
    // The player buffers its input until the line feed arrives, so without it the new volume would
    // not take effect.
    return "volume " + volumeText(level).toLatin1() + '\n';
}

QByteArray volumeLineFor(int level)
{
#ifdef Q_OS_WIN
    Q_UNUSED(level);
    return {};
#else
    return selfVolumeLine(level);
#endif
}

} // namespace velmora::music
