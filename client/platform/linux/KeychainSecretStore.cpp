#include "platform/linux/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

constexpr int serviceTimeoutMs = 2000;

QDBusMessage askService(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, serviceTimeoutMs);
}

} // namespace

// Writing to a Secret Service without a default collection makes it create one, and reading
// or writing a locked one makes it unlock it: either opens the desktop's password dialog,
// which takes the keyboard from a player who never asked for it. Only an unlocked default
// collection is used, and the answer is asked for afresh each time (the player may unlock it).
bool KeychainSecretStore::canKeepWithoutPrompt()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const QDBusMessage alias = askService(QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                          QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().size() != 1)
        return false;
    const QString collection = alias.arguments().at(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == u"/")
        return false;
    const QDBusMessage locked = askService(
        collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().size() != 1)
        return false;
    const QVariant value = locked.arguments().at(0).value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

// QtKeychain runs its jobs one at a time in the order they were started, which gives the
// store its ordering; each job deletes itself once it has answered.

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

void KeychainSecretStore::read(const QString& name, ReadDone done)
{
    if (!canKeepWithoutPrompt()) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done(std::nullopt);
        });
        return;
    }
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
    if (!canKeepWithoutPrompt()) {
        refuseLater(std::move(done));
        return;
    }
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
    if (!canKeepWithoutPrompt()) {
        refuseLater(std::move(done));
        return;
    }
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

void KeychainSecretStore::refuseLater(WriteDone done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done(false);
    });
}

std::unique_ptr<SecretStore> makePlatformSecretStore(SecretSlot)
{
    return std::make_unique<KeychainSecretStore>();
}

} // namespace velmora
