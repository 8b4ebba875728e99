#include "platform/linux/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

namespace velmora {

// QtKeychain runs its jobs one at a time in the order they were started, which gives the
// store its ordering; each job deletes itself once it has answered.

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

void KeychainSecretStore::read(const QString& name, ReadDone done)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(name);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        auto* reader = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (done)
            done(j->error() == QKeychain::NoError ? std::optional<QString>(reader->textData())
                                                  : std::nullopt);
    });
    job->start();
}

void KeychainSecretStore::write(const QString& name, const QString& value, WriteDone done)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(name);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        if (done)
            done(j->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& name, WriteDone done)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(name);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        // Nothing to delete is as good as deleted.
        if (done)
            done(j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

std::unique_ptr<SecretStore> makePlatformSecretStore(SecretSlot)
{
    return std::make_unique<KeychainSecretStore>();
}

} // namespace velmora
