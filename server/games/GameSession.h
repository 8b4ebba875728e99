// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "games/Game.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::server {

// How a finished game came out, for statistics, history and coins.
struct GameResult
{
    QString game;
    QList<SeatInfo> seats; // as they were at the end: a seat a bot took over is a bot
    QList<int> scores;
    int winner = -1;
};

// Drives one table: starts the rules with the room's options, takes the players' moves, lets
// bots play at the room's pace, plays for a player whose turn time ran out, and says when the
// views change so the room can send every seat its `state`. All waiting goes through the
// clock, so a test moves time on by hand. Used on one thread, the one the clock calls on.
class GameSession
{
public:
    explicit GameSession(Clock& clock);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Starts a game of `game` (ending any game before it). Options read here: `timer` (turn
    // time in seconds; 0 or missing for none) and `botSpeed`; the rest go to the rules.
    // Returns "" or a refusal: "game_unavailable" for a game without rules here, "illegal"
    // for a number of seats the game cannot take.
    QString start(const QString& game, const J& opts, const QList<SeatInfo>& seats, quint64 seed);
    // Ends the game without a result (the room closed); every timer stops.
    void stop();

    // A player's move, the client's message as it arrived. Returns "" when taken, else the
    // refusal code to send back; a bot's seat takes no moves from outside.
    QString move(int seat, const J& message);

    // Changes who sits in a seat mid-game: a bot taking over from a player who left, or a
    // new name. Views change (they carry the names), so onChange follows.
    void setSeat(int seat, const SeatInfo& info);

    // The `state` message's fields for one seat: `seat`, `names`, `view`. Any seat outside
    // the table (-1 for a spectator) gets the seatless view under `seat` -1.
    J state(int seat) const;

    bool running() const;
    bool over() const;
    QString game() const { return gameId_; }
    const QList<SeatInfo>& seats() const { return seats_; }
    std::optional<GameResult> result() const;

    // Bot moves the rules refused: always 0 unless the rules have a fault.
    int botRefusals() const { return botRefusals_; }

    // How long a bot of this pace thinks before it moves.
    static qint64 botDelay(const QString& speed);

    // The views changed: send `state` to every seat and spectator.
    std::function<void()> onChange;
    // An announcement, for everyone (to -1) or for one seat only.
    std::function<void(const QString& text, int to)> onEvent;
    // The game ended; called once, after the last onChange.
    std::function<void(const GameResult& result)> onOver;

private:
    Clock& clock_;
    QString gameId_;
    std::unique_ptr<Game> game_;
    QList<SeatInfo> seats_;
    qint64 turnMs_ = 0;
    QString roomSpeed_;
    std::vector<Clock::Timer> botTimers_;
    std::vector<Clock::Timer> turnTimers_;
    Clock::Timer wakeTimer_;
    QList<int> acting_;

    QList<GameEvent> pendingEvents_;
    bool pendingChange_ = false;
    bool delivering_ = false;
    bool overTold_ = false;
    int botRefusals_ = 0;
    // Cleared on destruction, so a callback that deletes the session stops the delivery.
    std::shared_ptr<bool> alive_;

    int seatCount() const { return int(seats_.size()); }
    QString named(const QString& text) const;
    void changed(int mover);
    void reschedule(int mover);
    void scheduleWake();
    void deliver();
    void botMove(int seat);
    void timedOut(int seat);
    void wake();
    void cancelTimers();
};

} // namespace velmora::server
