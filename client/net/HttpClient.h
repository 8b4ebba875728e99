// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"
#include "common/Json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QNetworkReply;

namespace velmora {

// What one HTTP exchange gave: the server's reply (any status), or why there was none.
struct HttpResult
{
    enum class Failure {
        None,
        Refused,        // nothing listens at the address
        HostNotFound,   // the host name does not resolve
        Tls,            // TLS handshake failed or the certificate was not trusted
        ConnectTimeout, // no connection within the connection time-out
        NotSent,        // any other failure before the request went out (no route, ...)
        ReplyTimeout,   // the request went out but no reply came within the request time-out
        TooLarge,       // the reply was larger than the client reads
        Network,        // the connection failed after the request went out
    };
    Failure failure = Failure::None;
    int status = 0;
    QByteArray body;
    QByteArray contentType;

    bool ok() const { return failure == Failure::None; }
    // False when the request certainly never reached the server.
    bool mayHaveReached() const;
};

// The one HTTP client: a connection time-out (15 s) and a request time-out (20 s) on the
// clock, certificates always checked, no redirects followed. Replies come on the event loop.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 connectTimeoutMs = 15'000;
    static constexpr qint64 requestTimeoutMs = 20'000;
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

    using Done = std::function<void(const HttpResult&)>;

    explicit HttpClient(Clock& clock, QObject* parent = nullptr);
    ~HttpClient() override;

    // Certificates trusted beside the system's own (a test's own authority).
    void addTrustedCa(const QSslCertificate& ca);
    // Requests still waiting for their reply.
    qsizetype pending() const { return qsizetype(pending_.size()); }
    // The TLS settings every connection uses, WebSocket ones included.
    QSslConfiguration tlsConfiguration() const;

    // done is called once, unless context is given and destroyed before the reply.
    void get(const QUrl& url, Done done, const QObject* context = nullptr);
    void post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, Done done,
              const QObject* context = nullptr);

    // The reply body as an object: decoded by the charset the reply declares (UTF-8 when
    // none or unknown) and parsed; JSON that is not an object gives an empty object.
    // Nothing when there was no reply or it is not JSON.
    static std::optional<J> replyObject(const HttpResult& result);

private:
    struct Pending;
    void start(QNetworkReply* reply, Done done, const QObject* context);
    void finished(QNetworkReply* reply);
    QNetworkRequest request(const QUrl& url) const;

    Clock& clock_;
    QList<QSslCertificate> trusted_;
    QNetworkAccessManager manager_;
    std::unordered_map<QNetworkReply*, std::unique_ptr<Pending>> pending_;
};

} // namespace velmora
