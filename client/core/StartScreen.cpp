/*
 * Builds the rows of the first screen; pressing one opens the quick menu, the log or the help
 * through Ui.
 */
#include "core/StartScreen.h"

#include "core/Root.h"
#include "screens/ScreenFactory.h"
#include "shell/Ui.h"

namespace velmora {

QList<Row> StartScreen::rows()
{
    // The callbacks hold Root and not this screen, so they do not depend on the screen's lifetime.
    Root& root = root_;
    RowList r;
    r.btn(QStringLiteral("القائمة السريعة"), QStringLiteral("الموسيقى والسجل والتراخيص"),
          [&root] { root.ui().showQuick(); });
    r.btn(QStringLiteral("السجل"), QStringLiteral("كل ما قيل منذ فتح اللعبة"),
          [&root] { root.ui().showLog(); });
    r.btn(QStringLiteral("المساعدة والاختصارات"), QStringLiteral("مفاتيح الاختصار"),
          [&root] { root.ui().show(screens::help(root), true); });
    return r.take();
}

} // namespace velmora
