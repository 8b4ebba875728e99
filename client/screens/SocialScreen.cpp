/*
 * Builds the rows of two messaging screens: one for acting on a player by name, one for reading
 * and answering received messages. Building the rows sends nothing; each button holds a closure
 * that reads the input fields when pressed and then sends a small JSON request. Answers are not
 * handled here: the inbox reads its messages and announcements from App each time its rows are
 * built. Input fields are found by their string keys, so the key given to a row and the key read
 * in a closure must match.
 */
#include "screens/SocialScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/PlainText.h"
#include "net/Net.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QLineEdit>

namespace velmora {

namespace {

// The shape shared by the requests that concern one player and carry nothing else: profile, block,
// unblock and conv_read.
J named(const QString& name)
{
    return J{{QStringLiteral("name"), name}};
}

} // namespace

QList<Row> SocialScreen::rows()
{
    // Called from inside the button closures, so it reads the field as it stands at the press, not
    // when the rows were built. Trimming makes a field of blanks count as empty.
    auto typed = [this](const char16_t* key) {
        return m.ui().field(QString::fromUtf16(key)).trimmed();
    };
    // A request about the player named in `who`; nothing without a name.
    auto aboutWho = [this, typed](const QString& type) {
        // Two steps: the outer call runs while the rows are built and only fixes the request type,
        // the returned closure runs at the press. The type is captured by copy, since the
        // reference would not outlive this call.
        return [this, typed, type] {
            const QString who = typed(u"who");
            if (!who.isEmpty())
                m.net().send(type, named(who));
        };
    };
    RowList r;
    r.input(QStringLiteral("اسم اللاعب"), QStringLiteral("who"));
    r.input(QStringLiteral("الرسالة"), QStringLiteral("txt"));
    r.btn(QStringLiteral("عرض ملف اللاعب"), {}, aboutWho(QStringLiteral("profile")));
    r.btn(QStringLiteral("إرسال رسالة خاصة إلى اللاعب"), {}, [this, typed] {
        // Both fields are needed; with either one blank the press sends nothing and says nothing.
        const QString who = typed(u"who");
        const QString text = typed(u"txt");
        if (!who.isEmpty() && !text.isEmpty())
            m.net().send(QStringLiteral("pm"),
                         J{{QStringLiteral("to"), who}, {QStringLiteral("text"), text}});
    });
    r.btn(QStringLiteral("رسائلي الخاصة"),
          QStringLiteral("الرسائل الجديدة أولًا، واضغط أي رسالة للرد"),
          [this] { open(ScreenId::inbox, QStringLiteral("inboxlist")); });
    // The biography has a field of its own, so a private message is never published by a
    // wrong press; an empty one erases nothing.
    r.input(QStringLiteral("النبذة"), QStringLiteral("sbio"));
    r.btn(QStringLiteral("حفظ النبذة"), {}, [this, typed] {
        const QString text = typed(u"sbio");
        if (text.isEmpty())
            m.ui().say(QStringLiteral("اكتب النبذة أولًا"));
        else
            m.net().send(QStringLiteral("setbio"), J{{QStringLiteral("text"), text}});
    });
    r.btn(QStringLiteral("حظر اللاعب من مراسلتك"), {}, aboutWho(QStringLiteral("block")));
    r.btn(QStringLiteral("رفع الحظر عن اللاعب"), {}, aboutWho(QStringLiteral("unblock")));
    r.btn(QStringLiteral("قائمة المحظورين"), {},
          [this] { m.net().send(QStringLiteral("blocklist")); });
    r.btn(QStringLiteral("محادثاتي"), QStringLiteral("كل محادثاتك الخاصة"),
          [this] { m.net().send(QStringLiteral("conv_list")); });
    r.input(QStringLiteral("اسم اللاعب للمحادثة"), QStringLiteral("cvn"));
    r.btn(QStringLiteral("افتح محادثة مع الاسم المكتوب"), {}, [this, typed] {
        // This field has its own key, so opening a conversation does not depend on the name typed
        // at the top of the screen.
        const QString name = typed(u"cvn");
        if (!name.isEmpty())
            m.net().send(QStringLiteral("conv_read"), named(name));
    });
    // The paid message to an offline player: the same name and message as the plain one.
    r.btn(QStringLiteral("تأكيد رسالة لغير متصل"), QStringLiteral("تكلف عملتين وتحتاج تأكيدًا"),
          [this, typed] {
              // The request is the same "pm" as the plain message, told apart only by the confirm
              // flag. Unlike the plain button, this one speaks up when the name or the message is
              // missing.
              const QString who = typed(u"who");
              const QString text = typed(u"txt");
              if (who.isEmpty() || text.isEmpty()) {
                  m.ui().say(QStringLiteral("اكتب الاسم والرسالة"));
                  return;
              }
              m.net().send(QStringLiteral("pm"), J{{QStringLiteral("to"), who},
                                                   {QStringLiteral("text"), text},
                                                   {QStringLiteral("confirm"), true}});
          });
    return r.take();
}

// Rows come in a fixed order: messages, announcements, the two reply fields, then send and
// refresh. Pressing a message fills in the recipient field further down; the send button reads it
// from there.
QList<Row> InboxScreen::rows()
{
    App& app = m.app();
    RowList r;
    for (const Value& entry : app.inbox()) {
        const J message = asJ(entry);
        const QString from = message.str(QStringLiteral("from"));
        // A message without a sender could not be answered.
        if (from.isEmpty())
            continue;
        // The display name is optional and falls back to the account name. Only the shown form
        // goes through plainText; the account name stays exactly as received, because the reply is
        // addressed with it.
        const QString disp = message.str(QStringLiteral("disp"));
        const QString who = plainText(disp.isEmpty() ? from : disp);
        // The closure copies both names, as the loop's variables are gone by the time of the
        // press. The recipient field is looked up at the press too, and the step is skipped if no
        // such field exists.
        r.btn(who + QStringLiteral(": ") + plainText(message.str(QStringLiteral("text"))),
              (message.boolean(QStringLiteral("read")) ? QStringLiteral("اقرأها للرد")
                                                       : QStringLiteral("جديدة")) +
                  QStringLiteral(". اضغط لتجهيز الرد"),
              [this, from, who] {
                  // The reply goes to the account name, whatever name is shown.
                  if (QLineEdit* to = m.ui().inputs().value(QStringLiteral("pmto")))
                      to->setText(from);
                  m.ui().say(fill(QStringLiteral("الرد على {who}. اكتب رسالتك ثم اضغط إرسال الرد"),
                                  {{u"who", who}}));
              });
    }
    for (const Value& entry : app.announcements()) {
        // An announcement has no sender to answer, so pressing it just speaks its text again.
        const QString text = plainText(asJ(entry).str(QStringLiteral("text")));
        r.btn(QStringLiteral("إعلان من الإدارة: ") + text, {}, [this, text] { m.ui().say(text); });
    }
    r.input(QStringLiteral("إلى"), QStringLiteral("pmto"));
    r.input(QStringLiteral("الرسالة"), QStringLiteral("pmtext"));
    r.btn(QStringLiteral("إرسال الرد"), {}, [this] {
        Ui& ui = m.ui();
        // The recipient may have been filled in by a message row or typed by hand; both end up in
        // this field and are treated alike.
        const QString to = ui.field(QStringLiteral("pmto")).trimmed();
        const QString text = ui.field(QStringLiteral("pmtext")).trimmed();
        if (to.isEmpty() || text.isEmpty())
            return;
        m.net().send(QStringLiteral("pm"),
                     J{{QStringLiteral("to"), to}, {QStringLiteral("text"), text}});
        // The recipient stays, so the next line goes at once.
        if (QLineEdit* field = ui.inputs().value(QStringLiteral("pmtext")))
            field->clear();
    });
    r.btn(QStringLiteral("تحديث الرسائل"), {},
          [this] { m.net().send(QStringLiteral("inboxlist")); });
    return r.take();
}

} // namespace velmora
