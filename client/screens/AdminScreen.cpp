/*
 * Builds the owner's two administration screens, one for player accounts and one for gift codes.
 * Both draw their rows from lists held by App, and their refresh rows ask the server for new ones.
 * Callbacks carry copies of the name or code they act on and send it back in a request. Banning
 * and deleting an account go through confirmed(), while deletion also takes its target from a text
 * field that the account rows can fill in.
 */
#include "screens/AdminScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/PlainText.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "screens/Typed.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QLineEdit>

namespace velmora {

// Makes one pass, remembering a match that differs in case while still looking for an exact one.
// With Rook and ROOK listed, typing ROOK returns index 1, but rook matches both and returns
// nothing; with Rook alone, rook returns index 0.
std::optional<qsizetype> AdminScreen::accountNamed(const List& users, const QString& typed)
{
    std::optional<qsizetype> caseBlind;
    int caseBlindCount = 0;
    for (qsizetype i = 0; i < qsizetype(users.size()); ++i) {
        const QString name = asJ(users[size_t(i)]).str(QStringLiteral("name"));
        // Nameless entries are passed over but still counted by `i`, so the result indexes the
        // list as it was given.
        if (name.isEmpty())
            continue;
        // An exact spelling wins at once, even if other spellings were met earlier.
        if (name == typed)
            return i;
        if (name.compare(typed, Qt::CaseInsensitive) == 0) {
            caseBlind = i;
            ++caseBlindCount;
        }
    }
    // With two or more candidates, `caseBlind` holds just the last one, so it must not be used
    // unless the count is one.
    if (caseBlindCount == 1)
        return caseBlind;
    return std::nullopt;
}

QList<Row> AdminScreen::rows()
{
    App& app = m.app();
    // Used while the rows are being built. The callbacks copy what they need from an entry, since
    // a refresh may replace the list before they run.
    const List& users = app.adminUsers();
    RowList r;
    r.btn(QStringLiteral("أكواد الهدايا"), QStringLiteral("إنشاء وإدارة أكواد وروابط الهدايا"),
          [this] { open(ScreenId::adminGifts, QStringLiteral("gift_list")); });
    r.btn(QStringLiteral("تحديث قائمة اللاعبين"),
          fill(QStringLiteral("المسجلون {n}"), {{u"n", qint64(users.size())}}),
          [this] { m.net().send(QStringLiteral("admin_users")); });
    for (const Value& value : users) {
        const J user = asJ(value);
        const QString name = user.str(QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        // For labels and speech. The raw `name` stays the key in row ids, confirmations and
        // requests, where an altered spelling would no longer match the account.
        const QString shown = plainText(name);
        const bool owner = user.boolean(QStringLiteral("owner"));
        const bool banned = user.boolean(QStringLiteral("banned"));
        // The owner and banned parts bring their own leading comma, so an ordinary account ends
        // after its online state without a stray separator.
        const QString status =
            fill(QStringLiteral("{coins} عملة، {wins} فوز، {state}{owner}{banned}"),
                 {{u"coins", user.integer(QStringLiteral("coins"))},
                  {u"wins", user.integer(QStringLiteral("wins"))},
                  {u"state", user.boolean(QStringLiteral("online")) ? QStringLiteral("متصل")
                                                                    : QStringLiteral("غير متصل")},
                  {u"owner", owner ? QStringLiteral("، المالك") : QString()},
                  {u"banned", banned ? QStringLiteral("، محظور") : QString()}});
        // An owner's row just speaks the status, and the `continue` skips the ban and delete rows
        // below.
        if (owner) {
            r.btn(shown, status, [this, shown, status] {
                 m.ui().say(shown + QStringLiteral(". ") + status);
             }).id(QStringLiteral("user:") + name);
            continue;
        }
        // A ban takes two presses; lifting one takes one.
        const QString ban = QStringLiteral("admin_ban");
        // Armed for this one name, so a pending ban changes the label of that account's row and
        // leaves the others alone.
        r.btn(app.armed(ban, name) ? fill(QStringLiteral("تأكيد حظر {name}"), {{u"name", shown}})
                                   : shown,
              status +
                  (banned ? QStringLiteral(". اضغط لفك الحظر") : QStringLiteral(". اضغط للحظر")),
              [this, ban, name, shown, banned] {
                  // The test of `banned` comes first, so lifting a ban never reaches confirmed()
                  // and cannot leave a confirmation pending.
                  if (!banned && !confirmed(ban, name,
                                            fill(QStringLiteral("اضغط مرة أخرى لتأكيد حظر {name}"),
                                                 {{u"name", shown}})))
                      return;
                  // Sends the wanted state, the opposite of the one the row was built with: a
                  // player shown as not banned gives ban = true.
                  m.net().send(ban,
                               J{{QStringLiteral("name"), name}, {QStringLiteral("ban"), !banned}});
              })
            .id(QStringLiteral("user:") + name);
        // This row deletes nothing. It copies the name into the field and points to the confirm
        // button after the list, which does the work and takes two presses of its own.
        r.btn(QStringLiteral("حذف حساب ") + shown,
              QStringLiteral("يمسح الحساب نهائيًا. اضغط ثم أكد بكتابة الاسم"),
              [this, name] {
                  // The lookup gives a null pointer when the field is not there, and then the name
                  // is simply not filled in.
                  if (QLineEdit* field = m.ui().inputs().value(QStringLiteral("delname")))
                      field->setText(name);
                  m.ui().say(QStringLiteral("للتأكيد اضغط تأكيد حذف الحساب"));
              })
            .id(QStringLiteral("delete:") + name);
    }
    r.input(QStringLiteral("اسم اللاعب للحذف"), QStringLiteral("delname"));
    const QString armedDelete = app.armedSubject(QStringLiteral("admin_delete"));
    r.btn(armedDelete.isEmpty() ? QStringLiteral("تأكيد حذف الحساب")
                                : fill(QStringLiteral("تأكيد حذف حساب {name} نهائيًا"),
                                       {{u"name", plainText(armedDelete)}}),
          QStringLiteral("يمسح الحساب وبياناته نهائيًا"), [this] {
              // Taken at the press. The index from accountNamed() means something for this list
              // alone, so the search and the access below share it.
              const List& list = m.app().adminUsers();
              const QString typed = m.ui().field(QStringLiteral("delname")).trimmed();
              // An empty field skips the search and ends in the same message as a name that
              // matches nothing or is ambiguous.
              const std::optional<qsizetype> at =
                  typed.isEmpty() ? std::nullopt : accountNamed(list, typed);
              if (!at) {
                  m.ui().say(QStringLiteral("اكتب اسم لاعب من القائمة أولًا"));
                  return;
              }
              const J user = asJ(list[size_t(*at)]);
              const QString name = user.str(QStringLiteral("name"));
              // The owner's own account and any other owner's stay whatever is typed.
              if (user.boolean(QStringLiteral("owner")) || name == Me::of(m.net().me()).name) {
                  m.ui().say(QStringLiteral("لا يمكن حذف حساب مالك"));
                  return;
              }
              const QString del = QStringLiteral("admin_delete");
              // Confirms and sends the name from the record, not the typed one: typing rook for
              // the account Rook sends Rook. Changing the field to another account makes the next
              // press a first press for that one.
              if (confirmed(del, name,
                            fill(QStringLiteral("اضغط مرة أخرى لتأكيد حذف حساب {name} نهائيًا"),
                                 {{u"name", plainText(name)}}),
                            QStringLiteral("delname")))
                  m.net().send(del, J{{QStringLiteral("name"), name}});
          });
    return r.take();
}

QList<Row> AdminGiftsScreen::rows()
{
    App& app = m.app();
    RowList r;
    r.input(QStringLiteral("عدد العملات لكل استخدام"), QStringLiteral("gcoins"));
    r.input(QStringLiteral("أقصى عدد استخدامات"), QStringLiteral("guses"));
    r.input(QStringLiteral("أيام الصلاحية، صفر بلا انتهاء"), QStringLiteral("gdays"));
    r.btn(QStringLiteral("إنشاء كود هدية"),
          QStringLiteral("حدد العملات وعدد الاستخدامات والصلاحية"), [this] {
              Ui& ui = m.ui();
              const std::optional<int> coins = wholeNumber(ui.field(QStringLiteral("gcoins")));
              const std::optional<int> uses = wholeNumber(ui.field(QStringLiteral("guses")));
              const QString daysTyped = ui.field(QStringLiteral("gdays")).trimmed();
              // Days is the one field that may stay blank, which stands for 0, no expiry. Text
              // that is not a number is still refused.
              const std::optional<int> days =
                  daysTyped.isEmpty() ? std::optional<int>(0) : wholeNumber(daysTyped);
              // Tests whether a number was read, not its value, so 0 days passes.
              if (!coins || !uses || !days) {
                  ui.say(QStringLiteral("أدخل أرقامًا صحيحة في الحقول الثلاثة"));
                  return;
              }
              m.net().send(QStringLiteral("gift_create"), J{{QStringLiteral("coins"), *coins},
                                                            {QStringLiteral("maxUses"), *uses},
                                                            {QStringLiteral("days"), *days}});
          });
    r.btn(QStringLiteral("تحديث القائمة"),
          fill(QStringLiteral("الأكواد المنشأة {n}"), {{u"n", qint64(app.gifts().size())}}),
          [this] { m.net().send(QStringLiteral("gift_list")); });
    for (const Value& value : app.gifts()) {
        const J gift = asJ(value);
        const QString code = gift.str(QStringLiteral("code"));
        // The code identifies the gift in the row ids and the requests, so an entry without one
        // gets no rows.
        if (code.isEmpty())
            continue;
        const bool active = gift.boolean(QStringLiteral("active"));
        r.btn(plainText(code),
              fill(QStringLiteral("{coins} عملة، استُخدم {uses} من {max}. اضغط لسماع الرابط"),
                   {{u"coins", gift.integer(QStringLiteral("coins"))},
                    {u"uses", gift.integer(QStringLiteral("uses"))},
                    {u"max", gift.integer(QStringLiteral("maxUses"))}}),
              [this, code] {
                  // The spoken code goes through plainText(), while the link is built from the raw
                  // code.
                  m.ui().say(QStringLiteral("الكود ") + plainText(code) +
                             QStringLiteral(". الرابط ") + m.app().giftLink(code));
              })
            .id(QStringLiteral("code:") + code);
        // The label names the action, the opposite of the current state.
        r.btn((active ? QStringLiteral("إيقاف الكود ") : QStringLiteral("تشغيل الكود ")) +
                  plainText(code),
              {},
              [this, code, active] {
                  // One request type serves both directions: `active` carries the wanted state,
                  // false to stop a running code and true to start a stopped one.
                  m.net().send(
                      QStringLiteral("gift_disable"),
                      J{{QStringLiteral("code"), code}, {QStringLiteral("active"), !active}});
              })
            .id(QStringLiteral("switch:") + code);
    }
    return r.take();
}

} // namespace velmora
