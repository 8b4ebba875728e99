// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Hooks.h"
#include "common/Clock.h"
#include "common/Records.h"
#include "games/Def.h"
#include "games/Defs.h"
#include "ui/Screen.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

namespace velmora {

class AppModules;

// The session driver: takes every `state` message, keeps the game's little state, decides what
// is announced and when the game screen is shown, builds that screen's rows around the
// definition's own, wraps moves into messages and hands real-time keys to the game.
class Games final : public GameDriver
{
public:
    // How long after the end whistle the result is announced.
    static constexpr qint64 resultDelayMs = 700;
    // No game seats more; a longer per-seat list in a view is read this far.
    static constexpr int maxSeats = 16;

    explicit Games(AppModules& modules);
    ~Games() override;
    Games(const Games&) = delete;
    Games& operator=(const Games&) = delete;

    // From the controller.
    void onState(const J& m) override;
    void reset() override;
    // The game screen is current, or under screens pushed over it (the game card, the log).
    bool gameScreenCurrent() const override { return shown(); }
    void announceStatus() override;

    // The pending choice of the current definition.
    std::optional<Mode> mode;
    // The end of the current game has been announced.
    bool over = false;
    // Position in the sound tour; kept across games.
    int tourStep = 0;
    // Uno's and Domino's hand orders; kept across games.
    int unoSort = 0;
    int domSort = 0;

    bool nextAlert() const { return nextAlert_; }
    void setNextAlert(bool on);

    // The state.
    int seat() const { return state_ ? state_->seat : 0; }
    const J& view() const;
    const QStringList& names() const;
    // The view before the current one; null before the second view of a game.
    const J* previousView() const { return previous_ ? &previous_->view : nullptr; }
    // A seat of the table: 0 up to the number of names.
    bool validSeat(int seat) const;
    // This player's own seat; a spectator (seat -1) has none.
    bool isMe(int seat) const { return state_ && seat >= 0 && seat == state_->seat; }
    QString nm(int seat) const;
    // The room's game id ("" outside a room) and its definition.
    QString gameId() const;
    Def* def() const;
    GameDefs& defs() { return defs_; }

    void say(const QString& text, bool record = true);
    void play(const QString& sound);
    // Sends a move, plays its sound and closes any pending choice.
    void send(const QString& type, const J& extra = {}, const QString& sound = {});
    // Rebuilds the game screen when it is current, keeping the focused row.
    void refresh();

    QString turnWords() const;
    QString statusText(const J& v) const;
    bool mineNow(const J& v) const;
    Item waitItem(const J& v, const QString& extra = {});
    Item statusItem(const QString& label);
    Item back(const QString& label = {});

    // The game screen.
    QString title() const;
    QList<Row> rows();
    bool current() const;
    bool shown() const;

    // A key press offered before all other handling; true takes it.
    bool takeKey(const QKeyEvent& event);
    // The virtual-key code a definition receives for a key: 32 Space, 37–40 the arrows, 65–90
    // letters by their place on the keyboard, 48–57 digits; 0 for a key it does not get.
    static int virtualKey(const QKeyEvent& event);

private:
    void showGame(const J& v, Def* d);
    void newStart(const J& v, Def* d);
    void gameOver(const J& v);
    bool alertDue(const J* prev, const J& v, const Def* d) const;
    QString openingSentence(const J& v, const Def& d) const;
    QString turnPart(const J& v) const;
    void forgetGame();
    void leave();

    AppModules& m_;
    GameDefs defs_;
    std::optional<GameState> state_;
    std::optional<GameState> previous_;
    bool nextAlert_;
    Clock::Timer result_;
    // Keys whose last fresh press the game took: their auto-repeats are swallowed.
    QSet<int> heldByGame_;
};

} // namespace velmora
