// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Config.h"
#include "Http.h"

#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>

#include <functional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace velmora::server {

// The server's one port: plain TCP or TLS, HTTP requests read here, and WebSocket upgrades
// checked here (401/403 written here) before QWebSocketServer takes the connection over.
class Front : public QObject
{
    Q_OBJECT
public:
    using Respond = std::function<void(const HttpReply&)>;

    // What the check of an upgrade found: status 0 lets it through.
    struct Upgrade
    {
        int status = 0;
        qint64 account = 0;
        QString tokenKey;
        QString address;
    };

    explicit Front(const Config& config, QObject* parent = nullptr);
    ~Front() override;

    // Every request that is not an upgrade; respond may be called later, exactly once.
    std::function<void(const HttpRequest&, Respond)> onRequest;
    std::function<Upgrade(const HttpRequest&)> onUpgrade;
    // An accepted WebSocket; the receiver owns it from here.
    std::function<void(QWebSocket*, const Upgrade&)> onWebSocket;

    bool listen(QString* error);
    quint16 port() const;
    // Stops accepting and drops every connection still being read.
    void close();
    int openConnections() const { return open_; }

private:
    class Listener;
    class Connection;
    friend class Connection;

    void accept(QTcpSocket* socket);
    void upgrade(QTcpSocket* socket, const HttpRequest& request);
    void onHandshakeDone();

    Config config_;
    Listener* listener_ = nullptr;
    QWebSocketServer* webSockets_ = nullptr;
    QSslCertificate certificate_;
    QList<QSslCertificate> chain_;
    QSslKey key_;
    // Upgrades checked and handed on, by peer "address:port", until QWebSocketServer is done.
    struct HandedOver
    {
        QTcpSocket* socket;
        Upgrade up;
    };
    QHash<QString, HandedOver> handedOver_;
    QHash<QString, int> perAddress_;
    int open_ = 0;
};

} // namespace velmora::server
