// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "games/Def.h"

#include <QStringList>

namespace velmora {

// Uno: the hand as card rows marked playable or not, a colour choice for the black cards,
// drawing and passing, calling Uno and catching a player who did not.
class Uno final : public Def
{
public:
    // More cards than the deck holds cannot be a hand.
    static constexpr int deckSize = 108;

    explicit Uno(Games& games);

    QList<Item> items(const J& v) override;
    QString status(const J& v) override;
    void onState(const J& v) override;

    // What the rows are read from: the hand's card codes and the discard pile.
    struct Table
    {
        QStringList hand;
        QString top;
        QString color;
        int pend = 0;
        bool mustPlayDrawn = false;
        static Table of(const J& v);
        bool playable(const QString& code) const;
    };

    // The hand in the order unoSort names: 0 as dealt, 1 by colour, 2 by number.
    static QStringList sorted(QStringList hand, int order);

private:
    QList<Item> colourChoice(const QString& card);
};

} // namespace velmora
