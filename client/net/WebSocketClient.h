// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QSslSocket;

namespace velmora {

// Why opening a WebSocket failed. Only a server's HTTP answer carries a status.
struct WebSocketFailure
{
    enum class Kind {
        Refused,          // nothing listens at the address
        HostNotFound,     // the host name does not resolve
        Tls,              // TLS handshake failed, certificate not trusted or not for this host
        ConnectTimeout,   // no connection (with TLS) within the connection time-out
        HandshakeTimeout, // connected, but the server did not answer the upgrade in time
        HttpStatus,       // the server answered the upgrade with another status
        BadHandshake,     // the answer was not HTTP, or not a valid WebSocket upgrade
        Network,          // any other failure of the connection
    };
    Kind kind = Kind::Network;
    int status = 0; // the HTTP status of the server's answer; 0 when there was none
};

// Checks UTF-8 that arrives in pieces, a character possibly cut between two of them.
class Utf8Stream
{
public:
    void reset() { pendingSize_ = 0; }
    // False once the bytes fed since reset() cannot be the start of valid UTF-8.
    bool feed(QByteArrayView bytes);
    // Whether they end on a whole character.
    bool complete() const { return pendingSize_ == 0; }

private:
    // The start of a character cut at the end of the last piece.
    char pending_[4] = {};
    int pendingSize_ = 0;
};

// A small WebSocket client (RFC 6455) for text messages: the upgrade with its accept-key
// check, masked frames, fragmented messages joined into one, pings answered, close codes.
// Binary messages are read and dropped; a text message that is not UTF-8 ends the connection
// (1007). Certificates of wss:// servers are always checked.
// One object serves one connection attempt; it emits exactly one of failed() (before the
// connection opened) or closed() (after), unless abort() ends it first.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 connectTimeoutMs = 15'000;
    static constexpr qint64 handshakeTimeoutMs = 20'000;
    // How long a close we started waits for the server's answering close.
    static constexpr qint64 closeTimeoutMs = 5'000;
    // A message above this size ends the connection (close code 1009).
    static constexpr qsizetype maxMessageBytes = 16 * 1024 * 1024;
    static constexpr qsizetype maxHandshakeBytes = 64 * 1024;
    // Read and handled in one turn of the event loop at most.
    static constexpr qint64 readPieceBytes = 256 * 1024;

    explicit WebSocketClient(Clock& clock, QObject* parent = nullptr);
    ~WebSocketClient() override;

    // url is ws:// or wss://; tls adds trusted certificates for wss:// (peer checking is
    // forced on whatever it says).
    void open(const QUrl& url,
              const QSslConfiguration& tls = QSslConfiguration::defaultConfiguration());
    bool isOpen() const { return state_ == State::Open; }

    // Each is dropped unless the connection is open.
    void sendText(QByteArrayView utf8);
    void ping(QByteArrayView payload = {});
    // Starts the closing handshake; closed() follows with the server's answer (or 1006 when
    // it does not come within closeTimeoutMs).
    void close(quint16 code, const QString& reason);
    // Drops the connection at once; no signal follows.
    void abort();

    // The client's accept check, for a given key.
    static QByteArray acceptFor(QByteArrayView key);

signals:
    void opened();
    // Bytes from the server arrived on the open connection: any frame or part of one, pongs
    // included.
    void traffic();
    // A complete text message, as its UTF-8 bytes.
    void textMessage(const QByteArray& utf8);
    void failed(const WebSocketFailure& failure);
    // code is the server's close code, 1005 when its close carried none, 1006 when the
    // connection ended without a close, 1002/1007/1009 when this side ended it for a fault.
    void closed(int code, const QString& reason);

private:
    enum class State { Idle, Connecting, Handshaking, Open, Closing, Done };
    enum Opcode : quint8 {
        Continuation = 0x0,
        Text = 0x1,
        Binary = 0x2,
        Close = 0x8,
        Ping = 0x9,
        Pong = 0xA
    };

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void readHandshake();
    // Handles whatever is still buffered, when the connection has ended.
    void readRest();
    void readFrames();
    // Returns false when the connection ended while handling the frame.
    bool handleFrame(quint8 opcode, bool fin, const char* payload, qsizetype length);
    void writeFrame(quint8 opcode, QByteArrayView payload);
    void fail(WebSocketFailure::Kind kind, int status = 0);
    // Ends an open connection: sends a close with code (unless 0), then reports closed().
    void failConnection(quint16 code);
    void finish(int code, const QString& reason);
    void stopTimers();

    Clock& clock_;
    QSslSocket* socket_ = nullptr;
    State state_ = State::Idle;
    bool secure_ = false;
    QByteArray key_;
    QByteArray resource_;
    QByteArray hostHeader_;
    QByteArray in_;
    bool readQueued_ = false;
    QByteArray message_;
    bool inMessage_ = false;
    bool messageIsText_ = false;
    // The text message being read, checked as its bytes arrive; how many payload bytes of the
    // frame at the front of in_ have been checked.
    Utf8Stream utf8_;
    qsizetype checkedPayload_ = 0;
    Clock::Timer connectTimer_;
    Clock::Timer handshakeTimer_;
    Clock::Timer closeTimer_;
};

} // namespace velmora
