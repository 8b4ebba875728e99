#include "app/LogScreen.h"

#include "root/Root.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

LogScreen::LogScreen(Root& root)
    : root_(root), intro_(fill(QStringLiteral("{n} عناصر"), {{u"n", int(root.ui().log().size())}}))
{}

QList<Row> LogScreen::rows()
{
    Ui& ui = root_.ui();
    const QString nothing = QStringLiteral("لا شيء هنا بعد");
    RowList r;
    r.btn(QStringLiteral("آخر ما قيل"), QStringLiteral("يقرأ أحدث عنصر في السجل"),
          [&ui, nothing] { ui.say(ui.log().isEmpty() ? nothing : ui.log().last(), false); });
    r.btn(QStringLiteral("امسح السجل كله"), QStringLiteral("اضغط مرة ثم اضغط مرة أخرى للتأكيد"),
          [&ui] {
              if (!ui.clearArmed) {
                  ui.clearArmed = true;
                  ui.showLog();
                  ui.say(QStringLiteral("اضغط مرة أخرى لتأكيد مسح السجل"));
              } else {
                  ui.clearArmed = false;
                  ui.clearLog();
                  ui.showLog();
                  ui.say(QStringLiteral("مسحت السجل"));
              }
          });
    const QStringList& log = ui.log();
    if (log.isEmpty()) {
        r.btn(nothing, {}, [] {});
    } else {
        for (qsizetype i = log.size() - 1; i >= 0; --i) {
            const QString entry = log.at(i);
            r.btn(entry, {}, [&ui, entry] { ui.say(entry, false); });
        }
    }
    return r.take();
}

} // namespace velmora
