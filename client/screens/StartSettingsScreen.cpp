// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/StartSettingsScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/Catalogue.h"
#include "common/GameTable.h"
#include "net/Net.h"
#include "screens/RoomOpts.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

// Without a room there is no game to name, so the intro is empty and rows() explains the situation
// instead.
QString StartSettingsScreen::intro() const
{
    const std::optional<RoomRecord>& room = m.app().roomRecord();
    if (!room)
        return {};
    return fill(QStringLiteral("خيارات {game}. كل خيار بالضغط عليه يتغير ويُحفظ للجولة القادمة"),
                {{u"game", gameName(room->game)}});
}

QList<Row> StartSettingsScreen::rows()
{
    // The record is optional and is dereferenced further down, so the check for a missing room
    // must come first. Both early returns leave a single row that leads back.
    const std::optional<RoomRecord>& room = m.app().roomRecord();
    RowList r;
    if (!room) {
        r.btn(QStringLiteral("لا توجد غرفة مفتوحة"),
              QStringLiteral("ارجع إلى الردهة وافتح غرفة أولًا"), [this] { m.ui().back(); });
        return r.take();
    }
    if (room->started) {
        r.btn(QStringLiteral("اللعبة بدأت"), QStringLiteral("الإعدادات تُضبط قبل البدء فقط"),
              [this] { m.ui().back(); });
        return r.take();
    }
    RoomOpts::roomOptionRows(*room, r, m.net());

    const QString header =
        QStringLiteral("اضغط على أي اسم لتحويله بين لاعب ومتفرج. المضيف يلعب دائمًا");
    r.btn(QStringLiteral("من يلعب في هذه الجولة"), header,
          [this, header] { m.ui().say(header, false); });
    // Names are folded on both sides of each comparison, here and in the skip list, so spellings
    // that fold to the same text count as one player.
    const QString me = RoomRecord::folded(Me::of(m.net().me()).name);
    QStringList skipped;
    for (const QString& name : room->skip)
        skipped.append(RoomRecord::folded(name));
    for (const QString& p : room->players) {
        // The host always plays, and a bot cannot sit out: it is taken out of the room instead.
        if (RoomRecord::folded(p) == me || RoomRecord::isBot(p))
            continue;
        // The skip list decides the label: a player found in it is shown as a spectator, everyone
        // else as playing.
        const bool sitsOut = skipped.contains(RoomRecord::folded(p));
        r.btn((sitsOut ? QStringLiteral("متفرج: ") : QStringLiteral("يلعب: ")) + p,
              QStringLiteral("اضغط للتبديل بين لاعب ومتفرج في هذه الجولة"), [this, p] {
                  // The same request serves both directions and carries the name as the room lists
                  // it, not its folded form. Nothing is changed locally; the label turns when a
                  // new room record redraws the rows.
                  m.net().send(QStringLiteral("skip"), J{{QStringLiteral("name"), p}});
              });
    }
    // Leaving the screen depends on the result of startGame(): true goes back to the screen below,
    // false leaves the settings open.
    r.btn(QStringLiteral("ابدأ الآن"),
          QStringLiteral("تبدأ اللعبة بهذه الإعدادات، ومن أزلته يجلس متفرجًا، والبوتات تملأ "
                         "المقاعد الفارغة"),
          [this] {
              // "بدأت اللعبة" follows the room record that says so; offline the player hears
              // the network error and stays here.
              if (m.app().startGame())
                  m.ui().back();
          });
    r.btn(QStringLiteral("رجوع إلى الطاولة"), {}, [this] { m.ui().back(); });
    return r.take();
}

} // namespace velmora
