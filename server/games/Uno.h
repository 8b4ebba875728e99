// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "games/Game.h"
#include "games/Rng.h"

namespace velmora::server {

// Uno as a match of hands: whoever empties their hand first wins the hand and scores the
// cards left in the others' hands; the first to reach the target wins the match.
//
// Options: `stack` (answer a draw-two with a draw-two, the stack passing on), `pass` (a
// player may forgo a turn even with a playable card: draw instead, or draw and pass),
// `callWin` (milliseconds a player down to one card has to call Uno before the others may
// catch them; 0 leaves them open to a catch at once), `target` (points of the match, 300).
class Uno final : public Game
{
public:
    static constexpr int handSize = 7;

    void start(const J& opts, const QList<SeatInfo>& seats, quint64 seed) override;
    J view(int seat) const override;
    QString apply(int seat, const J& move) override;
    std::optional<J> bot(int seat) const override;
    QList<int> toAct() const override;
    bool tick(qint64 nowMs) override;
    qint64 wakeAt() const override;
    QList<GameEvent> takeEvents() override;
    bool over() const override { return over_; }
    QList<int> scores() const override { return scores_; }
    int winner() const override { return winner_; }

    // The whole position written out (hands, piles, turn, stack, calls, scores), and read
    // back after start(), for tests and to put a table back as it was. Keys left out of a
    // position read as a fresh hand would have them; a missing `deck` holds the cards of a
    // full pack that are neither in a hand nor on the pile, in the pack's order.
    J position() const;
    void setPosition(const J& position);

    // The points a card left in a hand is worth to the hand's winner.
    static int points(const QString& card);
    // The 108 cards of a pack, in a fixed order.
    static QStringList pack();

private:
    int seats_ = 0;
    bool stack_ = false;
    bool pass_ = false;
    qint64 callWin_ = 0;
    int target_ = 300;
    quint64 seed_ = 0;
    Rng rng_;

    QList<QStringList> hands_;
    QStringList deck_;    // drawn from the front
    QStringList discard_; // the last one is on top
    QString color_;
    int turn_ = 0;
    int dir_ = 1;
    int pend_ = 0;
    QString drawn_; // the playable card just drawn, while the drawer decides
    // A seat down to one card that has not called yet, and from when it may be caught.
    QList<bool> uncalled_;
    QList<qint64> catchableAt_;
    QList<bool> exposedTold_;
    int idlePasses_ = 0; // turns passed in a row with nothing left to draw
    QList<int> scores_;
    int round_ = 1;
    int opener_ = 0;
    bool over_ = false;
    int winner_ = -1;
    qint64 now_ = 0;
    int moves_ = 0;
    QList<GameEvent> events_;

    void dealHand();
    QString top() const { return discard_.isEmpty() ? QString() : discard_.last(); }
    int next(int from, int steps = 1) const;
    bool playable(int seat, const QString& card) const;
    bool hasPlayable(int seat) const;
    int drawCards(int seat, int count);
    int unoNeed() const;
    void tellExposed();
    void endHand(int handWinner);
    void nothingToDraw(int seat);
    void passTurn();
    void say(const QString& text, int to = -1) { events_.append({text, to}); }

    QString play(int seat, const J& move);
    QString draw(int seat);
    QString pass(int seat);
    QString callUno(int seat);
    QString catchUno(int seat);
    QString chooseColor(int seat) const;
};

} // namespace velmora::server
