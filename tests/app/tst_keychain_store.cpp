// The Linux secret store on a real Secret Service: a private gnome-keyring on a bus of its
// own (tests/app/with-keyring), unlocked, or with no default collection at all
// (KEYRING_NO_DEFAULT=1), where nothing may ever cause a password dialog. Skipped where no
// Secret Service can be had.
#include "ServerSession.h"

#include "app/App.h"
#include "app/TokenStore.h"
#include "base/Settings.h"
#include "platform/linux/KeychainSecretStore.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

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

bool noDefault()
{
    return qEnvironmentVariable("KEYRING_NO_DEFAULT") == u"1";
}

// Everything said to and by the Secret Service while it lives, from another connection on
// the bus: a prompt is an object the service makes (its path in a reply) and then asks the
// desktop to show.
class BusWatch
{
public:
    BusWatch()
    {
        monitor_.setProcessChannelMode(QProcess::MergedChannels);
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--session"), QStringLiteral("--monitor"),
                        QStringLiteral("destination='org.freedesktop.secrets'"),
                        QStringLiteral("type='method_return'"),
                        QStringLiteral("interface='org.freedesktop.Secret.Prompt'")});
        // It is listening once it reports its own arrival on the bus.
        if (!monitor_.waitForStarted(3000) ||
            !QTest::qWaitFor([this] { return take().contains("NameAcquired"); }, 3000))
            qWarning("dbus-monitor did not start");
    }
    ~BusWatch()
    {
        monitor_.kill();
        monitor_.waitForFinished(3000);
    }

    // All it has seen so far.
    const QByteArray& take()
    {
        seen_ += monitor_.readAll();
        return seen_;
    }

    // Lets the monitor catch up, then what of prompts it saw.
    QStringList prompts()
    {
        QTest::qWait(300);
        const QByteArray& all = take();
        QStringList found;
        for (const char* mark : {"/org/freedesktop/secrets/prompt/", "member=CreateCollection",
                                 "member=Unlock", "interface=org.freedesktop.Secret.Prompt"})
            if (all.contains(mark))
                found.append(QString::fromLatin1(mark));
        return found;
    }

private:
    QProcess monitor_;
    QByteArray seen_;
};

int timesSaid(TestRoot& t, const QString& text)
{
    return int(t.spokenTexts().count(text));
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KEYRING_DIR"))
            QSKIP("no private Secret Service: run through tests/app/with-keyring");
        if (noDefault()) {
            QVERIFY2(!KeychainSecretStore::canKeepWithoutPrompt(),
                     "this bus's Secret Service should have no default collection");
            return;
        }
        KeychainSecretStore store(service);
        if (!writeNow(store, QStringLiteral("probe"), QStringLiteral("x")))
            QSKIP("no unlocked Secret Service on this bus: run through tests/app/with-keyring");
        QVERIFY(KeychainSecretStore::canKeepWithoutPrompt());
    }

    void init()
    {
        const bool forNoDefault = QByteArray(QTest::currentTestFunction()).startsWith("noDefault");
        if (forNoDefault != noDefault())
            QSKIP("for the other keyring state");
    }

    // With no default collection every operation fails at once and the service is never
    // asked for anything that makes a prompt.
    void noDefaultCollectionNeverPrompts()
    {
        BusWatch watch;
        KeychainSecretStore store(service);
        QVERIFY2(!writeNow(store, QStringLiteral("token"), QStringLiteral("tok-9")),
                 "nowhere to keep the value");
        QVERIFY2(!readNow(store, QStringLiteral("token")), "nothing can be read back");
        Answer removed;
        store.remove(QStringLiteral("token"), [&removed](bool ok) {
            removed.came = true;
            removed.ok = ok;
        });
        QTRY_VERIFY(removed.came);
        QVERIFY2(watch.take().contains("member=ReadAlias"),
                 "the monitor should have seen the store ask for the default collection");
        QCOMPARE(watch.prompts(), QStringList());
    }

    // The player signs in as ever, hears once that the session is not remembered, and keeps
    // the token for this run; no prompt appears at any point.
    void noDefaultCollectionSignInSaysSoOnce()
    {
        BusWatch watch;
        const QByteArray welcome = R"({"token":"tok-31","me":{"name":"salem","coins":5}})";
        ServerSession s({}, [](RootOptions& options) {
            options.secretStore = std::make_unique<KeychainSecretStore>(service);
        });
        s.server.reply("/login", 200, welcome);
        s.t().app().start();
        QTRY_COMPARE(s.title(), QStringLiteral("Velmora"));
        for (int round = 0; round < 2; ++round) {
            s.type(QStringLiteral("name"), QStringLiteral("salem"));
            s.type(QStringLiteral("password"), QStringLiteral("pw"));
            s.press(QStringLiteral("تسجيل الدخول"));
            QTRY_COMPARE(s.title(), QStringLiteral("الردهة"));
            QCOMPARE(s.t().root->net().token(), QStringLiteral("tok-31"));
            QTRY_COMPARE(timesSaid(s.t(), App::unkeptTokenText), 1);
            if (round == 0) {
                s.t().app().logout();
                QTRY_COMPARE(s.title(), QStringLiteral("Velmora"));
            }
        }
        QTest::qWait(100);
        QCOMPARE(timesSaid(s.t(), App::unkeptTokenText), 1);
        QCOMPARE(watch.prompts(), QStringList());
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

QTEST_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
