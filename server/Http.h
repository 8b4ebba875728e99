// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace velmora::server {

// One HTTP/1.1 request as the server reads it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;                     // path and query, as sent
    QString path;                          // decoded, without the /api prefix
    bool api = false;                      // it came under /api
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString address; // the peer's address

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    // A query value in the HTML form encoding ("+" is a blank), decoded.
    QString query(const QString& name) const;
    bool keepAlive() const;
    bool wantsUpgrade() const;
};

struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool close = false;

    // {"error":code}
    static HttpReply error(int status, const QString& code);
    static HttpReply json(const QByteArray& body, int status = 200);
    QByteArray bytes(bool keepAlive) const;
};

// Reads requests off the front of a buffer.
class HttpParser
{
public:
    enum class Result {
        NeedMore, // nothing complete yet
        Ready,    // one request, `consumed` bytes long
        Bad,      // not HTTP the server accepts: answer `status` and close
    };

    static constexpr qsizetype maxHead = 16 * 1024;

    // maxBody: the largest body accepted for this request (by its path).
    static Result parse(const QByteArray& buffer, qsizetype maxBody, HttpRequest* request,
                        qsizetype* consumed, int* status);
    // The largest body each path may carry.
    static qsizetype bodyLimitFor(const QString& path);
    // "/api/login" -> "/login" with api set.
    static void route(const QByteArray& target, HttpRequest* request);
};

QByteArray reasonPhrase(int status);

} // namespace velmora::server
