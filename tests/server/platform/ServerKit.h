// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Server.h"

#include "common/Clock.h"
#include "common/Json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QWebSocket;

namespace velmora::test {

// Which database the server tests run on: VELMORA_TEST_DB=postgresql runs them on a private
// PostgreSQL cluster, anything else on SQLite files.
bool onPostgres();
// A fresh database: a SQLite file in `dir`, or a new database of the private cluster. Empty
// with *skip set when PostgreSQL is wanted and cannot run here.
QString freshDatabase(const QTemporaryDir& dir, QString* skip);

// A server in this process on 127.0.0.1, on a port of its own, its time on a manual clock.
class ServerFixture
{
public:
    struct Options
    {
        int addressLimit = 0;
        QStringList owners;
        bool tls = false;
        // A database to share with another fixture, instead of a fresh one.
        QString database;

        static Options withOwners(const QStringList& names)
        {
            Options o;
            o.owners = names;
            return o;
        }
        static Options withAddressLimit(int limit)
        {
            Options o;
            o.addressLimit = limit;
            return o;
        }
    };
    ServerFixture();
    explicit ServerFixture(const Options& options);
    // Games get seeds 1, 2, 3… so that every run deals the same cards.
    ~ServerFixture();

    // False (with skip() saying why) when the database cannot be had.
    bool ok() const { return server_ != nullptr; }
    QString skip() const { return skip_; }
    QString url() const;
    quint16 port() const;
    server::Server& server() { return *server_; }
    ManualClock& clock() { return clock_; }
    const QString& database() const { return database_; }
    // Every log line written while the fixture lived.
    const QStringList& log() const { return log_; }
    // Moves the server's clock on, letting sockets deliver in between.
    void advance(qint64 ms, qint64 step = 100);

private:
    QTemporaryDir dir_;
    ManualClock clock_;
    QString database_;
    QString skip_;
    QStringList log_;
    std::unique_ptr<server::Server> server_;
};

// A scripted client: HTTP requests and one WebSocket, every received message kept in order.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(ServerFixture& server, QObject* parent = nullptr);
    // A player of a server in another process, at its address.
    explicit Player(const QString& url, QObject* parent = nullptr);
    ~Player() override;

    struct Reply
    {
        int status = 0;
        J body;
        QByteArray raw;
    };
    Reply post(const QString& path, const J& body);
    Reply get(const QString& path);

    // Registers (with an address derived from the name) and keeps the token.
    bool signUp(const QString& name, const QString& password = QStringLiteral("secret-pass"));
    bool signIn(const QString& name, const QString& password = QStringLiteral("secret-pass"));
    // Opens the WebSocket with the token; the HTTP status when refused (0 when open).
    int connectSocket();
    // Both, and waits for hello.
    bool enter(const QString& name);
    void close(int code = 1000, const QString& reason = QString());
    bool isOpen() const;

    void send(const J& message);
    void sendText(const QString& text);
    // The next message of this type after the last one taken (others are passed over but
    // stay readable); an empty object when none came in time.
    J take(const QString& type, int timeoutMs = 5000);
    // Whether a message of this type arrives within the time (real time, for negative checks).
    bool sees(const QString& type, int timeoutMs = 300);
    // Every message of this type that has arrived, taken or not.
    QList<J> all(const QString& type) const;
    // Forgets everything received so far.
    void clear();
    // Passes over everything received so far (take() then looks only at what comes next).
    void skip() { cursor_ = int(received.size()); }
    // The newest room record received (from `room` or `spectating`), or an empty object.
    J record() const;
    // Waits until no message has arrived for `quietMs`.
    void settle(int quietMs = 150);

    QString token;
    J me;
    QString name;
    QList<J> received;
    int closeCode = -1;
    QString closeReason;
    bool closed = false;

private:
    QString url_;
    QWebSocket* ws_ = nullptr;
    int cursor_ = 0;
    bool opened_ = false;
    int refused_ = 0;
};

// A JSON text of a value, for comparisons in messages.
QString text(const Value& v);
J obj(const QString& json);

} // namespace velmora::test
