// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/RoomsScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/Catalogue.h"
#include "common/GameTable.h"
#include "net/Net.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

// Builds the room list: a mode switch, a refresh row and one row for each room received. The
// switch flips the shared watchMode and requests a new list at once, while refreshing repeats the
// request with the mode as it is at the press. Until an answer is drawn, the old rows keep their
// meaning: after switching from joining to watching, they still send "join".
QList<Row> RoomsScreen::rows()
{
    App& app = m.app();
    RowList r;
    r.btn(app.watchMode ? QStringLiteral("عرض الغرف المفتوحة للانضمام")
                        : QStringLiteral("مشاهدة الألعاب الجارية"),
          QStringLiteral("تدخل كمتفرج وتسمع أحداث اللعبة"), [this] {
              App& app = m.app();
              // Flipped first because the request and the announcement both read the new value:
              // from false, the press sends watch=true and announces the running games.
              app.watchMode = !app.watchMode;
              m.net().send(QStringLiteral("list"), J{{QStringLiteral("watch"), app.watchMode}});
              m.ui().say(app.watchMode ? QStringLiteral("قائمة الألعاب الجارية")
                                       : QStringLiteral("قائمة الغرف المفتوحة"));
          });
    r.btn(QStringLiteral("تحديث قائمة الغرف"), {}, [this] {
        m.net().send(QStringLiteral("list"), J{{QStringLiteral("watch"), m.app().watchMode}});
    });
    // The rooms are the answer to one list request: they are joined or watched as it asked,
    // whatever the mode has become since.
    const bool watch = app.roomsWatch();
    for (const Value& entry : app.rooms()) {
        const RoomSummary room = RoomSummary::of(entry);
        r.btn(fill(QStringLiteral("غرفة {host}، {count} من {max} لاعبين"),
                   {{u"host", room.host}, {u"count", room.players}, {u"max", room.max}}),
              gameName(room.game) +
                  (watch ? QStringLiteral(". اضغط للمشاهدة") : QStringLiteral(". اضغط للانضمام")),
              [this, watch, id = room.id] {
                  // Uses the copied id, since the room summary is gone once the loop moves on.
                  m.net().send(watch ? QStringLiteral("spectate") : QStringLiteral("join"),
                               J{{QStringLiteral("id"), id}});
              });
    }
    return r.take();
}

} // namespace velmora
