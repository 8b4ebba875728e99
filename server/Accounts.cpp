// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accounts.h"

#include "Db.h"
#include "Log.h"
#include "Secrets.h"
#include "Text.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Time since the epoch, for values stored in the database, which must keep their meaning after a
// restart. The rate limits use clock_ instead; the two must not be mixed.
qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Broken JSON and valid JSON that is not an object, such as [1], both come back as nothing, which
// the callers answer with 400. Other exceptions pass through.
std::optional<J> bodyObject(const HttpRequest& request)
{
    try {
        const Value v = Json::parseUtf8(request.body);
        if (!v.object())
            return std::nullopt;
        return *v.object();
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

// Tokens not used for this long are forgotten.
constexpr qint64 tokenLifeMs = 180LL * 24 * 3600 * 1000;

} // namespace

// The configuration is copied, but db, clock and passwords are kept as references and must outlive
// this object. The address limit counts over one minute.
Accounts::Accounts(const Config& config, Db& db, Clock& clock, PasswordWork& passwords)
    : config_(config), db_(db), clock_(clock), passwords_(passwords),
      perAddress_(config.addressLimit, 60'000), perName_(nameFailures, nameWindowMs)
{}

// Registration and sign-in draw on the same allowance for an address. A refused request is not
// added, so repeated tries do not prolong the refusal.
bool Accounts::addressAllows(const QString& address)
{
    const qint64 now = clock_.now();
    if (!perAddress_.allows(address, now))
        return false;
    perAddress_.add(address, now);
    return true;
}

// Makes a token and returns the finished reply, or an empty array when the commit fails, which
// callers must treat as an error. The plain token exists only in the reply; the table gets its
// key. registerAccount calls this with its own transaction open, so this one opens inside it.
QByteArray Accounts::signedIn(qint64 account)
{
    const QString token = secrets::newToken();
    const qint64 now = wallClock();
    Db::Tx tx(db_);
    db_.change(u"DELETE FROM tokens WHERE account = ? AND used < ?"_s,
               {account, now - tokenLifeMs});
    db_.change(u"INSERT INTO tokens (token_hash, account, created, used) VALUES (?, ?, ?, ?)"_s,
               {secrets::tokenKey(token), account, now, now});
    // Calling an unset std::function would throw, so without one the reply carries an empty
    // object.
    const J reply{{u"token"_s, token}, {u"me"_s, record ? record(account) : J{}}};
    if (!tx.commit())
        return {};
    return Json::writeUtf8(reply);
}

// The tests run from cheap to costly, and the account is written only in the callback of the
// password hash. Each path must end in a single respond.
void Accounts::registerAccount(const HttpRequest& request, Front::Respond respond)
{
    if (!addressAllows(request.address)) {
        respond(HttpReply::error(429, u"rate_limited"_s));
        return;
    }
    const std::optional<J> body = bodyObject(request);
    if (!body) {
        respond(HttpReply::error(400, u"unknown"_s));
        return;
    }
    const QString name = text::accountName(body->str(u"name"_s));
    const QString password = body->str(u"password"_s);
    const QString email = body->str(u"email"_s).trimmed();
    if (name.isEmpty()) {
        respond(HttpReply::error(400, u"bad_name"_s));
        return;
    }
    if (!text::passwordLongEnough(password)) {
        respond(HttpReply::error(400, u"short_password"_s));
        return;
    }
    if (!text::emailLooksRight(email)) {
        respond(HttpReply::error(400, u"bad_email"_s));
        return;
    }
    const QString nameKey = text::key(name);
    const QString emailKey = text::key(email);
    // Refused before the costly hash is made.
    if (db_.scalar(u"SELECT COUNT(*) FROM accounts WHERE name_key = ?"_s, {nameKey}, 0).toInt() >
        0) {
        respond(HttpReply::error(409, u"name_taken"_s));
        return;
    }
    if (db_.scalar(u"SELECT COUNT(*) FROM accounts WHERE email_key = ?"_s, {emailKey}, 0).toInt() >
        0) {
        respond(HttpReply::error(409, u"email_taken"_s));
        return;
    }
    // The callback may outlive this call, so it holds copies of what it needs and nothing of
    // request, which is only a reference.
    const bool queued = passwords_.hash(
        password, this, [this, name, nameKey, email, emailKey, respond](const QByteArray& hash) {
            if (hash.isEmpty()) {
                respond(HttpReply::error(503, u"server_busy"_s));
                return;
            }
            // Opened before the second check, so that the check, the new account and its first
            // token belong to one transaction. The early returns below leave it uncommitted.
            Db::Tx tx(db_);
            // Checked again: another registration may have taken the name meanwhile.
            if (db_.scalar(u"SELECT COUNT(*) FROM accounts WHERE name_key = ?"_s, {nameKey}, 0)
                    .toInt() > 0) {
                respond(HttpReply::error(409, u"name_taken"_s));
                return;
            }
            if (db_.scalar(u"SELECT COUNT(*) FROM accounts WHERE email_key = ?"_s, {emailKey}, 0)
                    .toInt() > 0) {
                respond(HttpReply::error(409, u"email_taken"_s));
                return;
            }
            const QVariant id = db_.scalar(
                u"INSERT INTO accounts (name, name_key, email, email_key, pw_hash, created) "
                "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"_s,
                {name, nameKey, email, emailKey, QString::fromLatin1(hash), wallClock()});
            const QByteArray reply = id.isValid() ? signedIn(id.toLongLong()) : QByteArray();
            // The commit is tried only when there is a reply to send, and the reply goes out only
            // after it. A client thus never receives a token for an account that was not stored.
            if (reply.isEmpty() || !tx.commit()) {
                respond(HttpReply::error(500, u"server_error"_s));
                return;
            }
            logInfo(u"account "_s + id.toString() + u" registered"_s);
            respond(HttpReply::json(reply));
        });
    if (!queued)
        respond(HttpReply::error(503, u"server_busy"_s));
}

// Looks the account up, hands the password to passwords_ and answers from the callback. Failures
// are counted per name, on top of the allowance per address.
void Accounts::login(const HttpRequest& request, Front::Respond respond)
{
    if (!addressAllows(request.address)) {
        respond(HttpReply::error(429, u"rate_limited"_s));
        return;
    }
    const std::optional<J> body = bodyObject(request);
    if (!body) {
        respond(HttpReply::error(400, u"unknown"_s));
        return;
    }
    // The name is not held to the registration rules here: an unsuitable one simply finds no
    // account and ends as wrong_credentials.
    const QString nameKey = text::key(text::clean(body->str(u"name"_s)));
    const QString password = body->str(u"password"_s);
    if (!perName_.allows(nameKey, clock_.now())) {
        respond(HttpReply::error(429, u"rate_limited"_s));
        return;
    }
    // 0 stands for "no such account" below, so no row may have that id.
    qint64 account = 0;
    QByteArray stored;
    bool banned = false;
    if (QSqlQuery* q =
            db_.exec(u"SELECT id, pw_hash, banned FROM accounts WHERE name_key = ?"_s, {nameKey});
        q && q->next()) {
        account = q->value(0).toLongLong();
        stored = q->value(1).toString().toLatin1();
        banned = q->value(2).toBool();
        q->finish();
    }
    const QString address = request.address;
    // Shared by an unknown name and a wrong password, so the reply does not tell which it was.
    // Both count against the name.
    auto refuse = [this, nameKey, respond] {
        perName_.add(nameKey, clock_.now());
        respond(HttpReply::error(401, u"wrong_credentials"_s));
    };
    bool queued = false;
    if (account == 0) {
        // An unknown name also goes through the password queue, with refuse as its only outcome.
        queued = passwords_.verifyNobody(password, this, refuse);
    } else {
        queued = passwords_.verify(stored, password, this,
                                   [this, account, banned, nameKey, respond, refuse](bool matches) {
                                       if (!matches) {
                                           refuse();
                                           return;
                                       }
                                       // The right password clears the failures even for a banned
                                       // account. The ban is reported only after the match; anyone
                                       // without the password sees 401.
                                       perName_.clear(nameKey);
                                       if (banned) {
                                           respond(HttpReply::error(403, u"banned"_s));
                                           return;
                                       }
                                       const QByteArray reply = signedIn(account);
                                       if (reply.isEmpty()) {
                                           respond(HttpReply::error(500, u"server_error"_s));
                                           return;
                                       }
                                       logInfo(u"account "_s + QString::number(account) +
                                               u" signed in"_s);
                                       respond(HttpReply::json(reply));
                                   });
    }
    // A request turned away here adds no failure to the name, since refuse has not run.
    if (!queued)
        respond(HttpReply::error(503, u"server_busy"_s));
}

// Starts from 401 and changes the status only when a row is found. With 403 the account and key
// are filled in as well.
Accounts::Check Accounts::check(const QString& token)
{
    Check c;
    // Returns before any hashing or query, with key left empty.
    if (token.isEmpty() || token.size() > 200)
        return c;
    c.key = secrets::tokenKey(token);
    // The inner join drops a token whose account row is gone, so it reads as unknown.
    if (QSqlQuery* q = db_.exec(u"SELECT t.account, a.banned FROM tokens t JOIN accounts a "
                                "ON a.id = t.account WHERE t.token_hash = ?"_s,
                                {c.key});
        q && q->next()) {
        c.account = q->value(0).toLongLong();
        const bool banned = q->value(1).toBool();
        q->finish();
        c.status = banned ? 403 : 0;
        // Kept to the hour: voice polls check the token every two seconds.
        if (!banned)
            db_.change(u"UPDATE tokens SET used = ? WHERE token_hash = ? AND used < ?"_s,
                       {wallClock(), c.key, wallClock() - 3'600'000});
    }
    return c;
}

// Takes the stored key, as found in Check::key, not the token itself, which would match no row. An
// unknown key deletes nothing.
void Accounts::revoke(const QString& tokenKey)
{
    db_.change(u"DELETE FROM tokens WHERE token_hash = ?"_s, {tokenKey});
}

} // namespace velmora::server
