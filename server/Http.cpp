// SPDX-License-Identifier: GPL-3.0-or-later
#include "Http.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

QString formDecode(QByteArray value)
{
    value.replace('+', ' ');
    return QUrl::fromPercentEncoding(value);
}

bool headerHas(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString HttpRequest::query(const QString& name) const
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    const QByteArray wanted = name.toUtf8();
    for (const QByteArray& pair : target.mid(q + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (formDecode(key).toUtf8() == wanted)
            return eq < 0 ? QString() : formDecode(pair.mid(eq + 1));
    }
    return {};
}

bool HttpRequest::keepAlive() const
{
    return !headerHas(header("connection"), "close");
}

bool HttpRequest::wantsUpgrade() const
{
    return headerHas(header("upgrade"), "websocket");
}

HttpReply HttpReply::error(int status, const QString& code)
{
    HttpReply r;
    r.status = status;
    r.body = "{\"error\":\"" + code.toUtf8() + "\"}";
    return r;
}

HttpReply HttpReply::json(const QByteArray& body, int status)
{
    HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

QByteArray HttpReply::bytes(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += keepAlive && !close ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

qsizetype HttpParser::bodyLimitFor(const QString& path)
{
    // Uploads of shared sound are one second of 8 kHz 16-bit audio, 16000 bytes.
    if (path == u"/voice/chunk"_s)
        return 64 * 1024;
    return 16 * 1024;
}

void HttpParser::route(const QByteArray& target, HttpRequest* request)
{
    QByteArray raw = target;
    const qsizetype q = raw.indexOf('?');
    if (q >= 0)
        raw.truncate(q);
    QString path = QUrl::fromPercentEncoding(raw);
    if (path == u"/api"_s || path.startsWith(u"/api/"_s)) {
        request->api = true;
        path = path.mid(4);
    }
    if (path.isEmpty())
        path = u"/"_s;
    request->path = path;
}

HttpParser::Result HttpParser::parse(const QByteArray& buffer, qsizetype maxBody,
                                     HttpRequest* request, qsizetype* consumed, int* status)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > maxHead) {
            *status = 431;
            return Result::Bad;
        }
        return Result::NeedMore;
    }
    if (headEnd > maxHead) {
        *status = 431;
        return Result::Bad;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/')) {
        *status = 400;
        return Result::Bad;
    }
    HttpRequest r;
    r.method = first[0];
    r.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            *status = 400;
            return Result::Bad;
        }
        r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    route(r.target, &r);
    if (r.headers.contains("transfer-encoding")) {
        *status = 501;
        return Result::Bad;
    }
    qsizetype length = 0;
    if (r.headers.contains("content-length")) {
        bool ok = false;
        length = r.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0) {
            *status = 400;
            return Result::Bad;
        }
    }
    if (length > qMin(maxBody, bodyLimitFor(r.path))) {
        *status = 413;
        return Result::Bad;
    }
    const qsizetype total = headEnd + 4 + length;
    if (buffer.size() < total)
        return Result::NeedMore;
    r.body = buffer.mid(headEnd + 4, length);
    *request = std::move(r);
    *consumed = total;
    return Result::Ready;
}

} // namespace velmora::server
