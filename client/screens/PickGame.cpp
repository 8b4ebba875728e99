// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/PickGame.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/GameTable.h"
#include "screens/Typed.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

QList<Row> PickGame::rows()
{
    RowList r;
    r.input(QStringLiteral("عدد اللاعبين، من اثنين إلى أربعة. أونو وملاك المدن حتى عشرة، وسبيدز "
                           "من ثلاثة إلى ستة، وسكوبا حتى ستة"),
            QStringLiteral("players"));
    for (const GameInfo& game : GAME_NAMES) {
        r.btn(game.name.toString(), {},
              [this, id = game.id.toString(), name = game.name.toString()] { create(id, name); });
    }
    return r.take();
}

int PickGame::seatsAsked(QStringView game, const QString& typed)
{
    // A number that cannot be read, too large ones included, asks for the default.
    return seatsFor(game, wholeNumber(typed).value_or(GameInfo::defaultSeats));
}

void PickGame::create(const QString& game, const QString& name)
{
    const int max = seatsAsked(game, m.ui().field(QStringLiteral("players")));
    // Said only once the request is on its way; without a connection the player hears why.
    if (m.app().sendOnline(QStringLiteral("create"), J{{QStringLiteral("max"), max},
                                                       {QStringLiteral("private"), priv_},
                                                       {QStringLiteral("game"), game}}))
        m.ui().say(fill(QStringLiteral("جارٍ إنشاء غرفة {v} لـ{max} لاعبين"),
                        {{u"v", name}, {u"max", max}}));
}

} // namespace velmora
