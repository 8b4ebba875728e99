// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace velmora::server {

// One open connection's way out, whatever carries it (a WebSocket, or a test's stand-in).
class Peer
{
public:
    virtual ~Peer() = default;
    virtual void send(const QString& text) = 0;
    virtual void close(int code, const QString& reason) = 0;
};

// Token buckets: `rate` messages a second, up to `burst` at once.
class Throttle
{
public:
    Throttle(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool take(qint64 nowMs)
    {
        if (last_ >= 0)
            tokens_ = qMin(burst_, tokens_ + double(nowMs - last_) * rate_ / 1000.0);
        last_ = nowMs;
        if (tokens_ < 1.0)
            return false;
        tokens_ -= 1.0;
        return true;
    }

private:
    double rate_;
    double burst_;
    double tokens_;
    qint64 last_ = -1;
};

// A signed-in player's connection.
struct Session
{
    quint64 id = 0;
    qint64 account = 0;
    QString tokenKey;
    QString address;
    Peer* peer = nullptr;
    Throttle messages{20, 40};
    Throttle voice{30, 40};
    qint64 warnedAt = -1'000'000;
    qint64 droppedSince = 0;
    int dropped = 0;
    bool closing = false;
};

} // namespace velmora::server
