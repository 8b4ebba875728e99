// SPDX-License-Identifier: GPL-3.0-or-later
#include "Config.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

bool parseListen(const QString& text, QHostAddress* address, quint16* port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    QHostAddress a;
    if (host == u"localhost"_s)
        a = QHostAddress(QHostAddress::LocalHost);
    else if (!a.setAddress(host))
        return false;
    *address = a;
    *port = quint16(p);
    return true;
}

// "--name=value" or "--name value".
struct Args
{
    QStringList list;
    qsizetype at = 0;

    bool take(const QString& name, QString* value, QString* error)
    {
        const QString& arg = list[at];
        const QString flag = u"--"_s + name;
        if (arg == flag) {
            if (at + 1 >= list.size()) {
                *error = flag + u" needs a value"_s;
                return false;
            }
            *value = list[++at];
            return true;
        }
        if (arg.startsWith(flag + u'=')) {
            *value = arg.mid(flag.size() + 1);
            return true;
        }
        return false;
    }
};

} // namespace

QString Config::listenText() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(port);
}

QString Config::usage()
{
    return QStringLiteral(
        "usage: velmora-server [options]\n"
        "  --version               print the version and the licence, and exit\n"
        "  --listen ADDR:PORT      where to serve http and ws (default 127.0.0.1:8765; port 0\n"
        "                          picks a free one)\n"
        "  --cert FILE --key FILE  serve https and wss with this PEM certificate and key;\n"
        "                          without them only a loopback address is allowed\n"
        "  --db SPEC               a SQLite file (or sqlite:FILE) or "
        "postgresql://user:pass@host:port/db\n"
        "                          (default: server.db in the user's data folder)\n"
        "  --log-level LEVEL       error, warn, info (default) or debug\n"
        "  --client-version TEXT   the newest client's version, as /version tells it (1.3)\n"
        "  --client-code N         the newest client's build number (23)\n"
        "  --site URL              the client's download page\n"
        "  --owner NAME            an account holding the platform owner's rights (repeatable)\n"
        "  --address-limit N       sign-in and registration attempts per minute from one\n"
        "                          address (30; 0 switches the limit off)\n"
        "  --connections-per-address N   open connections from one address (1024)\n");
}

QString Config::defaultDatabase()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
    return base + u"/velmora/server.db"_s;
}

std::optional<Config> Config::parse(const QStringList& arguments, QString* error)
{
    Config c;
    Args args{arguments};
    error->clear();
    for (; args.at < args.list.size(); ++args.at) {
        const QString& arg = args.list[args.at];
        QString v;
        if (arg == u"--help"_s || arg == u"-h"_s) {
            return std::nullopt;
        } else if (args.take(u"listen"_s, &v, error)) {
            if (!parseListen(v, &c.address, &c.port)) {
                *error = u"--listen wants ADDRESS:PORT, not "_s + v;
                return std::nullopt;
            }
        } else if (args.take(u"cert"_s, &v, error)) {
            c.certPath = v;
        } else if (args.take(u"key"_s, &v, error)) {
            c.keyPath = v;
        } else if (args.take(u"db"_s, &v, error)) {
            c.db = v;
        } else if (args.take(u"log-level"_s, &v, error)) {
            const auto level = Log::levelNamed(v);
            if (!level) {
                *error = u"--log-level wants error, warn, info or debug, not "_s + v;
                return std::nullopt;
            }
            c.logLevel = *level;
        } else if (args.take(u"client-version"_s, &v, error)) {
            c.clientVersion = v;
        } else if (args.take(u"client-code"_s, &v, error)) {
            bool ok = false;
            c.clientCode = v.toInt(&ok);
            if (!ok || c.clientCode < 0) {
                *error = u"--client-code wants a whole number, not "_s + v;
                return std::nullopt;
            }
        } else if (args.take(u"site"_s, &v, error)) {
            c.site = v;
        } else if (args.take(u"owner"_s, &v, error)) {
            c.owners.append(v);
        } else if (args.take(u"address-limit"_s, &v, error)) {
            bool ok = false;
            c.addressLimit = v.toInt(&ok);
            if (!ok || c.addressLimit < 0) {
                *error = u"--address-limit wants a whole number, not "_s + v;
                return std::nullopt;
            }
        } else if (args.take(u"connections-per-address"_s, &v, error)) {
            bool ok = false;
            c.connectionsPerAddress = v.toInt(&ok);
            if (!ok || c.connectionsPerAddress < 1) {
                *error = u"--connections-per-address wants a positive number, not "_s + v;
                return std::nullopt;
            }
        } else {
            if (error->isEmpty())
                *error = u"unknown option "_s + arg;
            return std::nullopt;
        }
        if (!error->isEmpty())
            return std::nullopt;
    }
    if (c.certPath.isEmpty() != c.keyPath.isEmpty()) {
        *error = QStringLiteral("--cert and --key go together");
        return std::nullopt;
    }
    if (!c.tls() && !c.address.isLoopback()) {
        // Passwords and tokens would cross the network in clear.
        *error = u"plain http is served on loopback only: give --cert and --key to listen on "_s +
                 c.address.toString();
        return std::nullopt;
    }
    return c;
}

} // namespace velmora::server
