// The Linux secret store on a real Secret Service: a private gnome-keyring on a bus of its
// own (tests/app/with-keyring). Skipped where no Secret Service can be had.
#include "base/Settings.h"
#include "app/TokenStore.h"
#include "platform/linux/KeychainSecretStore.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// The service name keeps these entries apart from anything else in the keyring.
const QString service = QStringLiteral("velmora-test");

struct Answer
{
    bool came = false;
    std::optional<QString> value;
    bool ok = false;
};

std::optional<QString> readNow(SecretStore& store, const QString& name)
{
    Answer a;
    store.read(name, [&a](std::optional<QString> v) {
        a.came = true;
        a.value = std::move(v);
    });
    if (!QTest::qWaitFor([&a] { return a.came; }, 5000))
        qWarning("the keyring did not answer a read");
    return a.value;
}

bool writeNow(SecretStore& store, const QString& name, const QString& value)
{
    Answer a;
    store.write(name, value, [&a](bool ok) {
        a.came = true;
        a.ok = ok;
    });
    if (!QTest::qWaitFor([&a] { return a.came; }, 5000))
        qWarning("the keyring did not answer a write");
    return a.ok;
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KeychainSecretStore store(service);
        if (qEnvironmentVariableIsEmpty("KEYRING_DIR") ||
            !writeNow(store, QStringLiteral("probe"), QStringLiteral("x")))
            QSKIP("no unlocked Secret Service on this bus: run through tests/app/with-keyring");
    }

    void writeReadRemove()
    {
        KeychainSecretStore store(service);
        QVERIFY2(writeNow(store, QStringLiteral("token"), QStringLiteral("tok-أ-1")),
                 "the keyring should take the value");
        QCOMPARE(readNow(store, QStringLiteral("token")),
                 std::optional<QString>(QStringLiteral("tok-أ-1")));
        QVERIFY(writeNow(store, QStringLiteral("token"), QStringLiteral("tok-2")));
        QCOMPARE(readNow(store, QStringLiteral("token")),
                 std::optional<QString>(QStringLiteral("tok-2")));

        Answer removed;
        store.remove(QStringLiteral("token"), [&removed](bool ok) {
            removed.came = true;
            removed.ok = ok;
        });
        QTRY_VERIFY(removed.came);
        QVERIFY2(removed.ok, "removing a kept value succeeds");
        QVERIFY2(!readNow(store, QStringLiteral("token")), "a removed value reads as nothing");
    }

    void missingValueReadsAsNothing()
    {
        KeychainSecretStore store(service);
        QVERIFY2(!readNow(store, QStringLiteral("never-written")),
                 "nothing was kept under this name");
        Answer removed;
        store.remove(QStringLiteral("never-written"), [&removed](bool ok) {
            removed.came = true;
            removed.ok = ok;
        });
        QTRY_VERIFY(removed.came);
        QVERIFY2(removed.ok, "removing what is not there is no failure");
    }

    // Answers come later, never inside the call, and in the order of asking, so a sign-out
    // right after a sign-in leaves nothing behind.
    void answersComeLaterAndInOrder()
    {
        KeychainSecretStore store(service);
        QStringList order;
        store.write(QStringLiteral("token"), QStringLiteral("first"),
                    [&](bool) { order.append("write first"); });
        QVERIFY2(order.isEmpty(), "no answer inside the call");
        store.write(QStringLiteral("token"), QStringLiteral("second"),
                    [&](bool) { order.append("write second"); });
        store.remove(QStringLiteral("token"), [&](bool) { order.append("remove"); });
        store.read(QStringLiteral("token"), [&](std::optional<QString> v) {
            order.append(v ? QStringLiteral("read ") + *v : QStringLiteral("read nothing"));
        });
        QTRY_COMPARE(order.size(), 4);
        QCOMPARE(order, (QStringList{"write first", "write second", "remove", "read nothing"}));
    }

    // The token an older client left in the settings goes into the keyring at the next save
    // and out of the settings; the keyring's files on disk never hold it in clear.
    void tokenMovesFromClearIntoTheKeyring()
    {
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("settings.ini")));
        KeychainSecretStore store(service);
        settings.setText(TokenStore::key, QStringLiteral("tok-from-clear-5521"));

        TokenStore tokens(settings, store);
        std::optional<std::pair<QString, bool>> loaded;
        tokens.load([&](const QString& token, bool inClear) { loaded = {{token, inClear}}; });
        QTRY_VERIFY(loaded);
        QCOMPARE(loaded->first, QStringLiteral("tok-from-clear-5521"));
        QVERIFY2(loaded->second, "the value came from the settings, in clear");

        tokens.save(loaded->first);
        QVERIFY2(!settings.contains(TokenStore::key), "the value in clear is gone at once");
        loaded.reset();
        TokenStore again(settings, store);
        again.load([&](const QString& token, bool inClear) { loaded = {{token, inClear}}; });
        QTRY_VERIFY(loaded);
        QCOMPARE(loaded->first, QStringLiteral("tok-from-clear-5521"));
        QVERIFY2(!loaded->second, "the value now comes from the keyring");

        QDirIterator files(qEnvironmentVariable("KEYRING_DIR"), QDir::Files,
                           QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("tok-from-clear-5521"),
                     "the keyring keeps the token encrypted on disk");
            ++seen;
        }
        QVERIFY2(seen > 0, "the keyring should have written its file");

        again.forget();
        QTRY_VERIFY2(!readNow(store, TokenStore::key), "forgetting removes the kept token");
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
