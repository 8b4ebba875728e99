// SPDX-License-Identifier: GPL-3.0-or-later
#include "Server.h"

#include "Accounts.h"
#include "Bus.h"
#include "Db.h"
#include "Front.h"
#include "Hub.h"
#include "Log.h"
#include "Secrets.h"

#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// Builds one server process from its parts and passes HTTP and WebSocket traffic to them. start
// creates the parts in the order in which they need each other and opens the port last. HTTP
// requests go through route to the accounts or the hub. A WebSocket upgrade first has its token
// checked; the opened socket is then wrapped in a WebSocketPeer, which passes incoming text to the
// hub and writes out what the hub sends. peers_ keeps track of these wrappers so that the
// destructor can cut them off before the hub goes.
constexpr qint64 maxIncomingMessage = 64 * 1024;
// A client that lets this much pile up unread is cut off rather than held in memory.
constexpr qint64 maxUnsent = 8 * 1024 * 1024;
// Milliseconds between two looks at whether a connection has been heard from.
constexpr int idleCheckMs = 30'000;

// A WebSocket as the hub sees it.
class WebSocketPeer : public QObject, public Peer
{
public:
    WebSocketPeer(QWebSocket* ws, Hub& hub, const Front::Upgrade& up, QObject* parent)
        : QObject(parent), ws_(ws), hub_(hub)
    {
        // The socket becomes a child of the peer, so deleting the peer deletes the socket too.
        ws_->setParent(this);
        ws_->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessage));
        ws_->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessage));
        connect(ws_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            heard_ = true;
            hub_.receive(session_, text);
        });
        connect(ws_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
            heard_ = true;
            // The content of a binary message is not passed on; the hub gets the fixed word
            // "binary" in its place and deals with it as with other text.
            hub_.receive(session_, u"binary"_s);
        });
        connect(ws_, &QWebSocket::pong, this, [this] { heard_ = true; });
        connect(ws_, &QWebSocket::disconnected, this, [this] {
            // session_ is emptied before the hub is told, so the hub hears of the end of a session
            // once at most.
            Session* s = std::exchange(session_, nullptr);
            if (s)
                hub_.closed(s, int(ws_->closeCode()), ws_->closeReason());
            // Deletion waits for the event loop, because this runs inside a signal of the socket
            // that the peer owns.
            deleteLater();
        });
        // A connection that stays silent through two checks, pinged in between, is dead.
        idle_.setInterval(idleCheckMs);
        connect(&idle_, &QTimer::timeout, this, [this] {
            // Anything heard since the last check, a pong included, starts the count again. For a
            // client last heard just before the check at 30 s, that check clears heard_, those at
            // 60 s and 90 s send pings, and the one at 120 s aborts.
            if (heard_) {
                heard_ = false;
                quiet_ = 0;
                return;
            }
            if (++quiet_ >= 3)
                ws_->abort();
            else
                ws_->ping();
        });
        idle_.start();
        // Comes last, when the signals are connected and the timer runs, because it hands this
        // object to the hub as the way to reach the client.
        session_ = hub_.open(this, up.account, up.tokenKey, up.address);
    }

    void send(const QString& text) override
    {
        if (ws_->bytesToWrite() > maxUnsent) {
            // abort drops the connection at once, while a normal close would still have to get
            // through the same backlog.
            ws_->abort();
            return;
        }
        ws_->sendTextMessage(text);
    }

    void close(int code, const QString& reason) override
    {
        // Starts the closing handshake only. The session ends and the peer is deleted later, when
        // the socket reports that it is disconnected.
        ws_->close(QWebSocketProtocol::CloseCode(code), reason);
    }

    // The hub is going away: nothing more reaches it.
    void detach()
    {
        session_ = nullptr;
        // Deleting the socket closes it, and without this its signals could still run the handlers
        // above, which use the hub.
        disconnect(ws_, nullptr, this, nullptr);
        idle_.stop();
    }

private:
    QWebSocket* ws_;
    Hub& hub_;
    Session* session_ = nullptr;
    QTimer idle_;
    bool heard_ = true;
    int quiet_ = 0;
};

} // namespace

Server::Server(const Config& config, Clock& clock, QObject* parent)
    : QObject(parent), config_(config), clock_(clock)
{}

// The front is closed and the password jobs are finished while the hub and the accounts still
// exist. The peers are deleted by hand because QObject would delete them as children only after
// the members, and with them the hub they refer to, are gone.
Server::~Server()
{
    if (front_)
        front_->close();
    if (passwords_)
        passwords_->wait();
    for (const QPointer<QObject>& p : peers_) {
        if (p) {
            // The cast holds because onWebSocket puts nothing but WebSocketPeer objects into
            // peers_.
            static_cast<WebSocketPeer*>(p.data())->detach();
            delete p.data();
        }
    }
    // The hub goes before the accounts and storage it uses.
    front_.reset();
    hub_.reset();
    accounts_.reset();
    passwords_.reset();
    bus_.reset();
    db_.reset();
}

// Each step that fails returns false at once and leaves the parts built so far to the destructor.
bool Server::start(QString* error)
{
    if (!secrets::init()) {
        *error = u"libsodium cannot start"_s;
        return false;
    }
    const QString database = config_.db.isEmpty() ? Config::defaultDatabase() : config_.db;
    db_ = Db::open(database, error);
    if (!db_)
        return false;
    logInfo(u"database: "_s + Db::describe(database));
    if (!db_->migrate(error))
        return false;
    // The random identifier, 16 hex characters, is made anew at each start.
    bus_ = std::make_unique<Bus>(*db_, secrets::randomId(8));
    if (!bus_->start()) {
        *error = u"cannot listen for the other server processes"_s;
        return false;
    }
    // Made before the hub and the accounts, which both keep working with this one pool and so
    // share its limit.
    passwords_ = std::make_unique<PasswordWork>();
    hub_ = std::make_unique<Hub>(config_, *db_, *bus_, clock_, *passwords_);
    if (!hub_->start()) {
        *error = u"cannot register this process in the database"_s;
        return false;
    }
    accounts_ = std::make_unique<Accounts>(config_, *db_, clock_, *passwords_);
    // Lets the accounts ask the hub for an account's record without knowing the hub. It goes
    // through hub_, so it may be called only while the hub exists.
    accounts_->record = [this](qint64 account) { return hub_->me(account); };

    front_ = std::make_unique<Front>(config_);
    front_->onRequest = [this](const HttpRequest& request, Front::Respond respond) {
        route(request, std::move(respond));
    };
    front_->onUpgrade = [this](const HttpRequest& request) {
        // The token comes in the query of the upgrade request. A status of 0 means that it was
        // accepted; any other is logged and handed to the front as the refusal.
        const Accounts::Check c = accounts_->check(request.query(u"token"_s));
        Front::Upgrade up;
        up.status = c.status;
        up.account = c.account;
        up.tokenKey = c.key;
        if (c.status != 0)
            logInfo(u"a WebSocket from "_s + request.address + u" refused with "_s +
                    QString::number(c.status));
        return up;
    };
    front_->onWebSocket = [this](QWebSocket* ws, const Front::Upgrade& up) {
        // Peers delete themselves when their socket closes and leave null entries behind. Clearing
        // them here keeps the list from growing with every connection ever made.
        std::erase_if(peers_, [](const QPointer<QObject>& p) { return p.isNull(); });
        peers_.emplace_back(new WebSocketPeer(ws, *hub_, up, this));
    };
    // The port opens only after the handlers are set and all parts exist, so the first request
    // already finds them.
    if (!front_->listen(error))
        return false;
    logInfo(u"listening on "_s + url());
    return true;
}

// 0 until start has created the front.
quint16 Server::port() const
{
    return front_ ? front_->port() : 0;
}

QString Server::url() const
{
    // A copy, so that the port reported by the front can take the place of the configured one in
    // the text.
    Config shown = config_;
    shown.port = port();
    return (config_.tls() ? u"https://"_s : u"http://"_s) + shown.listenText();
}

void Server::route(const HttpRequest& request, std::function<void(const HttpReply&)> respond)
{
    const QString& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    // Only the path is logged, since the query can carry a sign-in token.
    logDebug(u"http "_s + QString::fromLatin1(request.method) + u' ' + path + u" from "_s +
             request.address);
    if (path == u"/register"_s || path == u"/login"_s) {
        if (!post) {
            respond(HttpReply::error(405, u"unknown"_s));
            return;
        }
        // respond is moved into the accounts, which answer from here on, so it must not be used
        // again in this function.
        if (path == u"/register"_s)
            accounts_->registerAccount(request, std::move(respond));
        else
            accounts_->login(request, std::move(respond));
        return;
    }
    // Another method on this path or on /ping falls through to the 404 at the end, unlike /login
    // and the voice paths, which answer 405.
    if (path == u"/version"_s && get) {
        respond(HttpReply::json(Json::writeUtf8(J{{u"version"_s, config_.clientVersion},
                                                  {u"code"_s, config_.clientCode},
                                                  {u"site"_s, config_.site}})));
        return;
    }
    if (path == u"/ping"_s && get) {
        respond(HttpReply::json("{}"));
        return;
    }
    if (path == u"/voice/chunks"_s || path == u"/voice/chunk"_s) {
        const bool upload = path == u"/voice/chunk"_s;
        // The upload takes POST only and the listing GET or HEAD; a GET of /voice/chunk, for
        // instance, gets 405 before its token is looked at.
        if (upload ? !post : !get) {
            respond(HttpReply::error(405, u"unknown"_s));
            return;
        }
        const Accounts::Check c = accounts_->check(request.query(u"token"_s));
        if (c.status != 0) {
            // 403 is reported as a ban; every other refusal reads as a missing token.
            respond(HttpReply::error(c.status, c.status == 403 ? u"banned"_s : u"no_token"_s));
            return;
        }
        bool ok = false;
        const qint64 after = request.query(u"after"_s).toLongLong(&ok);
        // The hub is given the token's key, not the token itself. A missing or malformed after
        // counts as 0.
        const Hub::HttpAnswer a =
            upload ? hub_->voiceUpload(c.key, request.query(u"room"_s), request.body)
                   : hub_->voiceChunks(c.key, request.query(u"room"_s), ok ? after : 0);
        respond(HttpReply::json(a.body, a.status));
        return;
    }
    respond(HttpReply::error(404, u"unknown"_s));
}

} // namespace velmora::server
