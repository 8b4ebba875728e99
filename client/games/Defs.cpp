// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Defs.h"

#include "games/defs/Uno.h"

namespace velmora {

void GameDefs::add(QString id, std::unique_ptr<Def> def)
{
    for (auto& [known, existing] : entries_) {
        if (known == id) {
            // The old definition is destroyed here, so a pointer that find returned for it is no
            // longer valid. The entry keeps its place in the order.
            existing = std::move(def);
            return;
        }
    }
    entries_.emplace_back(std::move(id), std::move(def));
}

Def* GameDefs::find(QStringView id) const
{
    // add keeps ids unique, so the first match is the only one. Ownership stays with the entry.
    for (const auto& [known, def] : entries_) {
        if (known == id)
            return def.get();
    }
    return nullptr;
}

GameDefs buildDefs(Games& games)
{
    GameDefs defs;
    defs.add(QStringLiteral("uno"), std::make_unique<Uno>(games));
    return defs;
}

} // namespace velmora
