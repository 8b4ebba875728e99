#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "games/Game.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace velmora::server {

// Makes the rules of a game by its id; null for a game the server cannot run.
using GameFactory = std::function<std::unique_ptr<Game>(const QString& game)>;

// One game being played at a room's table, as the room sees it: moves from seats, views for
// seats and spectators, bots and turn timers run on the clock, the result when it ends. The
// room never touches the rules directly.
class Match
{
public:
    // Null when the factory has no rules for the game.
    static std::unique_ptr<Match> start(const GameFactory& factory, const QString& game,
                                        const J& opts, const QList<SeatInfo>& seats, quint64 seed,
                                        Clock& clock);
    ~Match();

    // "" when the move was taken, else the refusal code.
    QString move(int seat, const J& move);
    // seat -1: what a spectator sees.
    J view(int seat) const;
    bool over() const;
    QList<int> scores() const;
    int winner() const;
    int seatCount() const { return int(seats_.size()); }

    // A player left for good: a bot plays the seat from now on.
    void becomeBot(int seat, const QString& name);

    // After every change of the position (a move, a bot's move, a timer, a tick).
    std::function<void()> changed;
    // A seat's turn time ran out and the server played for it.
    std::function<void(int seat)> timedOut;

private:
    Match(std::unique_ptr<Game> game, const J& opts, const QList<SeatInfo>& seats, Clock& clock,
          bool realtime);
    void after();
    void schedule();
    void playBot(int seat);
    void playForLate();

    std::unique_ptr<Game> game_;
    QList<SeatInfo> seats_;
    Clock& clock_;
    int turnSeconds_ = 0;
    qint64 botDelayMs_ = 900;
    bool realtime_ = false;
    Clock::Timer botTimer_;
    Clock::Timer turnTimer_;
    Clock::Timer tickTimer_;
    QList<int> timedFor_;
};

} // namespace velmora::server
