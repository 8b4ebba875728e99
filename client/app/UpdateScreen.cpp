// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UpdateScreen.h"

#include "app/AppModules.h"
#include "base/BuildConfig.h"
#include "platform/Browser.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

// The version goes through arNum() before it replaces {v}, and the finished sentence is handed to
// AppScreen along with the id.
UpdateScreen::UpdateScreen(AppModules& modules, QString version)
    : AppScreen(modules, ScreenId::update,
                fill(QStringLiteral("النسخة الجديدة {v} متاحة الآن"), {{u"v", arNum(version)}}))
{}

QList<Row> UpdateScreen::rows()
{
    Ui& ui = m.ui();
    RowList r;
    // Starting the download does not call back(), so the notice stays on screen; only the second
    // row closes it.
    r.btn(QStringLiteral("تنزيل التحديث"), QStringLiteral("يفتح صفحة التنزيل في المتصفح"),
          [this] { download(); });
    r.btn(QStringLiteral("لاحقًا"), QStringLiteral("يغلق التنبيه، وسيظهر مرة أخرى عند فتح اللعبة"),
          [&ui] { ui.back(); });
    return r.take();
}

QString UpdateScreen::downloadLink()
{
    QString site = QString::fromUtf16(build::siteUrl);
    // Removes every trailing slash, so the path below joins with exactly one: a site ending in two
    // slashes loses both. An empty string ends the loop too.
    while (site.endsWith(u'/'))
        site.chop(1);
    return site + QStringLiteral("/files/Velmora-Setup-1.0.exe");
}

void UpdateScreen::download()
{
    Ui& ui = m.ui();
    ui.say(QStringLiteral("جارٍ فتح صفحة التنزيل"));
    // On failure the player hears the site's name and can go there by hand.
    if (!m.browser().openWebLink(downloadLink()))
        ui.say(fill(QStringLiteral("تعذر فتح المتصفح. افتح الموقع {site} وحمّل النسخة الجديدة"),
                    {{u"site", QString::fromUtf16(build::siteName)}}));
}

} // namespace velmora
