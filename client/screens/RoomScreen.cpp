// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/RoomScreen.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "app/Hooks.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "platform/Browser.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

namespace {

// Builds the rows of the current room from its record and turns presses into messages to the
// server. rows() picks a loading row, the spectator's list or the player's list, and helpers add
// the longer actions: chat, the two kinds of invitation and sound sharing. A press does not edit
// the record, so labels change when a newer one is drawn. Callbacks run after rows() has returned,
// so they copy the names, seats and flags they need instead of keeping references into the record.
// Typed text is read by field key at the press.
const QString listSeparator = QStringLiteral("، ");

// A seat number from the server names a player only inside the list of players.
bool isSeat(int seat, const RoomRecord& room)
{
    // QList::at() needs an index inside the list, so this test has to come first. With three
    // players, seats 0 to 2 pass while -1 and 3 are refused; an empty list refuses every seat.
    return seat >= 0 && seat < room.players.size();
}

} // namespace

// Walks seats by index because voice membership is kept by seat number while the owner is kept by
// name. If A owns the room, sits in seat 0 and is in voice, and B is in seat 1, the result is "A
// (صوت) (المالك)، B". A room without players gives an empty string.
QString RoomScreen::detailedPlayers(const RoomRecord& room)
{
    QStringList parts;
    // Both sides of the comparison are folded, so spellings that fold alike count as one player.
    // An empty host marks nobody; without that test a name that folds to nothing would be called
    // the owner.
    const QString host = RoomRecord::folded(room.host);
    for (int seat = 0; seat < room.players.size(); ++seat) {
        const QString& name = room.players.at(seat);
        QString part = name;
        if (room.voice.joined.contains(seat))
            part += QStringLiteral(" (صوت)");
        // The owner is whoever the room names, wherever that player sits.
        if (!host.isEmpty() && RoomRecord::folded(name) == host)
            part += QStringLiteral(" (المالك)");
        parts.append(part);
    }
    return parts.join(listSeparator);
}

QString RoomScreen::spelledCode(const QString& code)
{
    QStringList characters;
    // Each character is converted on its own so that join() has separate pieces to put spaces
    // between: "12" becomes "١ ٢" and is read as two digits, not as one number.
    for (const QChar c : code)
        characters.append(arNum(QString(c)));
    return QStringLiteral("رمز الغرفة ") + characters.join(u' ');
}

// Without a record there is nobody to count, so the intro is empty while rows() shows its loading
// row.
QString RoomScreen::intro() const
{
    const std::optional<RoomRecord>& room = m.app().roomRecord();
    if (!room)
        return {};
    return fill(QStringLiteral("معك الآن {count} لاعبين"), {{u"count", int(room->players.size())}});
}

// Sends the same message as the leave rows of both lists. It does not switch screens itself.
std::function<void()> RoomScreen::onBack()
{
    return [this] { send(QStringLiteral("leave")); };
}

// Gives no result back. invite() uses sendOnline() instead because it must know whether to go on.
void RoomScreen::send(const QString& type, const J& fields)
{
    m.net().send(type, fields);
}

QList<Row> RoomScreen::rows()
{
    // The record is dereferenced only after the empty case is ruled out. Watching is tested before
    // the player's list is built, so a spectator gets none of the player's tools.
    const std::optional<RoomRecord>& room = m.app().roomRecord();
    RowList r;
    if (!room)
        r.btn(QStringLiteral("جارٍ التحميل..."), {}, {});
    else if (m.app().watching())
        spectatorRows(*room, r);
    else
        playerRows(*room, r);
    return r.take();
}

void RoomScreen::spectatorRows(const RoomRecord& room, RowList& r)
{
    // Joined once and copied into the callback, so the press reads out the same names the row
    // shows, even if the record has been replaced by then.
    const QString names = room.players.join(listSeparator);
    r.btn(QStringLiteral("أنت متفرج. اللاعبون: ") + names, QStringLiteral("تسمع أحداث اللعبة هنا"),
          [this, names] { m.ui().say(QStringLiteral("اللاعبون الآن: ") + names); });
    // Seats can be followed only while the phase is set and is not "waiting"; an empty phase
    // counts as no game running.
    if (!room.phase.isEmpty() && room.phase != u"waiting") {
        for (int seat = 0; seat < room.players.size(); ++seat) {
            const QString name = room.players.at(seat);
            r.btn(QStringLiteral("تابع ") + name,
                  QStringLiteral("تسمع لعبة هذا اللاعب وحده من مقعده"), [this, seat, name] {
                      // The server is told the seat number; the name is copied only for the spoken
                      // confirmation.
                      send(QStringLiteral("watch"), J{{QStringLiteral("seat"), seat}});
                      m.ui().say(QStringLiteral("تتابع الآن ") + name);
                  });
        }
    }
    r.btn(QStringLiteral("مغادرة المشاهدة"), {}, [this] { send(QStringLiteral("leave")); });
}

// Rows are appended in reading order: who is here, voice, sharing, room tools, the other players,
// chat and invitations, leaving. The flags are taken once at the top so that all rows of one draw
// agree. otherHuman captures locals by reference, so it may be used while building but must not be
// copied into a row's callback.
void RoomScreen::playerRows(const RoomRecord& room, RowList& r)
{
    App& app = m.app();
    const QString myName = Me::of(m.net().me()).name;
    // The folded form is for comparing with other players' names; isHost() and isModerator() are
    // given the name as it is.
    const QString me = RoomRecord::folded(myName);
    const bool host = room.isHost(myName);
    const bool moderator = room.isModerator(myName);
    const bool started = room.started;
    const bool inVoice = room.voiceMe.joined;
    const bool voiceOpen = room.voice.on;
    const int count = int(room.players.size());
    // The rows about another seat: never the own one, whether it is known by its voice seat
    // or by its name, and never a bot's.
    auto otherHuman = [&](int seat) {
        const QString& name = room.players.at(seat);
        return seat != room.voiceMe.seat && RoomRecord::folded(name) != me &&
               !RoomRecord::isBot(name);
    };

    // Who is here.
    const QString detailed = detailedPlayers(room);
    // The press says more than the label: spectators are added here, and only if there are any.
    QString spoken = QStringLiteral("اللاعبون الآن: ") + detailed;
    if (!room.specs.isEmpty())
        spoken += QStringLiteral(". المتفرجون: ") + room.specs.join(listSeparator);
    r.btn(QStringLiteral("اللاعبون: ") + detailed,
          fill(QStringLiteral("{count} من {max}"), {{u"count", count}, {u"max", room.max}}),
          [this, spoken] { m.ui().say(spoken, false); });
    r.btn(QStringLiteral("آخر الأحداث"), QStringLiteral("يقرأ آخر ما أُعلن في الغرفة"),
          [this] { m.app().showLog(); });
    r.btn(QStringLiteral("القائمة السريعة"), QStringLiteral("السجل وكيف تلعب والأصدقاء والإعدادات"),
          [this] { m.app().showQuick(); });
    if (host)
        r.input(QStringLiteral("رابط البث المباشر، واتركه فارغًا للإيقاف"),
                QStringLiteral("stream"));
    if (room.isPrivate) {
        // The label shows the code whole, while the press reads it character by character.
        r.btn(QStringLiteral("رمز الغرفة: ") + arNum(room.code),
              QStringLiteral("شاركه مع أصدقائك لينضموا"),
              [this, spelled = spelledCode(room.code)] { m.ui().say(spelled, false); });
    }

    // Voice.
    if (!inVoice) {
        r.btn(QStringLiteral("الدردشة الصوتية: انضمام"),
              QStringLiteral("تدخل قناة صوت الغرفة. الميكروفون يبقى مغلقًا حتى تفتحه"),
              [this] { send(QStringLiteral("voicejoin")); });
    } else {
        // The message carries no wanted state, and the label follows the record's mic flag. The
        // row stays when canSpeak is false; only its hint changes.
        r.btn(room.voiceMe.mic ? QStringLiteral("الميكروفون: مفتوح")
                               : QStringLiteral("الميكروفون: مغلق"),
              room.voiceMe.canSpeak ? QStringLiteral("اضغط لتبديل الميكروفون. F5")
                                    : QStringLiteral("لا يمكنك الكلام الآن"),
              [this] { send(QStringLiteral("voicemic")); });
        r.btn(QStringLiteral("الخروج من الدردشة الصوتية"), QStringLiteral("Shift F5"), [this] {
            // Local audio stops first, so leaving takes effect on this machine without waiting for
            // the server.
            m.app().voice().stop();
            send(QStringLiteral("voiceleave"));
        });
    }
    // Asking has a point only for someone in voice, while voice is closed to the players, who is
    // not the host and has no permission yet. If one of these fails, there is no row.
    r.btnIf(inVoice && !voiceOpen && !host && !room.voiceMe.allowed, QStringLiteral("طلب التحدث"),
            QStringLiteral("يرسل طلبًا لصاحب الغرفة"),
            [this] { send(QStringLiteral("voice_request")); });
    if (host) {
        r.btn(voiceOpen ? QStringLiteral("صوت اللاعبين: متاح للجميع")
                        : QStringLiteral("صوت اللاعبين: متوقف. أنت فقط تتكلم"),
              QStringLiteral("اضغط للتبديل"), [this, voiceOpen] {
                  // Sends the wanted state, not a toggle. With voice open the press sends
                  // on=false, and a second press before the next redraw sends the same value again
                  // instead of reversing it.
                  send(QStringLiteral("voice_all"), J{{QStringLiteral("on"), !voiceOpen}});
              });
        r.btn(room.chatOff ? QStringLiteral("الدردشة النصية: موقوفة للجميع")
                           : QStringLiteral("الدردشة النصية: متاحة للجميع"),
              QStringLiteral("الإيقاف يمنع الجميع من الكتابة إلا المالك"),
              [this, chatOff = room.chatOff] {
                  // chatOff is a negative flag, unlike voiceOpen above: with chat open it is false
                  // and the press sends on=true; with chat stopped it sends on=false.
                  send(QStringLiteral("chat_all"), J{{QStringLiteral("on"), !chatOff}});
              });
        for (int seat = 0; seat < count; ++seat) {
            if (!otherHuman(seat))
                continue;
            const QString& name = room.players.at(seat);
            // One flag picks both the label and the value sent: a muted seat offers unmuting and
            // sends on=false.
            const bool muted = room.voice.muted.contains(seat);
            r.btn(muted ? QStringLiteral("ارفع الكتم عن ") + name : QStringLiteral("اكتم ") + name,
                  {}, [this, seat, muted] {
                      send(QStringLiteral("voice_mute"),
                           J{{QStringLiteral("seat"), seat}, {QStringLiteral("on"), !muted}});
                  });
        }
        for (const int seat : room.voice.req) {
            // A request with a seat outside the player list is skipped before at() is reached; the
            // remaining requests still get their rows.
            if (!isSeat(seat, room))
                continue;
            r.btn(fill(QStringLiteral("اسمح لـ{n} بالكلام"), {{u"n", room.players.at(seat)}}), {},
                  [this, seat] {
                      send(QStringLiteral("voice_grant"), J{{QStringLiteral("seat"), seat}});
                  });
        }
        // A second pass over the same seats keeps the chat rows together after the voice rows.
        // chat_mute carries the seat alone, whereas voice_mute also carries the wanted state.
        for (int seat = 0; seat < count; ++seat) {
            if (!otherHuman(seat))
                continue;
            const QString& name = room.players.at(seat);
            r.btn(room.cmute.contains(seat)
                      ? fill(QStringLiteral("اسمح لـ{n} بالكتابة في الدردشة"), {{u"n", name}})
                      : fill(QStringLiteral("أوقف كتابة {n} في الدردشة"), {{u"n", name}}),
                  {}, [this, seat] {
                      send(QStringLiteral("chat_mute"), J{{QStringLiteral("seat"), seat}});
                  });
        }
    }

    // Sharing the computer's sound.
    if (!room.voice.sharer.isEmpty()) {
        r.btn(QStringLiteral("يشارك الآن: ") + room.voice.sharer,
              QStringLiteral("مشاركة صوت من جهاز لاعب في الغرفة"),
              [this, sharer = room.voice.sharer] {
                  m.ui().say(
                      fill(QStringLiteral("يشارك الآن {sharer} صوته"), {{u"sharer", sharer}}),
                      false);
              });
    }
    // This is the state of this machine's own capture, not of the record, so it is independent of
    // the sharer row above and both can be shown.
    if (app.sharing().sharing()) {
        r.btn(QStringLiteral("أوقف مشاركة الصوت"), QStringLiteral("يوقف التقاط صوت الجهاز فورًا"),
              [this] {
                  // Capture ends before the server is told, so no reply is needed for the sound to
                  // stop.
                  m.app().sharing().stop();
                  send(QStringLiteral("share_stop"));
                  m.ui().say(QStringLiteral("أوقفت مشاركة الصوت"));
              });
    } else {
        // Shown outside voice as well: the hint then says to join first, and startSharing()
        // refuses. The room id and the voice state are those of this draw.
        r.btn(QStringLiteral("شارك صوت جهازك"),
              inVoice ? QStringLiteral("يشارك ما يخرج من جهازك مع الغرفة. من يسمعك يجب أن يكون "
                                       "داخل الدردشة الصوتية")
                      : QStringLiteral("انضم إلى الدردشة الصوتية أولًا ثم شارك"),
              [this, id = room.id, inVoice] { startSharing(id, inVoice); });
    }

    // The host's and the moderators' tools.
    if (host && !started) {
        // Starts nothing by itself; it opens the settings screen.
        r.btn(QStringLiteral("بدء اللعبة"),
              QStringLiteral("تفتح شاشة الإعدادات: خيارات اللعبة، ومن يلعب، ثم البدء"),
              [this] { open(ScreenId::startSettings); });
    }
    r.btnIf(host, QStringLiteral("الانتقال إلى طاولة جديدة"),
            QStringLiteral("طاولة جديدة بنفس اللعبة والإعدادات، واللاعبون يلحقون بالكود"),
            [this] { send(QStringLiteral("table_switch")); });
    if (moderator && !started) {
        if (!room.stream.isEmpty()) {
            r.btn(QStringLiteral("تشغيل البث"),
                  QStringLiteral("يفتح رابط البث الذي وضعه صاحب الطاولة في المتصفح"),
                  [this, link = room.stream] {
                      // Set by another player: the one helper opens http and https only.
                      if (!m.browser().openWebLink(link))
                          m.ui().say(QStringLiteral("تعذر فتح الرابط"));
                  });
        }
        if (host) {
            r.btn(QStringLiteral("تعيين رابط البث"),
                  room.stream.isEmpty()
                      ? QStringLiteral("اكتب الرابط في خانة رابط البث ثم اضغط")
                      : fill(QStringLiteral("الحالي: {stream}. اكتب فراغًا لإيقافه"),
                             {{u"stream", room.stream}}),
                  [this] {
                      // The field is read at the press, not at the draw. Spaces alone are trimmed
                      // to an empty url, which the labels describe as stopping the stream.
                      send(QStringLiteral("stream"),
                           J{{QStringLiteral("url"),
                              m.ui().field(QStringLiteral("stream")).trimmed()}});
                  });
        }
        r.btn(room.isPrivate ? QStringLiteral("اجعل الغرفة عامة")
                             : QStringLiteral("اجعل الغرفة خاصة"),
              fill(QStringLiteral("الحالة الآن: {state}"),
                   {{u"state", room.isPrivate ? QStringLiteral("خاصة") : QStringLiteral("عامة")}}),
              [this] { send(QStringLiteral("setprivate")); });
        // Returns a callback for one count and speed. It keeps speed as a bare pointer, so callers
        // must pass text that outlives the row, as the string literals below do.
        auto addBots = [this](int n, const char16_t* speed) {
            return [this, n, speed] {
                send(QStringLiteral("addbots"),
                     J{{QStringLiteral("count"), n}, {QStringLiteral("speed"), speed}});
            };
        };
        r.btn(QStringLiteral("إضافة بوت"), QStringLiteral("بوت واحد بسرعة متوسطة"),
              addBots(1, u"medium"));
        r.btn(QStringLiteral("إضافة ثلاثة بوتات سريعة"), {}, addBots(3, u"fast"));
        r.btn(QStringLiteral("إضافة بوتات بطيئة"), QStringLiteral("بوت واحد بطيء"),
              addBots(1, u"slow"));
    }

    // One group of rows for every other player, bots included.
    for (const QString& n : room.players) {
        // Own rows are skipped by folded name, because the messages in this loop address players
        // by name and not by seat.
        if (RoomRecord::folded(n) == me)
            continue;
        const bool bot = RoomRecord::isBot(n);
        r.btn(fill(QStringLiteral("إضافة {n} صديقًا"), {{u"n", n}}), {}, [this, n] {
            send(QStringLiteral("friend_add"), J{{QStringLiteral("name"), n}});
        });
        if (moderator && !started) {
            r.btn(fill(QStringLiteral("إخراج {n} من الغرفة"), {{u"n", n}}), {}, [this, n] {
                send(QStringLiteral("kick"), J{{QStringLiteral("name"), n}});
            });
            // The same string is the confirmation key and the message type, so the label, the
            // check and the message stay in step.
            const QString ban = QStringLiteral("ban");
            r.btn(app.armed(ban, n) ? fill(QStringLiteral("تأكيد حظر {n} من الغرفة"), {{u"n", n}})
                                    : fill(QStringLiteral("حظر {n} من الغرفة"), {{u"n", n}}),
                  {}, [this, ban, n] {
                      // The first press arms this name and speaks the prompt; the ban goes out
                      // only when confirmed() returns true on the repeated press.
                      if (confirmed(
                              ban, n,
                              fill(QStringLiteral("اضغط الزر مرة أخرى لتأكيد حظر {n} من الغرفة"),
                                   {{u"n", n}})))
                          send(ban, J{{QStringLiteral("name"), n}});
                  });
        }
        // A bot can neither own the room nor moderate it.
        if (host && !bot) {
            // A separate key from the ban's, so an armed ban on a player does not count as
            // confirming the transfer to that player.
            const QString owner = QStringLiteral("owner");
            r.btn(app.armed(owner, n)
                      ? fill(QStringLiteral("تأكيد نقل الملكية إلى {n}"), {{u"n", n}})
                      : fill(QStringLiteral("نقل الملكية إلى {n}"), {{u"n", n}}),
                  {}, [this, owner, n] {
                      if (confirmed(
                              owner, n,
                              fill(QStringLiteral("اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى {n}"),
                                   {{u"n", n}})))
                          send(owner, J{{QStringLiteral("name"), n}});
                  });
            r.btn(fill(QStringLiteral("تعيين أو إلغاء إشراف {n}"), {{u"n", n}}), {}, [this, n] {
                // Appointing and removing share one message without a wanted state, which is why
                // the label names both.
                send(QStringLiteral("mod"), J{{QStringLiteral("name"), n}});
            });
        }
    }
    r.btnIf(moderator, QStringLiteral("قائمة المحظورين"), QStringLiteral("اضغط لقراءتها"),
            [this] { send(QStringLiteral("banned")); });

    // Chat and invitations.
    r.input(QStringLiteral("رسالة إلى الغرفة"), QStringLiteral("msg"));
    r.btn(QStringLiteral("إرسال الرسالة"), {}, [this] { sendChatLine(); });
    // The key must match the one invite() reads and clears; the same holds for "msg" in
    // sendChatLine() and "invo" in inviteOffline().
    r.input(QStringLiteral("اسم الصديق للدعوة"), QStringLiteral("inv"));
    r.btn(QStringLiteral("دعوة صديق"), QStringLiteral("مجانية إذا كان اللاعب متصلًا"),
          [this] { invite(); });
    r.input(QStringLiteral("اسم اللاعب غير المتصل"), QStringLiteral("invo"));
    // The label comes from the armed name and not from the field, so the player hears whom the
    // next press would charge for even if the field is blank after a redraw.
    const QString pending = app.armedSubject(QStringLiteral("invite_off"));
    r.btn(pending.isEmpty()
              ? QStringLiteral("دعوة لاعب غير متصل")
              : fill(QStringLiteral("تأكيد دعوة {pending} بعشر عملات"), {{u"pending", pending}}),
          QStringLiteral("تصل للاعب غير متصل وتظل صالحة خمس دقائق. التكلفة عشر عملات. اضغط مرة "
                         "لتحضير الاسم ثم مرة للتأكيد"),
          [this] { inviteOffline(); });
    r.btn(QStringLiteral("مغادرة الغرفة"), {}, [this] { send(QStringLiteral("leave")); });
}

void RoomScreen::sendChatLine()
{
    Ui& ui = m.ui();
    // A line of spaces alone is trimmed to nothing and is not sent.
    const QString line = ui.field(QStringLiteral("msg")).trimmed();
    if (line.isEmpty())
        return;
    // Not echoed: the server's chat message is what the player hears.
    send(QStringLiteral("chat"), J{{QStringLiteral("text"), line}});
    // Cleared only after sending, and only if the field exists at that moment.
    if (QLineEdit* field = ui.inputs().value(QStringLiteral("msg")))
        field->clear();
}

void RoomScreen::invite()
{
    Ui& ui = m.ui();
    const QString name = ui.field(QStringLiteral("inv")).trimmed();
    if (name.isEmpty())
        return;
    // On failure the typed name stays in the field for another try, and no sending is announced.
    if (!m.app().sendOnline(QStringLiteral("invite"), J{{QStringLiteral("name"), name}}))
        return;
    ui.say(fill(QStringLiteral("جارٍ إرسال الدعوة إلى {name}"), {{u"name", name}}));
    if (QLineEdit* field = ui.inputs().value(QStringLiteral("inv")))
        field->clear();
}

// Costs coins, so it goes through the two-press confirmation: the first press prepares the
// name typed, the second sends it. Editing the name disarms it.
void RoomScreen::inviteOffline()
{
    Ui& ui = m.ui();
    const QString action = QStringLiteral("invite_off");
    const QString name = ui.field(QStringLiteral("invo")).trimmed();
    // A field emptied by a redraw still confirms the name prepared; an edit has disarmed it.
    const QString subject = name.isEmpty() ? m.app().armedSubject(action) : name;
    // Reached when the field is blank and nothing is armed. A typed name takes precedence over an
    // armed one: with B typed and A armed, the subject is B.
    if (subject.isEmpty()) {
        ui.say(QStringLiteral("اكتب اسم اللاعب أولًا"));
        return;
    }
    // The field key is passed along because the armed name depends on that field's text. A false
    // result ends here, before the paid invitation is sent.
    if (!confirmed(action, subject, QStringLiteral("اضغط الزر مرة أخرى لتأكيد الخصم وإرسال الدعوة"),
                   QStringLiteral("invo")))
        return;
    send(action, J{{QStringLiteral("name"), subject}});
    if (QLineEdit* field = ui.inputs().value(QStringLiteral("invo")))
        field->clear();
}

// Opens the capture for the given room. The callback can run long after this method has returned,
// so it holds a guarded pointer to the Ui instead of the local reference.
void RoomScreen::startSharing(const QString& roomId, bool inVoice)
{
    Ui& ui = m.ui();
    // Checked before any capture device is opened, so a player outside voice only hears what to do
    // first.
    if (!inVoice) {
        ui.say(QStringLiteral("انضم إلى الدردشة الصوتية أولًا ثم شارك صوتك"));
        return;
    }
    ui.say(QStringLiteral("جارٍ فتح جهاز التقاط الصوت"), false);
    // Sharing may report from its capture thread: the text is posted to the UI thread.
    QPointer<Ui> target = &ui;
    m.app().sharing().start(roomId, [target](const QString& text) {
        if (!target)
            return;
        // The queued call runs in the thread the Ui belongs to, and the reporting thread does not
        // wait for it. The text is copied, since the reference passed in may be gone by then.
        QMetaObject::invokeMethod(
            target.data(),
            [target, text] {
                if (target)
                    target->say(text);
            },
            Qt::QueuedConnection);
    });
}

} // namespace velmora
