// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/ProcessCommand.h"

#include <QByteArray>
#include <QString>

namespace velmora::music {

// The player's volume for a level: level × 0.04 written with a point ("0.2" for 5).
QString volumeText(int level);

// The Windows shell script that plays the folder's MP3s in random order for ever.
QString powershellScript(const QString& dir, int level);
// `powershell` hidden, with the script as its one command argument.
ProcessCommand powershellCommand(const QString& dir, int level);
// The client's own executable in its music-player mode.
ProcessCommand selfCommand(const QString& executable, const QString& dir, int level);

// The player of this platform: the shell script on Windows, the client itself elsewhere.
ProcessCommand commandFor(const QString& dir, int level);

// What the client's own player reads on its standard input to take a new level while it plays:
// "volume V" and a line feed, V as in volumeText.
QByteArray selfVolumeLine(int level);
// The line that changes the running player's volume on this platform. Empty on Windows, whose
// script reads its volume once, when it starts: there the player is restarted.
QByteArray volumeLineFor(int level);

} // namespace velmora::music
