// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/WebSocketClient.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslSocket>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Speaks the client side of the WebSocket protocol over a plain or TLS socket, for one connection
// per object. open() connects, onConnected() sends the upgrade request, and onReadyRead() gathers
// bytes in in_, which readHandshake() and then readFrames() consume. state_ steers all of it, from
// Idle through Connecting and Handshaking to Open, Closing and Done. An end before Open goes
// through fail(), a later one through finish(); both do nothing once the state is Done, so at most
// one end is reported, and none after abort().
constexpr QByteArrayView websocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Matches whole list entries without regard to case, so "keep-alive, Upgrade" contains "upgrade"
// but "upgrades" does not.
bool headerHasToken(QByteArrayView value, QByteArrayView token)
{
    for (QByteArrayView part : QByteArray(value.toByteArray()).split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isContinuationByte(char c)
{
    // Such bytes have 10 as their top two bits, the range 0x80 to 0xBF: 0xA9 & 0xC0 gives 0x80.
    return (uchar(c) & 0xC0) == 0x80;
}

// The length of the character a byte starts; 0 for a byte that starts none.
int sequenceLength(char c)
{
    // Only the leading bits are looked at, so bytes that no valid text contains, such as 0xC0 or
    // 0xF5, still get a length. Rejecting them is left to isValidUtf8().
    const auto b = uchar(c);
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Where the last character of bytes starts when the bytes end before it does; else size().
qsizetype cutCharacterAt(QByteArrayView bytes)
{
    // For 41 E2 82 the scan steps back over 82 and finds E2 at index 1, which needs three bytes
    // where two are present, so the cut is 1. For 41 C3 A9 the character is whole and the cut is
    // the full size, 3.
    qsizetype lead = bytes.size();
    // A character has at most three continuation bytes.
    while (lead > 0 && bytes.size() - lead < 3 && isContinuationByte(bytes[lead - 1]))
        --lead;
    // Nothing but continuation bytes: no character starts here, so all of them are handed to the
    // validity check, which refuses them.
    if (lead == 0)
        return bytes.size();
    --lead;
    return sequenceLength(bytes[lead]) > bytes.size() - lead ? lead : bytes.size();
}

} // namespace

bool Utf8Stream::feed(QByteArrayView bytes)
{
    if (pendingSize_ > 0) {
        // With E2 82 held back, one byte is needed to finish the character. pending_[0] is a lead
        // byte whenever pendingSize_ is above 0, as cutCharacterAt() cuts nowhere else.
        const qsizetype need = sequenceLength(pending_[0]) - pendingSize_;
        const qsizetype take = std::min(need, bytes.size());
        std::memcpy(pending_ + pendingSize_, bytes.data(), size_t(take));
        pendingSize_ += int(take);
        bytes = bytes.sliced(take);
        // Even this piece did not finish the character, so it stays pending. Its bytes are judged
        // only once it is whole.
        if (take < need)
            return true;
        if (!QByteArrayView(pending_, pendingSize_).isValidUtf8())
            return false;
        pendingSize_ = 0;
    }
    const qsizetype cut = cutCharacterAt(bytes);
    if (!bytes.first(cut).isValidUtf8())
        return false;
    pendingSize_ = int(bytes.size() - cut);
    // At most three bytes are kept, because a character of four that is all there is not cut.
    std::memcpy(pending_, bytes.data() + cut, size_t(pendingSize_));
    return true;
}

WebSocketClient::WebSocketClient(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

WebSocketClient::~WebSocketClient()
{
    if (socket_) {
        // Disconnected first, since aborting the socket may emit signals that would run slots of
        // an object being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

QByteArray WebSocketClient::acceptFor(QByteArrayView key)
{
    QCryptographicHash sha(QCryptographicHash::Sha1);
    // The key is hashed as the base64 text that was sent, not as the sixteen bytes it encodes.
    sha.addData(key);
    sha.addData(websocketGuid);
    return sha.result().toBase64();
}

void WebSocketClient::open(const QUrl& url, const QSslConfiguration& tls)
{
    // An object opens once; a new attempt needs a new WebSocketClient.
    if (state_ != State::Idle)
        return;
    const QString scheme = url.scheme().toLower();
    secure_ = scheme == u"wss";
    const QString host = url.host();
    if ((!secure_ && scheme != u"ws") || host.isEmpty()) {
        // Leaving Idle blocks a second open() while the report is waiting. An abort() before it
        // arrives sets Done, and fail() then reports nothing.
        state_ = State::Connecting;
        // Reported from the event loop, as every other failure is.
        QMetaObject::invokeMethod(
            this, [this] { fail(WebSocketFailure::Kind::BadHandshake); }, Qt::QueuedConnection);
        return;
    }
    const int defaultPort = secure_ ? 443 : 80;
    const int port = url.port(defaultPort);

    resource_ = url.path(QUrl::FullyEncoded).toLatin1();
    if (resource_.isEmpty())
        resource_ = "/";
    if (url.hasQuery())
        resource_ += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray hostText = QUrl::toAce(host);
    // toAce() gives an empty result for a host it cannot convert, and the name is then used as it
    // stands.
    if (hostText.isEmpty())
        hostText = host.toLatin1();
    // Brackets keep the colons of an IPv6 address apart from the one before the port.
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        hostText = '[' + hostText + ']';
    // The port is named only when it is not the scheme's own: wss on 443 gives just the host, wss
    // on 8443 gives the host followed by ":8443".
    hostHeader_ = port == defaultPort ? hostText : hostText + ':' + QByteArray::number(port);

    // Four 32-bit numbers make the 16 random bytes the handshake calls for, sent as 24 base64
    // characters.
    quint32 keyBytes[4];
    QRandomGenerator::system()->fillRange(keyBytes);
    key_ = QByteArray(reinterpret_cast<const char*>(keyBytes), sizeof keyBytes).toBase64();

    socket_ = new QSslSocket(this);
    connect(socket_, &QSslSocket::readyRead, this, &WebSocketClient::onReadyRead);
    connect(socket_, &QSslSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(socket_, &QSslSocket::errorOccurred, this, &WebSocketClient::onSocketError);
    state_ = State::Connecting;
    // Covers the name lookup, the TCP connection and, for wss, the TLS handshake as well, because
    // onConnected() is what cancels it.
    connectTimer_ =
        clock_.after(connectTimeoutMs, [this] { fail(WebSocketFailure::Kind::ConnectTimeout); });
    if (secure_) {
        QSslConfiguration config = tls;
        // Set after the copy, so the server's certificate is checked whatever mode the caller's
        // configuration holds.
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket_->setSslConfiguration(config);
        // For wss the signal is encrypted, not connected: the request carries the query with the
        // token and must not be written before TLS is up.
        connect(socket_, &QSslSocket::encrypted, this, &WebSocketClient::onConnected);
        socket_->connectToHostEncrypted(host, quint16(port));
    } else {
        connect(socket_, &QSslSocket::connected, this, &WebSocketClient::onConnected);
        socket_->connectToHost(host, quint16(port));
    }
}

void WebSocketClient::onConnected()
{
    if (state_ != State::Connecting)
        return;
    connectTimer_.cancel();
    // Moves are small and time-critical: no waiting to fill a segment.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    state_ = State::Handshaking;
    handshakeTimer_ = clock_.after(handshakeTimeoutMs,
                                   [this] { fail(WebSocketFailure::Kind::HandshakeTimeout); });
    QByteArray request;
    request.reserve(256 + resource_.size());
    request += "GET " + resource_ + " HTTP/1.1\r\n";
    request += "Host: " + hostHeader_ + "\r\n";
    request += "Upgrade: websocket\r\n";
    request += "Connection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + key_ + "\r\n";
    request += "Sec-WebSocket-Version: 13\r\n\r\n";
    socket_->write(request);
}

void WebSocketClient::onReadyRead()
{
    if (state_ == State::Done || state_ == State::Connecting)
        return;
    // Remembered before readHandshake() can change the state. If the reply ends exactly at its
    // blank line, no frame bytes have come and traffic() is not emitted.
    const bool handshaking = state_ == State::Handshaking;
    // A piece at a time, with the event loop running between pieces: a message of megabytes
    // that arrives at once does not hold up the window while it is read and checked.
    in_.append(socket_->read(readPieceBytes));
    if (handshaking)
        readHandshake();
    // Not an else branch: the server's first frames may share a piece with the end of its
    // handshake reply, and they are read in the same pass.
    if (state_ == State::Open || state_ == State::Closing) {
        // Any bytes at all prove the connection alive, also those of a frame still arriving.
        if (!handshaking || !in_.isEmpty())
            emit traffic();
        readFrames();
    }
    // The socket does not signal again for bytes it already holds, so the rest needs a call of its
    // own. readQueued_ keeps a readyRead in between from queueing a second one.
    if (state_ != State::Done && socket_->bytesAvailable() > 0 && !readQueued_) {
        readQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                readQueued_ = false;
                onReadyRead();
            },
            Qt::QueuedConnection);
    }
}

void WebSocketClient::readRest()
{
    // Reads on without returning to the event loop, because the socket is ending and both callers
    // finish right after. A close frame or a fault sets Done and stops it.
    while ((state_ == State::Open || state_ == State::Closing) && socket_->bytesAvailable() > 0) {
        in_.append(socket_->read(readPieceBytes));
        readFrames();
    }
}

void WebSocketClient::readHandshake()
{
    // Called again for each piece until the blank line arrives; until then in_ just grows, up to
    // the limit below.
    const qsizetype end = in_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (in_.size() > maxHandshakeBytes)
            fail(WebSocketFailure::Kind::BadHandshake);
        return;
    }
    // Splitting at "\n" leaves a "\r" on each line, which the trimming below removes.
    const QList<QByteArray> lines = in_.left(end).split('\n');
    // Only the reply and its blank line are removed. What follows already belongs to the first
    // frames and must stay in in_.
    in_.remove(0, end + 4);

    // Status line: "HTTP/1.1 101 Switching Protocols".
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool numeric = false;
    // value() yields an empty array for a missing field, so a status line without a code fails the
    // number test instead of reading past the list.
    const int code = status.value(1).toInt(&numeric);
    if (!status.value(0).startsWith("HTTP/") || !numeric || code < 100 || code > 999) {
        fail(WebSocketFailure::Kind::BadHandshake);
        return;
    }
    if (code != 101) {
        // The status is passed on so that the owner can tell a refusal, such as 401, from a server
        // that is not working.
        fail(WebSocketFailure::Kind::HttpStatus, code);
        return;
    }
    bool upgrade = false, connection = false, accepted = false, extras = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value.compare("websocket", Qt::CaseInsensitive) == 0;
        else if (name == "connection")
            connection = headerHasToken(value, "upgrade");
        else if (name == "sec-websocket-accept")
            accepted = value == acceptFor(key_);
        // Nothing was asked for, so a server that picks an extension or a subprotocol
        // speaks something this client cannot read.
        else if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol")
            extras = true;
    }
    // Each flag starts false, so a missing header fails the handshake just as a wrong value does.
    if (!upgrade || !connection || !accepted || extras) {
        fail(WebSocketFailure::Kind::BadHandshake, code);
        return;
    }
    handshakeTimer_.cancel();
    // Set before the signal, so a receiver of opened() can send at once.
    state_ = State::Open;
    emit opened();
}

void WebSocketClient::readFrames()
{
    // Counts the bytes of whole frames handled. They are removed together at the end, which spares
    // moving the rest of the buffer after each small frame.
    qsizetype pos = 0;
    while (state_ == State::Open || state_ == State::Closing) {
        const qsizetype available = in_.size() - pos;
        if (available < 2)
            break;
        const auto* p = reinterpret_cast<const uchar*>(in_.constData() + pos);
        const bool fin = p[0] & 0x80;
        const bool reserved = p[0] & 0x70;
        const quint8 opcode = p[0] & 0x0F;
        const bool masked = p[1] & 0x80;
        quint64 length = p[1] & 0x7F;
        qsizetype header = 2;
        // Up to 125 the seven bits are the length itself. 126 means that two more bytes hold it,
        // high byte first, so 01 00 is 256; 127 means eight more bytes.
        if (length == 126) {
            if (available < 4)
                break;
            length = quint64(p[2]) << 8 | p[3];
            header = 4;
        } else if (length == 127) {
            if (available < 10)
                break;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | p[i];
            header = 10;
        }
        const bool control = opcode & 0x8;
        // A server never masks; no extension was agreed, so no reserved bit may be set. A
        // message is continued only while one is open, and begun only while none is.
        if (masked || reserved || (control && (!fin || length > 125)) ||
            (!control && (opcode > Binary || (opcode == Continuation) != inMessage_))) {
            // The last test compares two truths: a continuation with no message open differs, and
            // so does a new text frame inside an open message. Both end with 1002, protocol error.
            failConnection(1002);
            break;
        }
        // Judged from the header alone, before the payload is collected. Subtracting from the
        // limit, rather than adding to the length, keeps a length near the top of 64 bits from
        // wrapping round.
        if (!control &&
            length > quint64(maxMessageBytes) - quint64(inMessage_ ? message_.size() : 0)) {
            failConnection(1009);
            break;
        }
        const char* payload = in_.constData() + pos + header;
        const qsizetype arrived = qsizetype(std::min<quint64>(length, quint64(available - header)));
        // Text is checked as it arrives, so that a fault ends the connection at once and no
        // long message is checked in one piece when its last byte comes.
        const bool text = opcode == Text || (opcode == Continuation && messageIsText_);
        if (text) {
            // Reset only at the start of a new text message. A continuation keeps the state,
            // because a character may be split between two frames.
            if (opcode == Text && checkedPayload_ == 0)
                utf8_.reset();
            // Only bytes not seen in an earlier pass are checked: with 1000 checked and 1500
            // arrived, 500 are fed. A message that ends in the middle of a character is refused
            // with 1007.
            if (!utf8_.feed(QByteArrayView(payload + checkedPayload_, arrived - checkedPayload_)) ||
                (arrived == qsizetype(length) && fin && !utf8_.complete())) {
                failConnection(1007);
                break;
            }
            checkedPayload_ = arrived;
        }
        // pos still points at this frame's header, so the next pass reads the header again and
        // goes on from checkedPayload_.
        if (arrived < qsizetype(length))
            break;
        checkedPayload_ = 0;
        pos += header + qsizetype(length);
        // payload points into in_, which is why in_ is not trimmed until the loop has ended.
        if (!handleFrame(opcode, fin, payload, qsizetype(length)))
            break;
    }
    if (state_ == State::Done)
        in_.clear();
    else
        in_.remove(0, pos);
}

bool WebSocketClient::handleFrame(quint8 opcode, bool fin, const char* payload, qsizetype length)
{
    switch (opcode) {
    case Text:
    case Binary:
        messageIsText_ = opcode == Text;
        if (fin) {
            // While Closing, messages are still read, to reach the server's close frame, but no
            // longer passed on. Binary messages are read and dropped in every state.
            if (messageIsText_ && state_ == State::Open)
                emit textMessage(QByteArray(payload, length));
        } else {
            inMessage_ = true;
            // Copied, because the frame's bytes leave in_ before the next part may arrive.
            message_ = QByteArray(payload, length);
        }
        break;
    case Continuation:
        message_.append(payload, length);
        if (fin) {
            inMessage_ = false;
            // Emptied before the signal, so the object is ready for a new message whatever the
            // receiver does.
            const QByteArray text = std::exchange(message_, {});
            if (messageIsText_ && state_ == State::Open)
                emit textMessage(text);
        }
        break;
    case Ping:
        // The payload goes back unchanged, as the protocol asks. readFrames() has already held it
        // to 125 bytes.
        writeFrame(Pong, QByteArrayView(payload, length));
        break;
    case Pong:
        break;
    case Close: {
        // A close frame carries either nothing or a code of two bytes, so a single byte is a
        // protocol error.
        if (length == 1) {
            failConnection(1002);
            return false;
        }
        // 1005 stands for a close without a code and is only reported, never sent.
        int code = 1005;
        QString reason;
        if (length >= 2) {
            // High byte first: 03 E8 is 3 * 256 + 232 = 1000.
            code = int(uchar(payload[0])) << 8 | uchar(payload[1]);
            reason = QString::fromUtf8(payload + 2, length - 2);
        }
        // In Closing this side has already sent its close frame, and a second one is not allowed.
        if (state_ == State::Open) {
            // Answer with the same code, as the closing handshake asks.
            if (length >= 2)
                writeFrame(Close, QByteArrayView(payload, 2));
            else
                writeFrame(Close, {});
        }
        finish(code, reason);
        return false;
    }
    // Reached by the unassigned control opcodes, 11 to 15; readFrames() has already refused the
    // unassigned data ones.
    default:
        failConnection(1002);
        return false;
    }
    // A receiver of textMessage() may have called close() or abort(), so the state is read again
    // before the loop goes on.
    return state_ == State::Open || state_ == State::Closing;
}

void WebSocketClient::writeFrame(quint8 opcode, QByteArrayView payload)
{
    if (!socket_)
        return;
    const qsizetype length = payload.size();
    QByteArray frame;
    // 14 is the longest header: two bytes, eight of extended length and four of mask. The unused
    // part is cut off at the end.
    frame.resize(14 + length);
    auto* out = reinterpret_cast<uchar*>(frame.data());
    qsizetype at = 0;
    // The top bit marks the last frame of a message; it is always set, as messages are sent in one
    // piece.
    out[at++] = 0x80 | opcode;
    if (length < 126) {
        out[at++] = 0x80 | uchar(length);
    } else if (length <= 0xFFFF) {
        // A payload of 200 bytes gets the marker 126 and then 00 C8. From 65536 bytes on, the
        // eight-byte form below is needed.
        out[at++] = 0x80 | 126;
        out[at++] = uchar(length >> 8);
        out[at++] = uchar(length);
    } else {
        out[at++] = 0x80 | 127;
        for (int shift = 56; shift >= 0; shift -= 8)
            out[at++] = uchar(quint64(length) >> shift);
    }
    // Every frame from a client is masked with a fresh, unpredictable key.
    uchar mask[4];
    const quint32 key = QRandomGenerator::system()->generate();
    std::memcpy(mask, &key, 4);
    std::memcpy(out + at, mask, 4);
    at += 4;
    const auto* in = reinterpret_cast<const uchar*>(payload.data());
    // The four mask bytes repeat along the payload: byte 5 uses mask[1].
    for (qsizetype i = 0; i < length; ++i)
        out[at + i] = in[i] ^ mask[i & 3];
    frame.resize(at + length);
    socket_->write(frame);
}

void WebSocketClient::sendText(QByteArrayView utf8)
{
    if (state_ == State::Open)
        writeFrame(Text, utf8);
}

void WebSocketClient::ping(QByteArrayView payload)
{
    // A control frame may carry at most 125 bytes, so a longer payload is cut.
    if (state_ == State::Open)
        writeFrame(Ping, payload.first(std::min<qsizetype>(payload.size(), 125)));
}

void WebSocketClient::close(quint16 code, const QString& reason)
{
    if (state_ != State::Open) {
        // Before the handshake is done there is nobody to send a close frame to, so the attempt is
        // dropped and neither closed() nor failed() follows.
        if (state_ != State::Closing && state_ != State::Done)
            abort();
        return;
    }
    QByteArray payload;
    payload.append(char(code >> 8)).append(char(code & 0xFF));
    // The code takes two of the 125 bytes a control frame may carry, which leaves 123 for the
    // reason.
    payload.append(reason.toUtf8().left(123));
    writeFrame(Close, payload);
    socket_->flush();
    state_ = State::Closing;
    // A server that never answers must not hold the object in Closing; after the wait the closing
    // is reported as 1006, an abnormal end.
    closeTimer_ = clock_.after(closeTimeoutMs, [this] { finish(1006, {}); });
}

void WebSocketClient::abort()
{
    // Set first, because aborting the socket can call onDisconnected() at once, which would report
    // an end the caller did not ask to hear of.
    state_ = State::Done;
    stopTimers();
    if (socket_)
        socket_->abort();
}

void WebSocketClient::onDisconnected()
{
    switch (state_) {
    case State::Connecting:
        fail(WebSocketFailure::Kind::Network);
        break;
    case State::Handshaking: {
        // A server that refuses may close right after its status line.
        const QList<QByteArray> status = in_.left(in_.indexOf('\n')).trimmed().split(' ');
        bool numeric = false;
        const int code = status.value(1).toInt(&numeric);
        // The line break shows that the status line is complete; a cut "HTTP/1.1 40" would
        // otherwise be taken for status 40. A 101 whose headers never finished counts as a bad
        // handshake.
        if (in_.contains('\n') && status.value(0).startsWith("HTTP/") && numeric && code != 101)
            fail(WebSocketFailure::Kind::HttpStatus, code);
        else
            fail(in_.isEmpty() ? WebSocketFailure::Kind::Network
                               : WebSocketFailure::Kind::BadHandshake);
        break;
    }
    case State::Open:
    case State::Closing:
        // What came before the end still counts: a last message, the server's close.
        readRest();
        // Does nothing if readRest() came upon the server's close frame, whose code has then been
        // reported already.
        finish(1006, {});
        break;
    default:
        break;
    }
}

void WebSocketClient::onSocketError()
{
    using Kind = WebSocketFailure::Kind;
    if (state_ == State::Connecting) {
        switch (socket_->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            fail(Kind::Refused);
            break;
        case QAbstractSocket::HostNotFoundError:
            fail(Kind::HostNotFound);
            break;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            fail(Kind::Tls);
            break;
        case QAbstractSocket::SocketTimeoutError:
            fail(Kind::ConnectTimeout);
            break;
        default:
            fail(Kind::Network);
            break;
        }
    } else if (state_ == State::Handshaking) {
        // Handled as a disconnection, so that a status line already received is still reported as
        // an HTTP status and not as a network failure.
        if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
            onDisconnected();
        else
            fail(WebSocketFailure::Kind::Network);
    } else if (state_ == State::Open || state_ == State::Closing) {
        // The error may be told before the last bytes have been read, and those can hold a message
        // or the server's close.
        readRest();
        finish(1006, {});
    }
}

void WebSocketClient::fail(WebSocketFailure::Kind kind, int status)
{
    if (state_ == State::Done)
        return;
    // Done comes before the socket is aborted, so signals from the abort cannot report a second
    // failure.
    state_ = State::Done;
    stopTimers();
    if (socket_)
        socket_->abort();
    emit failed(WebSocketFailure{kind, status});
}

void WebSocketClient::failConnection(quint16 code)
{
    if (state_ == State::Open) {
        // High byte first, as the protocol sends it: 1002 is 03 EA.
        const char payload[2] = {char(code >> 8), char(code & 0xFF)};
        writeFrame(Close, QByteArrayView(payload, 2));
    }
    // The closing is reported with this side's own code, without waiting for the server's answer.
    finish(code, {});
}

void WebSocketClient::finish(int code, const QString& reason)
{
    if (state_ == State::Done)
        return;
    state_ = State::Done;
    stopTimers();
    inMessage_ = false;
    message_.clear();
    // Lets a close frame still waiting in the buffer go out before the connection ends.
    if (socket_) {
        // The order matters: abort() here would throw away the close frame, while
        // disconnectFromHost() lets pending bytes go first. closed() does not wait for that, and
        // the later disconnected signal finds the state Done.
        socket_->flush();
        socket_->disconnectFromHost();
    }
    emit closed(code, reason);
}

void WebSocketClient::stopTimers()
{
    connectTimer_.cancel();
    handshakeTimer_.cancel();
    closeTimer_.cancel();
}

} // namespace velmora
