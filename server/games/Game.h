// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora::server {

// One seat of a table as the rules see it.
struct SeatInfo
{
    QString name;
    bool bot = false;
    // This bot's own pace ("fast", "normal" or "medium", "slow"); empty follows the room's
    // botSpeed option.
    QString speed;
};

// An announcement: for everyone at the table and watching it (to -1), or for one seat only
// (what that seat alone may know, such as the card it drew).
struct GameEvent
{
    QString text;
    int to = -1;
};

// The rules of one game: a deterministic state machine. Same options, seats, seed, moves and
// tick times give the same game, so tests replay positions from tables.
//
// A move is the client's message as it arrived: its `t` holds the move's type (`uply`,
// `udraw`, …) and its other keys the move's fields. Any value may be malformed.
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
    // ("not_your_turn", "illegal" or the game's own). A refused move changes nothing.
    virtual QString apply(int seat, const J& move) = 0;

    // The move `seat` would make now as a bot (or as the server playing for a timed-out
    // player), or nothing when the seat has nothing to do. Asked of every seat, not only
    // those in toAct(): out-of-turn moves (calling, catching) come from here too. A move
    // given here is never refused by apply().
    virtual std::optional<J> bot(int seat) const = 0;

    // Seats that must act now (for turn timers and bots), each with a move from bot();
    // empty when the game is over.
    virtual QList<int> toAct() const = 0;

    // Moves the game's time on to nowMs (never backwards). The session calls it before
    // every move and at wakeAt(); real-time games advance here, and turn-based ones with
    // timed rules (a grace period) act on it. True when the views changed.
    virtual bool tick(qint64 nowMs)
    {
        Q_UNUSED(nowMs);
        return false;
    }
    // When tick() must next be called, or -1 when the game waits only for moves.
    virtual qint64 wakeAt() const { return -1; }

    // Announcements of what happened since the last call, oldest first. One meant for
    // everyone never names a hidden card. Seats are named through seatName(), which the
    // session replaces with the seat's name at the time it speaks.
    virtual QList<GameEvent> takeEvents() { return {}; }

    virtual bool over() const = 0;
    // Points per seat once over (games without points give the winner 1 and the others 0).
    virtual QList<int> scores() const = 0;
    // The winning seat once over; -1 before.
    virtual int winner() const = 0;
};

// The placeholder for a seat's name in an announcement: {p0}, {p1}, …
QString seatName(int seat);

// The rules module for a game id, or null for a game the server cannot run yet.
std::unique_ptr<Game> makeGame(const QString& id);

} // namespace velmora::server
