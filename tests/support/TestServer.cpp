// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#ifndef VELMORA_TEST_CERTS_DIR
#error "VELMORA_TEST_CERTS_DIR names the folder of the build-time test certificates"
#endif

namespace velmora::test {

namespace {

// Runs a local HTTP and WebSocket server on one port, plain or over TLS, whose answers a test can
// script, including bad ones. Each accepted socket is watched until a whole request has arrived;
// the request is recorded, announced and then answered by path. Requests for "/ws" go to Qt's
// WebSocket server, get a scripted failure, or enter a raw mode in which this code parses and
// builds the frames itself. A socket moves from sockets_ to rawClients_ or to the WebSocket
// server, so the handlers first check where it now belongs.
QByteArray readCertFile(const char* name)
{
    QFile file(QStringLiteral(VELMORA_TEST_CERTS_DIR "/") + QLatin1String(name));
    // qFatal ends the process, so callers do not have to deal with an empty certificate.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test certificate %s is missing", name);
    return file.readAll();
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray httpReply(int status, const QByteArray& contentType, const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Announces the close that the callers carry out after writing the reply.
    out += "Connection: close\r\n\r\n";
    return out + body;
}

// Parses the head of an HTTP request; false until it is complete. headEnd is the size of
// the head with its blank line.
bool parseHead(const QByteArray& data, TestServer::Request& request, qsizetype& headEnd)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    headEnd = end + 4;
    const QList<QByteArray> lines = data.left(end).split('\n');
    // Trimming removes the carriage return left by splitting at line feeds. value() gives an empty
    // string for a missing part, so a malformed request line leaves empty fields instead of
    // crashing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const qsizetype query = request.target.indexOf('?');
    // For "/a?b=1" the path is "/a"; routes and recorded requests are matched on it, while target
    // keeps the query.
    request.path = query < 0 ? request.target : request.target.left(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines without a name. Names are stored in lower case, so lookups must use lower
        // case too.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

QSslCertificate TestCerts::authority()
{
    return QSslCertificate(readCertFile("ca.pem"));
}
QSslCertificate TestCerts::server()
{
    return QSslCertificate(readCertFile("server.pem"));
}
QSslKey TestCerts::serverKey()
{
    return QSslKey(readCertFile("server.key"), QSsl::Rsa);
}
QSslCertificate TestCerts::otherHost()
{
    return QSslCertificate(readCertFile("otherhost.pem"));
}
QSslKey TestCerts::otherHostKey()
{
    return QSslKey(readCertFile("otherhost.key"), QSsl::Rsa);
}

TestServer::TestServer(Tls tls, QObject* parent) : QObject(parent), tls_(tls)
{
    // This server does not listen itself; it is handed sockets whose TLS, if there is any, is
    // already done, hence the non-secure mode even for wss.
    webSockets_ =
        new QWebSocketServer(QStringLiteral("velmora-test"), QWebSocketServer::NonSecureMode, this);
    connect(webSockets_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = webSockets_->nextPendingConnection())
            adopt(client);
    });
}

TestServer::~TestServer()
{
    // Connections must be dropped while the sets still exist, since the disconnected handlers
    // change them.
    stop();
}

// Computes the handshake answer that RFC 6455 prescribes: the client's key as sent, still in
// base64, joined to the standard's fixed GUID, hashed with SHA-1 and encoded from the raw digest.
QByteArray TestServer::acceptKey(const QByteArray& key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

bool TestServer::start(quint16 port)
{
    // Already started: succeeds without looking at the requested port.
    if (listener_)
        return true;
    if (tls_ == Tls::None) {
        listener_ = new QTcpServer(this);
    } else {
        auto* secure = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const bool trusted = tls_ == Tls::Trusted;
        // Any TLS mode other than Trusted presents the other host's certificate, with the key that
        // matches it.
        config.setLocalCertificate(trusted ? TestCerts::server() : TestCerts::otherHost());
        config.setPrivateKey(trusted ? TestCerts::serverKey() : TestCerts::otherHostKey());
        // Clients are not asked for a certificate of their own.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        secure->setSslConfiguration(config);
        listener_ = secure;
    }
    // A TLS server offers its connections once their handshake is done.
    connect(listener_, &QTcpServer::pendingConnectionAvailable, this, &TestServer::onNewConnection);
    if (!listener_->listen(QHostAddress::LocalHost, port)) {
        // Clears the listener after a failed bind, so that start() can be tried again.
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    // Asks for the real port, because with port 0 the system chooses one.
    port_ = listener_->serverPort();
    return true;
}

// Closes the port first, so that no new client arrives while the existing ones are dropped.
// Routes, recorded requests and port_ survive, so the server can be started again.
void TestServer::stop()
{
    if (listener_) {
        listener_->close();
        delete listener_;
        listener_ = nullptr;
    }
    // The loops run over copies because aborting a connection can run its disconnected handler,
    // which removes it from the set being walked.
    for (QWebSocket* client : QSet<QWebSocket*>(clients_))
        client->abort();
    for (QTcpSocket* socket : rawClients_.keys())
        socket->abort();
    for (QTcpSocket* socket : QSet<QTcpSocket*>(sockets_))
        socket->abort();
}

bool TestServer::isListening() const
{
    return listener_ && listener_->isListening();
}

// Uses the last port bound, so after stop() it still gives an address where nothing listens.
QString TestServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls_ == Tls::None ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(port_);
}

void TestServer::route(const QByteArray& path, Handler handler)
{
    routes_[path] = std::move(handler);
    // Setting a route also undoes an earlier setAnswer() for the path, so a scripted failure must
    // be set after the route.
    answers_[path] = Answer::Reply;
}

void TestServer::reply(const QByteArray& path, int status, const QByteArray& json)
{
    route(path, [status, json](const Request&) { return Reply{status, json}; });
}

void TestServer::setAnswer(const QByteArray& path, Answer answer)
{
    answers_[path] = answer;
}

// Returns copies in order of arrival, matched on the path without its query.
QList<TestServer::Request> TestServer::requestsTo(const QByteArray& path) const
{
    QList<Request> out;
    for (const Request& r : requests_) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void TestServer::setWebSocketAnswer(Answer answer, int status)
{
    wsAnswer_ = answer;
    // The status is used only by Answer::Refuse.
    wsStatus_ = status;
}

// The function receives the client's handshake key and returns the complete response head; an
// empty function restores the normal 101 answer.
void TestServer::setRawHandshake(std::function<QByteArray(const QByteArray&)> answer)
{
    rawHandshake_ = std::move(answer);
}

void TestServer::onNewConnection()
{
    // The listener is checked on each turn because handling a request emits signals, and a slot
    // may call stop().
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        // Owned here, so that closing the port in stop() does not delete live connections.
        socket->setParent(this);
        sockets_.insert(socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            sockets_.remove(socket);
            // Only raw clients are reported here; adopt() reports the end of those held by
            // QWebSocket.
            if (rawClients_.remove(socket)) {
                emit clientClosed();
            }
            socket->deleteLater();
        });
        // The connection is accepted and kept, but its data is never looked at.
        if (silent_)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Data that arrived before the connect above has already been signalled, so it must be
        // handled now.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void TestServer::onReadable(QTcpSocket* socket)
{
    // Raw clients keep this same readyRead handler, but their bytes are frames, not requests.
    if (rawClients_.contains(socket)) {
        readRaw(socket);
        return;
    }
    if (!sockets_.contains(socket))
        return;
    // Peeked, not read: a connection handed to QWebSocketServer must still hold its request.
    const QByteArray data = socket->peek(socket->bytesAvailable());
    Request request;
    qsizetype headEnd = 0;
    // Nothing has been consumed, so the next readyRead starts again with the longer data.
    if (!parseHead(data, request, headEnd))
        return;
    // A missing length gives 0. With a head of 120 bytes and a length of 30, the request waits
    // until 150 bytes are there.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (data.size() < headEnd + length)
        return;
    request.body = data.mid(headEnd, length);
    requests_.append(request);
    emit requestReceived();
    if (request.path == "/ws")
        answerWebSocket(socket, request);
    else {
        // Takes the peeked request out of the buffer. The WebSocket branch leaves it, as each
        // answer there needs it differently.
        socket->read(headEnd + length);
        answerHttp(socket, request);
    }
}

void TestServer::answerHttp(QTcpSocket* socket, const Request& request)
{
    const auto answer = answers_.find(request.path);
    // A path with no entry gets an ordinary reply.
    switch (answer == answers_.end() ? Answer::Reply : answer->second) {
    case Answer::Silent:
        // Still open and never answered; stop() drops it.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        return;
    case Answer::Drop:
        socket->abort();
        return;
    case Answer::Garbage:
        socket->write("this is not HTTP\r\n\r\n");
        socket->disconnectFromHost();
        return;
    // Refuse and Raw have no special meaning for plain HTTP and fall through to the route.
    default:
        break;
    }
    const auto handler = routes_.find(request.path);
    const Reply reply = handler == routes_.end() ? Reply{404, "{\"error\":\"notfound\"}"}
                                                 : handler->second(request);
    socket->write(httpReply(reply.status, reply.contentType, reply.body));
    // Closes only after the written reply has been sent, whereas abort() would discard it.
    socket->disconnectFromHost();
}

void TestServer::answerWebSocket(QTcpSocket* socket, const Request& request)
{
    switch (wsAnswer_) {
    case Answer::Reply:
        sockets_.remove(socket);
        // The handlers must go before the hand-over: otherwise this class would also read the
        // socket's data and delete it on disconnection. The unread request is still in the buffer
        // for QWebSocketServer to parse.
        disconnect(socket, nullptr, this, nullptr);
        webSockets_->handleConnection(socket);
        return;
    case Answer::Refuse:
        // Discards the request, which has only been peeked at so far.
        socket->readAll();
        socket->write(httpReply(wsStatus_, "text/plain", reasonFor(wsStatus_)));
        socket->disconnectFromHost();
        return;
    case Answer::Garbage:
        socket->readAll();
        socket->write("SSH-2.0-OpenSSH_9.2\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Answer::Silent:
        socket->readAll();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        return;
    case Answer::Drop:
        socket->abort();
        return;
    case Answer::Raw:
        startRaw(socket, request);
        return;
    }
}

void TestServer::startRaw(QTcpSocket* socket, const Request& request)
{
    const QByteArray all = socket->readAll();
    // onReadable() has already found this blank line in the same bytes, so the search cannot fail.
    const qsizetype headEnd = all.indexOf("\r\n\r\n") + 4;
    const QByteArray key = request.headers.value("sec-websocket-key");
    const QByteArray answer = rawHandshake_ ? rawHandshake_(key)
                                            : "HTTP/1.1 101 Switching Protocols\r\n"
                                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                              "Sec-WebSocket-Accept: " +
                                                  acceptKey(key) + "\r\n\r\n";
    sockets_.remove(socket);
    // A client may send frames right behind its request; those bytes become the start of the frame
    // buffer.
    rawClients_.insert(socket, all.mid(headEnd));
    noteOpen();
    socket->write(answer);
    // No further readyRead is due for bytes already taken, so they are parsed here, after the
    // handshake answer has been written.
    if (!rawClients_.value(socket).isEmpty())
        readRaw(socket);
}

// Appends new bytes to the client's buffer and takes out complete frames one by one. An incomplete
// frame stays in the buffer until more data arrives.
void TestServer::readRaw(QTcpSocket* socket)
{
    QByteArray& in = rawClients_[socket];
    in += socket->readAll();
    for (;;) {
        if (in.size() < 2)
            return;
        const auto* p = reinterpret_cast<const uchar*>(in.constData());
        Frame f;
        f.fin = p[0] & 0x80;
        f.opcode = p[0] & 0x0F;
        f.masked = p[1] & 0x80;
        quint64 length = p[1] & 0x7F;
        qsizetype at = 2;
        // Lengths up to 125 fit in the seven bits; 126 announces two more bytes and 127 eight,
        // high byte first. A payload of 300 is sent as 126, 0x01, 0x2C, and 1 << 8 | 44 gives 300.
        if (length == 126) {
            if (in.size() < 4)
                return;
            length = quint64(p[2]) << 8 | p[3];
            at = 4;
        } else if (length == 127) {
            if (in.size() < 10)
                return;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | p[i];
            at = 10;
        }
        const qsizetype maskAt = at;
        if (f.masked)
            at += 4;
        if (quint64(in.size() - at) < length)
            return;
        f.payload = in.mid(at, qsizetype(length));
        if (f.masked) {
            // The four mask bytes repeat along the payload, and applying the same XOR again
            // restores the text.
            for (qsizetype i = 0; i < f.payload.size(); ++i)
                f.payload[i] = char(f.payload[i] ^ p[maskAt + (i & 3)]);
        }
        // Must come after unmasking, because p points into this buffer.
        in.remove(0, at + qsizetype(length));
        rawFrames_.append(f);
        // A pong has to carry the same payload as its ping.
        if (f.opcode == 0x9 && answerPings_)
            socket->write(frame(0xA, f.payload));
        emit rawFrameReceived();
        if (f.opcode == 0x8 && answerCloses_) {
            // Echoes only the two-byte status code, without the reason text.
            socket->write(frame(0x8, f.payload.left(2)));
            socket->disconnectFromHost();
            return;
        }
        // A slot may have dropped the client, which removes its buffer and leaves the reference in
        // dangling.
        if (!rawClients_.contains(socket))
            return;
    }
}

// Builds one frame: final flag and opcode, mask flag and length in the shortest form, then the
// payload. Clearing fin lets a test send a message in pieces.
QByteArray TestServer::frame(quint8 opcode, QByteArrayView payload, bool fin, bool masked)
{
    QByteArray out;
    out += char((fin ? 0x80 : 0) | opcode);
    const quint64 length = quint64(payload.size());
    const char maskBit = masked ? char(0x80) : 0;
    if (length < 126) {
        out += char(maskBit | char(length));
    } else if (length <= 0xFFFF) {
        out += char(maskBit | 126);
        out += char(length >> 8);
        out += char(length);
    } else {
        out += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char(length >> shift);
    }
    if (!masked)
        return out + payload.toByteArray();
    // The fixed key keeps masked frames identical from run to run.
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(key, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        out += char(payload[i] ^ key[i & 3]);
    return out;
}

// Sends the bytes unframed to the raw clients, so a test can send broken or partial frames.
void TestServer::rawWrite(const QByteArray& bytes)
{
    for (QTcpSocket* socket : rawClients_.keys())
        socket->write(bytes);
}

// Both callers add the client to its collection before calling this, so the peak is taken with the
// new connection in place.
void TestServer::noteOpen()
{
    ++opened_;
    maxOpen_ = std::max(maxOpen_, openConnections());
    emit clientOpened();
}

void TestServer::adopt(QWebSocket* client)
{
    clients_.insert(client);
    noteOpen();
    connect(client, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        received_.append(text);
        emit messageReceived(text);
    });
    connect(client, &QWebSocket::disconnected, this, [this, client] {
        // The removal makes sure that a client's end is recorded once, and the close code is read
        // while the object still exists.
        if (clients_.remove(client)) {
            closes_.append({int(client->closeCode()), client->closeReason()});
            emit clientClosed();
        }
        client->deleteLater();
    });
}

void TestServer::push(const QString& text)
{
    for (QWebSocket* client : clients_) {
        // Sets the size again because an earlier pushFragmented() may have left a small one.
        client->setOutgoingFrameSize(512 * 1024);
        client->sendTextMessage(text);
    }
}

void TestServer::pushFragmented(const QString& text, int frames)
{
    const qsizetype bytes = text.toUtf8().size();
    // Rounds up, so 10 bytes in 3 frames gives a size of 4 and frames of 4, 4 and 2. The count is
    // an upper limit: 5 bytes in 4 frames gives a size of 2 and only three frames. It must not be
    // zero, and the minimum of 1 covers empty text.
    const quint64 size = quint64(std::max<qsizetype>(1, (bytes + frames - 1) / frames));
    for (QWebSocket* client : clients_) {
        client->setOutgoingFrameSize(size);
        client->sendTextMessage(text);
    }
}

void TestServer::closeClients(quint16 code, const QString& reason)
{
    for (QWebSocket* client : QSet<QWebSocket*>(clients_))
        client->close(QWebSocketProtocol::CloseCode(code), reason);
    for (QTcpSocket* socket : rawClients_.keys()) {
        QByteArray payload;
        // The code goes high byte first, so 1000 becomes 0x03 0xE8. The raw connection stays open
        // after the frame, leaving the next move to the client.
        payload.append(char(code >> 8)).append(char(code & 0xFF)).append(reason.toUtf8());
        socket->write(frame(0x8, payload));
    }
}

// Ends the TCP connection without a close frame, after pending writes have gone out.
void TestServer::hangUpRawClients()
{
    for (QTcpSocket* socket : rawClients_.keys())
        socket->disconnectFromHost();
}

// Cuts connections at once but leaves the listener open, so clients can reconnect, unlike after
// stop().
void TestServer::dropClients()
{
    for (QWebSocket* client : QSet<QWebSocket*>(clients_))
        client->abort();
    for (QTcpSocket* socket : rawClients_.keys())
        socket->abort();
}

} // namespace velmora::test
