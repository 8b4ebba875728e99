// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Game.h"
#include "games/Uno.h"

namespace velmora::server {

QString seatName(int seat)
{
    // Made once: every announcement names a seat or two.
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < 16; ++i)
            list.append(QStringLiteral("{p%1}").arg(i));
        return list;
    }();
    return seat >= 0 && seat < names.size() ? names[seat] : QStringLiteral("{p%1}").arg(seat);
}

std::unique_ptr<Game> makeGame(const QString& id)
{
    if (id == u"uno")
        return std::make_unique<Uno>();
    return nullptr;
}

} // namespace velmora::server
