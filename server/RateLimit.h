// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace velmora::server {

// Counts events per key over a sliding window of time (sign-in failures per name, attempts
// per address). Keys with nothing left in their window are forgotten.
class RateLimit
{
public:
    RateLimit(int limit, qint64 windowMs) : limit_(limit), windowMs_(windowMs) {}

    // Whether another event may happen now (limit 0 means no limit).
    bool allows(const QString& key, qint64 now) { return limit_ <= 0 || count(key, now) < limit_; }
    void add(const QString& key, qint64 now)
    {
        if (limit_ <= 0)
            return;
        times_[key].append(now);
        if (++sinceSweep_ > 1000)
            sweep(now);
    }
    void clear(const QString& key) { times_.remove(key); }
    int count(const QString& key, qint64 now)
    {
        auto it = times_.find(key);
        if (it == times_.end())
            return 0;
        while (!it->isEmpty() && it->first() <= now - windowMs_)
            it->removeFirst();
        if (it->isEmpty()) {
            times_.erase(it);
            return 0;
        }
        return int(it->size());
    }

private:
    void sweep(qint64 now)
    {
        sinceSweep_ = 0;
        for (auto it = times_.begin(); it != times_.end();) {
            while (!it->isEmpty() && it->first() <= now - windowMs_)
                it->removeFirst();
            it = it->isEmpty() ? times_.erase(it) : std::next(it);
        }
    }

    int limit_;
    qint64 windowMs_;
    QHash<QString, QList<qint64>> times_;
    int sinceSweep_ = 0;
};

} // namespace velmora::server
