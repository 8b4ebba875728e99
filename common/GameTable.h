// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace velmora {

// What the client and the server both know of a game, whatever its rules.
struct GameInfo
{
    QStringView id;
    QStringView name; // the display name
    // Played by keys in real time rather than through rows.
    bool realtime;
    // An action game or the quiz: its screen's ambience plays quietly.
    bool quietAmbience;
    // Seats a room of this game may have.
    int maxSeats;
    static constexpr int minSeats = 2;
    // A seat count asked for that cannot be used falls back to this.
    static constexpr int defaultSeats = 4;
};

// Every game, in the order every list of games follows.
extern const std::array<GameInfo, 31> GAME_NAMES;

// The entry of a game id, or nullptr.
const GameInfo* findGame(QStringView id);

// The display name of a game id; an id missing from the table is shown as itself.
QString gameName(QStringView id);

// Whether a screen title is the title of a game whose ambience plays quietly.
bool isQuietGameTitle(QStringView title);

// The seat count a room of this game gets when `asked` seats are asked for: the default
// outside the game's range (or for an unknown game).
int seatsFor(QStringView id, int asked);

} // namespace velmora
