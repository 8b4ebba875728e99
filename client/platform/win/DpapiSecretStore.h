// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SecretStore.h"

namespace velmora {

// Secrets protected with the Windows data protection API for the current user; the protected
// bytes are kept, as Base64 text, in the slot the composition root gives (the settings node).
class DpapiSecretStore : public SecretStore
{
public:
    explicit DpapiSecretStore(SecretSlot slot);

    void read(const QString& name, ReadDone done) override;
    void write(const QString& name, const QString& value, WriteDone done = {}) override;
    void remove(const QString& name, WriteDone done = {}) override;

    // The protection itself, without the slot.
    static std::optional<QByteArray> protect(const QByteArray& plain);
    static std::optional<QByteArray> unprotect(const QByteArray& protectedBytes);

private:
    // Answers on a later turn of the event loop, as every store does.
    void later(std::function<void()> fn);

    SecretSlot slot_;
};

} // namespace velmora
