// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Config.h"
#include "Front.h"
#include "RateLimit.h"

#include "common/Clock.h"
#include "common/Json.h"

#include <QObject>

#include <functional>

namespace velmora::server {

class Db;
class PasswordWork;

// Registration, sign-in and sign-in tokens: POST /register and /login, and the token check of
// every WebSocket upgrade and voice request.
class Accounts : public QObject
{
    Q_OBJECT
public:
    Accounts(const Config& config, Db& db, Clock& clock, PasswordWork& passwords);

    // `record` builds the player's own record for the reply.
    void registerAccount(const HttpRequest& request, Front::Respond respond);
    void login(const HttpRequest& request, Front::Respond respond);

    struct Check
    {
        int status = 401; // 0 when the token is good, 401 unknown, 403 banned
        qint64 account = 0;
        QString key;
    };
    Check check(const QString& token);
    void revoke(const QString& tokenKey);

    // Set by the server: the player's own record.
    std::function<J(qint64 account)> record;

    // Failed sign-ins per name within this window, before the name is refused for a while.
    static constexpr int nameFailures = 5;
    static constexpr qint64 nameWindowMs = 15 * 60'000;

private:
    bool addressAllows(const QString& address);
    QByteArray signedIn(qint64 account);

    Config config_;
    Db& db_;
    Clock& clock_;
    PasswordWork& passwords_;
    RateLimit perAddress_;
    RateLimit perName_;
};

} // namespace velmora::server
