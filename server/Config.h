// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Log.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::server {

// How one server process runs: everything its command line sets.
struct Config
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8765;
    // PEM files; both empty serves plain http/ws, which is allowed on loopback only.
    QString certPath;
    QString keyPath;
    // "" (the default SQLite file), a file path, "sqlite:PATH" or "postgresql://...".
    QString db;
    LogLevel logLevel = LogLevel::Info;
    // What GET /version answers: the newest client.
    QString clientVersion = QStringLiteral("1.3");
    int clientCode = 23;
    QString site;
    // Account names that hold the platform owner's rights.
    QStringList owners;
    // Sign-in and registration attempts per minute from one address; 0 switches it off.
    int addressLimit = 30;
    // Open connections from one address.
    int connectionsPerAddress = 1024;

    bool tls() const { return !certPath.isEmpty(); }
    QString listenText() const;

    // The command line (without the program name); nullopt with *error set when it is wrong,
    // or with *error empty when it only asked for --help.
    static std::optional<Config> parse(const QStringList& arguments, QString* error);
    static QString usage();
    // The database file used when --db is not given: under the user's data folder.
    static QString defaultDatabase();
};

} // namespace velmora::server
