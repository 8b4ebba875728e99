// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

// The count is taken when the screen is made and does not follow entries added later.
LogScreen::LogScreen(AppModules& modules)
    : AppScreen(modules, ScreenId::log,
                fill(QStringLiteral("{n} عناصر"), {{u"n", int(modules.ui().log().size())}}))
{}

QList<Row> LogScreen::rows()
{
    Ui& ui = m.ui();
    App& app = m.app();
    const QString nothing = QStringLiteral("لا شيء هنا بعد");
    RowList r;
    r.btn(QStringLiteral("آخر ما قيل"), QStringLiteral("يقرأ أحدث عنصر في السجل"),
          [&ui, nothing] { ui.say(ui.log().isEmpty() ? nothing : ui.log().last(), false); });
    r.btn(QStringLiteral("امسح السجل كله"), QStringLiteral("اضغط مرة ثم اضغط مرة أخرى للتأكيد"),
          [&ui, &app] {
              // The first press only arms. The flag is kept in App, not here, so it outlasts the
              // rows being built again between the presses.
              if (!app.clearArmed) {
                  app.clearArmed = true;
                  app.showLog();
                  ui.say(QStringLiteral("اضغط مرة أخرى لتأكيد مسح السجل"));
              } else {
                  app.clearArmed = false;
                  // Cleared before the log is shown again, so the rows are built from the emptied
                  // list.
                  ui.clearLog();
                  app.showLog();
                  ui.say(QStringLiteral("مسحت السجل"));
              }
          });
    const QStringList& log = ui.log();
    if (log.isEmpty()) {
        r.btn(nothing, {}, [] {});
    } else {
        for (qsizetype i = log.size() - 1; i >= 0; --i) {
            // A copy, so the row can still speak its entry after the log has been cleared.
            const QString entry = log.at(i);
            r.btn(entry, {}, [&ui, entry] { ui.say(entry, false); });
        }
    }
    return r.take();
}

} // namespace velmora
