/*
 * Gathers the server addresses to try, in order of preference, and turns outgoing messages into
 * JSON text that send passes on through the sent signal.
 */
#include "core/Net.h"

#include "core/BuildConfig.h"

namespace velmora {

Net::Net(const QString& startupServer)
{
    QStringList candidates{startupServer, QString::fromUtf16(build::serverPrimary),
                           QString::fromUtf16(build::serverFallback)};
    for (QString url : candidates) {
        url = url.trimmed();
        // Trailing slashes go before the duplicate check, so "host/" and "host" make one endpoint.
        while (url.endsWith(u'/'))
            url.chop(1);
        if (!url.isEmpty() && !endpoints_.contains(url))
            endpoints_.append(url);
    }
}

QString Net::envelope(const QString& type, const J& fields)
{
    J message{{QStringLiteral("t"), type}};
    for (const auto& [key, value] : fields.entries()) {
        // A "t" among the fields is skipped, because put would overwrite the type set above.
        if (key != u"t")
            message.put(key, value);
    }
    return Json::write(message);
}

void Net::send(const QString& type, const J& fields)
{
    emit sent(envelope(type, fields));
}

} // namespace velmora
