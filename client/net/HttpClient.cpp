// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/HttpClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace velmora {

// Runs HTTP exchanges on Qt's network manager and reports each outcome as a reply with its status
// or as a named failure. get and post hand their reply to start, which ties timers and signals to
// a Pending record and stores it in pending_. finished takes that record out, fills an HttpResult
// and calls done. The sent flag separates failures before the request went out from later ones,
// the difference mayHaveReached reports.
struct HttpClient::Pending
{
    Done done;
    QPointer<const QObject> context;
    // A QPointer is null both when no context was given and when the context has been destroyed;
    // this flag tells the two apart.
    bool hasContext = false;
    bool sent = false;
    // Set when this side ended the exchange; it names the failure.
    HttpResult::Failure endedBy = HttpResult::Failure::None;
    Clock::Timer connectTimer;
    Clock::Timer requestTimer;
};

bool HttpResult::mayHaveReached() const
{
    // Failures not listed here count as possibly delivered, so a new value that means "never sent"
    // must be added to the list.
    switch (failure) {
    case Failure::Refused:
    case Failure::HostNotFound:
    case Failure::Tls:
    case Failure::ConnectTimeout:
    case Failure::NotSent:
        return false;
    default:
        return true;
    }
}

HttpClient::HttpClient(Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    // The request path is the server's; a redirect would carry the body elsewhere.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    // The manager takes its replies down after pending_ is already gone, so their signals must not
    // reach this object any more. The done callbacks of these exchanges do not run.
    for (auto& [reply, pending] : pending_)
        reply->disconnect(this);
}

void HttpClient::addTrustedCa(const QSslCertificate& ca)
{
    if (!ca.isNull() && !trusted_.contains(ca))
        trusted_.append(ca);
}

QSslConfiguration HttpClient::tlsConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // setCaCertificates replaces the whole list, so the system's certificates have to be put back
    // beside the added ones.
    if (!trusted_.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + trusted_);
    return config;
}

QNetworkRequest HttpClient::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(tlsConfiguration());
    // HTTP/1.1 only: "the request went out" is then known exactly, which the caller's
    // retry rule depends on.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // With manual redirects, a 302 reaches done as an ordinary reply with status 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void HttpClient::get(const QUrl& url, Done done, const QObject* context)
{
    start(manager_.get(request(url)), std::move(done), context);
}

void HttpClient::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                      Done done, const QObject* context)
{
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    start(manager_.post(req, body), std::move(done), context);
}

void HttpClient::start(QNetworkReply* reply, Done done, const QObject* context)
{
    auto pending = std::make_unique<Pending>();
    // The raw pointer stays valid when the unique_ptr moves into the map, because the record
    // itself does not move.
    Pending* p = pending.get();
    p->done = std::move(done);
    p->context = context;
    p->hasContext = context != nullptr;
    auto end = [reply, p](HttpResult::Failure why) {
        // The reason is stored before abort(), which makes the reply emit finished. That destroys
        // the record, so nothing may use p afterwards.
        p->endedBy = why;
        reply->abort();
    };
    p->connectTimer = clock_.after(connectTimeoutMs, [p, end] {
        if (!p->sent)
            end(HttpResult::Failure::ConnectTimeout);
    });
    // This time runs from the start, not from the sending: a request that goes out after 14 s has
    // 6 s left for its whole reply.
    p->requestTimer = clock_.after(requestTimeoutMs, [p, end] {
        end(p->sent ? HttpResult::Failure::ReplyTimeout : HttpResult::Failure::ConnectTimeout);
    });
    connect(reply, &QNetworkReply::requestSent, this, [p] {
        p->sent = true;
        p->connectTimer.cancel();
    });
    // The total is -1 when the size is unknown, so the received bytes are checked as well; a
    // declared size over the limit ends the exchange early.
    connect(reply, &QNetworkReply::downloadProgress, this, [end](qint64 received, qint64 total) {
        if (received > maxReplyBytes || total > maxReplyBytes)
            end(HttpResult::Failure::TooLarge);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    pending_.emplace(reply, std::move(pending));
}

void HttpClient::finished(QNetworkReply* reply)
{
    auto it = pending_.find(reply);
    if (it == pending_.end())
        return;
    // The record leaves the map before done runs, so done can start new requests and pending() no
    // longer counts this one.
    std::unique_ptr<Pending> p = std::move(it->second);
    pending_.erase(it);
    reply->deleteLater();

    using Failure = HttpResult::Failure;
    HttpResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // This is tested first because an aborted reply may already have a status, as when its body is
    // too large.
    if (p->endedBy != Failure::None) {
        result.failure = p->endedBy;
    } else if (status.isValid() && (error == QNetworkReply::NoError || error >= 200)) {
        // An HTTP reply, whatever its status: errors from 200 up name the status only.
        result.status = status.toInt();
        result.body = reply->readAll();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    } else {
        // A connection lost in mid-body also ends here despite its valid status, since its error
        // is below 200; the partial body is dropped.
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            result.failure = Failure::Refused;
            break;
        case QNetworkReply::HostNotFoundError:
            result.failure = Failure::HostNotFound;
            break;
        case QNetworkReply::SslHandshakeFailedError:
            result.failure = Failure::Tls;
            break;
        default:
            result.failure = p->sent ? Failure::Network : Failure::NotSent;
            break;
        }
    }
    if (p->hasContext && !p->context)
        return;
    // The local p keeps the callback alive until it returns.
    p->done(result);
}

std::optional<J> HttpClient::replyObject(const HttpResult& result)
{
    // The status is not looked at, so a JSON body sent with a 404 is parsed too.
    if (!result.ok())
        return std::nullopt;
    QByteArray charset;
    for (QByteArray param : result.contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("charset=")) {
            charset = param.mid(8).trimmed();
            // Quotes around the name are removed, so charset="utf-8" is read as utf-8.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    try {
        std::optional<QStringConverter::Encoding> encoding =
            charset.isEmpty() ? std::nullopt
                              : QStringConverter::encodingForName(charset.constData());
        if (!encoding || *encoding == QStringConverter::Utf8)
            return asJ(Json::parseUtf8(result.body));
        QStringDecoder decode(*encoding);
        return asJ(Json::parse(QString(decode(result.body))));
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

} // namespace velmora
