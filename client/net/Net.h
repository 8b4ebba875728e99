// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "net/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace velmora {

class WebSocketClient;
struct WebSocketFailure;

// What closed() tells of a closing.
struct ConnectionLoss
{
    // The connection had opened; false when an opening failed.
    bool wasOpen = false;
    // Another attempt follows: false after logout, whose close is still told.
    bool retrying = false;
    // The endpoint the connection went to.
    QString endpoint;
};

// The connection to the game server. Sign-in and registration are HTTP requests; everything
// after travels as JSON messages over one WebSocket opened with the sign-in token, each
// message one object whose type is in "t", written first. A watchdog pings a quiet
// connection and cuts a dead one, a lost connection is reopened after 3 seconds, and the
// endpoint rotates through a short list when one does not answer.
// Sockets and timers run on the UI thread's event loop; messages are parsed on a thread of
// Net's own. Every signal about the connection is posted in order of arrival, behind the
// messages received before it, and never emitted from inside socket handling, so a receiver
// may call back into Net freely.
class Net : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 reconnectDelayMs = 3'000;
    static constexpr qint64 watchdogTickMs = 5'000;
    static constexpr qint64 pingAfterMs = 12'000;
    static constexpr qint64 abortAfterMs = 30'000;

    using Reply = std::function<void(const J&)>;
    // A reply, and whether the server answered at all (any status, any body).
    using Answer = std::function<void(const J& reply, bool answered)>;

    // startupServer: the --server / VELMORA_SERVER property, tried before the built-in ones.
    // Without a clock, Net keeps real time of its own.
    explicit Net(const QString& startupServer = {}, Clock* clock = nullptr);
    // Exactly these endpoints, in this order (tests and tools).
    Net(const QStringList& endpoints, Clock& clock);
    ~Net() override;

    // The start-up endpoint, then the primary and the fallback; empty and repeated entries
    // left out, trailing "/" dropped.
    static QStringList endpointsFor(const QString& startupServer);

    QStringList endpoints() const { return endpoints_; }
    // The endpoint in use now.
    QString base() const { return endpoints_.value(current_); }
    int endpointIndex() const { return current_; }

    // The sign-in token. A credential: it is never logged or shown.
    const QString& token() const { return token_; }
    void setToken(const QString& token) { token_ = token; }

    const J& me() const { return me_; }
    void setMe(J me) { me_ = std::move(me); }

    // Whether a lost connection is reopened.
    bool wanted() const { return want_; }
    void setWanted(bool want) { want_ = want; }
    bool isOpen() const { return ws_ != nullptr; }
    // An opening is under way.
    bool isOpening() const { return opening_ != nullptr; }
    // Time of the connection's opening or of the last bytes it received (any frame, pongs
    // included); 0 when closed.
    qint64 lastMessageAt() const { return lastMsgAt_; }

    // Trusts a certificate authority beside the system's ones (a test's own). Checking
    // itself is never turned off.
    void addTrustedCa(const QSslCertificate& ca) { http_.addTrustedCa(ca); }
    HttpClient& http() { return http_; }

    // POST of body as JSON to base + path; done gets the reply object, or
    // {"error":"network"} after one retry at the next endpoint. A registration that may
    // have reached the server is retried as "/login", so it is never made twice.
    void post(const QString& path, const J& body, Reply done, const QObject* context = nullptr);
    // One GET of base + path; done gets the reply object or {"error":"network"}.
    void get(const QString& path, Reply done, const QObject* context = nullptr);
    void get(const QString& path, Answer done, const QObject* context = nullptr);

    // Opens the connection with the token, unless there is no token or a connection is
    // open or opening.
    void connect();
    // Ends the connection with 1000 "bye" and forgets the token and the player's record.
    void logout();
    // Builds the envelope {"t": type, ...fields} and writes it to the connection when one
    // is open; otherwise the message is dropped.
    void send(const QString& type, const J& fields = {});

    // Runs fn on the UI thread once everything already on its way from Net (messages being
    // parsed, news of the connection) has been delivered: a test's point of rest.
    void whenDelivered(std::function<void()> fn) { postToUi(std::move(fn)); }

    // A caller's own "t" replaces the type but keeps the first place.
    static QString envelope(const QString& type, const J& fields);
    // The WebSocket address for an endpoint: ws(s)://.../ws?token= and the token in the
    // HTML form encoding.
    static QString socketAddress(const QString& base, const QString& token);
    // application/x-www-form-urlencoded bytes of text's UTF-8.
    static QByteArray formEncode(const QString& text);

signals:
    // Every message send() built, whether or not a connection took it.
    void sent(const QString& text);
    // Every complete incoming message that parses, in order of arrival.
    void message(const J& m);
    // The connection opened (first or re-opened).
    void opened();
    // After every loss or closing of the connection and every failed opening, also the close
    // that follows logout.
    void closed(const velmora::ConnectionLoss& loss);
    // The server refused the connection with HTTP status 401 or 403; nothing is retried.
    void refused(int status);

private:
    void init();
    void nextEndpoint();
    void attemptPost(const QString& path, const J& body, bool retry, Reply done,
                     const QObject* context);
    void onOpened(WebSocketClient* client, const QString& endpoint);
    void onFailed(WebSocketClient* client, const WebSocketFailure& failure,
                  const QString& endpoint);
    void onClosed(WebSocketClient* client, const QString& endpoint);
    void onTextMessage(const QByteArray& utf8);
    void lost(bool wasOpen, const QString& endpoint);
    void postClosed(bool wasOpen, const QString& endpoint);
    void watchdogTick();
    // Runs fn on the UI thread after everything handed to the parsing thread before it.
    void postToUi(std::function<void()> fn);

    std::unique_ptr<Clock> ownClock_;
    // Parses messages off the UI thread, one at a time in order of arrival.
    std::unique_ptr<QThread> parser_;
    QObject* parserContext_ = nullptr;
    // Grows at every logout: what was received before it is no longer told.
    quint64 session_ = 0;
    Clock& clock_;
    HttpClient http_;
    QStringList endpoints_;
    int current_ = 0;
    QString token_;
    J me_;
    bool want_ = false;
    // The attempt in progress (opening) and the open connection; at most one is set.
    WebSocketClient* opening_ = nullptr;
    WebSocketClient* ws_ = nullptr;
    QString wsEndpoint_;
    qint64 lastMsgAt_ = 0;
    Clock::Timer watchdog_;
    Clock::Timer reconnect_;
};

} // namespace velmora
