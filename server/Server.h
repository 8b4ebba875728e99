// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Config.h"
#include "Http.h"

#include "common/Clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::server {

class Accounts;
class Bus;
class Db;
class Front;
class Hub;
class PasswordWork;

// One server process: storage, the accounts, the platform and the port, built once and wired
// here. Tests build one in their own process, with a clock of their own.
class Server : public QObject
{
    Q_OBJECT
public:
    Server(const Config& config, Clock& clock, QObject* parent = nullptr);
    ~Server() override;

    // Opens the database (migrating it), then the port. False with *error set.
    bool start(QString* error);
    quint16 port() const;
    // The address clients use: http://127.0.0.1:PORT (or https://).
    QString url() const;

    Hub& hub() { return *hub_; }
    Db& db() { return *db_; }
    PasswordWork& passwords() { return *passwords_; }

private:
    void route(const HttpRequest& request, std::function<void(const HttpReply&)> respond);

    Config config_;
    Clock& clock_;
    std::unique_ptr<Db> db_;
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<PasswordWork> passwords_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<Hub> hub_;
    std::unique_ptr<Front> front_;
    std::vector<QPointer<QObject>> peers_;
};

} // namespace velmora::server
