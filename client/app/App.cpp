/*
 * Turns what the server sends into stored state, sounds, spoken announcements and screen changes,
 * and carries out the operations screens ask for. start() wires the connection and loads the saved
 * token, and showFirstScreen() then opens the lobby or the sign-in screen. From there a message
 * enters dispatch(), a handler keeps what it needs and redraws the screens that show it, and the
 * current screen gets the message last. Some state waits across calls: the armed confirmation, the
 * pending start and save, and the watch flag of the last list request. attach() must come first,
 * since the handlers use the game, voice and sharing pointers directly.
 */
#include "app/App.h"

#include "app/AppModules.h"
#include "app/Cats.h"
#include "app/Hooks.h"
#include "app/LogScreen.h"
#include "app/PlainText.h"
#include "app/QuickMenu.h"
#include "app/UpdateScreen.h"
#include "base/BuildConfig.h"
#include "base/Settings.h"
#include "common/Catalogue.h"
#include "net/Net.h"
#include "platform/Browser.h"
#include "sound/Ambience.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <algorithm>

#include <QLineEdit>
#include <QUrl>

namespace velmora {

namespace {

const QString listSeparator = QStringLiteral("، ");
const QString sentenceSeparator = QStringLiteral(". ");
// Shared by the two ways a ban is learned: a refused connection in onRefused() and a "banned"
// message in dispatch().
const QString bannedText = QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora");

// The texts of a list joined with separator, as far as an announcement can hold: the rest
// would be cut, so a list of megabytes is neither copied nor joined whole to make it.
QString joinedStart(const List* parts, const QString& separator)
{
    QString out;
    if (!parts)
        return out;
    // The length is tested before a part is added, so the loop ends once the text has passed the
    // limit, and the overshoot is at most one separator and one shortened part.
    for (auto it = parts->begin(); it != parts->end() && out.size() <= Ui::announcementLimit;
         ++it) {
        if (it != parts->begin())
            out += separator;
        const QString part = asStr(*it);
        // One character more than the limit is kept, so a text that was too long is still too long
        // after the cut. With a limit of L, a part of L + 50 characters is copied as L + 1, and
        // the loop then stops.
        out += QStringView(part).first(std::min(part.size(), Ui::announcementLimit + 1));
    }
    return out;
}

QString shownName(const Value& person)
{
    return Person::of(person).shown();
}

// What is spoken of a list from the server: `empty` when it has no entries; else the text of
// each entry (the first `limit` of them), joined with `separator` and put in `wrap`.
QString listSummary(const List& list, const QString& empty,
                    const std::function<QString(const J&)>& entry,
                    const std::function<QString(const QString&)>& wrap = {},
                    const QString& separator = sentenceSeparator, qsizetype limit = -1)
{
    // Neither `entry` nor `wrap` runs for an empty list, so a wrapper can count on having at least
    // one entry to introduce.
    if (list.empty())
        return empty;
    QStringList parts;
    for (const Value& v : list) {
        // A negative limit, the default, means no cap. With a limit of 10 and 25 entries, the
        // eleventh pass finds ten parts and stops.
        if (limit >= 0 && parts.size() >= limit)
            break;
        parts.append(entry(asJ(v)));
    }
    const QString joined = parts.join(separator);
    // A std::function that was not given tests false, so the joined text is then returned bare.
    return wrap ? wrap(joined) : joined;
}

} // namespace

// The modules are held by reference and must outlive this object. These two connections are made
// here and not in start(), so list requests and redraws are followed from construction on.
App::App(AppModules& modules)
    : m_(modules), tokens_(modules.settings(), modules.secrets()), notices_(modules)
{
    connect(&modules.net(), &Net::sent, this, &App::onSent);
    connect(&modules.ui(), &Ui::redrawn, this, &App::watchArmedField);
}

App::~App() = default;

// Keeps bare pointers without taking ownership: the three objects must live as long as messages
// can arrive.
void App::attach(GameDriver& games, VoiceChat& voice, AudioSharing& sharing)
{
    games_ = &games;
    voice_ = &voice;
    sharing_ = &sharing;
}

void App::setRoom(std::optional<J> room)
{
    // The typed record is read before the move on the next line empties the argument. Both members
    // change together here, so code that finds one set can use the other.
    roomRecord_ = room ? std::optional(RoomRecord::of(*room)) : std::nullopt;
    room_ = std::move(room);
}

void App::onScreenShown(const Screen* previous, const Screen& shown)
{
    // The screen is changing anyway: no redraw for the confirmation.
    armed_ = {};
    const QString title = shown.title();
    m_.ambience().play(ambienceFor(title), isQuietGameTitle(title));
    // Either side being the room is enough, so the same sound serves entering and leaving.
    if (screenIdOf(&shown) == ScreenId::room || screenIdOf(previous) == ScreenId::room)
        m_.sfx().play(QStringLiteral("door"));
}

void App::showLog()
{
    m_.sfx().play(QStringLiteral("page"));
    m_.ui().show(std::make_shared<LogScreen>(m_), true);
}

void App::showQuick()
{
    m_.ui().show(std::make_shared<QuickMenu>(m_), true);
}

// The caller carries out the action only when this returns true. Action and subject must both
// match the armed pair: a press of "remove" on one player followed by "remove" on another arms the
// second player and returns false again.
bool App::confirmed(const QString& action, const QString& subject, const QString& warning,
                    const QString& field)
{
    // Enter in a text field presses the row below it: such a press arms, it never confirms.
    QWidget* window = m_.ui().window();
    // Without a window there is no focused field, and the press counts as an ordinary one.
    const bool fromField = window && qobject_cast<QLineEdit*>(window->focusWidget()) != nullptr;
    if (!fromField && armed(action, subject)) {
        // Disarmed before returning, so a third press has to arm afresh instead of confirming
        // again.
        disarm();
        return true;
    }
    // Set before the redraw: the screen asks armed() to label its button, and watchArmedField(),
    // which runs after the redraw, needs the field name.
    armed_ = {action, subject, field};
    m_.ui().refreshKeepingText();
    say(warning);
    return false;
}

bool App::armed(const QString& action, const QString& subject) const
{
    // A disarmed confirmation holds empty strings, so without the first test an empty action and
    // subject would count as armed.
    return !action.isEmpty() && armed_.action == action && armed_.subject == subject;
}

QString App::armedSubject(const QString& action) const
{
    // An action armed on an empty subject gives the same empty string as one that is not armed;
    // armed() tells the two apart.
    return !action.isEmpty() && armed_.action == action ? armed_.subject : QString();
}

void App::disarm()
{
    // With nothing armed no button reads as a confirmation, so the redraw is spared.
    if (armed_.action.isEmpty())
        return;
    // Cleared before the redraw, so that the screen draws its button in the ordinary form.
    armed_ = {};
    m_.ui().refreshKeepingText();
}

// After every redraw: the field the armed confirmation took its subject from disarms it when
// the player edits it, so a confirming press never sends something other than what is shown.
void App::watchArmedField()
{
    // A confirmation armed without a field name does not depend on any typed text and needs no
    // watch.
    if (armed_.field.isEmpty())
        return;
    QLineEdit* edit = m_.ui().inputs().value(armed_.field);
    // A redraw can leave the same widget in place, and connecting it again would run the handler
    // twice per edit. A replaced widget differs and is connected anew; the QPointer turns null
    // when its widget is destroyed, so a new one at the same address is not mistaken for it.
    if (!edit || edit == watchedField_)
        return;
    watchedField_ = edit;
    const QString key = armed_.field;
    // textEdited is emitted for the player's edits and not for setText(), so text put back by the
    // program does not disarm. The key is copied and compared at the time of the edit: a field
    // watched for an earlier confirmation leaves a later one on another field alone.
    connect(edit, &QLineEdit::textEdited, this, [this, key] {
        if (armed_.field == key)
            disarm();
    });
}

bool App::sendOnline(const QString& type, const J& fields)
{
    // A request made while the connection is not open would be dropped and no answer would ever
    // settle what waits for it. A result of true means the request was handed to Net, not that the
    // server accepted it.
    if (!m_.net().isOpen()) {
        networkError();
        return false;
    }
    m_.net().send(type, fields);
    return true;
}

bool App::startGame()
{
    // Takes the result of the send, so a failed attempt leaves nothing waiting. The flag is
    // settled by onRoom() when the game has started, and dropped by onError(), onLeft() or
    // entering another room.
    startPending_ = sendOnline(QStringLiteral("start"));
    return startPending_;
}

bool App::saveTable(const QString& name, const QString& game, int max, bool isPrivate)
{
    const bool sent =
        sendOnline(QStringLiteral("table_save"), J{{QStringLiteral("name"), name},
                                                   {QStringLiteral("game"), game},
                                                   {QStringLiteral("max"), max},
                                                   {QStringLiteral("private"), isPrivate}});
    // The name doubles as the flag: empty means no save is awaited. onTables() looks for this name
    // in the server's list, and onError() clears it.
    savePending_ = sent ? name : QString();
    return sent;
}

void App::networkError()
{
    m_.sfx().play(QStringLiteral("error"));
    say(errText(u"network"));
}

// Watches outgoing text to learn which kind of list was last asked for, whoever sent it. The
// closing quote in the prefix keeps out other types whose names merely begin with "list".
void App::onSent(const QString& text)
{
    // The envelope writes the type first, so only list requests are parsed here.
    if (!text.startsWith(QLatin1String(R"({"t":"list")")))
        return;
    // Text that does not parse leaves the flag of the previous request in force.
    try {
        listedWatch_ = asJ(Json::parse(text)).boolean(QStringLiteral("watch"));
    } catch (const JsonParseError&) {}
}

void App::say(const QString& text, bool record)
{
    m_.ui().say(text, record);
}

// ---- start-up ----

void App::start()
{
    // A second run would connect the signals again, and every message would then be handled twice.
    if (started_)
        return;
    started_ = true;
    Net& net = m_.net();
    // Connected before the token is loaded, because loading leads to net.connect() and its outcome
    // must find these handlers in place.
    connect(&net, &Net::message, this, &App::dispatch);
    connect(&net, &Net::refused, this, &App::onRefused);
    connect(&net, &Net::closed, this, &App::onClosed);
    connect(&net, &Net::opened, this, &App::onOpened);

    // The protected store answers asynchronously; should it not answer at all (a keyring
    // waiting on a prompt nobody sees), the player still gets a screen.
    tokenReadLimit_ = m_.clock().after(tokenReadLimitMs, [this] {
        // Only the plain settings are read here, since the protected store is the one that has not
        // answered. Blank text counts as no token and leads to the sign-in screen.
        const QString inClear = m_.settings().text(setting::token).trimmed();
        showFirstScreen(inClear, !inClear.isEmpty());
    });
    // The timer is already set when loading begins, so an answer that comes at once has a timer to
    // cancel. Should the answer come after the time limit, showFirstScreen() ignores it.
    tokens_.load([this](const QString& token, bool inClear) {
        tokenReadLimit_.cancel();
        showFirstScreen(token, inClear);
    });
}

void App::showFirstScreen(const QString& token, bool inClear)
{
    // Reached from both the time limit and the store's answer: the first one decides and the other
    // does nothing.
    if (firstScreenShown_)
        return;
    firstScreenShown_ = true;
    if (!token.isEmpty()) {
        Net& net = m_.net();
        // Must precede saveToken(), which takes the token back from Net, and the connection, which
        // needs it to sign in.
        net.setToken(token);
        // A token found in clear is handed to the store again, which gives it another chance to be
        // kept protected.
        if (inClear)
            saveToken();
        net.connect();
        // The list asked for in here usually goes out before the connection is open and is
        // dropped; onOpened() asks again.
        toLobby();
    } else {
        m_.ui().show(m_.makeScreen(ScreenId::login));
    }
    // After the first screen, so that a notice found quickly still lands on top of it.
    checkUpdate();
}

void App::onRefused(int status)
{
    // Signs out first, so the sign-in screen is already up when the reason is spoken.
    logout();
    // 403 is the one status read as a ban; any other is told as an expired session.
    say(status == 403 ? bannedText : QStringLiteral("انتهت الجلسة. سجّل الدخول من جديد"));
}

void App::onClosed(const ConnectionLoss& loss)
{
    notices_.closed(loss);
}

// Whatever was asked before the connection opened was dropped, so the list on screen is asked
// for again on every opening, the first one after sign-in included.
void App::onOpened()
{
    notices_.opened();
    const ScreenId current = screenIdOf(m_.ui().current().get());
    // The lobby asks without a watch flag, while the room list asks for the kind it is set to
    // show. onSent() notes the flag, so that the answer is labelled correctly.
    if (current == ScreenId::lobby)
        m_.net().send(QStringLiteral("list"));
    else if (current == ScreenId::roomList)
        m_.net().send(QStringLiteral("list"), J{{QStringLiteral("watch"), watchMode}});
}

// ---- shared operations ----

void App::toLobby()
{
    Ui& ui = m_.ui();
    // The old stack goes first, leaving no screen beneath the lobby to go back to.
    ui.clearStack();
    ui.show(m_.makeScreen(ScreenId::lobby));
    m_.net().send(QStringLiteral("list"));
}

void App::logout()
{
    // A sign-out is no loss: nothing more is said of the connection it ends.
    notices_.reset();
    m_.net().logout();
    // Without this the next start would find the token and sign in again.
    tokens_.forget();
    Ui& ui = m_.ui();
    ui.clearStack();
    ui.show(m_.makeScreen(ScreenId::login));
}

void App::saveToken()
{
    // Said once a run: every later sign-in would fail to keep it the same way.
    tokens_.save(m_.net().token(), [self = QPointer<App>(this)](bool kept) {
        // The answer may come after this object is gone; the QPointer is then null and the
        // callback does nothing.
        if (!kept && self && !self->unkeptTold_) {
            self->unkeptTold_ = true;
            self->say(unkeptTokenText);
        }
    });
}

void App::whoAmI()
{
    const Me me = Me::of(m_.net().me());
    say(fill(QStringLiteral("أنت {shown}. اسم المستخدم @{user}. معك {coins} عملة. النادي: {club}"),
             {{u"shown", me.shown()},
              {u"user", me.uname.isEmpty() ? me.name : me.uname},
              {u"coins", me.coins},
              {u"club", me.club.isEmpty() ? QStringLiteral("لست في نادٍ") : me.club}}),
        false);
}

void App::announcePlayers()
{
    // setRoom() sets or clears both forms of the room together, so past this test the record read
    // below is present.
    if (!room_) {
        say(QStringLiteral("لست في غرفة"), false);
        return;
    }
    say(QStringLiteral("لاعبو الغرفة: ") + roomRecord_->players.join(listSeparator), false);
}

void App::announceStatus()
{
    // The game driver speaks the turn and status of a running game; without one there is
    // nothing to say.
    games_->announceStatus();
}

void App::toggleStream()
{
    // Having no room and having a room without a link are treated alike.
    const QString link = roomRecord_ ? roomRecord_->stream : QString();
    if (link.isEmpty()) {
        say(QStringLiteral("لا يوجد رابط بث في هذه الطاولة"));
        return;
    }
    // This ends only the client's own note that the stream is playing: the browser window is the
    // player's to close, which is what the announcement says.
    if (streamPlaying_) {
        streamPlaying_ = false;
        say(QStringLiteral("أوقفت البث عندك. أغلق نافذة المتصفح إن كانت مفتوحة"));
        return;
    }
    // The link comes from the room's owner: the browser helper opens http and https only.
    if (m_.browser().openWebLink(link)) {
        streamPlaying_ = true;
        say(QStringLiteral("شغلت البث في المتصفح"));
    } else {
        say(QStringLiteral("تعذر فتح رابط البث"));
    }
}

void App::checkUpdate()
{
    // Marked as done before the request is made, so a failed check is not repeated in this run.
    if (updateChecked_)
        return;
    updateChecked_ = true;
    updateDelay_ = m_.clock().after(updateCheckDelayMs, [this] {
        Net& net = m_.net();
        // Remembered when the request is sent, so that a notice of failure names the server that
        // was asked, even if the base address has changed since.
        const QString endpoint = net.base();
        net.get(QStringLiteral("/version"),
                Net::Answer([this, endpoint](const J& reply, bool answered) {
                    // On the sign-in screen this is the only request made by itself: without a
                    // word here, a missing server would go unnoticed until the player signs in.
                    // With a connection wanted, its own attempts tell.
                    if (!answered && !m_.net().wanted())
                        notices_.unreachable(endpoint);
                    // A positive build number decides alone, zero falls back to the version text,
                    // and a negative one never asks for an update. Against build 23 and version
                    // 1.3, code 24 is newer, code 23 is not even with version 1.4, and code 0 with
                    // version 1.4 is. A reply without a version text shows nothing.
                    const VersionReply v = VersionReply::of(reply);
                    const bool needed =
                        v.code > 0 ? v.code > BUILD : v.code == 0 && newer(v.version, VERSION);
                    if (!v.version.isEmpty() && needed)
                        showUpdate(v.version);
                }),
                this);
    });
}

void App::showUpdate(const QString& version)
{
    m_.ui().show(std::make_shared<UpdateScreen>(m_, version), true);
}

// Compares the dotted parts as numbers from the left, and the first difference decides. "1.10" is
// newer than "1.9", because 10 is greater than 9, although it sorts lower as text.
bool App::newer(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    auto piece = [](const QStringList& pieces, qsizetype i) -> qint64 {
        // Missing parts count as zero, so "1.3" and "1.3.0" are equal and neither is newer.
        if (i >= pieces.size())
            return 0;
        bool ok = false;
        const qint64 n = pieces.at(i).toLongLong(&ok);
        // A part that is not a number counts as zero as well: "1.3b" reads as 1.0 and is not newer
        // than "1.3".
        return ok ? n : 0;
    };
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 x = piece(left, i);
        const qint64 y = piece(right, i);
        if (x != y)
            return x > y;
    }
    return false;
}

void App::refreshKeepingRow()
{
    Ui& ui = m_.ui();
    // The row is described before the redraw by its input key or its label, never by its pointer,
    // since the redraw may destroy the widget.
    const int index = ui.focusedIndex();
    QString key;
    QString label;
    if (index >= 0) {
        QWidget* focused = ui.focusables().at(index);
        if (auto* edit = qobject_cast<QLineEdit*>(focused))
            key = ui.inputs().key(edit);
        else
            label = focused->accessibleName();
    }
    ui.refreshKeepingText();
    // With nothing focused before, there is no row to return to.
    if (index < 0)
        return;
    QWidget* target = key.isEmpty() ? nullptr : ui.inputs().value(key);
    // The field is gone, and no button can stand in for it, so the focus stays where the redraw
    // left it.
    if (!key.isEmpty() && !target)
        return;
    // Of the buttons with the label, the one nearest the old position.
    const QList<QWidget*>& rows = ui.focusables();
    // Searches outward from the old position. From row 4 it tries 4, then 3 and 5, then 2 and 6,
    // so the upper of two equally near buttons wins. Text fields are passed over, as they are
    // found by key above.
    for (int distance = 0; !target && !label.isEmpty() && distance < rows.size(); ++distance) {
        for (const int i : {index - distance, index + distance}) {
            if (i >= 0 && i < rows.size() && !qobject_cast<QLineEdit*>(rows.at(i)) &&
                rows.at(i)->accessibleName() == label) {
                target = rows.at(i);
                break;
            }
        }
    }
    if (target && !target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}

void App::refreshIf(ScreenId id)
{
    Ui& ui = m_.ui();
    if (screenIdOf(ui.current().get()) == id)
        ui.refreshKeepingText();
}

// ---- messages ----

void App::dispatch(const J& m)
{
    notices_.message();
    switch (incomingOf(m.str(QStringLiteral("t")))) {
    case Incoming::hello:
        onHello(m);
        break;
    // Both can carry a new player record, and replaceMe() ignores a message that has none.
    case Incoming::me:
    case Incoming::gift_redeemed:
        replaceMe(m);
        break;
    case Incoming::error:
        onError(m);
        break;
    case Incoming::event:
        m_.cats().fileEvent(m.str(QStringLiteral("text")));
        break;
    case Incoming::chat:
        m_.cats().fileChat(m.str(QStringLiteral("from")), m.str(QStringLiteral("text")));
        break;
    case Incoming::info:
        onInfo(m);
        break;
    case Incoming::friends:
        onFriends(m);
        break;
    case Incoming::freq:
        onFreq(m);
        break;
    case Incoming::unread:
        say(fill(QStringLiteral("لديك {count} رسالة جديدة"),
                 {{u"count", m.integer(QStringLiteral("count"))}}));
        break;
    case Incoming::notifcount:
        say(fill(QStringLiteral("لديك {count} إشعار جديد. افتح الإشعارات"),
                 {{u"count", m.integer(QStringLiteral("count"))}}),
            false);
        break;
    case Incoming::notifs:
        onNotifs(m);
        break;
    case Incoming::stats:
        onStats(m);
        break;
    case Incoming::history:
        onHistory(m);
        break;
    case Incoming::players:
        onPlayers(m);
        break;
    case Incoming::clubs_rank:
        onClubsRank(m);
        break;
    case Incoming::club:
        onClub(m);
        break;
    case Incoming::tables:
        onTables(m);
        break;
    case Incoming::admin_users:
        onAdminUsers(m);
        break;
    case Incoming::gifts:
        onGifts(m);
        break;
    case Incoming::gift_created:
        onGiftCreated(m);
        break;
    case Incoming::inbox:
        onInbox(m);
        break;
    case Incoming::bannedlist:
        onBannedList(m);
        break;
    case Incoming::rooms:
        // The flag is copied when the rooms arrive, because a later request may change
        // listedWatch_ while these rooms are still shown. It is set before the redraws, whose rows
        // join or watch by it.
        rooms_ = m.list(QStringLiteral("rooms"));
        roomsWatch_ = listedWatch_;
        refreshIf(ScreenId::lobby);
        refreshIf(ScreenId::roomList);
        break;
    case Incoming::room:
        onRoom(m.obj(QStringLiteral("room")).value_or(J{}));
        break;
    case Incoming::spectating:
        // Set before onRoom(), so that a screen it shows already knows the player is a spectator.
        watching_ = true;
        onRoom(m.obj(QStringLiteral("room")).value_or(J{}));
        break;
    case Incoming::left:
        onLeft();
        break;
    case Incoming::state:
        games_->onState(m);
        break;
    case Incoming::vaudio:
        voice_->onAudio(m);
        break;
    case Incoming::voice_peers:
        voice_->onPeers(m);
        break;
    case Incoming::voice_peer_join:
        // A message without a seat passes -1, which cannot be taken for seat 0.
        voice_->onPeerJoin(m.integer(QStringLiteral("seat"), -1));
        break;
    case Incoming::rtc:
        voice_->onMessage(m);
        break;
    case Incoming::banned:
        logout();
        say(bannedText);
        break;
    case Incoming::deleted:
        logout();
        say(QStringLiteral("تم حذف حسابك وبياناتك"));
        break;
    case Incoming::missions:
    case Incoming::other:
        // The current screen's own.
        break;
    }
    // The screen current now, which the handling may just have shown.
    if (const std::shared_ptr<Screen> screen = m_.ui().current())
        screen->onMessage(m);
}

void App::onHello(const J& m)
{
    Net& net = m_.net();
    // Copied before setMe() replaces the record, as the sounds below come from the difference
    // between the two.
    const J before = net.me();
    const bool hadRecord = !before.isEmpty();
    const J me = m.obj(QStringLiteral("me")).value_or(J{});
    net.setMe(me);
    m_.ui().setCoins(me.integer(QStringLiteral("coins")));
    // The first greeting has nothing to compare with. Without this return, signing in with 500
    // coins would sound like winning 500.
    if (!hadRecord)
        return;
    Sfx& sfx = m_.sfx();
    // Tested apart from the coins, so a win that also paid plays both sounds.
    if (me.integer(QStringLiteral("wins")) > before.integer(QStringLiteral("wins")))
        sfx.play(QStringLiteral("applause"));
    const int coins = me.integer(QStringLiteral("coins"));
    const int coinsBefore = before.integer(QStringLiteral("coins"));
    if (coins > coinsBefore)
        sfx.play(QStringLiteral("coins"));
    else if (coins < coinsBefore)
        sfx.play(QStringLiteral("coins_spend"));
}

// The record and the coins label follow every message that carries the record, whatever
// screen is current; a message without one leaves both as they were.
void App::replaceMe(const J& m)
{
    const std::optional<J> me = m.obj(QStringLiteral("me"));
    if (!me)
        return;
    m_.net().setMe(*me);
    m_.ui().setCoins(me->integer(QStringLiteral("coins")));
}

void App::onError(const J& m)
{
    // A refusal answers whatever was waiting for the server's word.
    startPending_ = false;
    savePending_.clear();
    m_.sfx().play(QStringLiteral("error"));
    say(errText(m.str(QStringLiteral("msg"))));
}

void App::onInfo(const J& m)
{
    // A message without lines passes null and gives an empty text. The joining comes before
    // plainText(), so the cleaning works on a text already cut to size.
    const Value* lines = m.find(u"lines");
    // Profiles, block lists and conversations carry other players' names and texts.
    say(plainText(joinedStart(lines ? lines->listPtr() : nullptr, sentenceSeparator)));
}

void App::onFriends(const J& m)
{
    friendList_ = m.list(QStringLiteral("list"));
    friendIn_ = m.list(QStringLiteral("incoming"));
    friendOut_ = m.list(QStringLiteral("outgoing"));
    QStringList parts;
    // Waiting requests are spoken ahead of the friends. The friends part is added even when that
    // list is empty, so there is always something to say.
    if (!friendIn_.empty()) {
        QStringList names;
        for (const Value& person : friendIn_)
            names.append(plainText(shownName(person)));
        parts.append(QStringLiteral("طلبات صداقة بانتظارك: ") + names.join(listSeparator));
    }
    parts.append(listSummary(
        friendList_, QStringLiteral("قائمة الأصدقاء فارغة"),
        [](const J& entry) {
            const Person person = Person::of(entry);
            return plainText(person.shown()) +
                   (person.online ? QStringLiteral(" متصل") : QStringLiteral(" غير متصل"));
        },
        [](const QString& entries) { return QStringLiteral("الأصدقاء: ") + entries; },
        listSeparator));
    say(parts.join(sentenceSeparator));
    refreshIf(ScreenId::friends);
}

void App::onFreq(const J& m)
{
    m_.sfx().play(QStringLiteral("notify"));
    say(QStringLiteral("طلب صداقة من ") + plainText(m.str(QStringLiteral("from"))));
    // Asks for the lists again, so the new request reaches friendIn_ and the friends screen
    // through onFriends().
    m_.net().send(QStringLiteral("friends"));
}

void App::onNotifs(const J& m)
{
    const List list = m.list(QStringLiteral("list"));
    if (list.empty()) {
        say(QStringLiteral("لا توجد إشعارات"));
        return;
    }
    QStringList texts;
    // Goes from the end of the list to its start, so the entry the server put last is heard first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        texts.append(asJ(*it).str(QStringLiteral("text")));
    say(texts.join(sentenceSeparator));
}

void App::onStats(const J& m)
{
    statsTotals_ = m.obj(QStringLiteral("totals")).value_or(J{});
    statsGames_ = m.list(QStringLiteral("games"));
    const int games = statsTotals_.integer(QStringLiteral("games"));
    QString text =
        games == 0
            ? QStringLiteral("لم تلعب مباراة بعد")
            : fill(QStringLiteral("{games} مباراة، و{wins} فوز"),
                   {{u"games", games}, {u"wins", statsTotals_.integer(QStringLiteral("wins"))}});
    // The separator comes from the wrapper and not from the text before it, so with no games
    // listed nothing is added and the sentence does not end in a stray separator.
    text += listSummary(
        statsGames_, {},
        [](const J& entry) {
            return fill(QStringLiteral("{name}، {wins} فوز من {games}"),
                        {{u"name", gameName(entry.str(QStringLiteral("game")))},
                         {u"wins", entry.integer(QStringLiteral("wins"))},
                         {u"games", entry.integer(QStringLiteral("games"))}});
        },
        [](const QString& parts) { return sentenceSeparator + parts; });
    say(text);
    refreshIf(ScreenId::stats);
}

void App::onHistory(const J& m)
{
    history_ = m.list(QStringLiteral("list"));
    // Counts the whole list, while the spoken entries stop at ten; the history screen has all of
    // them through history().
    const qint64 count = qint64(history_.size());
    say(listSummary(
        history_, QStringLiteral("لا توجد مباريات في سجلك بعد"),
        [](const J& match) {
            return gameName(match.str(QStringLiteral("game"))) + listSeparator +
                   (match.boolean(QStringLiteral("won")) ? QStringLiteral("فوز")
                                                         : QStringLiteral("خسارة"));
        },
        [count](const QString& matches) {
            return fill(QStringLiteral("آخر {n} مباراة. {matches}"),
                        {{u"n", count}, {u"matches", matches}});
        },
        sentenceSeparator, 10));
    refreshIf(ScreenId::history);
}

void App::onPlayers(const J& m)
{
    const QString sort = m.str(QStringLiteral("sort"));
    // Also used for a sort key that is not one of the three below.
    QString label = QStringLiteral("الاسم، والمتصلون أولًا");
    if (sort == u"coins")
        label = QStringLiteral("العملات");
    else if (sort == u"wins")
        label = QStringLiteral("الفوز");
    else if (sort == u"games")
        label = QStringLiteral("عدد الألعاب");
    // The server's own count is spoken and not the size of the list, which may be a part of it; at
    // most twenty entries are read out.
    const int total = m.integer(QStringLiteral("total"));
    say(listSummary(
        m.list(QStringLiteral("list")), QStringLiteral("لا يوجد لاعبون"),
        [](const J& person) {
            return (person.boolean(QStringLiteral("online")) ? QStringLiteral("متصل، ")
                                                             : QString()) +
                   fill(QStringLiteral("{name}، {coins} عملة، {wins} فوز"),
                        {{u"name", plainText(person.str(QStringLiteral("name")))},
                         {u"coins", person.integer(QStringLiteral("coins"))},
                         {u"wins", person.integer(QStringLiteral("wins"))}});
        },
        [label, total](const QString& parts) {
            return fill(QStringLiteral("مرتبة بـ{label}. {total} لاعب. {parts}"),
                        {{u"label", label}, {u"total", total}, {u"parts", parts}});
        },
        sentenceSeparator, 20));
}

void App::onClubsRank(const J& m)
{
    say(listSummary(m.list(QStringLiteral("list")), QStringLiteral("لا توجد أندية بعد"),
                    [](const J& club) {
                        return fill(QStringLiteral("{name}، {pts} نقطة من {matches} مباراة"),
                                    {{u"name", club.str(QStringLiteral("name"))},
                                     {u"pts", club.integer(QStringLiteral("pts"))},
                                     {u"matches", club.integer(QStringLiteral("matches"))}});
                    }));
}

void App::onClub(const J& m)
{
    const std::optional<J> club = m.obj(QStringLiteral("club"));
    // A message without a club leaves the plan as it was, whereas a club without a plan empties
    // it.
    if (!club)
        return;
    clubPlan_.clear();
    const J plan = club->obj(QStringLiteral("plan")).value_or(J{});
    for (const Value& game : plan.list(QStringLiteral("games"))) {
        // Entries that are not strings are skipped.
        if (const QString* id = game.string())
            clubPlan_.append(*id);
    }
    // The plan's screens show what the server holds, never a press it has not confirmed.
    refreshIf(ScreenId::clubPlan);
    refreshIf(ScreenId::clubReady);
}

void App::onAdminUsers(const J& m)
{
    adminUsers_ = m.list(QStringLiteral("users"));
    refreshIf(ScreenId::admin);
    say(fill(QStringLiteral("المسجلون {n}"), {{u"n", qint64(adminUsers_.size())}}));
}

void App::onGifts(const J& m)
{
    gifts_ = m.list(QStringLiteral("list"));
    refreshIf(ScreenId::adminGifts);
    say(fill(QStringLiteral("الأكواد المنشأة {n}"), {{u"n", qint64(gifts_.size())}}));
}

void App::onGiftCreated(const J& m)
{
    const QString code = m.obj(QStringLiteral("gift")).value_or(J{}).str(QStringLiteral("code"));
    // The code is spoken as it is, Latin digits included: the player may have to type it.
    say(fill(QStringLiteral("أُنشئ الكود {code}. رابط الهدية {link}"),
             {{u"code", code}, {u"link", giftLink(code)}}));
    // The answer comes to onGifts(), which puts the new code on the gifts screen.
    m_.net().send(QStringLiteral("gift_list"));
}

void App::setGiftBase(const QString& base)
{
    // Strict parsing makes a malformed address invalid where the tolerant mode would try to repair
    // it. An address that fails the test below leaves the earlier base in place.
    const QUrl url(base.trimmed(), QUrl::StrictMode);
    if (url.isValid() && Browser::isWebLink(url) && !url.host().isEmpty())
        giftBase_ = url.toString(QUrl::FullyEncoded);
}

QString App::giftLink(const QString& code) const
{
    // The query set below replaces any the page address already had. The code "a&b=c" goes in as
    // "a%26b%3Dc", so it stays a single value.
    QUrl url(giftBase_.isEmpty() ? QString::fromUtf16(build::giftBase) : giftBase_);
    // Every character that could end the value or start another key is encoded.
    url.setQuery(QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(code)),
                 QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

void App::onInbox(const J& m)
{
    inbox_ = m.list(QStringLiteral("list"));
    // Kept for the inbox screen but not counted in what is spoken: with announcements and no
    // messages, the player still hears that there are no messages.
    announcements_ = m.list(QStringLiteral("announcements"));
    if (inbox_.empty()) {
        say(QStringLiteral("لا توجد رسائل"));
    } else {
        QString text = fill(QStringLiteral("لديك {n} رسالة"), {{u"n", qint64(inbox_.size())}});
        const int unread = m.integer(QStringLiteral("unread"));
        if (unread > 0)
            text += fill(QStringLiteral("، منها {unread} جديدة"), {{u"unread", unread}});
        say(text);
    }
    // Outside the branches, so an inbox that has become empty is redrawn too.
    refreshIf(ScreenId::inbox);
}

void App::onBannedList(const J& m)
{
    const QStringList names = stringsOf(m.list(QStringLiteral("list")));
    say(names.isEmpty() ? QStringLiteral("لا يوجد محظورون في هذه الغرفة")
                        : QStringLiteral("المحظورون: ") + names.join(listSeparator));
}

void App::onTables(const J& m)
{
    tables_ = m.list(QStringLiteral("list"));
    refreshIf(ScreenId::tables);
    // Only a list that holds the table confirms it: an answer to an earlier request may come
    // first.
    const bool saved = std::any_of(tables_.begin(), tables_.end(), [this](const Value& table) {
        return asJ(table).str(QStringLiteral("name")) == savePending_;
    });
    // The empty test matters on its own, since with no save awaited a table without a name would
    // match the empty string. A pending name that is not in this list goes on waiting for a later
    // one.
    if (!savePending_.isEmpty() && saved) {
        say(fill(QStringLiteral("حفظت طاولة {name}"), {{u"name", savePending_}}));
        savePending_.clear();
    }
}

void App::onLeft()
{
    // Cleared directly and not through disarm(), whose redraw would be wasted on a screen about to
    // be replaced.
    armed_ = {};
    startPending_ = false;
    if (sharing_->sharing())
        sharing_->stop();
    watching_ = false;
    // With the record gone, the next room message counts as entering, even for the same room. All
    // of the room's state is cleared before toLobby(), so the lobby is not built from what is left
    // of it.
    setRoom(std::nullopt);
    state_.reset();
    games_->reset();
    toLobby();
}

void App::onRoom(const J& r)
{
    // Another room, or the first: the screen moves to it. A new record of the same room (an
    // option changed, someone joined) only redraws what shows it.
    const bool entering = !roomRecord_ || roomRecord_->id != r.str(QStringLiteral("id"));
    // Comes after `entering` is worked out, since it overwrites the id that was compared. `room`
    // below refers into the stored record, so nothing further down may call setRoom().
    setRoom(r);
    const RoomRecord& room = *roomRecord_;
    if (entering) {
        // A confirmation or a start asked for in the previous room must not carry over into this
        // one.
        armed_ = {};
        startPending_ = false;
    }
    const bool inVoice = room.voiceMe.joined;

    // Joins voice at once on entering a room when the player asked for it, once per run.
    if (!autoVoiceDone_ && m_.cats().autoVoice() && !inVoice) {
        // Marked when the request is sent, not when the join succeeds: further room records may
        // arrive before the answer, and each would otherwise send another request.
        autoVoiceDone_ = true;
        m_.net().send(QStringLiteral("voicejoin"));
    }

    // The record from the server decides: voice is brought in line with it, including the
    // microphone.
    if (inVoice) {
        voice_->sync(room.voice.joined, room.voiceMe.seat);
        voice_->setMic(room.voiceMe.mic);
    } else {
        // The record says the player is not in voice, so local voice and any audio sharing stop as
        // well.
        if (voice_->joined())
            voice_->stop();
        if (sharing_->sharing())
            sharing_->stop();
    }

    Ui& ui = m_.ui();
    const ScreenId current = screenIdOf(ui.current().get());
    // On entering, a current game screen is left alone. Otherwise the room screen appears when the
    // game has not started, when no state is known yet, or when an earlier room is on screen.
    // Rejoining a running game before its state arrives therefore shows the room.
    if (!entering) {
        if (current == ScreenId::room || current == ScreenId::startSettings)
            refreshKeepingRow();
    } else if (!games_->gameScreenCurrent() &&
               (current == ScreenId::room || !room.started || !state_)) {
        // A started room with a known state leaves the game driver to show the game.
        ui.clearStack();
        ui.show(m_.makeScreen(ScreenId::room));
    }
    // The flag is cleared before speaking, as later records of the same game still say it has
    // started and would repeat the announcement.
    if (startPending_ && room.started) {
        startPending_ = false;
        say(QStringLiteral("بدأت اللعبة"));
    }
}

} // namespace velmora
