#pragma once

#include "core/Json.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora {

// The connection to the game server: endpoints, the player's own record and outgoing
// messages. Every message is one JSON object whose type is in "t", written first.
class Net : public QObject
{
    Q_OBJECT
public:
    // startupServer: the --server / VELMORA_SERVER property, tried before the built-in ones.
    explicit Net(const QString& startupServer = {});

    QStringList endpoints() const { return endpoints_; }
    // The endpoint in use now.
    QString base() const { return endpoints_.value(current_); }

    const J& me() const { return me_; }
    void setMe(J me) { me_ = std::move(me); }

    // Builds the envelope {"t": type, ...fields} and writes it to the connection.
    void send(const QString& type, const J& fields = {});

    static QString envelope(const QString& type, const J& fields);

signals:
    // Every message handed to the connection, as written.
    void sent(const QString& text);

private:
    QStringList endpoints_;
    int current_ = 0;
    J me_;
};

} // namespace velmora
