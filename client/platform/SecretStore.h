// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Keeps small secrets (the sign-in token) under the platform's per-user data protection, so
// that only the same user on the same machine can read them back. Every operation answers
// later on the UI thread, never inside the call, and operations complete in the order they
// were asked for. An answer never reaches a store that has been destroyed.
// A QObject only to give its answers a lifetime.
class SecretStore : public QObject
{
public:
    // The value, or nothing when none is stored or it cannot be read back.
    using ReadDone = std::function<void(std::optional<QString>)>;
    using WriteDone = std::function<void(bool ok)>;

    virtual void read(const QString& name, ReadDone done) = 0;
    virtual void write(const QString& name, const QString& value, WriteDone done = {}) = 0;
    virtual void remove(const QString& name, WriteDone done = {}) = 0;
};

// Where a store that protects data but does not keep it (DPAPI) puts the protected bytes,
// as text. The composition root points it at the settings node.
struct SecretSlot
{
    std::function<QString(const QString& name)> read;
    std::function<void(const QString& name, const QString& text)> write;
    std::function<void(const QString& name)> remove;
};

// The store of the platform the client was built for.
std::unique_ptr<SecretStore> makePlatformSecretStore(SecretSlot slot);

} // namespace velmora
