/*
 * Turns a game id into new rules; unknown ids give null.
 */
#include "games/Game.h"
#include "games/Uno.h"

namespace velmora::server {

std::unique_ptr<Game> makeGame(const QString& id)
{
    if (id == u"uno")
        return std::make_unique<Uno>();
    return nullptr;
}

} // namespace velmora::server
