// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QObject>
#include <QString>

namespace velmora::server {

class Db;

// What the server processes sharing one PostgreSQL tell each other, through LISTEN/NOTIFY on
// one channel. With SQLite there is one process and nothing to tell.
class Bus : public QObject
{
    Q_OBJECT
public:
    Bus(Db& db, QString process);
    bool start();
    // To every other process. Sent inside the current transaction when there is one, so it
    // arrives only if that commits.
    void publish(const J& message);
    const QString& process() const { return process_; }

    // The largest message PostgreSQL carries.
    static constexpr qsizetype maxPayload = 7900;

signals:
    void received(const velmora::J& message);

private:
    Db& db_;
    QString process_;
    bool listening_ = false;
    bool connected_ = false;
};

} // namespace velmora::server
