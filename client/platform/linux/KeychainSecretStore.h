#pragma once

#include "platform/SecretStore.h"

namespace velmora {

// Secrets in the desktop's Secret Service (gnome-keyring and the like) through QtKeychain.
// Never falls back to storing in clear: without a Secret Service every write fails.
class KeychainSecretStore : public SecretStore
{
public:
    // service names the client's entries in the keyring; a test gives its own.
    explicit KeychainSecretStore(QString service = QStringLiteral("Velmora"));

    void read(const QString& name, ReadDone done) override;
    void write(const QString& name, const QString& value, WriteDone done = {}) override;
    void remove(const QString& name, WriteDone done = {}) override;

private:
    QString service_;
};

} // namespace velmora
