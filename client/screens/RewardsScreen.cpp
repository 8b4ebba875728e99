/*
 * Shows the player's coins and leads to statistics, history, missions, gifts and the store.
 * Purchases, claims and gift codes are only requested here; no balance or mission is changed
 * locally. The store purchase takes two presses, with the armed item held by the App rather than
 * by the screen. The missions screen keeps its own list, which the server's "missions" message
 * replaces before the rows are rebuilt.
 */
#include "screens/RewardsScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/PlainText.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "screens/Typed.h"
#include "ui/Format.h"
#include "ui/Ui.h"

namespace velmora {

QList<Row> RewardsScreen::rows()
{
    RowList r;
    r.btn(QStringLiteral("عملاتي: ") + arNum(Me::of(m.net().me()).coins),
          QStringLiteral("تكسب العملات باللعب والمهام والهدايا"), [this] {
              // The label shows the balance from when the rows were built; the press reads the
              // record again, so the spoken number is the current one.
              m.ui().say(
                  fill(QStringLiteral("معك {coins} عملة. تكسب العملات باللعب والمهام والهدايا"),
                       {{u"coins", Me::of(m.net().me()).coins}}));
          });
    r.btn(QStringLiteral("إحصائياتي"), QStringLiteral("كم مباراة لعبت وكم فزت في كل لعبة"),
          [this] { open(ScreenId::stats, QStringLiteral("stats")); });
    r.btn(QStringLiteral("سجل المباريات"), QStringLiteral("آخر عشرين مباراة ونتيجة كل واحدة"),
          [this] { open(ScreenId::history, QStringLiteral("history")); });
    r.btn(QStringLiteral("المهام"), QStringLiteral("يومية وأسبوعية وإنجازات تمنحك عملات"),
          [this] { open(ScreenId::missions); });
    r.btn(QStringLiteral("استرداد كود هدية"), {}, [this] { open(ScreenId::gift); });
    r.btn(QStringLiteral("المتجر"),
          QStringLiteral("ألقاب وطاولات محفوظة إضافية. العملات تُكسب من اللعب والمهام ولا تُباع"),
          [this] { m.net().send(QStringLiteral("store")); });
    r.input(QStringLiteral("رقم العنصر من المتجر"), QStringLiteral("sidx"));
    // Buying spends coins: the second press buys, and editing the number disarms it.
    const QString buy = QStringLiteral("store_buy");
    // The item number now waiting for confirmation, or empty when none is. It comes from the App,
    // so rebuilding the rows keeps the confirming label.
    const QString armedOn = m.app().armedSubject(buy);
    r.btn(armedOn.isEmpty() ? QStringLiteral("شراء من المتجر")
                            : fill(QStringLiteral("تأكيد شراء العنصر {n}"), {{u"n", armedOn}}),
          {}, [this, buy] {
              // An unreadable number stops here, before anything is armed or sent.
              const std::optional<int> index = wholeNumber(m.ui().field(QStringLiteral("sidx")));
              if (!index) {
                  m.ui().say(QStringLiteral("اكتب رقم العنصر"));
                  return;
              }
              // For item 3 the first press arms "store_buy" with 3, speaks the prompt and returns
              // false; the second returns true and sends index 3. The number is part of what is
              // armed, so a confirmation for item 3 does not buy item 4. The last argument names
              // the field whose editing disarms the purchase.
              if (confirmed(buy, arNum(*index),
                            fill(QStringLiteral("اضغط الزر مرة أخرى لتأكيد شراء العنصر {n}"),
                                 {{u"n", *index}}),
                            QStringLiteral("sidx")))
                  m.net().send(buy, J{{QStringLiteral("index"), *index}});
          });
    // The request carries no wanted state, so whether the title ends up shown or hidden is not
    // decided here.
    r.btn(QStringLiteral("إظهار أو إخفاء لقبي"), QStringLiteral("الألقاب تُشترى من المتجر"),
          [this] { m.net().send(QStringLiteral("settitle")); });
    return r.take();
}

MissionsScreen::MissionsScreen(AppModules& modules) : AppScreen(modules, ScreenId::missions)
{
    // The answer comes back through onMessage; until then list_ is empty and rows() shows the
    // loading row.
    m.net().send(QStringLiteral("missions"));
}

QList<Row> MissionsScreen::rows()
{
    RowList r;
    // With an empty list the only row is the loading one, and pressing it asks again, which helps
    // when the first request got no answer.
    if (list_.empty()) {
        r.btn(QStringLiteral("جارٍ تحميل المهام..."), {},
              [this] { m.net().send(QStringLiteral("missions")); });
        return r.take();
    }
    for (const Value& value : list_) {
        const J mission = asJ(value);
        const QString id = mission.str(QStringLiteral("id"));
        const QString title = plainText(mission.str(QStringLiteral("title")));
        const int reward = mission.integer(QStringLiteral("reward"));
        const bool done = mission.boolean(QStringLiteral("done"));
        const bool claimed = mission.boolean(QStringLiteral("claimed"));
        QString hint;
        // Claimed is tested before done because a claimed mission can still be marked done; the
        // other order would offer its reward again. An unfinished mission shows its progress, such
        // as 2 of 5, and the reward.
        if (claimed)
            hint = QStringLiteral("تم استلام المكافأة");
        else if (done)
            hint =
                fill(QStringLiteral("مكتملة. اضغط لاستلام {reward} عملة"), {{u"reward", reward}});
        else
            hint = fill(QStringLiteral("{progress} من {target}. المكافأة {reward} عملة"),
                        {{u"progress", mission.integer(QStringLiteral("progress"))},
                         {u"target", mission.integer(QStringLiteral("target"))},
                         {u"reward", reward}});
        // The callback owns copies, since the mission is local to the loop. Only a mission that is
        // done and not yet claimed sends a claim; any other press repeats the title. The claim
        // leaves list_ alone, so the row changes when a new list arrives.
        r.btn(plainText(mission.str(QStringLiteral("kindAr"))) + QStringLiteral(": ") + title, hint,
              [this, id, title, claimable = done && !claimed] {
                  if (claimable)
                      m.net().send(QStringLiteral("mission_claim"), J{{QStringLiteral("id"), id}});
                  else
                      m.ui().say(title);
              })
            .id(QStringLiteral("mission:") + id);
    }
    return r.take();
}

void MissionsScreen::onMessage(const J& message)
{
    // Messages of other types may reach this screen too and must not touch the list.
    if (message.str(QStringLiteral("t")) != u"missions")
        return;
    // The whole list is replaced, not merged, and this must come before the refresh because rows()
    // reads list_. The refresh keeps what the player has typed.
    list_ = message.list(QStringLiteral("list"));
    m.ui().refreshKeepingText();
}

QList<Row> GiftScreen::rows()
{
    RowList r;
    r.input(QStringLiteral("كود الهدية"), QStringLiteral("gift"));
    r.btn(QStringLiteral("استرداد"), {}, [this] {
        // The code is read at the press and trimmed, so blanks around a pasted code do not become
        // part of it.
        m.net().send(QStringLiteral("gift_redeem"),
                     J{{QStringLiteral("code"), m.ui().field(QStringLiteral("gift")).trimmed()}});
    });
    return r.take();
}

} // namespace velmora
