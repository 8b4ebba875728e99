// SPDX-License-Identifier: GPL-3.0-or-later
// People: who is online, statistics and history, profiles, friends, blocks, private messages,
// notifications, the player's own settings and the owner's tools.

#include "Hub.h"

#include "Db.h"
#include "Log.h"
#include "Room.h"
#include "Secrets.h"
#include "Text.h"

#include "common/GameTable.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Milliseconds since the epoch, for values stored in the database or compared with stored ones,
// such as seen, sent and expires. The spacing of private messages uses clock_ instead, so the two
// kinds of time must not be mixed.
qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

constexpr int maxMessageChars = 1000;
constexpr int maxBioChars = 300;
// A message to a player who is offline costs two coins and must be confirmed.
constexpr int offlineMessageCost = 2;
// Charged by setUname in the same UPDATE that writes the new uname.
constexpr int unameCost = 50;
// Private messages from one player: one a second at most.
constexpr qint64 pmSpacingMs = 1000;

} // namespace

// Like the other handlers here, it returns an empty string on success and an error code otherwise;
// the answer itself goes out through info or deliver. DISTINCT lists a player once even when
// several presence rows exist.
QString Hub::online(Session& s, const J&)
{
    QStringList names;
    // Presence counts only while its process was seen within the last 60 seconds. A process seen
    // 59,999 ms ago still counts, one seen exactly 60,000 ms ago does not, because the comparison
    // is strict.
    QSqlQuery* q = db_.exec(u"SELECT DISTINCT a.name, a.disp FROM presence p "
                            "JOIN processes r ON r.id = p.process "
                            "JOIN accounts a ON a.id = p.account "
                            "WHERE r.seen > ? ORDER BY a.name"_s,
                            {wallClock() - 60'000});
    // A null query is treated as no rows, so the player still gets a reply, with a count of zero.
    // The display name wins over the account name when it is set.
    while (q && q->next()) {
        const QString disp = q->value(1).toString();
        names.append(disp.isEmpty() ? q->value(0).toString() : disp);
    }
    if (q)
        q->finish();
    info(s.account,
         {u"المتصلون الآن "_s + text::arNum(names.size()) + u": "_s + names.join(u"، "_s)});
    return {};
}

// Rows are first gathered by game id, then written out in the order of GAME_NAMES.
QString Hub::stats(Session& s, const J&)
{
    QHash<QString, QPair<int, int>> byGame;
    int games = 0, wins = 0;
    QSqlQuery* q =
        db_.exec(u"SELECT game, games, wins FROM stats WHERE account = ?"_s, {s.account});
    while (q && q->next()) {
        const int g = q->value(1).toInt();
        const int w = q->value(2).toInt();
        byGame.insert(q->value(0).toString(), {g, w});
        // Totals are summed over every row, including games that GAME_NAMES lacks, so they agree
        // with the list sent beside them.
        games += g;
        wins += w;
    }
    if (q)
        q->finish();
    List list;
    // In the order every list of games follows, then any game this server no longer knows.
    for (const GameInfo& info : GAME_NAMES) {
        const QString id = info.id.toString();
        if (const auto it = byGame.constFind(id); it != byGame.constEnd()) {
            list.emplace_back(J{{u"game"_s, id}, {u"games"_s, it->first}, {u"wins"_s, it->second}});
            // Removing each game once it is listed leaves only the unknown ids for the loop below.
            // Without this, known games would appear twice. The leftovers come out in hash order,
            // which is not fixed.
            byGame.remove(id);
        }
    }
    for (auto it = byGame.cbegin(); it != byGame.cend(); ++it)
        list.emplace_back(
            J{{u"game"_s, it.key()}, {u"games"_s, it->first}, {u"wins"_s, it->second}});
    deliver(s.account, J{{u"t"_s, u"stats"_s},
                         {u"totals"_s, J{{u"games"_s, games}, {u"wins"_s, wins}}},
                         {u"games"_s, list}});
    return {};
}

// Sends the 20 most recent results, newest first, relying on ids that grow with time.
QString Hub::history(Session& s, const J&)
{
    List list;
    QSqlQuery* q =
        db_.exec(u"SELECT game, won FROM history WHERE account = ? ORDER BY id DESC LIMIT 20"_s,
                 {s.account});
    while (q && q->next())
        list.emplace_back(J{{u"game"_s, q->value(0).toString()}, {u"won"_s, q->value(1).toBool()}});
    if (q)
        q->finish();
    deliver(s.account, J{{u"t"_s, u"history"_s}, {u"list"_s, list}});
    return {};
}

QString Hub::players(Session& s, const J& m)
{
    QString sort = m.str(u"sort"_s);
    QString order;
    if (sort == u"coins"_s)
        order = u"a.coins DESC, a.name_key"_s;
    else if (sort == u"wins"_s)
        order = u"a.wins DESC, a.name_key"_s;
    else if (sort == u"games"_s)
        order = u"a.games DESC, a.name_key"_s;
    else {
        // An unknown or missing sort falls back to name, and sort is overwritten so that the reply
        // tells the client which order was really used.
        sort = u"name"_s;
        // here is a count of live presence rows, not a flag: offline players have 0 and come after
        // everyone online, and an account with two live rows comes before one with a single row.
        order = u"here DESC, a.name_key"_s;
    }
    // The order is one of four fixed texts, never what the client sent.
    QSqlQuery* q = db_.exec(u"SELECT a.name, a.coins, a.wins, "
                            "(SELECT COUNT(*) FROM presence p JOIN processes r ON r.id = p.process "
                            " WHERE p.account = a.id AND r.seen > ?) AS here "
                            "FROM accounts a ORDER BY "_s +
                                order + u" LIMIT 100"_s,
                            {wallClock() - 60'000});
    List list;
    while (q && q->next()) {
        list.emplace_back(J{{u"name"_s, q->value(0).toString()},
                            {u"online"_s, q->value(3).toInt() > 0},
                            {u"coins"_s, q->value(1).toLongLong()},
                            {u"wins"_s, q->value(2).toLongLong()}});
    }
    if (q)
        q->finish();
    // Counts all accounts, so the client can see that more exist than the 100 rows listed. If the
    // query gives nothing, 0 is sent.
    const int total = db_.scalar(u"SELECT COUNT(*) FROM accounts"_s, {}, 0).toInt();
    deliver(s.account,
            J{{u"t"_s, u"players"_s}, {u"list"_s, list}, {u"sort"_s, sort}, {u"total"_s, total}});
    return {};
}

QString Hub::leaderboard(Session& s, const J&)
{
    QStringList lines{u"لوحة المتصدرين"_s};
    QSqlQuery* q = db_.exec(u"SELECT name, disp, wins FROM accounts WHERE wins > 0 "
                            "ORDER BY wins DESC, name_key LIMIT 10"_s);
    // Serves both as the rank and as the test for an empty board. It is raised before printing, so
    // ranks start at 1, and players with equal wins still get different ranks, ordered by
    // name_key.
    int n = 0;
    while (q && q->next()) {
        const QString disp = q->value(1).toString();
        lines.append(text::arNum(++n) + u". "_s + (disp.isEmpty() ? q->value(0).toString() : disp) +
                     u"، "_s + text::arNum(q->value(2).toLongLong()) + u" فوز"_s);
    }
    if (q)
        q->finish();
    if (n == 0)
        lines.append(u"لم يفز أحد بعد"_s);
    info(s.account, lines);
    return {};
}

// Shows the named player, or the caller when the name is missing or blank.
QString Hub::profile(Session& s, const J& m)
{
    qint64 id = s.account;
    if (m.has(u"name"_s) && !m.str(u"name"_s).trimmed().isEmpty()) {
        const std::optional<Account> a = accountNamed(m.str(u"name"_s));
        if (!a)
            return u"user_not_found"_s;
        id = a->id;
    }
    QSqlQuery* q =
        db_.exec(u"SELECT name, disp, uname, bio, games, wins FROM accounts WHERE id = ?"_s, {id});
    // The row is looked up again by id, so an account that vanished after accountNamed is reported
    // as not found.
    if (!q || !q->next())
        return u"user_not_found"_s;
    const QString name = q->value(0).toString();
    const QString disp = q->value(1).toString();
    const QString uname = q->value(2).toString();
    const QString bio = q->value(3).toString();
    const qint64 games = q->value(4).toLongLong();
    const qint64 wins = q->value(5).toLongLong();
    // The values are copied out above, so the query can be finished before online(id) is called.
    q->finish();
    // An empty disp or uname falls back to the account name, so an account with neither shows the
    // same name on both sides of the @.
    QStringList lines{(disp.isEmpty() ? name : disp) + u"، @"_s + (uname.isEmpty() ? name : uname),
                      online(id) ? u"متصل الآن"_s : u"غير متصل"_s,
                      text::arNum(games) + u" مباراة، و"_s + text::arNum(wins) + u" فوز"_s};
    if (!bio.isEmpty())
        lines.append(u"النبذة: "_s + bio);
    info(s.account, lines);
    return {};
}

// Private messages and notifications

QString Hub::pm(Session& s, const J& m)
{
    // Writing to oneself gets the same answer as writing to an unknown name.
    const std::optional<Account> to = accountNamed(m.str(u"to"_s));
    if (!to || to->id == s.account)
        return u"user_not_found"_s;
    // Emptiness is tested after cleaning, so text that cleans away to nothing is refused as well.
    const QString body = text::cleanLine(m.str(u"text"_s), maxMessageChars);
    if (body.isEmpty())
        return u"illegal"_s;
    // The same reading is compared here and stored after the commit. With a last message at 5000,
    // a new one at 5999 is refused and one at 6000 passes. A player with no entry in lastPm_ has
    // no wait.
    const qint64 now = clock_.now();
    if (const auto it = lastPm_.constFind(s.account);
        it != lastPm_.constEnd() && now - *it < pmSpacingMs)
        return u"rate_limited"_s;
    // The argument order matters: the first account is the one that did the blocking, the second
    // the one blocked.
    if (blocks(to->id, s.account))
        return u"blocked_by"_s;
    // This is the recipient's setting, switched by pmPrivacy; the sender's own setting plays no
    // part.
    if (to->pmFriends && !friendsWith(to->id, s.account))
        return u"pm_closed"_s;
    // Read once and reused below, so that the charge and the later sendHello follow the same
    // answer even if the recipient connects meanwhile.
    const bool here = online(to->id);
    // The charge and the message share one transaction, so that coins are not taken without the
    // message being stored.
    Db::Tx tx(db_);
    if (!here) {
        // Returned before any coins are touched. lastPm_ is also unchanged, so the client can ask
        // the player and resend with confirm at once.
        if (!m.boolean(u"confirm"_s))
            return u"user_offline"_s;
        // The balance test and the deduction are a single statement, so two requests cannot both
        // spend the same coins. A balance of 2 becomes 0; with 1 coin no row changes and the
        // message is refused.
        if (db_.change(u"UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?"_s,
                       {offlineMessageCost, s.account, offlineMessageCost}) != 1)
            return u"not_enough_coins"_s;
    }
    db_.change(u"INSERT INTO messages (sender, recipient, body, is_read, sent) "
               "VALUES (?, ?, ?, ?, ?)"_s,
               {s.account, to->id, body, false, wallClock()});
    if (!tx.commit())
        return u"server_error"_s;
    // Set only after a successful commit, so refused or failed attempts do not start the one
    // second wait.
    lastPm_.insert(s.account, now);
    // Counted after the commit, so the new message is included.
    deliver(to->id, J{{u"t"_s, u"unread"_s}, {u"count"_s, unreadMessages(to->id)}});
    info(s.account, {u"أرسلت رسالتك إلى "_s + to->shown()});
    // Only an offline message changes the sender's coins, so only then is a fresh hello sent.
    if (!here)
        sendHello(s.account);
    return {};
}

// Sends the 50 newest messages, newest first, and then marks messages as read.
QString Hub::inbox(Session& s, const J&)
{
    List list;
    QSqlQuery* q = db_.exec(u"SELECT a.name, a.disp, m.body, m.is_read FROM messages m "
                            "JOIN accounts a ON a.id = m.sender WHERE m.recipient = ? "
                            "ORDER BY m.id DESC LIMIT 50"_s,
                            {s.account});
    // Counts unread messages among the rows fetched here, so it cannot exceed 50.
    int unread = 0;
    while (q && q->next()) {
        const bool read = q->value(3).toBool();
        unread += read ? 0 : 1;
        list.emplace_back(J{{u"from"_s, q->value(0).toString()},
                            {u"disp"_s, q->value(1).toString()},
                            {u"text"_s, q->value(2).toString()},
                            {u"read"_s, read}});
    }
    if (q)
        q->finish();
    // Runs after the list is built, so the reply still shows which messages were unread before
    // this visit. The update covers the whole inbox, beyond the 50 rows sent.
    Db::Tx tx(db_);
    db_.change(u"UPDATE messages SET is_read = ? WHERE recipient = ? AND is_read = ?"_s,
               {true, s.account, false});
    tx.commit();
    deliver(s.account, J{{u"t"_s, u"inbox"_s},
                         {u"list"_s, list},
                         {u"announcements"_s, List{}},
                         {u"unread"_s, unread}});
    return {};
}

QString Hub::notifs(Session& s, const J&)
{
    QList<QString> texts;
    // An expires of 0 means the notification never expires. The descending order makes the limit
    // keep the newest 20.
    QSqlQuery* q = db_.exec(u"SELECT body FROM notifications WHERE account = ? AND "
                            "(expires = 0 OR expires > ?) ORDER BY id DESC LIMIT 20"_s,
                            {s.account, wallClock()});
    // Prepending turns the order round: ids 9, 8, 7 from the query become 7, 8, 9 in the list.
    while (q && q->next())
        texts.prepend(q->value(0).toString());
    if (q)
        q->finish();
    List list;
    // Oldest first: the client reads the newest, at the end, first.
    for (const QString& t : texts)
        list.emplace_back(J{{u"text"_s, t}});
    Db::Tx tx(db_);
    db_.change(u"UPDATE notifications SET is_read = ? WHERE account = ? AND is_read = ?"_s,
               {true, s.account, false});
    tx.commit();
    deliver(s.account, J{{u"t"_s, u"notifs"_s}, {u"list"_s, list}});
    return {};
}

// Friends and blocks

void Hub::sendFriends(qint64 account)
{
    List friends, incoming, outgoing;
    // A friendship is one row with an asker and an asked side, and the CASE picks whichever side
    // is not this account. For a row with asker 7 and asked 9, player 7 is shown 9 and player 9 is
    // shown 7.
    QSqlQuery* q =
        db_.exec(u"SELECT a.id, a.name, a.disp, f.accepted, f.asker FROM friends f "
                 "JOIN accounts a ON a.id = CASE WHEN f.asker = ? THEN f.asked ELSE f.asker END "
                 "WHERE f.asker = ? OR f.asked = ? ORDER BY a.name_key"_s,
                 {account, account, account});
    struct Row
    {
        qint64 id;
        QString name, disp;
        bool accepted;
        // True when this account sent the request. It separates outgoing from incoming only while
        // accepted is false.
        bool mine;
    };
    QList<Row> rows;
    // Rows are copied and the query finished first, so no result is still open while online() is
    // called for each friend.
    while (q && q->next())
        rows.append(Row{q->value(0).toLongLong(), q->value(1).toString(), q->value(2).toString(),
                        q->value(3).toBool(), q->value(4).toLongLong() == account});
    if (q)
        q->finish();
    for (const Row& r : rows) {
        if (r.accepted)
            friends.emplace_back(
                J{{u"name"_s, r.name}, {u"disp"_s, r.disp}, {u"online"_s, online(r.id)}});
        else if (r.mine)
            outgoing.emplace_back(J{{u"name"_s, r.name}, {u"disp"_s, r.disp}});
        else
            incoming.emplace_back(J{{u"name"_s, r.name}, {u"disp"_s, r.disp}});
    }
    deliver(account, J{{u"t"_s, u"friends"_s},
                       {u"list"_s, friends},
                       {u"incoming"_s, incoming},
                       {u"outgoing"_s, outgoing}});
}

QString Hub::friends(Session& s, const J&)
{
    sendFriends(s.account);
    return {};
}

// Adds a request, or accepts the one the other player has already sent.
QString Hub::friendAdd(Session& s, const J& m)
{
    std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other) {
        // Players are shown by their display name: look for that too.
        const QVariant id = db_.scalar(u"SELECT id FROM accounts WHERE disp = ?"_s,
                                       {text::clean(m.str(u"name"_s))});
        if (id.isValid())
            other = account(id.toLongLong());
    }
    if (!other)
        return u"user_not_found"_s;
    if (other->id == s.account)
        return u"self_friend"_s;
    if (blocks(other->id, s.account))
        return u"blocked_by"_s;
    const std::optional<Account> me = account(s.account);
    Db::Tx tx(db_);
    // Looks for a row in the opposite direction first. If the other player has asked already, that
    // row is accepted, so the pair does not end up with two crossing requests.
    if (db_.change(u"UPDATE friends SET accepted = ? WHERE asker = ? AND asked = ?"_s,
                   {true, other->id, s.account}) == 1) {
        if (!tx.commit())
            return u"server_error"_s;
        info(other->id, {me->shown() + u" قبل طلب صداقتك"_s});
    } else {
        // Asking the same player again keeps the existing row as it is, so an accepted friendship
        // is not turned back into a request.
        db_.change(u"INSERT INTO friends (asker, asked, accepted) VALUES (?, ?, ?) "
                   "ON CONFLICT DO NOTHING"_s,
                   {s.account, other->id, false});
        if (!tx.commit())
            return u"server_error"_s;
        deliver(other->id, J{{u"t"_s, u"freq"_s}, {u"from"_s, me->shown()}});
    }
    // Only the caller gets the whole list again; the other player is told by the info or freq
    // message above.
    sendFriends(s.account);
    return {};
}

QString Hub::friendAccept(Session& s, const J& m)
{
    const std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other)
        return u"user_not_found"_s;
    Db::Tx tx(db_);
    // The asker must be the other player and the request still pending, so a player cannot accept
    // their own request, and accepting twice gives no_request.
    if (db_.change(u"UPDATE friends SET accepted = ? WHERE asker = ? AND asked = ? AND "
                   "accepted = ?"_s,
                   {true, other->id, s.account, false}) != 1)
        return u"no_request"_s;
    if (!tx.commit())
        return u"server_error"_s;
    info(other->id, {account(s.account)->shown() + u" قبل طلب صداقتك"_s});
    sendFriends(s.account);
    return {};
}

QString Hub::friendDecline(Session& s, const J& m)
{
    const std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other)
        return u"user_not_found"_s;
    Db::Tx tx(db_);
    // Deletes only a pending request from the other player; an accepted friendship does not match.
    // As the row is gone, the same player can ask again later. The asker is not notified.
    if (db_.change(u"DELETE FROM friends WHERE asker = ? AND asked = ? AND accepted = ?"_s,
                   {other->id, s.account, false}) != 1)
        return u"no_request"_s;
    if (!tx.commit())
        return u"server_error"_s;
    sendFriends(s.account);
    return {};
}

QString Hub::friendCancel(Session& s, const J& m)
{
    const std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other)
        return u"user_not_found"_s;
    Db::Tx tx(db_);
    // The mirror of friendDecline: here the caller is the asker. Cancelling a request that no
    // longer exists is not an error, and the fresh list shows the true state.
    db_.change(u"DELETE FROM friends WHERE asker = ? AND asked = ? AND accepted = ?"_s,
               {s.account, other->id, false});
    if (!tx.commit())
        return u"server_error"_s;
    sendFriends(s.account);
    return {};
}

// Blocking is one-way and is checked by pm and friendAdd. It leaves any friends row in place, and
// blocking someone twice changes nothing.
QString Hub::block(Session& s, const J& m)
{
    const std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other || other->id == s.account)
        return u"user_not_found"_s;
    Db::Tx tx(db_);
    db_.change(u"INSERT INTO blocks (account, blocked) VALUES (?, ?) ON CONFLICT DO NOTHING"_s,
               {s.account, other->id});
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {u"حظرت "_s + other->shown() + u" من مراسلتك"_s});
    return {};
}

QString Hub::unblock(Session& s, const J& m)
{
    const std::optional<Account> other = accountNamed(m.str(u"name"_s));
    if (!other)
        return u"user_not_found"_s;
    Db::Tx tx(db_);
    // Removing a block that does not exist still succeeds and gives the same confirmation.
    db_.change(u"DELETE FROM blocks WHERE account = ? AND blocked = ?"_s, {s.account, other->id});
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {u"رفعت الحظر عن "_s + other->shown()});
    return {};
}

QString Hub::blocklist(Session& s, const J&)
{
    QStringList names;
    QSqlQuery* q = db_.exec(u"SELECT a.name FROM blocks b JOIN accounts a ON a.id = b.blocked "
                            "WHERE b.account = ? ORDER BY a.name_key"_s,
                            {s.account});
    while (q && q->next())
        names.append(q->value(0).toString());
    if (q)
        q->finish();
    info(s.account,
         {names.isEmpty() ? u"لم تحظر أحدًا"_s : u"المحظورون من مراسلتك: "_s + names.join(u"، "_s)});
    return {};
}

// The player's own settings

QString Hub::setDisp(Session& s, const J& m)
{
    const QString disp = text::clean(m.str(u"text"_s));
    // Measured after cleaning, so characters that clean removes do not count. Lengths 2 and 20 are
    // both accepted.
    const int n = text::length(disp);
    if (n < 2 || n > 20)
        return u"bad_disp"_s;
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET disp = ? WHERE id = ?"_s, {disp, s.account});
    if (!tx.commit())
        return u"server_error"_s;
    // Told only after the commit, so the room does not show a name that failed to be saved.
    if (Room* room = roomOf(s.account))
        room->renamed(s.account, disp);
    sendHello(s.account);
    return {};
}

// An empty text is accepted and clears the bio, after which profile leaves out its line.
QString Hub::setBio(Session& s, const J& m)
{
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET bio = ? WHERE id = ?"_s,
               {text::cleanLine(m.str(u"text"_s), maxBioChars), s.account});
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {u"حُفظت النبذة"_s});
    return {};
}

QString Hub::setUname(Session& s, const J& m)
{
    const QString uname = m.str(u"uname"_s).trimmed();
    // Static, so the pattern is built once. Capitals are refused rather than lowered: "ali_1"
    // passes, "Ali_1" gives uname_bad.
    static const QRegularExpression rule(u"^[a-z0-9_]{3,20}$"_s);
    if (!rule.match(uname).hasMatch())
        return u"uname_bad"_s;
    const std::optional<Account> me = account(s.account);
    // Checked before the charge, so choosing the current uname again costs nothing.
    if (me->uname == uname)
        return u"uname_same"_s;
    // A uname must not match another account's uname or name_key, since either could be mistaken
    // for that player. The caller's own name_key would count as a match too, so the last condition
    // lets players take their own name.
    if (db_.scalar(u"SELECT COUNT(*) FROM accounts WHERE uname = ? OR name_key = ?"_s,
                   {uname, uname}, 0)
                .toInt() > 0 &&
        text::key(me->name) != uname)
        return u"uname_taken"_s;
    Db::Tx tx(db_);
    // Payment and change happen in one UPDATE, so neither can occur alone. With 50 coins the
    // balance becomes 0; with 49 no row matches and the uname stays.
    if (db_.change(u"UPDATE accounts SET coins = coins - ?, uname = ? WHERE id = ? AND "
                   "coins >= ?"_s,
                   {unameCost, uname, s.account, unameCost}) != 1)
        return u"not_enough_coins"_s;
    if (!tx.commit())
        return u"uname_taken"_s;
    sendHello(s.account);
    return {};
}

QString Hub::setInv(Session& s, const J& m)
{
    const QString inv = m.str(u"inv"_s);
    // Only these two exact values reach the database.
    if (inv != u"friends"_s && inv != u"all"_s)
        return u"illegal"_s;
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET inv = ? WHERE id = ?"_s, {inv, s.account});
    if (!tx.commit())
        return u"server_error"_s;
    sendHello(s.account);
    return {};
}

// A switch: the message content is ignored and the stored value is reversed, so sending it twice
// restores the setting.
QString Hub::setNotif(Session& s, const J&)
{
    const bool now = !account(s.account)->notif;
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET notif = ? WHERE id = ?"_s, {now, s.account});
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account, {now ? u"الإشعارات مفعّلة"_s : u"الإشعارات متوقفة"_s});
    return {};
}

QString Hub::pmPrivacy(Session& s, const J&)
{
    // Reverses the stored value, as setNotif does. pm reads it from the recipient's account.
    const bool friendsOnly = !account(s.account)->pmFriends;
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET pm_friends = ? WHERE id = ?"_s, {friendsOnly, s.account});
    if (!tx.commit())
        return u"server_error"_s;
    info(s.account,
         {friendsOnly ? u"الرسائل الخاصة من أصدقائك فقط"_s : u"الرسائل الخاصة من الجميع"_s});
    return {};
}

// Takes the player out of their room while the account row still exists, then deletes the row. It
// neither tells the player nor closes sessions; the callers do both afterwards.
void Hub::removeAccount(qint64 id)
{
    if (Room* room = roomOf(id))
        room->leave(id);
    Db::Tx tx(db_);
    db_.change(u"DELETE FROM accounts WHERE id = ?"_s, {id});
    tx.commit();
}

// Deletes the caller's account after the password is checked. The check finishes in a callback, so
// an empty return means only that it was queued.
QString Hub::deleteAccount(Session& s, const J& m)
{
    const QString password = m.str(u"password"_s);
    if (password.isEmpty())
        return u"wrong_credentials"_s;
    const QByteArray stored =
        db_.scalar(u"SELECT pw_hash FROM accounts WHERE id = ?"_s, {s.account})
            .toString()
            .toLatin1();
    // Copied by value because the session s may have closed by the time the callback runs.
    const qint64 account = s.account;
    const quint64 sessionId = s.id;
    const bool queued =
        passwords_.verify(stored, password, this, [this, account, sessionId](bool matches) {
            if (!matches) {
                // The session is searched for again by id, so that the error reaches only the
                // connection that asked. If it has gone, nothing is sent.
                for (Session* live : sessions_.value(account)) {
                    if (live->id == sessionId)
                        error(*live, u"wrong_credentials"_s);
                }
                return;
            }
            logInfo(u"account "_s + QString::number(account) + u" deleted by its player"_s);
            removeAccount(account);
            // Sent before closeSessions, since afterwards there would be no connection left to
            // carry it.
            deliver(account, J{{u"t"_s, u"deleted"_s}});
            closeSessions(account, 4003, u"deleted"_s);
        });
    // When the check could not be queued, the callback will not report anything, so the client is
    // told here.
    return queued ? QString() : u"server_busy"_s;
}

// The owner's tools

QString Hub::adminUsers(Session& s, const J&)
{
    if (!ownerAccount(s.account))
        return u"forbidden"_s;
    List users;
    QSqlQuery* q = db_.exec(u"SELECT id, name, coins, wins, banned FROM accounts "
                            "ORDER BY name_key LIMIT 500"_s);
    struct Row
    {
        qint64 id;
        QString name;
        qint64 coins, wins;
        bool banned;
    };
    // As in sendFriends, the rows are copied out and the query finished before online() is called
    // for each one.
    QList<Row> rows;
    while (q && q->next())
        rows.append(Row{q->value(0).toLongLong(), q->value(1).toString(), q->value(2).toLongLong(),
                        q->value(3).toLongLong(), q->value(4).toBool()});
    if (q)
        q->finish();
    for (const Row& r : rows)
        users.emplace_back(J{{u"name"_s, r.name},
                             {u"coins"_s, r.coins},
                             {u"wins"_s, r.wins},
                             {u"online"_s, online(r.id)},
                             {u"owner"_s, isOwnerName(r.name)},
                             {u"banned"_s, r.banned}});
    deliver(s.account, J{{u"t"_s, u"admin_users"_s}, {u"users"_s, users}});
    return {};
}

QString Hub::adminBan(Session& s, const J& m)
{
    if (!ownerAccount(s.account))
        return u"forbidden"_s;
    const std::optional<Account> target = accountNamed(m.str(u"name"_s));
    if (!target)
        return u"user_not_found"_s;
    // Owner names cannot be banned, which also stops an owner from locking themselves out.
    if (isOwnerName(target->name))
        return u"forbidden"_s;
    // One handler serves both directions: false lifts the ban.
    const bool ban = m.boolean(u"ban"_s);
    Db::Tx tx(db_);
    db_.change(u"UPDATE accounts SET banned = ? WHERE id = ?"_s, {ban, target->id});
    // Tokens are kept, so that the banned player's client hears 403 (banned) next time.
    if (!tx.commit())
        return u"server_error"_s;
    logInfo(u"account "_s + QString::number(target->id) + (ban ? u" banned"_s : u" unbanned"_s));
    // Only a ban removes the player from their room and ends their sessions. This follows the
    // commit, so a failed save leaves them connected.
    if (ban) {
        if (Room* room = roomOf(target->id))
            room->leave(target->id);
        deliver(target->id, J{{u"t"_s, u"banned"_s}});
        closeSessions(target->id, 4003, u"banned"_s);
    }
    // Sends the owner the list again with the new state; its return value is not needed, as
    // ownership was checked above.
    adminUsers(s, m);
    return {};
}

QString Hub::adminDelete(Session& s, const J& m)
{
    if (!ownerAccount(s.account))
        return u"forbidden"_s;
    const std::optional<Account> target = accountNamed(m.str(u"name"_s));
    if (!target)
        return u"user_not_found"_s;
    if (isOwnerName(target->name))
        return u"forbidden"_s;
    logInfo(u"account "_s + QString::number(target->id) + u" deleted by the owner"_s);
    // The id was copied into target before this call, so it can still be used to reach the
    // player's sessions after the row is deleted. The message goes out before they are closed.
    removeAccount(target->id);
    deliver(target->id, J{{u"t"_s, u"deleted"_s}});
    closeSessions(target->id, 4003, u"deleted"_s);
    adminUsers(s, m);
    return {};
}

} // namespace velmora::server
