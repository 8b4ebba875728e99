// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Net.h"

#include "base/BuildConfig.h"
#include "net/WebSocketClient.h"

#include <QUrl>

namespace velmora {

namespace {

// Reaches a game server over two channels: HTTP requests answered with a JSON object, and one
// WebSocket whose messages are parsed on a second thread. A socket attempt starts in connect() as
// opening_, becomes ws_ once open, and when it is lost, lost() tells of it and schedules the next
// attempt. Parsed messages and news of the connection both go through the parsing thread's queue
// before they are emitted, which keeps them in order. The token must be set before connect(), and
// session_ separates what was received before a logout from what came later.
J networkError()
{
    return J{{QStringLiteral("error"), QStringLiteral("network")}};
}

// Trimming comes before the duplicate test, so "a//" and " a" count as one entry and the first
// keeps its place. An entry of slashes alone shrinks to nothing and is left out.
QStringList cleanEndpoints(const QStringList& candidates)
{
    QStringList out;
    for (QString url : candidates) {
        url = url.trimmed();
        while (url.endsWith(u'/'))
            url.chop(1);
        if (!url.isEmpty() && !out.contains(url))
            out.append(url);
    }
    return out;
}

} // namespace

// Members are initialised in the order the class declares them, so ownClock_ must stay declared
// before clock_, and clock_ before http_. A clock passed in has to outlive this object, since only
// a reference is kept.
Net::Net(const QString& startupServer, Clock* clock)
    : ownClock_(clock ? nullptr : std::make_unique<RealClock>()),
      clock_(clock ? *clock : *ownClock_), http_(clock_), endpoints_(endpointsFor(startupServer))
{
    init();
}

Net::Net(const QStringList& endpoints, Clock& clock)
    : clock_(clock), http_(clock_), endpoints_(cleanEndpoints(endpoints))
{
    init();
}

Net::~Net()
{
    // No signal may reach a half-destroyed Net. Whatever the parsing thread still holds is
    // dropped with it; what it already posted is dropped with this object.
    for (WebSocketClient* client : findChildren<WebSocketClient*>())
        client->disconnect(this);
    // The thread has to be finished before anything it uses goes away: its tasks hold this
    // object's pointer, and wait() returns only when none is running.
    parser_->quit();
    parser_->wait();
    // Has no parent to delete it, and belongs to the parsing thread, so it can be deleted from
    // here only after that thread has ended.
    delete parserContext_;
}

void Net::init()
{
    watchdog_ = clock_.every(watchdogTickMs, [this] { watchdogTick(); });
    parser_ = std::make_unique<QThread>();
    parser_->setObjectName(QStringLiteral("velmora-messages"));
    // Created without a parent because Qt refuses to move an object that has one to another
    // thread.
    parserContext_ = new QObject;
    parserContext_->moveToThread(parser_.get());
    parser_->start();
}

QStringList Net::endpointsFor(const QString& startupServer)
{
    return cleanEndpoints({startupServer, QString::fromUtf16(build::serverPrimary),
                           QString::fromUtf16(build::serverFallback)});
}

void Net::nextEndpoint()
{
    // The test also prevents a division by zero. With three endpoints the index runs 0, 1, 2 and
    // back to 0; with none it stays 0 and base() is empty.
    if (!endpoints_.isEmpty())
        current_ = (current_ + 1) % int(endpoints_.size());
}

QString Net::envelope(const QString& type, const J& fields)
{
    J message{{QStringLiteral("t"), type}};
    for (const auto& [key, value] : fields.entries())
        message.put(key, value);
    return Json::write(message);
}

// Works on UTF-8 bytes, not characters: "é" is C3 A9 and becomes "%C3%A9", while a space becomes
// "+".
QByteArray Net::formEncode(const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Room for the worst case, in which every byte turns into three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = uchar(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '.' || b == '-' || b == '*' || b == '_') {
            out += char(b);
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

QString Net::socketAddress(const QString& base, const QString& token)
{
    // An address with another scheme passes unchanged, and WebSocketClient::open() then accepts it
    // only if it is ws or wss.
    QString address = base;
    if (address.startsWith(u"https://"))
        address.replace(0, 8, QStringLiteral("wss://"));
    else if (address.startsWith(u"http://"))
        address.replace(0, 7, QStringLiteral("ws://"));
    return address + QStringLiteral("/ws?token=") + QString::fromLatin1(formEncode(token));
}

void Net::postToUi(std::function<void()> fn)
{
    // Two hops: the first waits behind the messages already queued for parsing, the second brings
    // fn back to this object's thread. A direct post would let a closing overtake a message
    // received before it.
    QMetaObject::invokeMethod(
        parserContext_,
        [this, fn = std::move(fn)]() mutable {
            QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// HTTP

void Net::post(const QString& path, const J& body, Reply done, const QObject* context)
{
    attemptPost(path, body, false, std::move(done), context);
}

void Net::attemptPost(const QString& path, const J& body, bool retry, Reply done,
                      const QObject* context)
{
    // A null guard alone could mean either that no context was given or that it has been
    // destroyed. hasContext tells the two apart, so a request without a context is still retried.
    QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    http_.post(
        QUrl(base() + path), Json::writeUtf8(body), QByteArrayLiteral("application/json"),
        [this, path, body, retry, done, guard, hasContext](const HttpResult& result) {
            if (std::optional<J> reply = HttpClient::replyObject(result)) {
                done(*reply);
                return;
            }
            // Done after the second failure too, so the next request starts at another endpoint
            // than the one that just failed.
            nextEndpoint();
            if (retry) {
                done(networkError());
                return;
            }
            if (hasContext && !guard)
                return;
            // A registration that may have reached the server is not sent twice: its
            // retry signs in with the same name and password.
            QString retryPath = path;
            if (path == u"/register" && result.mayHaveReached())
                retryPath = QStringLiteral("/login");
            attemptPost(retryPath, body, true, done, guard.data());
        },
        context);
}

void Net::get(const QString& path, Reply done, const QObject* context)
{
    get(path, Answer([done](const J& reply, bool) { done(reply); }), context);
}

void Net::get(const QString& path, Answer done, const QObject* context)
{
    http_.get(
        QUrl(base() + path),
        [done](const HttpResult& result) {
            // A reply that was too large still proves that the server answered, so the flag is
            // true although the request failed.
            done(HttpClient::replyObject(result).value_or(networkError()),
                 result.ok() || result.failure == HttpResult::Failure::TooLarge);
        },
        context);
}

// WebSocket

void Net::connect()
{
    if (token_.isEmpty() || ws_ || opening_)
        return;
    want_ = true;
    reconnect_.cancel();
    auto* client = new WebSocketClient(clock_, this);
    opening_ = client;
    // Kept by value because a failing POST may move base() on before this attempt ends, and the
    // report must name the endpoint really used.
    const QString endpoint = base();
    QObject::connect(client, &WebSocketClient::opened, this,
                     [this, client, endpoint] { onOpened(client, endpoint); });
    QObject::connect(
        client, &WebSocketClient::failed, this,
        [this, client, endpoint](const WebSocketFailure& f) { onFailed(client, f, endpoint); });
    QObject::connect(client, &WebSocketClient::closed, this,
                     [this, client, endpoint] { onClosed(client, endpoint); });
    // Any bytes prove the connection alive, pongs included: a quiet server that answers the
    // watchdog's pings keeps its connection.
    QObject::connect(client, &WebSocketClient::traffic, this, [this, client] {
        // A client let go by logout can still deliver bytes while it closes; they must not count
        // for a newer connection.
        if (client == ws_)
            lastMsgAt_ = clock_.now();
    });
    QObject::connect(client, &WebSocketClient::textMessage, this,
                     [this, client](const QByteArray& utf8) {
                         if (client == ws_)
                             onTextMessage(utf8);
                     });
    client->open(QUrl(socketAddress(base(), token_)), http_.tlsConfiguration());
}

void Net::onOpened(WebSocketClient* client, const QString& endpoint)
{
    if (client != opening_)
        return;
    opening_ = nullptr;
    ws_ = client;
    wsEndpoint_ = endpoint;
    // Silence is counted from the opening. Left at 0, the first watchdog tick could take a new
    // connection for a dead one.
    lastMsgAt_ = clock_.now();
    postToUi([this] { emit opened(); });
}

void Net::onFailed(WebSocketClient* client, const WebSocketFailure& failure,
                   const QString& endpoint)
{
    client->deleteLater();
    if (client != opening_)
        return;
    opening_ = nullptr;
    // The server was reached and turned the token down, so no endpoint is changed and no attempt
    // is scheduled.
    if (failure.status == 401 || failure.status == 403) {
        want_ = false;
        reconnect_.cancel();
        const int status = failure.status;
        postToUi([this, status] { emit refused(status); });
        return;
    }
    nextEndpoint();
    lost(false, endpoint);
}

void Net::onClosed(WebSocketClient* client, const QString& endpoint)
{
    client->deleteLater();
    if (client == ws_) {
        // The endpoint stays the same here: only a failed opening or a failed POST moves on to the
        // next one.
        lost(true, endpoint);
        return;
    }
    // A connection let go by logout: its answering close is still reported.
    postClosed(true, endpoint);
}

// Parsed on the parsing thread: a long message costs the UI thread nothing but its handling.
void Net::onTextMessage(const QByteArray& utf8)
{
    // Taken on arrival and compared again just before the emit, so a message still being parsed
    // when logout() runs is dropped.
    const quint64 session = session_;
    QMetaObject::invokeMethod(
        parserContext_,
        [this, utf8, session] {
            J m;
            try {
                m = asJ(Json::parseUtf8(utf8));
            } catch (const JsonParseError&) {
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this, session, m = std::move(m)] {
                    if (session == session_)
                        emit message(m);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Net::lost(bool wasOpen, const QString& endpoint)
{
    ws_ = nullptr;
    lastMsgAt_ = 0;
    postClosed(wasOpen, endpoint);
    if (want_) {
        reconnect_ = clock_.after(reconnectDelayMs, [this] {
            // Asked again when the timer fires, because setWanted(false) does not cancel a timer
            // already running.
            if (want_)
                connect();
        });
    }
}

// Whether another attempt follows is read when the closing is told: a logout in between (a
// `banned` message received just before the close) means none does.
void Net::postClosed(bool wasOpen, const QString& endpoint)
{
    // want_ alone is not enough: after a logout and a new sign-in it is true again, though the old
    // connection is not the one being retried.
    const quint64 session = session_;
    postToUi([this, wasOpen, endpoint, session] {
        emit closed(ConnectionLoss{wasOpen, want_ && session == session_, endpoint});
    });
}

void Net::watchdogTick()
{
    if (!ws_)
        return;
    // With the last bytes at 0 s and ticks every 5 s, pings go out at 15, 20, 25 and 30 s, and the
    // connection is cut at 35 s, as exactly 30 is not yet over the limit.
    const qint64 silence = clock_.now() - lastMsgAt_;
    if (silence > abortAfterMs) {
        WebSocketClient* dead = ws_;
        // abort() emits no closed(), so the loss has to be told here through lost().
        dead->abort();
        dead->deleteLater();
        lost(true, wsEndpoint_);
    } else if (silence > pingAfterMs) {
        ws_->ping();
    }
}

void Net::send(const QString& type, const J& fields)
{
    const QString text = envelope(type, fields);
    if (ws_)
        ws_->sendText(text.toUtf8());
    emit sent(text);
}

void Net::logout()
{
    want_ = false;
    ++session_;
    reconnect_.cancel();
    if (ws_) {
        // The client is not deleted here: it still waits for the server's close, and onClosed()
        // deletes it when its closing is reported.
        ws_->close(1000, QStringLiteral("bye"));
        ws_ = nullptr;
    }
    if (opening_) {
        // An opening in progress would otherwise become a live connection with no token.
        opening_->abort();
        opening_->deleteLater();
        opening_ = nullptr;
    }
    lastMsgAt_ = 0;
    token_.clear();
    me_ = J{};
}

} // namespace velmora
