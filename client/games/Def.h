// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora {

class Games;

// One row of a game: it becomes a button row of the game screen.
struct Item
{
    QString label;
    QString hint;
    std::function<void()> fn;
};

// A one-step choice a definition has pending (Uno's colour, Jackaroo's swap): its rows replace
// the normal ones until a move is sent or the choice is given up.
struct Mode
{
    QString kind;
    Value card;
    int swap = -1;
};

// What one game knows: how to read its view into rows, a status sentence and whose turn it
// is, what to do on each new view, and, for a game played in real time, its keys. One
// subclass per game, registered by game id; everything else is the driver's.
class Def
{
public:
    struct Texts
    {
        QString title; // the game's name: the game screen's title
        QString first; // spoken when the game begins
        QString how;   // the rules, spoken on request
        bool realtime = false;
    };

    Def(Games& games, Texts texts)
        : title(std::move(texts.title)), first(std::move(texts.first)), how(std::move(texts.how)),
          realtime(texts.realtime), g(games)
    {}
    virtual ~Def() = default;
    Def(const Def&) = delete;
    Def& operator=(const Def&) = delete;

    const QString title;
    const QString first;
    const QString how;
    const bool realtime;

    // The game's own rows for view v, in display order. May show the driver's pending choice.
    virtual QList<Item> items(const J& v) = 0;
    // One status sentence for view v, in the game's words.
    virtual QString status(const J& v) = 0;
    // Whether it is this player's turn in view v.
    virtual bool mine(const J& v) { return v.boolean(QStringLiteral("myTurn")); }
    // Each new view while the game is shown, after the driver's own announcements and before
    // the rows are rebuilt.
    virtual void onState(const J&) {}
    // A key pressed during a real-time game (a virtual-key code); true takes it.
    virtual bool key(int) { return false; }
    // A new game begins: forget what was kept from the last one.
    virtual void newGame() {}

protected:
    Games& g;
};

} // namespace velmora
