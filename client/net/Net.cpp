#include "net/Net.h"

#include "base/BuildConfig.h"
#include "net/WebSocketClient.h"

#include <QUrl>

namespace velmora {

namespace {

J networkError()
{
    return J{{QStringLiteral("error"), QStringLiteral("network")}};
}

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
    // No signal may reach a half-destroyed Net.
    for (WebSocketClient* client : findChildren<WebSocketClient*>())
        client->disconnect(this);
}

void Net::init()
{
    watchdog_ = clock_.every(watchdogTickMs, [this] { watchdogTick(); });
}

QStringList Net::endpointsFor(const QString& startupServer)
{
    return cleanEndpoints({startupServer, QString::fromUtf16(build::serverPrimary),
                           QString::fromUtf16(build::serverFallback)});
}

void Net::nextEndpoint()
{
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

QByteArray Net::formEncode(const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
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
    QString address = base;
    if (address.startsWith(u"https://"))
        address.replace(0, 8, QStringLiteral("wss://"));
    else if (address.startsWith(u"http://"))
        address.replace(0, 7, QStringLiteral("ws://"));
    return address + QStringLiteral("/ws?token=") + QString::fromLatin1(formEncode(token));
}

void Net::postToUi(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// HTTP

void Net::post(const QString& path, const J& body, Reply done, const QObject* context)
{
    attemptPost(path, body, false, std::move(done), context);
}

void Net::attemptPost(const QString& path, const J& body, bool retry, Reply done,
                      const QObject* context)
{
    QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    http_.post(
        QUrl(base() + path), Json::writeUtf8(body), QByteArrayLiteral("application/json"),
        [this, path, body, retry, done, guard, hasContext](const HttpResult& result) {
            if (std::optional<J> reply = HttpClient::replyObject(result)) {
                done(*reply);
                return;
            }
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
    http_.get(
        QUrl(base() + path),
        [done](const HttpResult& result) {
            done(HttpClient::replyObject(result).value_or(networkError()));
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
    QObject::connect(client, &WebSocketClient::opened, this, [this, client] { onOpened(client); });
    QObject::connect(client, &WebSocketClient::failed, this,
                     [this, client](const WebSocketFailure& f) { onFailed(client, f); });
    QObject::connect(client, &WebSocketClient::closed, this, [this, client] { onClosed(client); });
    QObject::connect(client, &WebSocketClient::textFrame, this, [this, client] {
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

void Net::onOpened(WebSocketClient* client)
{
    if (client != opening_)
        return;
    opening_ = nullptr;
    ws_ = client;
    lastMsgAt_ = clock_.now();
    postToUi([this] { emit opened(); });
}

void Net::onFailed(WebSocketClient* client, const WebSocketFailure& failure)
{
    client->deleteLater();
    if (client != opening_)
        return;
    opening_ = nullptr;
    if (failure.status == 401 || failure.status == 403) {
        want_ = false;
        reconnect_.cancel();
        const int status = failure.status;
        postToUi([this, status] { emit refused(status); });
        return;
    }
    nextEndpoint();
    lost();
}

void Net::onClosed(WebSocketClient* client)
{
    client->deleteLater();
    if (client == ws_) {
        lost();
        return;
    }
    // A connection let go by logout: its answering close is still reported.
    postToUi([this] { emit closed(); });
}

void Net::onTextMessage(const QByteArray& utf8)
{
    J m;
    try {
        m = asJ(Json::parseUtf8(utf8));
    } catch (const JsonParseError&) {
        return;
    }
    postToUi([this, m = std::move(m)] { emit message(m); });
}

void Net::lost()
{
    ws_ = nullptr;
    lastMsgAt_ = 0;
    postToUi([this] { emit closed(); });
    if (want_) {
        reconnect_ = clock_.after(reconnectDelayMs, [this] {
            if (want_)
                connect();
        });
    }
}

void Net::watchdogTick()
{
    if (!ws_)
        return;
    const qint64 silence = clock_.now() - lastMsgAt_;
    if (silence > abortAfterMs) {
        WebSocketClient* dead = ws_;
        dead->abort();
        dead->deleteLater();
        lost();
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
    reconnect_.cancel();
    if (ws_) {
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
