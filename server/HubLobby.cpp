// SPDX-License-Identifier: GPL-3.0-or-later
// The lobby: the room list, making, joining and watching rooms, saved tables and invitations.

#include "Hub.h"

#include "Db.h"
#include "Log.h"
#include "Room.h"
#include "Secrets.h"
#include "Text.h"

#include "common/GameTable.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Answers lobby requests: it lists rooms, makes and enters them, and handles saved tables,
// invitations and the HTTP voice endpoints. Handlers check the request first, then act, and return
// a refusal code or an empty string. New rooms come from makeRoom(), which create, tableOpen and
// tableSwitch share. The room list is read from the database and so covers other processes too,
// while joining and watching work on the rooms held in memory here.
qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Limits new names only; saving over an existing table is possible with four in place.
constexpr int maxSavedTables = 4;
// Saving, deleting and opening cut the name to the same length before making its key, so a name of
// 40 characters still finds the table saved under it.
constexpr int maxTableNameChars = 30;
// An invitation to a player who is offline costs ten coins and waits five minutes.
constexpr int offlineInviteCost = 10;
// A duration for notify(), which adds the current time itself.
constexpr qint64 offlineInviteMs = 5 * 60'000;

} // namespace

// `watch` is compared with the started column: false gives rooms waiting to start, true gives
// running ones. Private rooms are left out, and so are those whose process has been silent for 60
// seconds, even before a heartbeat removes its row.
List Hub::roomList(bool watch)
{
    List out;
    QSqlQuery* q =
        db_.exec(u"SELECT r.id, r.host, r.game, r.players, r.seats FROM rooms r "
                 "JOIN processes p ON p.id = r.process "
                 "WHERE r.private = ? AND r.started = ? AND p.seen > ? ORDER BY r.created, r.id"_s,
                 {false, watch, wallClock() - 60'000});
    // A failed query gives a null pointer and so an empty list.
    while (q && q->next()) {
        List players;
        // Players that cannot be parsed leave the room in the list with no names, instead of
        // failing the whole list.
        try {
            players = asList(Json::parse(q->value(3).toString()));
        } catch (const JsonParseError&) {}
        out.emplace_back(J{{u"id"_s, q->value(0).toString()},
                           {u"host"_s, q->value(1).toString()},
                           {u"game"_s, q->value(2).toString()},
                           {u"players"_s, players},
                           {u"max"_s, q->value(4).toInt()}});
    }
    if (q)
        q->finish();
    return out;
}

QString Hub::list(Session& s, const J& m)
{
    const bool watch = m.boolean(u"watch"_s);
    // Asking also subscribes the connection to pushLobby(), and asking again replaces the mode. A
    // player in a room gets this one answer but no later pushes.
    if (!roomOf(s.account))
        lobbyWatch_.insert(&s, watch);
    send(s, J{{u"t"_s, u"rooms"_s}, {u"rooms"_s, roomList(watch)}});
    return {};
}

// Makes a room and seats the account as its first member. Returns null with *refusal set when that
// fails, and then no room stays in rooms_. The caller must have checked that the player is in no
// other room.
Room* Hub::makeRoom(qint64 account, const QString& game, int seats, bool isPrivate, const J* opts,
                    QString* refusal)
{
    const std::optional<Account> a = this->account(account);
    if (!a) {
        *refusal = u"no_token"_s;
        return nullptr;
    }
    QString code;
    // The default of 1 makes a failed query look like a code in use, so a code is taken only when
    // the database confirms it is free. After 100 attempts the answer is server_busy.
    for (int attempt = 0; attempt < 100 && code.isEmpty(); ++attempt) {
        const QString candidate = secrets::digits(4);
        if (db_.scalar(u"SELECT COUNT(*) FROM rooms WHERE code = ?"_s, {candidate}, 1).toInt() == 0)
            code = candidate;
    }
    if (code.isEmpty()) {
        *refusal = u"server_busy"_s;
        return nullptr;
    }
    QString id;
    // Drawn again until no room of this process has the id, since emplace() would not replace an
    // existing entry.
    do {
        id = secrets::randomId(6);
    } while (rooms_.count(id));
    auto room = std::make_unique<Room>(*this, id, code, game, seats, isPrivate);
    // Options go in before anyone joins, so the first player already meets the room as configured.
    if (opts)
        room->setOpts(*opts);
    // Taken before the move, which leaves `room` empty. The map owns the object from then on, and
    // its address stays the same.
    Room* r = room.get();
    // In the map before join() runs, so that a call back into the hub during the join finds the
    // room by its id.
    rooms_.emplace(id, std::move(room));
    logInfo(u"room "_s + id + u" made for "_s + game);
    *refusal = r->join(account, a->name, a->shown());
    // join() has returned, so the room can be destroyed at once, without the detour through the
    // event loop that roomEmpty() takes.
    if (!refusal->isEmpty()) {
        rooms_.erase(id);
        return nullptr;
    }
    return r;
}

QString Hub::create(Session& s, const J& m)
{
    const QString game = m.str(u"game"_s);
    if (!findGame(game))
        return u"illegal"_s;
    if (roomOf(s.account))
        return u"already_in_room"_s;
    QString refusal;
    Db::Tx tx(db_);
    // The room pointer is not needed here: an empty refusal already means success.
    makeRoom(s.account, game, seatsFor(game, m.integer(u"max"_s)), m.boolean(u"private"_s), nullptr,
             &refusal);
    tx.commit();
    return refusal;
}

QString Hub::join(Session& s, const J& m)
{
    Room* room = nullptr;
    // A code, if present, decides alone, even when an id came along. It opens private and public
    // rooms alike, and an empty one matches nothing.
    if (m.has(u"code"_s)) {
        const QString code = m.str(u"code"_s).trimmed();
        for (const auto& [id, r] : rooms_) {
            if (!code.isEmpty() && r->code() == code)
                room = r.get();
        }
    } else {
        // Private rooms are reached by their code only.
        Room* r = roomById(m.str(u"id"_s));
        if (r && !r->isPrivate())
            room = r;
    }
    if (!room)
        return u"room_not_found"_s;
    Room* current = roomOf(s.account);
    // The room the player is already in is let through, and Room::join() decides what joining it
    // again means.
    if (current && current != room)
        return u"already_in_room"_s;
    const std::optional<Account> a = account(s.account);
    if (!a)
        return u"no_token"_s;
    return room->join(s.account, a->name, a->shown());
}

QString Hub::spectate(Session& s, const J& m)
{
    Room* room = roomById(m.str(u"id"_s));
    // A private room gets the same answer as one that does not exist, so the reply does not give
    // it away.
    if (!room || room->isPrivate())
        return u"room_not_found"_s;
    Room* current = roomOf(s.account);
    if (current && current != room)
        return u"already_in_room"_s;
    const std::optional<Account> a = account(s.account);
    if (!a)
        return u"no_token"_s;
    return room->spectate(s.account, a->name, a->shown());
}

QString Hub::leave(Session& s, const J&)
{
    // Without a room the client still gets "left", so a repeated or late request ends in the same
    // state instead of an error.
    if (Room* room = roomOf(s.account))
        room->leave(s.account);
    else
        send(s, J{{u"t"_s, u"left"_s}});
    return {};
}

// Saved tables

void Hub::sendTables(Session& s)
{
    List out;
    QSqlQuery* q = db_.exec(u"SELECT name, game, seats, private FROM saved_tables "
                            "WHERE account = ? ORDER BY id"_s,
                            {s.account});
    while (q && q->next()) {
        out.emplace_back(J{{u"name"_s, q->value(0).toString()},
                           {u"game"_s, q->value(1).toString()},
                           {u"max"_s, q->value(2).toInt()},
                           {u"private"_s, q->value(3).toBool()}});
    }
    if (q)
        q->finish();
    // Goes to every open connection of the account, so a change made on one device shows on the
    // others.
    deliver(s.account, J{{u"t"_s, u"tables"_s}, {u"list"_s, out}});
}

QString Hub::tables(Session& s, const J&)
{
    sendTables(s);
    return {};
}

QString Hub::tableSave(Session& s, const J& m)
{
    const QString game = m.str(u"game"_s);
    if (!findGame(game))
        return u"illegal"_s;
    // A name with nothing left after cleaning falls back to the game's name, so a second unnamed
    // table of the same game overwrites the first.
    QString name = text::cleanLine(m.str(u"name"_s), maxTableNameChars);
    if (name.isEmpty())
        name = gameName(game);
    const QString nameKey = text::key(name);
    const int seats = seatsFor(game, m.integer(u"max"_s));
    Db::Tx tx(db_);
    // Tables are told apart by name_key, not by the name as typed; the update also stores the new
    // spelling.
    const bool exists = db_.scalar(u"SELECT COUNT(*) FROM saved_tables WHERE account = ? AND "
                                   "name_key = ?"_s,
                                   {s.account, nameKey}, 0)
                            .toInt() > 0;
    if (exists) {
        db_.change(u"UPDATE saved_tables SET name = ?, game = ?, seats = ?, private = ? "
                   "WHERE account = ? AND name_key = ?"_s,
                   {name, game, seats, m.boolean(u"private"_s), s.account, nameKey});
    } else {
        const int count =
            db_.scalar(u"SELECT COUNT(*) FROM saved_tables WHERE account = ?"_s, {s.account}, 0)
                .toInt();
        // With three saved the fourth is inserted; with four the next new name is refused. The
        // empty return keeps receive() from sending a second error after the one sent here.
        if (count >= maxSavedTables) {
            // The refusal first, then why.
            error(s, u"illegal"_s);
            info(s.account, {u"يمكنك حفظ أربع طاولات فقط. احذف واحدة أولًا"_s});
            return {};
        }
        db_.change(u"INSERT INTO saved_tables (account, name, name_key, game, seats, private, "
                   "created) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                   {s.account, name, nameKey, game, seats, m.boolean(u"private"_s), wallClock()});
    }
    if (!tx.commit())
        return u"server_error"_s;
    // After the commit, so the list shows what was really stored.
    sendTables(s);
    return {};
}

QString Hub::tableDel(Session& s, const J& m)
{
    const QString nameKey = text::key(text::cleanLine(m.str(u"name"_s), maxTableNameChars));
    Db::Tx tx(db_);
    // A name that matches nothing deletes nothing and is no error: the client gets the current
    // list either way.
    db_.change(u"DELETE FROM saved_tables WHERE account = ? AND name_key = ?"_s,
               {s.account, nameKey});
    if (!tx.commit())
        return u"server_error"_s;
    sendTables(s);
    return {};
}

QString Hub::tableOpen(Session& s, const J& m)
{
    const QString nameKey = text::key(text::cleanLine(m.str(u"name"_s), maxTableNameChars));
    QString game;
    int seats = 0;
    bool isPrivate = false;
    if (QSqlQuery* q = db_.exec(u"SELECT game, seats, private FROM saved_tables WHERE "
                                "account = ? AND name_key = ?"_s,
                                {s.account, nameKey});
        q && q->next()) {
        game = q->value(0).toString();
        seats = q->value(1).toInt();
        isPrivate = q->value(2).toBool();
        q->finish();
    }
    // An empty game stands for "no such table", whether the query failed or found no row.
    if (game.isEmpty())
        return u"room_not_found"_s;
    if (roomOf(s.account))
        return u"already_in_room"_s;
    QString refusal;
    Db::Tx tx(db_);
    // The stored seats go through seatsFor() again, so the room gets a number the game allows now.
    makeRoom(s.account, game, seatsFor(game, seats), isPrivate, nullptr, &refusal);
    tx.commit();
    return refusal;
}

QString Hub::tableSwitch(Session& s, const J&)
{
    Room* old = roomOf(s.account);
    if (!old)
        return u"room_not_found"_s;
    // Only the host may move the table, and a room without a host name refuses everyone.
    if (old->hostName().isEmpty() ||
        text::key(old->hostName()) != text::key(account(s.account)->name))
        return u"forbidden"_s;
    // Read before the host leaves, because leaving may change the room.
    const J opts = old->opts();
    const QString game = old->game();
    const int seats = old->seats();
    const bool isPrivate = old->isPrivate();
    // The host moves without passing through the lobby.
    old->leave(s.account);
    QString refusal;
    Db::Tx tx(db_);
    Room* fresh = makeRoom(s.account, game, seats, isPrivate, &opts, &refusal);
    tx.commit();
    if (!fresh)
        return refusal;
    // `old` is still valid even if the host was the last one in: roomEmpty() puts the removal off
    // to a later turn of the event loop.
    if (!old->empty()) {
        const J event{{u"t"_s, u"event"_s},
                      {u"text"_s, u"انتقل صاحب الغرفة إلى طاولة جديدة. رمزها "_s + fresh->code()}};
        // The room gives names, not ids, so each is looked up; a name without an account is
        // skipped.
        for (const QString& name : old->playerNames()) {
            if (const std::optional<Account> a = accountNamed(name))
                deliver(a->id, event);
        }
    }
    return {};
}

// Invitations

QString Hub::invite(Session& s, const J& m)
{
    // The checks go from room to target to permission, and the first that fails decides the
    // answer: a player who is both blocking and offline yields blocked_by.
    Room* room = roomOf(s.account);
    if (!room)
        return u"room_not_found"_s;
    const std::optional<Account> target = accountNamed(m.str(u"name"_s));
    if (!target)
        return u"user_not_found"_s;
    if (target->id == s.account)
        return u"invite_self"_s;
    if (blocks(target->id, s.account))
        return u"blocked_by"_s;
    if (target->inv == u"friends"_s && !friendsWith(target->id, s.account))
        return u"pm_closed"_s;
    // Asked last, so the paid way is offered only where an invitation would be allowed at all.
    if (!online(target->id))
        return u"invite_offline_paid"_s;
    const std::optional<Account> me = account(s.account);
    Db::Tx tx(db_);
    notify(target->id, me->shown() + u" يدعوك إلى غرفة "_s + gameName(room->game()) +
                           u". رمز الغرفة "_s + room->code());
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {u"أرسلت الدعوة إلى "_s + target->shown()});
    return {};
}

QString Hub::inviteOffline(Session& s, const J& m)
{
    Room* room = roomOf(s.account);
    if (!room)
        return u"room_not_found"_s;
    const std::optional<Account> target = accountNamed(m.str(u"name"_s));
    if (!target)
        return u"user_not_found"_s;
    if (target->id == s.account)
        return u"invite_self"_s;
    if (blocks(target->id, s.account))
        return u"blocked_by"_s;
    if (target->inv == u"friends"_s && !friendsWith(target->id, s.account))
        return u"pm_closed"_s;
    const std::optional<Account> me = account(s.account);
    Db::Tx tx(db_);
    // Checks the balance and takes the coins in one statement, so it cannot fall below zero: 10
    // coins become 0, while 9 match no row and give not_enough_coins.
    if (db_.change(u"UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?"_s,
                   {offlineInviteCost, s.account, offlineInviteCost}) != 1)
        return u"not_enough_coins"_s;
    notify(target->id,
           me->shown() + u" يدعوك إلى غرفة "_s + gameName(room->game()) + u". رمز الغرفة "_s +
               room->code() + u". الدعوة صالحة خمس دقائق"_s,
           offlineInviteMs);
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {u"أرسلت الدعوة إلى "_s + target->shown() + u" بعشر عملات"_s});
    // Sends the record again, since the balance in the client's last hello is now out of date.
    sendHello(s.account);
    return {};
}

// Voice over HTTP

Hub::HttpAnswer Hub::voiceChunks(const QString& tokenKey, const QString& roomId, qint64 after)
{
    // The key is compared with token_hash as it stands, so it must already be in the stored form.
    // An unknown one is answered with 401, before any room is looked at.
    const QVariant account =
        db_.scalar(u"SELECT account FROM tokens WHERE token_hash = ?"_s, {tokenKey});
    if (!account.isValid())
        return {401, "{\"error\":\"no_token\"}"};
    Room* room = roomOf(account.toLongLong());
    // The room must be the one the account is in now, and the account must be in its voice chat;
    // knowing a room's id is not enough.
    if (!room || room->id() != roomId || !room->inVoice(account.toLongLong()))
        return {403, "{\"error\":\"forbidden\"}"};
    qint64 last = 0;
    List chunks;
    for (const Room::Chunk& c : room->chunksAfter(after, account.toLongLong(), &last))
        chunks.emplace_back(J{{u"d"_s, c.data}});
    return {200, Json::writeUtf8(J{{u"last"_s, last}, {u"chunks"_s, chunks}})};
}

Hub::HttpAnswer Hub::voiceUpload(const QString& tokenKey, const QString& roomId,
                                 const QByteArray& pcm)
{
    const QVariant account =
        db_.scalar(u"SELECT account FROM tokens WHERE token_hash = ?"_s, {tokenKey});
    if (!account.isValid())
        return {401, "{\"error\":\"no_token\"}"};
    Room* room = roomOf(account.toLongLong());
    // Uploading asks for canShare(), not just for being in voice as fetching does.
    if (!room || room->id() != roomId || !room->canShare(account.toLongLong()))
        return {403, "{\"error\":\"forbidden\"}"};
    // Only whole pairs of bytes are taken: 3 bytes or none give 400, 4 are passed on.
    if (pcm.isEmpty() || pcm.size() % 2 != 0)
        return {400, "{\"error\":\"illegal\"}"};
    room->addChunk(account.toLongLong(), pcm);
    return {200, "{}"};
}

} // namespace velmora::server
