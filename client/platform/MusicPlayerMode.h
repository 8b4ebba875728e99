// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// The client's executable started as the music player: `velmora --music-player DIR --volume V`
// plays the MP3 files of DIR in random order for ever at volume V (0 to 1), with no window,
// and ends when killed or when the client that started it has gone. A line "volume V" on its
// standard input sets a new volume for what is playing, without a pause.
class MusicPlayerMode
{
public:
    static inline const QString option = QStringLiteral("--music-player");

    // Whether the command line asks for this mode; checked before any window is built.
    static bool requested(int argc, char** argv);
    // Runs the player until it is ended; returns the process's exit status.
    static int run(int argc, char** argv);
    // The volume a command line or an input line gives ("0.2"), kept within 0 to 1; nothing
    // for anything that is not a number.
    static std::optional<float> parseVolume(QStringView text);
};

} // namespace velmora
