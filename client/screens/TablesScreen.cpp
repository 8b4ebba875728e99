// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/TablesScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "common/GameTable.h"
#include "net/Net.h"
#include "screens/Typed.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

// Each saved table yields two rows, one to open it and one to delete it, both identified to the
// server by the table's name alone.
QList<Row> TablesScreen::rows()
{
    App& app = m.app();
    RowList r;
    // This row is information only, so it is given an empty action.
    if (app.tables().empty())
        r.btn(QStringLiteral("لا توجد طاولات محفوظة"), QStringLiteral("احفظ واحدة من الأسفل"), {});
    for (const Value& entry : app.tables()) {
        const J table = asJ(entry);
        const QString name = table.str(QStringLiteral("name"));
        r.btn(
            fill(QStringLiteral("افتح {name}"), {{u"name", name}}),
            fill(QStringLiteral("{game}، {max} لاعبين{kind}"),
                 {{u"game", gameName(table.str(QStringLiteral("game")))},
                  {u"max", table.integer(QStringLiteral("max"))},
                  {u"kind", table.boolean(QStringLiteral("private")) ? QStringLiteral("، خاصة")
                                                                     : QStringLiteral("، عامة")}}),
            [this, name] {
                m.net().send(QStringLiteral("table_open"), J{{QStringLiteral("name"), name}});
            });
        // One string serves as the request type and, together with the table's name, as the key
        // for armed() and confirmed(). The label and the check in the closure therefore always
        // speak of the same table.
        const QString del = QStringLiteral("table_del");
        r.btn(app.armed(del, name) ? fill(QStringLiteral("تأكيد حذف {name}"), {{u"name", name}})
                                   : fill(QStringLiteral("احذف {name}"), {{u"name", name}}),
              QStringLiteral("حذف من الطاولات المحفوظة"), [this, del, name] {
                  // The request leaves only when confirmed() returns true; until then the press
                  // just passes on the prompt to press again.
                  if (confirmed(del, name,
                                fill(QStringLiteral("اضغط الزر مرة أخرى لتأكيد حذف {name}"),
                                     {{u"name", name}})))
                      m.net().send(del, J{{QStringLiteral("name"), name}});
              });
    }
    r.btn(QStringLiteral("حفظ طاولة جديدة"),
          QStringLiteral("اختر اللعبة، وتُحفظ بأربعة لاعبين وغرفة عامة"),
          [this] { m.ui().show(std::make_shared<TableNewScreen>(m), true); });
    return r.take();
}

// The fields and the private switch only prepare the values; pressing a game is what saves, so
// there is no separate save button.
QList<Row> TableNewScreen::rows()
{
    RowList r;
    r.input(QStringLiteral("اسم الطاولة"), QStringLiteral("tname"));
    r.input(QStringLiteral("عدد اللاعبين"), QStringLiteral("tmax"));
    // The label tells the present state, not what a press will do. The flag lives in App, not in
    // this screen, so it outlasts the screen object.
    r.btn(m.app().tablePrivate ? QStringLiteral("الغرفة: خاصة") : QStringLiteral("الغرفة: عامة"),
          QStringLiteral("اضغط للتبديل بين الخاصة والعامة"), [this] {
              // The flag must flip before the refresh, because the rebuilt rows read it for their
              // label.
              App& app = m.app();
              app.tablePrivate = !app.tablePrivate;
              m.sfx().play(QStringLiteral("toggle"));
              // What the player already typed stays.
              m.ui().refreshKeepingText();
          });
    for (const GameInfo& game : GAME_NAMES) {
        // The id goes into the saved table, while the shown name serves the label and stands in
        // for a blank table name.
        r.btn(fill(QStringLiteral("حفظ طاولة {name}"), {{u"name", game.name.toString()}}), {},
              [this, id = game.id.toString(), shown = game.name.toString()] {
                  Ui& ui = m.ui();
                  const QString typed = ui.field(QStringLiteral("tname")).trimmed();
                  // "حفظت طاولة {name}" follows the server's list of tables.
                  m.app().saveTable(typed.isEmpty() ? shown : typed, id,
                                    seatsTyped(ui.field(QStringLiteral("tmax"))),
                                    m.app().tablePrivate);
              });
    }
    return r.take();
}

int TableNewScreen::seatsTyped(const QString& typed)
{
    // An empty field, letters or a number beyond int give the default seat count. Anything that
    // parses is passed on as it is: "٦" gives 6 and "-3" gives -3.
    return wholeNumber(typed).value_or(GameInfo::defaultSeats);
}

} // namespace velmora
