// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bus.h"

#include "Db.h"
#include "Log.h"

#include <QSqlDriver>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {
const QString channel = u"velmora"_s;
}

Bus::Bus(Db& db, QString process) : db_(db), process_(std::move(process)) {}

bool Bus::start()
{
    if (db_.kind() != Db::Kind::Postgres)
        return true;
    QSqlDriver* driver = db_.handle().driver();
    if (!driver->subscribeToNotification(channel)) {
        logError(u"bus: cannot listen on PostgreSQL"_s);
        return false;
    }
    listening_ = true;
    if (connected_)
        return true;
    connected_ = true;
    // A connection opened again (the database restarted) listens again.
    db_.reopened = [this] {
        listening_ = db_.handle().driver()->subscribeToNotification(channel);
        if (!listening_)
            logError(u"bus: cannot listen on PostgreSQL again"_s);
    };
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                if (name != channel)
                    return;
                J message;
                try {
                    message = asJ(Json::parse(payload.toString()));
                } catch (const JsonParseError&) {
                    logWarn(u"bus: a message that is not JSON was dropped"_s);
                    return;
                }
                if (message.str(u"p"_s) == process_)
                    return;
                emit received(message);
            });
    return true;
}

void Bus::publish(const J& message)
{
    if (!listening_)
        return;
    J out{{u"p"_s, process_}};
    for (const auto& [key, value] : message.entries())
        out.put(key, value);
    const QString payload = Json::write(out);
    if (payload.toUtf8().size() > maxPayload) {
        logWarn(u"bus: a message too large for PostgreSQL was dropped ("_s +
                QString::number(payload.toUtf8().size()) + u" bytes)"_s);
        return;
    }
    db_.exec(u"SELECT pg_notify(?, ?)"_s, {channel, payload});
}

} // namespace velmora::server
