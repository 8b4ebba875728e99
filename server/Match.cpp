/*
 * Runs one game on the server's clock. A person's move, a bot's move and a move played for a late
 * seat go through Game::apply; once one is taken, after() resets the timers through schedule() and
 * then calls changed. schedule() is the one place that starts timers: it asks the rules who is to
 * act and sets the bot, turn and tick timers to match, or cancels them once the game is over.
 * Timer callbacks normally lead back to schedule(), which keeps the game going.
 */
#include "Match.h"

#include "Log.h"

#include "common/GameTable.h"

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Milliseconds a bot waits before it moves; an unset or unrecognised speed gets 900.
qint64 botDelayFor(const QString& speed)
{
    if (speed == u"fast"_s)
        return 350;
    if (speed == u"slow"_s)
        return 2000;
    return 900;
}

constexpr qint64 tickMs = 50;

} // namespace

std::unique_ptr<Match> Match::start(const GameFactory& factory, const QString& game, const J& opts,
                                    const QList<SeatInfo>& seats, quint64 seed, Clock& clock)
{
    std::unique_ptr<Game> rules = factory ? factory(game) : nullptr;
    if (!rules)
        return nullptr;
    const GameInfo* info = findGame(game);
    std::unique_ptr<Match> match(
        new Match(std::move(rules), opts, seats, clock, info && info->realtime));
    match->game_->start(opts, seats, seed);
    // The rules must have started first, since schedule() asks them who is to act.
    match->schedule();
    return match;
}

Match::Match(std::unique_ptr<Game> game, const J& opts, const QList<SeatInfo>& seats, Clock& clock,
             bool realtime)
    : game_(std::move(game)), seats_(seats), clock_(clock), realtime_(realtime)
{
    // A negative timer becomes 0, which means no turn limit.
    turnSeconds_ = qMax(0, opts.integer(u"timer"_s));
    botDelayMs_ = botDelayFor(opts.str(u"botSpeed"_s));
}

Match::~Match() = default;

QString Match::move(int seat, const J& move)
{
    if (seat < 0 || seat >= seats_.size() || seats_[seat].bot)
        return u"not_your_turn"_s;
    if (game_->over())
        return u"illegal"_s;
    const QString refusal = game_->apply(seat, move);
    if (!refusal.isEmpty())
        return refusal;
    after();
    return {};
}

J Match::view(int seat) const
{
    return game_->view(seat);
}

bool Match::over() const
{
    return game_->over();
}

QList<int> Match::scores() const
{
    return game_->scores();
}

int Match::winner() const
{
    return game_->winner();
}

void Match::becomeBot(int seat, const QString& name)
{
    if (seat < 0 || seat >= seats_.size())
        return;
    seats_[seat].bot = true;
    seats_[seat].name = name;
    // The seat may be the one to act: this drops it from the human deadline and gives it a bot
    // timer.
    schedule();
}

void Match::after()
{
    schedule();
    if (changed)
        changed();
}

void Match::schedule()
{
    botTimer_.cancel();
    if (game_->over()) {
        turnTimer_.cancel();
        tickTimer_.cancel();
        return;
    }
    if (realtime_ && !tickTimer_.pending()) {
        tickTimer_ = clock_.every(tickMs, [this] {
            game_->tick(clock_.now());
            schedule();
            if (changed)
                changed();
        });
    }
    const QList<int> acting = game_->toAct();
    // One bot timer serves the first acting bot; when its move is taken, after() schedules the
    // next.
    for (const int seat : acting) {
        if (seat >= 0 && seat < seats_.size() && seats_[seat].bot) {
            botTimer_ = clock_.after(botDelayMs_, [this, seat] { playBot(seat); });
            break;
        }
    }
    QList<int> humans;
    for (const int seat : acting) {
        if (seat >= 0 && seat < seats_.size() && !seats_[seat].bot)
            humans.append(seat);
    }
    // A turn's time starts when a seat begins to be asked to act, not at each of its moves.
    if (turnSeconds_ > 0 && !humans.isEmpty()) {
        // The same seats with a timer still pending keep their deadline; a changed set gets a
        // fresh one, 30000 ms for a timer of 30.
        if (humans != timedFor_ || !turnTimer_.pending()) {
            timedFor_ = humans;
            turnTimer_ = clock_.after(qint64(turnSeconds_) * 1000, [this] { playForLate(); });
        }
    } else {
        timedFor_.clear();
        turnTimer_.cancel();
    }
}

void Match::playBot(int seat)
{
    std::optional<J> move = game_->bot(seat);
    if (!move) {
        schedule();
        return;
    }
    const QString refusal = game_->apply(seat, *move);
    if (!refusal.isEmpty()) {
        // The rules refused their own bot: stop here rather than try forever.
        logError(u"game: the bot's move for seat "_s + QString::number(seat) + u" was refused ("_s +
                 refusal + u")"_s);
        return;
    }
    after();
}

void Match::playForLate()
{
    // Copied and cleared first, so that schedule() starts a new timer even if the same seats are
    // asked again.
    const QList<int> late = timedFor_;
    timedFor_.clear();
    bool moved = false;
    for (const int seat : late) {
        // A move played earlier in this loop may have ended this seat's turn.
        if (!game_->toAct().contains(seat))
            continue;
        std::optional<J> move = game_->bot(seat);
        if (move && game_->apply(seat, *move).isEmpty()) {
            moved = true;
            if (timedOut)
                timedOut(seat);
        }
    }
    if (moved)
        after();
    else
        schedule();
}

} // namespace velmora::server
