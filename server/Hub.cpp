// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hub.h"

#include "Bus.h"
#include "Db.h"
#include "Log.h"
#include "Room.h"
#include "Secrets.h"
#include "Text.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Keeps the signed-in connections of one server process and passes their messages on. open() adds
// a session, receive() checks its budget and hands the message to a hub handler or to the
// account's room, and closed() takes the session away again. Sessions, rooms and the
// account-to-room map live in memory, while presence, room summaries and heartbeats go to the
// database, where other processes read them. On Postgres the bus carries messages for players
// connected elsewhere and word of lobby changes. start() has to succeed before this process counts
// as alive to the others.
qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A process that has not written its heartbeat for this long is taken for dead.
constexpr qint64 processTimeoutMs = 60'000;
// A quarter of processTimeoutMs: a process that misses one or two beats still has a fresh enough
// `seen` and is not taken for dead.
constexpr qint64 heartbeatMs = 15'000;
// A connection dropping this many messages in this window is closed.
constexpr int floodCloseCount = 400;
// Measured from droppedSince, not as a sliding window: receive() starts a new count at the first
// drop that comes more than this long after the last start.
constexpr qint64 floodWindowMs = 10'000;
// Counted in UTF-16 units, as QString::size() gives them: 65536 passes, 65537 is refused as
// "unknown" without being parsed.
constexpr qsizetype maxMessageChars = 64 * 1024;

// What the message logged at debug level looks like: no password, token or audio.
QString forLog(const J& m)
{
    J out;
    // The key stays and only its value is replaced, so the log still shows which fields a message
    // carried.
    for (const auto& [key, value] : m.entries()) {
        if (key == u"password"_s || key == u"token"_s || key == u"d"_s)
            out.put(key, u"…"_s);
        else
            out.put(key, value);
    }
    return Json::write(out);
}

} // namespace

Hub::Hub(const Config& config, Db& db, Bus& bus, Clock& clock, PasswordWork& passwords)
    : config_(config), db_(db), bus_(bus), clock_(clock), passwords_(passwords),
      process_(bus.process())
{
    // From here on onBus() hears what other processes publish. process_ is the bus's own id, and
    // the rows in processes, presence and rooms carry the same one.
    connect(&bus_, &Bus::received, this, &Hub::onBus);
}

Hub::~Hub()
{
    // Rooms tell the hub about their members as they go; nothing of that is wanted now.
    roomOfAccount_.clear();
    // The rooms are destroyed while sessions_, db_ and bus_ are still usable, since a room may
    // call back into the hub on its way out.
    rooms_.clear();
    // The hub owns the sessions made by open(): closed() deletes them one by one, and whatever is
    // still connected at shutdown is deleted here.
    for (auto& list : sessions_) {
        for (Session* s : list)
            delete s;
    }
    db_.change(u"DELETE FROM processes WHERE id = ?"_s, {process_});
    // Its rooms went with it: the other processes' lobbies hear of it.
    if (db_.kind() == Db::Kind::Postgres)
        bus_.publish(J{{u"k"_s, u"lobby"_s}});
}

// Clears out stale process rows and adds its own in one transaction, so other processes see both
// changes or neither.
bool Hub::start()
{
    const qint64 now = wallClock();
    Db::Tx tx(db_);
    if (db_.kind() == Db::Kind::Sqlite) {
        // One process serves a SQLite file: whatever an earlier run left is gone with it.
        db_.change(u"DELETE FROM processes"_s);
    } else {
        // On a shared database the other rows may belong to running processes, so only those
        // silent for more than 60 seconds go: one last seen 61 seconds ago is deleted, one seen 20
        // seconds ago stays.
        db_.change(u"DELETE FROM processes WHERE seen < ?"_s, {now - processTimeoutMs});
    }
    db_.change(u"INSERT INTO processes (id, started, seen) VALUES (?, ?, ?)"_s,
               {process_, now, now});
    if (!tx.commit())
        return false;
    // The timer starts only after the row is committed; a start that failed leaves no heartbeat
    // running.
    heartbeatTimer_ = clock_.every(heartbeatMs, [this] { heartbeat(); });
    return true;
}

// Renews this process's `seen`, then drops the rows of processes that have gone silent. An UPDATE
// that touches no row means its own row was deleted, and then everything that hangs on it is
// written anew.
void Hub::heartbeat()
{
    const qint64 now = wallClock();
    Db::Tx tx(db_);
    if (db_.change(u"UPDATE processes SET seen = ? WHERE id = ?"_s, {now, process_}) == 0) {
        // Taken for dead by another process (a long pause): come back with what is here.
        db_.change(u"INSERT INTO processes (id, started, seen) VALUES (?, ?, ?)"_s,
                   {process_, now, now});
        // One presence row per account, however many connections it has: sessions_ is keyed by
        // account. ON CONFLICT leaves a row that survived as it is.
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            db_.change(u"INSERT INTO presence (account, process) VALUES (?, ?) "
                       "ON CONFLICT DO NOTHING"_s,
                       {it.key(), process_});
        // With the remembered summaries gone, roomChanged() takes each room for unknown and
        // inserts its row. Otherwise it would find the summary unchanged and write nothing.
        writtenSummary_.clear();
        for (auto& [id, room] : rooms_)
            roomChanged(*room);
    }
    const int gone =
        db_.change(u"DELETE FROM processes WHERE seen < ?"_s, {now - processTimeoutMs});
    tx.commit();
    // Rooms of a process that has just been dropped no longer belong in the list, so the lobby is
    // pushed again, here and through the bus.
    if (gone > 0)
        lobbyChanged();
}

// Sessions

Session* Hub::open(Peer* peer, qint64 account, const QString& tokenKey, const QString& address)
{
    auto* s = new Session;
    s->id = nextSession_++;
    s->account = account;
    s->tokenKey = tokenKey;
    s->address = address;
    s->peer = peer;
    // Has to be read before the append below, which creates the account's entry. Only the first
    // connection writes presence; a second device finds the row in place.
    const bool first = !sessions_.contains(account);
    sessions_[account].append(s);
    if (first)
        setPresence(account, true);
    logInfo(u"connection "_s + QString::number(s->id) + u" opened for account "_s +
            QString::number(account) + u" from "_s + address);
    // hello goes out first, so the client has its own record before the room's state or the unread
    // counts reach it.
    send(*s, J{{u"t"_s, u"hello"_s}, {u"me"_s, me(account)}});
    if (Room* room = roomOf(account))
        room->back(account);
    // The counts are sent only when above zero; no message means nothing is unread.
    if (const int unread = unreadMessages(account); unread > 0)
        send(*s, J{{u"t"_s, u"unread"_s}, {u"count"_s, unread}});
    if (const int count = unreadNotifications(account); count > 0)
        send(*s, J{{u"t"_s, u"notifcount"_s}, {u"count"_s, count}});
    return s;
}

// Takes the session out of every container that holds its pointer before deleting it. What follows
// depends on whether the account has another connection left: if so, presence and the place in the
// room stay untouched, even after a sign-out.
void Hub::closed(Session* session, int code, const QString& reason)
{
    if (!session)
        return;
    const qint64 account = session->account;
    auto it = sessions_.find(account);
    if (it != sessions_.end()) {
        it->removeAll(session);
        // An account never keeps an empty list: contains() in sessions_ is what "connected" means
        // in open(), online() and connected().
        if (it->isEmpty())
            sessions_.erase(it);
    }
    // The watch map is keyed by the raw pointer; an entry left behind would have pushLobby() send
    // to a deleted session.
    lobbyWatch_.remove(session);
    // Only code 1000 together with the reason "bye" is a sign-out, which deletes the token and
    // gives up the room at once. Anything else, such as 1000 with another reason or a lost line,
    // keeps the token and only marks the player away.
    const bool signedOut = code == 1000 && reason == u"bye"_s;
    if (signedOut && !session->tokenKey.isEmpty())
        db_.change(u"DELETE FROM tokens WHERE token_hash = ?"_s, {session->tokenKey});
    logInfo(u"connection "_s + QString::number(session->id) + u" closed"_s +
            (signedOut ? u" (signed out)"_s : QString()));
    delete session;
    if (!sessions_.contains(account)) {
        setPresence(account, false);
        if (Room* room = roomOf(account)) {
            if (signedOut)
                room->leave(account);
            else
                room->away(account);
        }
    }
}

int Hub::sessionCount() const
{
    // Counts connections, not accounts: two accounts with two and one devices give 3.
    int n = 0;
    for (const auto& list : sessions_)
        n += int(list.size());
    return n;
}

// A row stands for one account on one process. Deleting names both, so a player also connected to
// another process still counts as online there.
void Hub::setPresence(qint64 account, bool here)
{
    if (here)
        db_.change(
            u"INSERT INTO presence (account, process) VALUES (?, ?) ON CONFLICT DO NOTHING"_s,
            {account, process_});
    else
        db_.change(u"DELETE FROM presence WHERE account = ? AND process = ?"_s,
                   {account, process_});
}

void Hub::closeSessions(qint64 account, int code, const QString& reason)
{
    // A copy of the list, so the loop stays valid if a close leads straight back to closed(),
    // which changes sessions_.
    const QList<Session*> list = sessions_.value(account);
    for (Session* s : list) {
        if (s->closing)
            continue;
        // Set before the peer is closed: from now on receive() ignores the session and send()
        // skips it, and a second call does not close it twice.
        s->closing = true;
        if (s->peer)
            s->peer->close(code, reason);
    }
}

void Hub::send(Session& s, const J& message)
{
    if (s.peer && !s.closing)
        s.peer->send(Json::write(message));
}

void Hub::error(Session& s, const QString& code)
{
    send(s, J{{u"t"_s, u"error"_s}, {u"msg"_s, code}});
}

void Hub::info(qint64 account, const QStringList& lines)
{
    List l;
    for (const QString& line : lines)
        l.emplace_back(line);
    deliver(account, J{{u"t"_s, u"info"_s}, {u"lines"_s, l}});
}

// Reaches each open connection of the account on this process and writes the JSON once for them
// together. With none here, Postgres passes it to the other processes over the bus; on SQLite,
// which one process serves, the message is dropped.
void Hub::deliver(qint64 account, const J& message)
{
    const auto it = sessions_.constFind(account);
    if (it != sessions_.constEnd()) {
        const QString text = Json::write(message);
        for (Session* s : *it) {
            if (s->peer && !s->closing)
                s->peer->send(text);
        }
        return;
    }
    // Not here: perhaps connected to another process sharing the database.
    if (db_.kind() == Db::Kind::Postgres)
        bus_.publish(J{{u"k"_s, u"user"_s}, {u"a"_s, account}, {u"m"_s, message}});
}

void Hub::onBus(const J& message)
{
    const QString kind = message.str(u"k"_s);
    if (kind == u"user"_s) {
        const qint64 account = message.lng(u"a"_s);
        // The wrapped message must be an object, and the account must be connected here; processes
        // without that account simply pass over it.
        const std::optional<J> m = message.obj(u"m"_s);
        const auto it = sessions_.constFind(account);
        if (!m || it == sessions_.constEnd())
            return;
        // A ban or deletion decided in another process is carried out in three steps: out of the
        // room, then the message to the client, then the close. Closing first would make send
        // checks on `closing` swallow the message.
        if (m->str(u"t"_s) == u"banned"_s || m->str(u"t"_s) == u"deleted"_s) {
            if (Room* room = roomOf(account))
                room->leave(account);
        }
        const QString text = Json::write(*m);
        for (Session* s : *it) {
            if (s->peer && !s->closing)
                s->peer->send(text);
        }
        if (m->str(u"t"_s) == u"banned"_s || m->str(u"t"_s) == u"deleted"_s)
            closeSessions(account, 4003, m->str(u"t"_s));
    } else if (kind == u"lobby"_s) {
        // Only the local timer is started. Calling lobbyChanged() here would publish again, and
        // the processes would keep waking each other without end.
        if (!lobbyTimer_.pending())
            lobbyTimer_ = clock_.after(250, [this] { pushLobby(); });
    }
}

// Messages

const QSet<QString>& Hub::roomTypes()
{
    // Read only when the sender is in no room, to choose the refusal: "start" gets room_not_found,
    // an invented type gets unknown. Inside a room any type without a hub handler goes to
    // Room::handle(), listed here or not.
    static const QSet<QString> types{
        u"addbots"_s,     u"kick"_s,          u"ban"_s,         u"banned"_s,     u"mod"_s,
        u"owner"_s,       u"setprivate"_s,    u"stream"_s,      u"chat"_s,       u"chat_all"_s,
        u"chat_mute"_s,   u"setopt"_s,        u"skip"_s,        u"start"_s,      u"watch"_s,
        u"voicejoin"_s,   u"voiceleave"_s,    u"voicemic"_s,    u"voice_all"_s,  u"voice_mute"_s,
        u"voice_grant"_s, u"voice_request"_s, u"share_start"_s, u"share_stop"_s, u"vaudio"_s,
    };
    return types;
}

const QHash<QString, Hub::Handler>& Hub::handlers()
{
    // Looked up before the room, so these types are handled here even for a player who sits in
    // one. A handler returns an error code for receive() to send, or an empty string when it has
    // nothing to refuse or has answered already.
    static const QHash<QString, Handler> table{
        {u"list"_s, &Hub::list},
        {u"create"_s, &Hub::create},
        {u"join"_s, &Hub::join},
        {u"spectate"_s, &Hub::spectate},
        {u"leave"_s, &Hub::leave},
        {u"tables"_s, &Hub::tables},
        {u"table_save"_s, &Hub::tableSave},
        {u"table_del"_s, &Hub::tableDel},
        {u"table_open"_s, &Hub::tableOpen},
        {u"table_switch"_s, &Hub::tableSwitch},
        {u"invite"_s, &Hub::invite},
        {u"invite_off"_s, &Hub::inviteOffline},
        {u"online"_s, &Hub::online},
        {u"stats"_s, &Hub::stats},
        {u"history"_s, &Hub::history},
        {u"players"_s, &Hub::players},
        {u"leaderboard"_s, &Hub::leaderboard},
        {u"profile"_s, &Hub::profile},
        {u"pm"_s, &Hub::pm},
        {u"inboxlist"_s, &Hub::inbox},
        {u"inbox"_s, &Hub::inbox},
        {u"notifs"_s, &Hub::notifs},
        {u"notifcenter"_s, &Hub::notifs},
        {u"friends"_s, &Hub::friends},
        {u"friend_add"_s, &Hub::friendAdd},
        {u"friend_accept"_s, &Hub::friendAccept},
        {u"friend_decline"_s, &Hub::friendDecline},
        {u"friend_cancel"_s, &Hub::friendCancel},
        {u"block"_s, &Hub::block},
        {u"unblock"_s, &Hub::unblock},
        {u"blocklist"_s, &Hub::blocklist},
        {u"setdisp"_s, &Hub::setDisp},
        {u"setbio"_s, &Hub::setBio},
        {u"setuname"_s, &Hub::setUname},
        {u"priv"_s, &Hub::setInv},
        {u"setnotif"_s, &Hub::setNotif},
        {u"pmpriv"_s, &Hub::pmPrivacy},
        {u"deleteacct"_s, &Hub::deleteAccount},
        {u"admin_users"_s, &Hub::adminUsers},
        {u"admin_ban"_s, &Hub::adminBan},
        {u"admin_delete"_s, &Hub::adminDelete},
        {u"rtc"_s, &Hub::ignore},
    };
    return table;
}

// The checks run from cheap to costly: budget, size, JSON, type. A message over budget is dropped
// unparsed, and one that is too long or malformed has still used up its share.
void Hub::receive(Session* session, const QString& text)
{
    if (!session || session->closing)
        return;
    Session& s = *session;
    const qint64 now = clock_.now();
    // Voice frames have a budget of their own, so that speaking never crowds out moves.
    const bool voice = text.startsWith(u"{\"t\":\"vaudio\""_s);
    // The kind is told from the raw text, before parsing, so only this exact spelling draws on the
    // voice budget. A vaudio message with a blank after the colon counts as an ordinary one.
    if (!(voice ? s.voice : s.messages).take(now)) {
        // Example: drops at 0.5 s and 9 s after droppedSince add to one count, while a drop at
        // 10.5 s starts again at 1. The 400th drop within one count closes the connection with
        // 1008.
        if (now - s.droppedSince > floodWindowMs) {
            s.droppedSince = now;
            s.dropped = 0;
        }
        if (++s.dropped >= floodCloseCount) {
            logWarn(u"connection "_s + QString::number(s.id) + u" closed for flooding"_s);
            s.closing = true;
            if (s.peer)
                s.peer->close(1008, u"flood"_s);
            return;
        }
        // At most one rate_limited every two seconds, so a flood of requests is not met with a
        // flood of errors. Dropped voice frames get no answer.
        if (!voice && now - s.warnedAt >= 2000) {
            s.warnedAt = now;
            error(s, u"rate_limited"_s);
        }
        return;
    }
    if (text.size() > maxMessageChars) {
        error(s, u"unknown"_s);
        return;
    }
    J m;
    try {
        const Value v = Json::parse(text);
        if (!v.object()) {
            error(s, u"unknown"_s);
            return;
        }
        m = *v.object();
    } catch (const JsonParseError&) {
        error(s, u"unknown"_s);
        return;
    }
    // A missing type is refused here, before any handler or room sees the message.
    const QString type = m.str(u"t"_s);
    if (type.isEmpty()) {
        error(s, u"unknown"_s);
        return;
    }
    if (!voice)
        logDebug(u"connection "_s + QString::number(s.id) + u": "_s + forLog(m));
    // Copied now because a handler may end with the session deleted; afterwards `s` may refer to
    // nothing, and the account is needed to look the session up.
    const qint64 account = s.account;
    QString refusal;
    if (const auto it = handlers().constFind(type); it != handlers().constEnd()) {
        refusal = (this->*(*it))(s, m);
    } else if (Room* room = roomOf(s.account)) {
        refusal = room->handle(s.account, type, m);
    } else {
        refusal = roomTypes().contains(type) ? u"room_not_found"_s : u"unknown"_s;
    }
    // The session may have been ended, even closed, by its own request (an account deleted):
    // it is looked up before it is touched.
    if (!refusal.isEmpty() && sessions_.value(account).contains(session) && !session->closing)
        error(*session, refusal);
}

QString Hub::ignore(Session&, const J&)
{
    return {};
}

// Accounts as the hub sees them

std::optional<Hub::Account> Hub::account(qint64 id)
{
    // Empty both when the query fails and when no such account exists; callers cannot tell the two
    // apart.
    QSqlQuery* q = db_.exec(u"SELECT id, name, disp, uname, coins, banned, notif, pm_friends, inv "
                            "FROM accounts WHERE id = ?"_s,
                            {id});
    if (!q || !q->next())
        return std::nullopt;
    Account a;
    a.id = q->value(0).toLongLong();
    a.name = q->value(1).toString();
    a.disp = q->value(2).toString();
    a.uname = q->value(3).toString();
    a.coins = q->value(4).toLongLong();
    a.banned = q->value(5).toBool();
    a.notif = q->value(6).toBool();
    a.pmFriends = q->value(7).toBool();
    a.inv = q->value(8).toString();
    // The values are copied out before finish(), which ends the result set and makes them
    // unreadable.
    q->finish();
    return a;
}

std::optional<Hub::Account> Hub::accountNamed(const QString& name)
{
    // The account name is tried first, so when one player's name equals another's user name, the
    // account name wins. A name with nothing left after cleaning is answered without a query.
    const QString k = text::key(text::clean(name));
    if (k.isEmpty())
        return std::nullopt;
    QVariant id = db_.scalar(u"SELECT id FROM accounts WHERE name_key = ?"_s, {k});
    if (!id.isValid())
        id = db_.scalar(u"SELECT id FROM accounts WHERE uname = ?"_s, {k});
    if (!id.isValid())
        return std::nullopt;
    return account(id.toLongLong());
}

bool Hub::isOwnerName(const QString& name) const
{
    // Both sides go through text::key(), so the spelling in the configuration needs to match only
    // in its key form.
    const QString k = text::key(name);
    for (const QString& owner : config_.owners) {
        if (text::key(owner) == k)
            return true;
    }
    return false;
}

bool Hub::ownerAccount(qint64 id)
{
    const std::optional<Account> a = account(id);
    // An account that is gone is no owner.
    return a && isOwnerName(a->name);
}

J Hub::me(qint64 id)
{
    // Built afresh from the database each time, so hello after a change shows the new values. An
    // unknown account gives an empty record; `owner` comes from the configuration, not from a
    // column.
    QSqlQuery* q = db_.exec(u"SELECT name, disp, uname, coins, wins, games, inv FROM accounts "
                            "WHERE id = ?"_s,
                            {id});
    if (!q || !q->next())
        return {};
    const QString name = q->value(0).toString();
    J record{{u"name"_s, name},
             {u"disp"_s, q->value(1).toString()},
             {u"uname"_s, q->value(2).toString()},
             {u"coins"_s, q->value(3).toLongLong()},
             {u"wins"_s, q->value(4).toLongLong()},
             {u"games"_s, q->value(5).toLongLong()},
             {u"club"_s, QString()},
             {u"inv"_s, q->value(6).toString()},
             {u"owner"_s, isOwnerName(name)}};
    q->finish();
    return record;
}

void Hub::sendHello(qint64 account)
{
    deliver(account, J{{u"t"_s, u"hello"_s}, {u"me"_s, me(account)}});
}

bool Hub::online(qint64 account)
{
    // A connection here settles it without a query. Otherwise a presence row counts only if its
    // process was seen in the last 60 seconds, so rows left by a stopped process do not keep a
    // player online.
    if (sessions_.contains(account))
        return true;
    return db_.scalar(u"SELECT COUNT(*) FROM presence p JOIN processes r ON r.id = p.process "
                      "WHERE p.account = ? AND r.seen > ?"_s,
                      {account, wallClock() - processTimeoutMs}, 0)
               .toInt() > 0;
}

bool Hub::friendsWith(qint64 a, qint64 b)
{
    // Works in either direction: it does not matter who asked. A request still waiting has
    // accepted = false and does not count.
    return db_.scalar(u"SELECT COUNT(*) FROM friends WHERE accepted = ? AND "
                      "((asker = ? AND asked = ?) OR (asker = ? AND asked = ?))"_s,
                      {true, a, b, b, a}, 0)
               .toInt() > 0;
}

bool Hub::blocks(qint64 who, qint64 whom)
{
    // One direction only: blocks(a, b) says nothing about whether b blocks a.
    return db_.scalar(u"SELECT COUNT(*) FROM blocks WHERE account = ? AND blocked = ?"_s,
                      {who, whom}, 0)
               .toInt() > 0;
}

int Hub::unreadMessages(qint64 account)
{
    return db_
        .scalar(u"SELECT COUNT(*) FROM messages WHERE recipient = ? AND is_read = ?"_s,
                {account, false}, 0)
        .toInt();
}

int Hub::unreadNotifications(qint64 account)
{
    // expires = 0 means the notification never runs out; one past its time is no longer counted,
    // even if its row is still there.
    return db_
        .scalar(u"SELECT COUNT(*) FROM notifications WHERE account = ? AND is_read = ? "
                "AND (expires = 0 OR expires > ?)"_s,
                {account, false, wallClock()}, 0)
        .toInt();
}

// Stores the text and sends only the new unread count, not the text itself. expiresMs is a
// duration: 300000 is stored as now plus five minutes, 0 as no expiry.
void Hub::notify(qint64 account, const QString& text, qint64 expiresMs)
{
    const qint64 now = wallClock();
    db_.change(u"INSERT INTO notifications (account, body, is_read, sent, expires) "
               "VALUES (?, ?, ?, ?, ?)"_s,
               {account, text, false, now, expiresMs > 0 ? now + expiresMs : 0});
    deliver(account, J{{u"t"_s, u"notifcount"_s}, {u"count"_s, unreadNotifications(account)}});
}

// Rooms

Room* Hub::roomOf(qint64 account) const
{
    return roomOfAccount_.value(account, nullptr);
}

Room* Hub::roomById(const QString& id) const
{
    // Finds only rooms of this process; rooms held by others exist here just as database rows.
    const auto it = rooms_.find(id);
    return it == rooms_.end() ? nullptr : it->second.get();
}

void Hub::memberJoined(qint64 account, Room& room)
{
    roomOfAccount_.insert(account, &room);
    // A player in a room no longer gets the pushed room list, on any of their connections here.
    for (Session* s : sessions_.value(account))
        lobbyWatch_.remove(s);
}

void Hub::memberLeft(qint64 account, Room& room)
{
    // Removes the entry only if it still points to this room. A late call from an old room must
    // not wipe out the place the player has since taken in a new one.
    if (roomOfAccount_.value(account) == &room)
        roomOfAccount_.remove(account);
}

void Hub::roomChanged(Room& room)
{
    // A JSON array of names, stored as text in the row; roomList() parses it back.
    const QString players = Json::write(Value(List([&] {
        List l;
        for (const QString& n : room.playerNames())
            l.emplace_back(n);
        return l;
    }())));
    // Whatever can change in the row, joined into one text: a public, started room ends in "01".
    // If it equals the last one written, neither the database nor the lobby is bothered.
    const QString written = room.hostName() + u'\n' + players + u'\n' +
                            QString::number(room.isPrivate()) + QString::number(room.started());
    if (writtenSummary_.value(room.id()) == written)
        return;
    const bool known = writtenSummary_.contains(room.id());
    writtenSummary_.insert(room.id(), written);
    if (known) {
        db_.change(u"UPDATE rooms SET host = ?, players = ?, private = ?, started = ? "
                   "WHERE id = ?"_s,
                   {room.hostName(), players, room.isPrivate(), room.started(), room.id()});
    } else {
        // Code, game and seats are written once, with the insert; the update leaves them alone.
        db_.change(u"INSERT INTO rooms (id, process, code, host, game, players, seats, private, "
                   "started, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                   {room.id(), process_, room.code(), room.hostName(), room.game(), players,
                    room.seats(), room.isPrivate(), room.started(), wallClock()});
    }
    lobbyChanged();
}

void Hub::roomEmpty(Room& room)
{
    // Only the id is kept for later: by the time the timer fires, the reference could be stale.
    const QString id = room.id();
    // Not destroyed here: the room may be in the middle of its own call.
    QTimer::singleShot(0, this, [this, id] {
        const auto it = rooms_.find(id);
        // Looked up and checked again, since someone may have joined between the call and the
        // timer; such a room lives on.
        if (it == rooms_.end() || !it->second->empty())
            return;
        // Entries still pointing to this room are removed before it is destroyed, or roomOf()
        // would hand out a dangling pointer.
        for (auto a = roomOfAccount_.begin(); a != roomOfAccount_.end();)
            a = a.value() == it->second.get() ? roomOfAccount_.erase(a) : std::next(a);
        rooms_.erase(it);
        writtenSummary_.remove(id);
        db_.change(u"DELETE FROM rooms WHERE id = ?"_s, {id});
        logInfo(u"room "_s + id + u" closed"_s);
        lobbyChanged();
    });
}

void Hub::lobbyChanged()
{
    if (db_.kind() == Db::Kind::Postgres)
        bus_.publish(J{{u"k"_s, u"lobby"_s}});
    // Changes are gathered: the first starts a 250 ms timer and later ones neither add a push nor
    // put it off. Changes at 0, 100 and 200 ms give one push at 250.
    if (!lobbyTimer_.pending())
        lobbyTimer_ = clock_.after(250, [this] { pushLobby(); });
}

void Hub::pushLobby()
{
    if (lobbyWatch_.isEmpty())
        return;
    // Each of the two lists is read at most once per push, and only if somebody watches it,
    // however many watchers there are.
    std::optional<J> open, running;
    for (auto it = lobbyWatch_.cbegin(); it != lobbyWatch_.cend(); ++it) {
        std::optional<J>& list = it.value() ? running : open;
        if (!list)
            list = J{{u"t"_s, u"rooms"_s}, {u"rooms"_s, roomList(it.value())}};
        send(*it.key(), *list);
    }
}

quint64 Hub::seed()
{
    return seeds_ ? seeds_() : QRandomGenerator::system()->generate64();
}

void Hub::keepResults(const QString& game, const QList<Result>& results)
{
    const qint64 now = wallClock();
    // Totals, per-game stats and history for the whole table are kept together or not at all.
    Db::Tx tx(db_);
    for (const Result& r : results) {
        // The winner earns ten coins, as the game's end tells them.
        db_.change(u"UPDATE accounts SET games = games + 1, wins = wins + ?, coins = coins + ? "
                   "WHERE id = ?"_s,
                   {r.won ? 1 : 0, r.won ? 10 : 0, r.account});
        // The first game of a kind inserts a row; later ones add to it. excluded.wins is the value
        // just offered, so 1 for a win and 0 for a loss.
        db_.change(u"INSERT INTO stats (account, game, games, wins) VALUES (?, ?, 1, ?) "
                   "ON CONFLICT (account, game) DO UPDATE SET games = stats.games + 1, "
                   "wins = stats.wins + excluded.wins"_s,
                   {r.account, game, r.won ? 1 : 0});
        db_.change(u"INSERT INTO history (account, game, won, played) VALUES (?, ?, ?, ?)"_s,
                   {r.account, game, r.won, now});
        // Keeps the 50 newest entries of the player over all games, by id: the 51st pushes out the
        // oldest.
        db_.change(u"DELETE FROM history WHERE account = ? AND id NOT IN "
                   "(SELECT id FROM history WHERE account = ? ORDER BY id DESC LIMIT 50)"_s,
                   {r.account, r.account});
    }
    if (!tx.commit()) {
        logError(u"the results of a game of "_s + game + u" could not be kept"_s);
        return;
    }
    // After the commit, so each hello carries the new coins and wins; after a failed one nobody is
    // told of results that were not kept.
    for (const Result& r : results)
        sendHello(r.account);
}

} // namespace velmora::server
