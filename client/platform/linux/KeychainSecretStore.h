#pragma once

#include "platform/SecretStore.h"

namespace velmora {

// Secrets in the desktop's Secret Service (gnome-keyring and the like) through QtKeychain.
// Never falls back to storing in clear: without a Secret Service every write fails. Never
// causes a password dialog either: without an unlocked default collection every operation
// fails (a read finds nothing) and the service is not touched.
class KeychainSecretStore : public SecretStore
{
public:
    // service names the client's entries in the keyring; a test gives its own.
    explicit KeychainSecretStore(QString service = QStringLiteral("Velmora"));

    void read(const QString& name, ReadDone done) override;
    void write(const QString& name, const QString& value, WriteDone done = {}) override;
    void remove(const QString& name, WriteDone done = {}) override;

    // Whether the session's Secret Service has an unlocked default collection.
    static bool canKeepWithoutPrompt();

private:
    void refuseLater(WriteDone done);

    QString service_;
};

} // namespace velmora
