#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::server {

// One seat of a table as the rules see it.
struct SeatInfo
{
    QString name;
    bool bot = false;
};

// The rules of one game: a deterministic state machine. Same options, seats, seed and moves
// give the same game, so tests replay positions from tables.
class Game
{
public:
    virtual ~Game() = default;

    // Deals or sets up the first position. `opts` are the room's options for this game.
    virtual void start(const J& opts, const QList<SeatInfo>& seats, quint64 seed) = 0;

    // What one seat sees (seat -1: a spectator, who sees no hidden hand). Carries the keys
    // every game shares (myTurn, turn, over, winner) and the game's own.
    virtual J view(int seat) const = 0;

    // Applies a move of `seat`; returns "" when it was taken, else the refusal code
    // ("not_your_turn", "illegal" or the game's own).
    virtual QString apply(int seat, const J& move) = 0;

    // A legal move for `seat` as a bot (or a timed-out player) would make it, or nothing when
    // the seat has nothing to do now.
    virtual std::optional<J> bot(int seat) = 0;

    // Seats that must act now (for turn timers and bots); empty when the game is over.
    virtual QList<int> toAct() const = 0;

    // Real-time games advance here; turn-based games ignore it.
    virtual void tick(qint64 nowMs) { Q_UNUSED(nowMs); }

    virtual bool over() const = 0;
    // Points per seat once over (the winner first by score; games without points give the
    // winner 1 and the others 0).
    virtual QList<int> scores() const = 0;
    virtual int winner() const = 0;
};

// The rules module for a game id, or null for a game the server cannot run yet.
std::unique_ptr<Game> makeGame(const QString& id);

} // namespace velmora::server
