/*
 * Turns the statistics and match history held by App into rows for two screens. Both work alike: a
 * button at the top asks the server for fresh data, one row per entry speaks its details when
 * pressed, and a single explanatory row appears when there is nothing to list. The request buttons
 * only send; the rows show what App held when they were built.
 */
#include "screens/StatsScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/PlainText.h"
#include "common/GameTable.h"
#include "net/Net.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

// Shared by both screens, so an empty list reads the same in either one.
const QString noMatches = QStringLiteral("لا مباريات بعد");
const QString noMatchesHint = QStringLiteral("العب مباراة واحدة وستظهر هنا");
const QString detailsHint = QStringLiteral("اضغط لتسمع التفاصيل");

// A game id the table does not know is shown as it came, without its controls.
QString nameOf(const J& entry)
{
    return plainText(gameName(entry.str(QStringLiteral("game"))));
}

} // namespace

QList<Row> StatsScreen::rows()
{
    App& app = m.app();
    RowList r;
    // This row is present even before any match was played, so there is always a way to ask for
    // the figures.
    r.btn(fill(QStringLiteral("الإجمالي: {games} مباراة، {wins} فوز"),
               {{u"games", app.statsTotals().integer(QStringLiteral("games"))},
                {u"wins", app.statsTotals().integer(QStringLiteral("wins"))}}),
          QStringLiteral("اضغط لتحديث الأرقام"), [this] { m.net().send(QStringLiteral("stats")); });
    // Records whether a row was really made, which the size of the list cannot tell: entries
    // without a game id are skipped. Two entries that both lack an id still lead to the "no
    // matches" row.
    bool listed = false;
    for (const Value& value : app.statsGames()) {
        const J entry = asJ(value);
        if (entry.str(QStringLiteral("game")).isEmpty())
            continue;
        listed = true;
        // The values are copied into the closure, so a press speaks the same figures the row
        // shows. With 12 games and 5 wins the label gives 5 wins out of 12, and the sentence gives
        // the same two numbers in the other order.
        const QString name = nameOf(entry);
        const int games = entry.integer(QStringLiteral("games"));
        const int wins = entry.integer(QStringLiteral("wins"));
        r.btn(fill(QStringLiteral("{name}: {wins} فوز من {games}"),
                   {{u"name", name}, {u"wins", wins}, {u"games", games}}),
              detailsHint, [this, name, games, wins] {
                  m.ui().say(fill(QStringLiteral("لعبت {name} {games} مباراة، وفزت في {wins}"),
                                  {{u"name", name}, {u"games", games}, {u"wins", wins}}));
              });
    }
    r.btnIf(!listed, noMatches, noMatchesHint,
            [this] { m.ui().say(QStringLiteral("لم تلعب مباراة بعد")); });
    return r.take();
}

QList<Row> HistoryScreen::rows()
{
    App& app = m.app();
    RowList r;
    r.btn(QStringLiteral("تحديث السجل"), QStringLiteral("يجلب آخر عشرين مباراة"),
          [this] { m.net().send(QStringLiteral("history")); });
    for (const Value& value : app.history()) {
        const J match = asJ(value);
        const QString name = nameOf(match);
        const bool won = match.boolean(QStringLiteral("won"));
        r.btn(name + QStringLiteral("، ") + (won ? QStringLiteral("فوز") : QStringLiteral("خسارة")),
              detailsHint, [this, name, won] {
                  m.ui().say((won ? QStringLiteral("فزت في ") : QStringLiteral("خسرت في ")) + name);
              });
    }
    // No entry is skipped in the loop above, so an empty list is the exact condition here and no
    // flag is needed.
    r.btnIf(app.history().empty(), noMatches, noMatchesHint,
            [this] { m.ui().say(QStringLiteral("لا توجد مباريات في سجلك بعد")); });
    return r.take();
}

} // namespace velmora
