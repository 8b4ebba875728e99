// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/GameSession.h"

#include "common/GameTable.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace velmora::server {

using namespace Qt::StringLiterals;

namespace {

// A timed-out seat is played for until its turn is over; a turn never takes more moves.
constexpr int maxMovesPlayedFor = 8;
// Applied before seconds become milliseconds, so a huge timer option cannot overflow.
constexpr qint64 maxTurnSeconds = 3600;

} // namespace

// alive_ is shared so that deliver can hold on to the flag and still read it after a callback has
// destroyed the session.
GameSession::GameSession(Clock& clock) : clock_(clock), alive_(std::make_shared<bool>(true)) {}

GameSession::~GameSession()
{
    *alive_ = false;
}

// Unknown and empty speeds get the middle pace, as "normal" and "medium" do.
qint64 GameSession::botDelay(const QString& speed)
{
    if (speed == u"fast")
        return 700;
    if (speed == u"slow")
        return 3000;
    return 1500;
}

// Both refusals come before stop, so a start that fails leaves the current game as it was.
QString GameSession::start(const QString& game, const J& opts, const QList<SeatInfo>& seats,
                           quint64 seed)
{
    std::unique_ptr<Game> rules = makeGame(game);
    if (!rules)
        return QStringLiteral("game_unavailable");
    const GameInfo* info = findGame(game);
    if (seats.size() < GameInfo::minSeats || (info && seats.size() > info->maxSeats))
        return QStringLiteral("illegal");
    stop();
    gameId_ = game;
    game_ = std::move(rules);
    seats_ = seats;
    const qint64 timer = opts.lng("timer");
    // In milliseconds, where 0 means no limit. A timer of 30 gives 30000, and one of 5000 is cut
    // to 3600 seconds.
    turnMs_ = timer > 0 ? std::min(timer, maxTurnSeconds) * 1000 : 0;
    roomSpeed_ = opts.str("botSpeed");
    botTimers_ = std::vector<Clock::Timer>(size_t(seats.size()));
    turnTimers_ = std::vector<Clock::Timer>(size_t(seats.size()));
    game_->start(opts, seats, seed);
    // Gives the rules their first time before changed asks them when they want to be woken.
    game_->tick(clock_.now());
    changed(-1);
    return {};
}

// Undelivered events are dropped and no callback is called. seats_ stays, so state still gives the
// names, with an empty view.
void GameSession::stop()
{
    cancelTimers();
    game_.reset();
    gameId_.clear();
    acting_.clear();
    pendingEvents_.clear();
    pendingChange_ = false;
    overTold_ = false;
}

void GameSession::cancelTimers()
{
    for (Clock::Timer& t : botTimers_)
        t.cancel();
    for (Clock::Timer& t : turnTimers_)
        t.cancel();
    wakeTimer_.cancel();
}

// Without a game both this and over are false.
bool GameSession::running() const
{
    return game_ && !game_->over();
}

bool GameSession::over() const
{
    return game_ && game_->over();
}

std::optional<GameResult> GameSession::result() const
{
    if (!over())
        return std::nullopt;
    return GameResult{gameId_, seats_, game_->scores(), game_->winner()};
}

QString GameSession::move(int seat, const J& message)
{
    // A bot's seat is played by the session alone.
    if (!running() || seat < 0 || seat >= seatCount() || seats_[seat].bot)
        return QStringLiteral("not_your_turn");
    // Time moves on first, so the move is judged by the position as it is now.
    const bool ticked = game_->tick(clock_.now());
    const QString code = game_->apply(seat, message);
    // A refused move leaves all timers alone unless the tick changed something, so sending bad
    // moves does not win a player more time.
    if (code.isEmpty())
        changed(seat);
    else if (ticked)
        changed(-1);
    return code;
}

void GameSession::setSeat(int seat, const SeatInfo& info)
{
    if (seat < 0 || seat >= seatCount())
        return;
    seats_[seat] = info;
    if (running()) {
        // A seat may have passed between player and bot, so its timers must be set again, with no
        // seat counted as having moved.
        changed(-1);
    } else {
        pendingChange_ = true;
        deliver();
    }
}

J GameSession::state(int seat) const
{
    // A seat out of range sees what a spectator sees.
    const bool seated = seat >= 0 && seat < seatCount();
    List names;
    for (const SeatInfo& s : seats_)
        names.push_back(s.name);
    J s;
    s.put(u"seat"_s, seated ? seat : -1);
    s.put(u"names"_s, std::move(names));
    s.put(u"view"_s, game_ ? game_->view(seated ? seat : -1) : J{});
    return s;
}

QString GameSession::named(const QString& text) const
{
    // Seats are written {pN} by the rules; each becomes the name the seat has now.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'{' && i + 2 < text.size() && text[i + 1] == u'p') {
            const qsizetype close = text.indexOf(u'}', i + 2);
            bool ok = false;
            const int seat = close > 0 ? text.mid(i + 2, close - i - 2).toInt(&ok) : -1;
            if (ok && seat >= 0 && seat < seatCount()) {
                out += seats_[seat].name;
                // The loop then steps past the closing brace. The inserted name is not scanned
                // again, so a player called "{p1}" keeps that name. Text that names no valid seat
                // is copied as it stands.
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Every change of a running game ends here. mover is the seat that moved, or -1 for none. deliver
// comes last because its callbacks may destroy the session, after which no member may be touched.
void GameSession::changed(int mover)
{
    if (game_) {
        // Names are filled in now, so an event still waiting keeps the name its seat had when it
        // was collected.
        for (const GameEvent& e : game_->takeEvents())
            pendingEvents_.append({named(e.text), e.to});
    }
    pendingChange_ = true;
    reschedule(mover);
    deliver();
}

void GameSession::reschedule(int mover)
{
    if (!running()) {
        cancelTimers();
        acting_.clear();
        return;
    }
    const QList<int> acting = game_->toAct();

    // A player's turn time runs from when they must act, and starts again after each move
    // of their own; others' moves meanwhile (a catch) do not give them more time.
    for (int s = 0; s < seatCount(); ++s) {
        Clock::Timer& timer = turnTimers_[size_t(s)];
        if (!acting.contains(s) || seats_[s].bot || turnMs_ == 0) {
            timer.cancel();
            continue;
        }
        // With 30 seconds a turn, a seat that must act from 0 s still runs out at 30 s when
        // another seat moves at 20 s. A timer that is not pending covers, among others, a seat
        // handed from a bot to a player in mid-turn.
        if (!acting_.contains(s) || s == mover || !timer.pending())
            timer = clock_.after(turnMs_, [this, s] { timedOut(s); });
    }
    // Stored only after the loop, which compares the old list with the new one.
    acting_ = acting;

    // Every change starts the bots' thinking again. Those acting out of turn are scheduled
    // first, so at the same pace a call or a catch comes before the next card.
    for (Clock::Timer& t : botTimers_)
        t.cancel();
    for (const bool inTurn : {false, true}) {
        for (int s = 0; s < seatCount(); ++s) {
            // A seat that must act always has a move; others are asked whether they have one.
            if (!seats_[s].bot || acting.contains(s) != inTurn || (!inTurn && !game_->bot(s)))
                continue;
            const QString speed = seats_[s].speed.isEmpty() ? roomSpeed_ : seats_[s].speed;
            botTimers_[size_t(s)] = clock_.after(botDelay(speed), [this, s] { botMove(s); });
        }
    }
    scheduleWake();
}

void GameSession::scheduleWake()
{
    const qint64 at = running() ? game_->wakeAt() : -1;
    if (at < 0) {
        wakeTimer_.cancel();
        return;
    }
    // A time already past becomes a delay of 0, never a negative one.
    wakeTimer_ = clock_.after(std::max<qint64>(0, at - clock_.now()), [this] { wake(); });
}

void GameSession::wake()
{
    if (!running())
        return;
    // When nothing changed, only the next wake is set, and the bots' delays and turn times run on.
    if (game_->tick(clock_.now()))
        changed(-1);
    else
        scheduleWake();
}

void GameSession::botMove(int seat)
{
    if (!running())
        return;
    const bool ticked = game_->tick(clock_.now());
    // The move is chosen now and not when the timer was set, so it fits the position after the
    // tick. There may be none left.
    const std::optional<J> m = game_->bot(seat);
    if (!m) {
        if (ticked)
            changed(-1);
        return;
    }
    const QString code = game_->apply(seat, *m);
    if (!code.isEmpty()) {
        ++botRefusals_;
        qWarning().noquote() << "bot move refused:" << gameId_ << seat << code << Json::write(*m);
        // Schedules the bots again, so this one gets another try after its delay.
        changed(-1);
        return;
    }
    changed(seat);
}

void GameSession::timedOut(int seat)
{
    if (!running())
        return;
    game_->tick(clock_.now());
    // The tick itself may have ended the turn, and then nothing is played for the seat.
    if (!game_->toAct().contains(seat)) {
        changed(-1);
        return;
    }
    // Queued before the moves are made, so players hear that time ran out before they hear what
    // was played.
    pendingEvents_.append(
        {QStringLiteral("انتهى وقت ") + seats_[seat].name + QStringLiteral("، فلعب الخادم مكانه"),
         -1});
    // A turn can take several moves, so this goes on until the seat need not act, has no move, is
    // refused or reaches the limit.
    for (int i = 0; i < maxMovesPlayedFor && game_->toAct().contains(seat); ++i) {
        const std::optional<J> m = game_->bot(seat);
        if (!m)
            break;
        const QString code = game_->apply(seat, *m);
        if (!code.isEmpty()) {
            ++botRefusals_;
            qWarning().noquote() << "timed-out move refused:" << gameId_ << seat << code
                                 << Json::write(*m);
            break;
        }
    }
    // The seat counts as the mover, so if it still has to act it gets a full new turn time.
    changed(seat);
}

// Hands out events first, then one change notice, then the end of the game.
void GameSession::deliver()
{
    // A callback may make a move and so come back here. That inner call returns at once, and the
    // loop already running picks up what it added.
    if (delivering_)
        return;
    delivering_ = true;
    const std::shared_ptr<bool> alive = alive_;
    for (;;) {
        const QList<GameEvent> events = std::exchange(pendingEvents_, {});
        // Each callback runs from a copy, so it may destroy the session and itself with it.
        for (const GameEvent& e : events) {
            if (auto call = onEvent)
                call(e.text, e.to);
            // Returns without resetting delivering_, since the session and its members are gone.
            if (!*alive)
                return;
        }
        // Cleared before the call, so a change made inside onChange is noticed on the next round.
        // Several changes before it give one notice.
        if (std::exchange(pendingChange_, false)) {
            if (auto call = onChange)
                call();
            if (!*alive)
                return;
        }
        if (over() && !overTold_) {
            // Set before the call, so the end is told once per game; stop clears it for the next
            // one.
            overTold_ = true;
            if (auto call = onOver)
                call(*result());
            if (!*alive)
                return;
        }
        if (pendingEvents_.isEmpty() && !pendingChange_)
            break;
    }
    delivering_ = false;
}

} // namespace velmora::server
