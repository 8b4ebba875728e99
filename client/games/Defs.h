// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "games/Def.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace velmora {

class Games;

// The game definitions by game id, in the order they were added. Built once per driver and
// kept for its life, so what a definition remembers carries from one game to the next unless
// it forgets it in newGame().
class GameDefs
{
public:
    void add(QString id, std::unique_ptr<Def> def);
    // The definition of a game id, or nullptr.
    Def* find(QStringView id) const;
    const std::vector<std::pair<QString, std::unique_ptr<Def>>>& entries() const
    {
        return entries_;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<Def>>> entries_;
};

// Every game that has a definition: one line per game.
GameDefs buildDefs(Games& games);

} // namespace velmora
