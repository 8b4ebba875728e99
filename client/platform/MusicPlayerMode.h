#pragma once

#include <QString>

namespace velmora {

// The client's executable started as the music player: `velmora --music-player DIR --volume V`
// plays the MP3 files of DIR in random order for ever at volume V (0 to 1), with no window,
// and ends when killed or when the client that started it has gone.
class MusicPlayerMode
{
public:
    static inline const QString option = QStringLiteral("--music-player");

    // Whether the command line asks for this mode; checked before any window is built.
    static bool requested(int argc, char** argv);
    // Runs the player until it is ended; returns the process's exit status.
    static int run(int argc, char** argv);
};

} // namespace velmora
