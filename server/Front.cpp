// SPDX-License-Identifier: GPL-3.0-or-later
#include "Front.h"

#include "Log.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

constexpr int handshakeMs = 10'000;
constexpr int headMs = 15'000;
constexpr int idleMs = 30'000;

QString peerKey(const QHostAddress& address, quint16 port)
{
    return address.toString() + u'|' + QString::number(port);
}

} // namespace

// Accepts connections itself, so that a TLS connection is handed on only once encrypted.
class Front::Listener : public QTcpServer
{
public:
    explicit Listener(Front& front) : QTcpServer(&front), front_(front) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!front_.config_.tls()) {
            auto* socket = new QTcpSocket(&front_);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            front_.accept(socket);
            return;
        }
        auto* socket = new QSslSocket(&front_);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificateChain(front_.chain_);
        socket->setPrivateKey(front_.key_);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QSslSocket::abort);
        timer->start(handshakeMs);
        connect(socket, &QSslSocket::encrypted, &front_, [this, socket, timer] {
            timer->stop();
            timer->deleteLater();
            front_.accept(socket);
        });
        connect(socket, &QSslSocket::disconnected, socket, [socket] {
            if (!socket->isEncrypted())
                socket->deleteLater();
        });
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] {
            if (!socket->isEncrypted())
                socket->deleteLater();
        });
        socket->startServerEncryption();
    }

private:
    Front& front_;
};

// One TCP connection while it speaks HTTP: requests are read and answered one at a time.
class Front::Connection : public QObject
{
public:
    Connection(Front& front, QTcpSocket* socket)
        : QObject(socket), front_(front), socket_(socket), address_(socket->peerAddress())
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (socket_)
                socket_->abort();
        });
        timer_.start(headMs);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::readable);
        connect(socket_, &QTcpSocket::disconnected, this, [this] {
            busy_ = true; // nothing more is answered
            socket_->deleteLater();
        });
    }

    void readable()
    {
        if (busy_ || !socket_)
            return;
        const qsizetype available = socket_->bytesAvailable();
        // Peeked, not read: an upgrade must reach QWebSocketServer with its request intact.
        const QByteArray data =
            socket_->peek(qMin<qsizetype>(available, HttpParser::maxHead + (64 * 1024) + 8));
        HttpRequest request;
        qsizetype consumed = 0;
        int status = 0;
        switch (HttpParser::parse(data, 64 * 1024, &request, &consumed, &status)) {
        case HttpParser::Result::NeedMore:
            return;
        case HttpParser::Result::Bad:
            socket_->readAll();
            finish(HttpReply::error(status, u"unknown"_s), false);
            return;
        case HttpParser::Result::Ready:
            break;
        }
        request.address = address_.toString();
        if (request.wantsUpgrade()) {
            if (request.path == u"/ws"_s && request.method == "GET") {
                timer_.stop();
                busy_ = true;
                Upgrade refused;
                refused.status = 401;
                const Upgrade up = front_.onUpgrade ? front_.onUpgrade(request) : refused;
                if (up.status != 0) {
                    socket_->read(consumed);
                    finish(
                        HttpReply::error(up.status, up.status == 403 ? u"banned"_s : u"no_token"_s),
                        false);
                    return;
                }
                QTcpSocket* socket = socket_;
                Upgrade handed = up;
                handed.address = request.address;
                const QString key = peerKey(socket->peerAddress(), socket->peerPort());
                front_.handedOver_.insert(key, {socket, handed});
                // A handshake QWebSocketServer refuses leaves nothing behind.
                Front* front = &front_;
                connect(socket, &QObject::destroyed, front, [front, key, socket] {
                    const auto it = front->handedOver_.find(key);
                    if (it != front->handedOver_.end() && it->socket == socket)
                        front->handedOver_.erase(it);
                });
                disconnect(socket, nullptr, this, nullptr);
                socket_ = nullptr;
                setParent(nullptr);
                deleteLater();
                front_.upgrade(socket, request);
                return;
            }
            socket_->read(consumed);
            finish(HttpReply::error(404, u"unknown"_s), false);
            return;
        }
        socket_->read(consumed);
        busy_ = true;
        timer_.stop();
        const bool keep = request.keepAlive();
        QPointer<Connection> self(this);
        if (!front_.onRequest) {
            finish(HttpReply::error(404, u"unknown"_s), keep);
            return;
        }
        front_.onRequest(request, [self, keep](const HttpReply& reply) {
            if (self)
                self->finish(reply, keep);
        });
    }

    void finish(const HttpReply& reply, bool keep)
    {
        if (!socket_)
            return;
        keep = keep && !reply.close;
        socket_->write(reply.bytes(keep));
        if (!keep) {
            busy_ = true;
            socket_->disconnectFromHost();
            return;
        }
        busy_ = false;
        timer_.start(idleMs);
        if (socket_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::readable);
    }

private:
    Front& front_;
    QTcpSocket* socket_;
    QHostAddress address_;
    QTimer timer_;
    bool busy_ = false;
};

Front::Front(const Config& config, QObject* parent) : QObject(parent), config_(config)
{
    webSockets_ = new QWebSocketServer(u"velmora"_s, QWebSocketServer::NonSecureMode, this);
    webSockets_->setMaxPendingConnections(100'000);
    webSockets_->setHandshakeTimeout(std::chrono::milliseconds(handshakeMs));
    connect(webSockets_, &QWebSocketServer::newConnection, this, &Front::onHandshakeDone);
}

Front::~Front()
{
    close();
}

bool Front::listen(QString* error)
{
    if (config_.tls()) {
        QFile cert(config_.certPath);
        if (!cert.open(QIODevice::ReadOnly)) {
            *error = u"cannot read the certificate "_s + config_.certPath;
            return false;
        }
        chain_ = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
        QFile key(config_.keyPath);
        if (!key.open(QIODevice::ReadOnly)) {
            *error = u"cannot read the key "_s + config_.keyPath;
            return false;
        }
        const QByteArray keyPem = key.readAll();
        key_ = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (key_.isNull())
            key_ = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (chain_.isEmpty() || key_.isNull()) {
            *error = u"the certificate or key is not PEM the server can use"_s;
            return false;
        }
        if (!QSslSocket::supportsSsl()) {
            *error = u"TLS is not available (no OpenSSL backend)"_s;
            return false;
        }
    }
    listener_ = new Listener(*this);
    listener_->setMaxPendingConnections(1000);
    if (!listener_->listen(config_.address, config_.port)) {
        *error = u"cannot listen on "_s + config_.listenText() + u": "_s + listener_->errorString();
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    return true;
}

quint16 Front::port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

void Front::close()
{
    if (listener_) {
        listener_->close();
        delete listener_;
        listener_ = nullptr;
    }
    webSockets_->close();
}

void Front::accept(QTcpSocket* socket)
{
    const QString address = socket->peerAddress().toString();
    int& count = perAddress_[address];
    if (count >= config_.connectionsPerAddress) {
        logWarn(u"too many connections from "_s + address + u"; one refused"_s);
        socket->write(HttpReply::error(503, u"server_busy"_s).bytes(false));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    ++count;
    ++open_;
    // Small messages go out at once: a move's answer must not wait for the next packet.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QObject::destroyed, this, [this, address] {
        --open_;
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --*it <= 0)
            perAddress_.erase(it);
    });
    auto* connection = new Connection(*this, socket);
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, connection, &Connection::readable);
}

void Front::upgrade(QTcpSocket* socket, const HttpRequest&)
{
    webSockets_->handleConnection(socket);
}

void Front::onHandshakeDone()
{
    while (webSockets_->hasPendingConnections()) {
        QWebSocket* ws = webSockets_->nextPendingConnection();
        if (!ws)
            continue;
        const QString key = peerKey(ws->peerAddress(), ws->peerPort());
        const auto it = handedOver_.find(key);
        if (it == handedOver_.end() || !onWebSocket) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
            ws->deleteLater();
            continue;
        }
        const Upgrade up = it->up;
        handedOver_.erase(it);
        onWebSocket(ws, up);
    }
}

} // namespace velmora::server
