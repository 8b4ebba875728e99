// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QStringList>

namespace velmora::test {

// Protected storage kept in memory, answering on a later turn of the event loop as the
// platform stores do. Its contents are open to the test, and it can be made to fail writes
// (no keyring) or never answer (a keyring waiting on a prompt).
class MemorySecretStore : public SecretStore
{
public:
    void read(const QString& name, ReadDone done) override
    {
        ++reads;
        if (silent)
            return;
        std::optional<QString> value;
        if (values.contains(name))
            value = values.value(name);
        later([done = std::move(done), value] { done(value); });
    }

    void write(const QString& name, const QString& value, WriteDone done = {}) override
    {
        later([this, name, value, done = std::move(done)] {
            if (!failWrites)
                values.insert(name, value);
            if (done)
                done(!failWrites);
        });
    }

    void remove(const QString& name, WriteDone done = {}) override
    {
        later([this, name, done = std::move(done)] {
            values.remove(name);
            if (done)
                done(true);
        });
    }

    QHash<QString, QString> values;
    bool failWrites = false;
    bool silent = false;
    int reads = 0;

private:
    void later(std::function<void()> fn)
    {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    }
};

} // namespace velmora::test
