// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerKit.h"

#include "Hub.h"
#include "Log.h"
#include "PgCluster.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace velmora::server;

namespace velmora::test {

// Runs a server inside the test process and drives it with scripted clients over real HTTP and
// WebSocket connections. ServerFixture picks a database, starts the server on a manual clock and
// gathers its log; if either step fails it holds no server, only a reason to skip. Player first
// gets a token by registering or signing in, then opens its socket with it; from then on handlers
// append incoming messages to one list, which take() walks with a cursor. The waits run the Qt
// event loop, without which no message would be delivered.
bool onPostgres()
{
    return qEnvironmentVariable("VELMORA_TEST_DB") == u"postgresql"_s;
}

QString freshDatabase(const QTemporaryDir& dir, QString* skip)
{
    if (!onPostgres())
        return dir.filePath(u"server.db"_s);
    PgCluster* pg = PgCluster::instance(skip);
    // An empty string tells the fixture to stay without a server, with the reason already in
    // *skip.
    return pg ? pg->createDatabase() : QString();
}

ServerFixture::ServerFixture() : ServerFixture(Options{}) {}

ServerFixture::ServerFixture(const Options& options)
{
    database_ = options.database.isEmpty() ? freshDatabase(dir_, &skip_) : options.database;
    if (database_.isEmpty())
        return;
    Config config;
    config.port = 0;
    config.db = database_;
    config.addressLimit = options.addressLimit;
    config.owners = options.owners;
    Log::setLevel(LogLevel::Debug);
    // Set before the server is made, so that its starting lines are kept as well. The sink points
    // into this object, so the destructor has to remove it.
    Log::setSink([this](const QString& line) { log_.append(line); });
    auto server = std::make_unique<Server>(config, clock_);
    QString error;
    if (!server->start(&error)) {
        skip_ = u"the server did not start: "_s + error;
        return;
    }
    // Handed over only after a successful start, so ok() means a running server.
    server_ = std::move(server);
    // The counter lives in the lambda, so each fixture begins at 1 again.
    server_->hub().setSeeds([n = quint64(0)]() mutable { return ++n; });
}

ServerFixture::~ServerFixture()
{
    // The server goes first, while the sink and log_ can still take its last lines.
    server_.reset();
    Log::setSink({});
}

QString ServerFixture::url() const
{
    return server_ ? server_->url() : QString();
}

quint16 ServerFixture::port() const
{
    return server_ ? server_->port() : 0;
}

void ServerFixture::advance(qint64 ms, qint64 step)
{
    // Small steps give the sockets a chance to deliver between clock changes. advance(250) moves
    // the clock by 100, 100 and 50 ms, never beyond the total.
    for (qint64 done = 0; done < ms; done += step) {
        clock_.advance(qMin(step, ms - done));
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// Player

Player::Player(ServerFixture& server, QObject* parent) : QObject(parent), url_(server.url()) {}

Player::Player(const QString& url, QObject* parent) : QObject(parent), url_(url) {}

Player::~Player()
{
    if (ws_) {
        // Cut off first, so that abort() cannot call the handlers of a half-destroyed player.
        ws_->disconnect(this);
        ws_->abort();
        delete ws_;
    }
}

namespace {

Player::Reply finish(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 15 seconds. Without an HTTP answer the status stays 0. The timer is tied
    // to the loop and cannot fire after it is gone.
    QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would wait for the
    // timeout.
    if (!reply->isFinished())
        loop.exec();
    Player::Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    try {
        // A body that is no JSON leaves r.body empty; tests can still look at r.raw.
        r.body = asJ(Json::parseUtf8(r.raw));
    } catch (const JsonParseError&) {}
    reply->deleteLater();
    return r;
}

QNetworkAccessManager& http()
{
    static QNetworkAccessManager manager;
    return manager;
}

} // namespace

Player::Reply Player::post(const QString& path, const J& body)
{
    QNetworkRequest request(QUrl(url_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    return finish(http().post(request, Json::writeUtf8(body)));
}

Player::Reply Player::get(const QString& path)
{
    return finish(http().get(QNetworkRequest(QUrl(url_ + path))));
}

bool Player::signUp(const QString& who, const QString& password)
{
    QString address = QString::fromLatin1(who.toUtf8().toHex()).left(40) + u"@example.org"_s;
    const Reply r =
        post(u"/register"_s, J{{u"name"_s, who}, {u"password"_s, password}, {u"email"_s, address}});
    // Overwritten on refusal too, so a failed attempt loses the earlier token.
    token = r.body.str(u"token"_s);
    if (const std::optional<J> m = r.body.obj(u"me"_s))
        me = *m;
    name = who;
    return !token.isEmpty();
}

bool Player::signIn(const QString& who, const QString& password)
{
    const Reply r = post(u"/login"_s, J{{u"name"_s, who}, {u"password"_s, password}});
    token = r.body.str(u"token"_s);
    if (const std::optional<J> m = r.body.obj(u"me"_s))
        me = *m;
    name = who;
    return !token.isEmpty();
}

int Player::connectSocket()
{
    if (ws_) {
        // The old socket is silenced before the abort, or its disconnect would mark the new
        // connection as closed.
        ws_->disconnect(this);
        ws_->abort();
        ws_->deleteLater();
    }
    ws_ = new QWebSocket();
    // Only the connection state starts afresh. The received messages and the cursor stay, so
    // take() goes on after the last message taken.
    closed = false;
    refused_ = 0;
    opened_ = false;
    connect(ws_, &QWebSocket::connected, this, [this] { opened_ = true; });
    connect(ws_, &QWebSocket::textMessageReceived, this, [this](const QString& t) {
        try {
            received.append(asJ(Json::parse(t)));
        } catch (const JsonParseError&) {
            // Keeps the place of an unreadable message in the order, under a type of its own.
            received.append(J{{u"t"_s, u"(not json)"_s}});
        }
    });
    connect(ws_, &QWebSocket::disconnected, this, [this] {
        closed = true;
        closeCode = int(ws_->closeCode());
        closeReason = ws_->closeReason();
    });
    connect(ws_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                // Qt tells a refused handshake's status only in its error text.
                const QString e = ws_->errorString();
                const qsizetype at = e.indexOf(u"status code: "_s);
                // The text sought is 13 characters long, so the three after it are the status:
                // "status code: 401" gives 401. Other errors give -1, and the first error wins.
                if (refused_ == 0)
                    refused_ = at >= 0 ? e.mid(at + 13, 3).toInt() : -1;
            });
    QUrl url(QString(url_).replace(u"http"_s, u"ws"_s) + u"/ws"_s);
    url.setQuery(u"token="_s + QString::fromLatin1(QUrl::toPercentEncoding(token)));
    ws_->open(url);
    (void)QTest::qWaitFor([this] { return opened_ || refused_ != 0; }, 10'000);
    if (opened_)
        return 0;
    // -2 means that neither an opening nor an error came within ten seconds.
    return refused_ == 0 ? -2 : refused_;
}

bool Player::enter(const QString& who)
{
    if (!signUp(who))
        return false;
    if (connectSocket() != 0)
        return false;
    // Takes the hello, so later calls of take() start behind it.
    return !take(u"hello"_s).isEmpty();
}

void Player::close(int code, const QString& reason)
{
    if (!ws_)
        return;
    ws_->close(QWebSocketProtocol::CloseCode(code), reason);
    (void)QTest::qWaitFor([this] { return closed; }, 5000);
}

bool Player::isOpen() const
{
    return ws_ && ws_->state() == QAbstractSocket::ConnectedState;
}

void Player::send(const J& message)
{
    sendText(Json::write(message));
}

void Player::sendText(const QString& t)
{
    if (ws_)
        ws_->sendTextMessage(t);
}

J Player::take(const QString& type, int timeoutMs)
{
    J found;
    auto look = [&] {
        // With hello, info, room received and the cursor at 1, taking "room" moves it to 3, and
        // the info is no longer found by take(). When nothing matches, the cursor stays.
        for (int i = cursor_; i < received.size(); ++i) {
            if (received[i].str(u"t"_s) == type) {
                found = received[i];
                cursor_ = i + 1;
                return true;
            }
        }
        return false;
    };
    if (!look())
        (void)QTest::qWaitFor(look, timeoutMs);
    return found;
}

bool Player::sees(const QString& type, int timeoutMs)
{
    const int before = cursor_;
    // A message that is seen is also taken.
    const bool seen = !take(type, timeoutMs).isEmpty();
    if (!seen)
        cursor_ = before;
    return seen;
}

QList<J> Player::all(const QString& type) const
{
    QList<J> out;
    for (const J& m : received) {
        if (m.str(u"t"_s) == type)
            out.append(m);
    }
    return out;
}

J Player::record() const
{
    for (qsizetype i = received.size(); i-- > 0;) {
        const QString t = received[i].str(u"t"_s);
        if (t == u"room"_s || t == u"spectating"_s)
            return received[i].obj(u"room"_s).value_or(J{});
    }
    return {};
}

void Player::clear()
{
    received.clear();
    cursor_ = 0;
}

void Player::settle(int quietMs)
{
    // No list has this size, so there is at least one wait; another follows each wait in which
    // messages came.
    qsizetype count = -1;
    while (count != received.size()) {
        count = received.size();
        QTest::qWait(quietMs);
    }
}

QString text(const Value& v)
{
    return Json::write(v);
}

J obj(const QString& json)
{
    // A parse error is passed on to the caller, so the text has to be valid JSON.
    return asJ(Json::parse(json));
}

} // namespace velmora::test
