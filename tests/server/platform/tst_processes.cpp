// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-server as a program: its command line, TLS, its default database, its log, and two
// processes sharing one PostgreSQL database.

#include "PgCluster.h"
#include "ServerKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

namespace {

// One server process, started with its arguments; it tells its address on its first line.
class ServerProcess
{
public:
    // The process starts inside the constructor, which doesn't wait for it. A program that can't
    // be started at all therefore shows up later, as an empty address from waitForUrl().
    explicit ServerProcess(const QStringList& args, const QProcessEnvironment& env = {})
    {
        process.setProgram(QStringLiteral(VELMORA_SERVER_BIN));
        process.setArguments(args);
        // An empty environment means the caller gave none, and the child then inherits this
        // process's variables. Setting the empty one would start the server with no variables at
        // all.
        if (!env.isEmpty())
            process.setProcessEnvironment(env);
        process.start();
    }
    // A failed check returns from the test at once, so the destructor is what keeps a server from
    // outliving it. After an explicit stop() this second one finds the process ended and sends no
    // signal.
    ~ServerProcess() { stop(); }

    // The address, once it listens; empty when it ended first.
    QString waitForUrl()
    {
        // Runs the event loop until a whole line has come or the process has ended, for at most 30
        // seconds. Watching the state as well makes a server that refuses its arguments fail the
        // test at once.
        const bool said = QTest::qWaitFor(
            [&] {
                // Reading consumes the pipe, and one read may bring half a line, so the pieces are
                // added up in out.
                out += process.readAllStandardOutput();
                return out.contains('\n') || process.state() == QProcess::NotRunning;
            },
            30'000);
        const QByteArray prefix = "velmora-server listening on ";
        // Output that starts in any other way counts as no address, just like a timeout.
        if (!said || !out.startsWith(prefix))
            return {};
        return QString::fromUtf8(out.mid(prefix.size(), out.indexOf('\n') - prefix.size()));
    }
    // Stops it the way a service manager would, by its process id; its exit code.
    int stop()
    {
        // The check allows repeated calls and guards the signal: processId() is 0 once the process
        // has ended, and kill() with 0 would signal the test's own process group.
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            // SIGTERM leaves 15 seconds for an orderly end. After that the process is killed, and
            // the second wait collects it before its QProcess goes away.
            if (!process.waitForFinished(15'000)) {
                process.kill();
                process.waitForFinished();
            }
        }
        // Read after the end, so the last lines written during shutdown are included.
        err += process.readAllStandardError();
        return process.exitCode();
    }
    // For command lines that should end by themselves, so no signal is sent. Standard output stays
    // unread in the process, where commandLineRefusals() picks it up.
    int waitForExit()
    {
        process.waitForFinished(15'000);
        err += process.readAllStandardError();
        return process.exitCode();
    }
    QProcess process;
    QByteArray out;
    // Filled by stop() and waitForExit() alone, so checks on what was logged come after one of
    // them.
    QByteArray err;
};

} // namespace

// The same tests can run with SQLite or with PostgreSQL. onPostgres() tells which, and each test
// skips itself in the setting it has nothing to say about.
class ProcessesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the function ending in _data first, then runs the test of the same name once
    // for each row it added.
    void commandLineRefusals_data();
    void commandLineRefusals();
    void defaultDatabaseUnderTheDataFolder();
    void versionFromTheCommandLine();
    void tlsOnAnyAddress();
    void twoProcessesShareOnePostgres();
    void theDatabaseRestarting();
};

void ProcessesTest::commandLineRefusals_data()
{
    // The exit codes fall into three groups: 2 for a command line refused for what it says, 1 for
    // an acceptable one whose files can't be read, and 0 for help and version.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain on every address")
        << QStringList{u"--listen"_s, u"0.0.0.0:0"_s} << 2 << u"loopback only"_s;
    QTest::newRow("plain on a LAN address")
        << QStringList{u"--listen=192.168.1.20:8765"_s} << 2 << u"loopback only"_s;
    QTest::newRow("certificate without key")
        << QStringList{u"--cert"_s, u"x.pem"_s} << 2 << u"go together"_s;
    QTest::newRow("unknown level")
        << QStringList{u"--log-level"_s, u"loud"_s} << 2 << u"--log-level wants"_s;
    QTest::newRow("address without port")
        << QStringList{u"--listen"_s, u"127.0.0.1"_s} << 2 << u"ADDRESS:PORT"_s;
    QTest::newRow("unknown option") << QStringList{u"--fast"_s} << 2 << u"unknown option"_s;
    // Both certificate options are given, so the loopback rule and the pairing rule are met and
    // the run gets as far as opening the file. That is why it ends with 1 and not 2.
    QTest::newRow("missing certificate file")
        << QStringList{u"--listen=0.0.0.0:0"_s, u"--cert=/nonexistent.pem"_s,
                       u"--key=/nonexistent.key"_s, u"--db=:memory:"_s}
        << 1 << u"cannot read the certificate"_s;
    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"--listen"_s;
    QTest::newRow("version names the licence")
        << QStringList{u"--version"_s} << 0 << u"GPL-3.0-or-later"_s;
}

void ProcessesTest::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    if (onPostgres())
        QSKIP("the command line does not depend on the database");
    ServerProcess server(args);
    QCOMPARE(server.waitForExit(), exitCode);
    // Requested text such as the help goes to standard output, while refusals go to standard
    // error, so the stream to search follows from the expected code.
    if (exitCode == 0)
        QVERIFY(server.process.readAllStandardOutput().contains(says.toUtf8()));
    else
        QVERIFY2(server.err.contains(says.toUtf8()), server.err.constData());
}

void ProcessesTest::defaultDatabaseUnderTheDataFolder()
{
    if (onPostgres())
        QSKIP("about the SQLite file the server makes by itself");
    QTemporaryDir home;
    // Starts from the real environment so that the program still finds what it needs to run, then
    // moves HOME and XDG_DATA_HOME into the temporary folder. Without that the server would use
    // the data of whoever runs the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    QString token;
    // Both passes use the same folder but a new process. What the second one finds must therefore
    // have come from the file.
    for (int run = 0; run < 2; ++run) {
        ServerProcess server({u"--listen"_s, u"127.0.0.1:0"_s}, env);
        const QString url = server.waitForUrl();
        QVERIFY2(url.startsWith(u"http://127.0.0.1:"_s), server.out.constData());
        Player p(url);
        if (run == 0) {
            QVERIFY(p.signUp(u"Keeper"_s, u"kept password"_s));
            token = p.token;
        }
        // The second run finds the account, and the token still works.
        QVERIFY(p.signIn(u"Keeper"_s, u"kept password"_s));
        // Puts the first run's token in place of whatever signing in left there, so the second
        // pass connects with a token issued before the restart.
        p.token = token;
        QCOMPARE(p.connectSocket(), 0);
        QVERIFY(!p.take(u"hello"_s).isEmpty());
        p.close();
        // Stopping comes before the log checks, because that is when err is filled. The 0 also
        // shows that SIGTERM leads to a normal exit.
        QCOMPARE(server.stop(), 0);
        QVERIFY(QFile::exists(home.filePath(u"data/velmora/server.db"_s)));
        // What the process logged holds neither the password nor the token.
        QVERIFY(server.err.contains("listening on"));
        // The check above for a known line shows that the log was captured at all; with an empty
        // log these two would pass without meaning anything.
        QVERIFY(!server.err.contains("kept password"));
        QVERIFY(!server.err.contains(token.toUtf8()));
    }
}

void ProcessesTest::versionFromTheCommandLine()
{
    if (onPostgres())
        QSKIP("the command line does not depend on the database");
    QTemporaryDir dir;
    ServerProcess server({u"--listen=127.0.0.1:0"_s, u"--db"_s, dir.filePath(u"s.db"_s),
                          u"--client-version"_s, u"1.4"_s, u"--client-code=24"_s, u"--site"_s,
                          u"https://velmora.example/download"_s, u"--log-level=debug"_s});
    const QString url = server.waitForUrl();
    QVERIFY(!url.isEmpty());
    for (const QString& path : {u"/version"_s, u"/api/version"_s}) {
        const Player::Reply r = Player(url).get(path);
        // Compared as raw text, which also fixes the order of the keys and that the code is a
        // number, 24, and not a string.
        QCOMPARE(
            QString::fromUtf8(r.raw),
            u"{\"version\":\"1.4\",\"code\":24,\"site\":\"https://velmora.example/download\"}"_s);
    }
    QCOMPARE(server.stop(), 0);
    QVERIFY2(server.err.contains(" debug "), "debug lines at --log-level=debug");
}

void ProcessesTest::tlsOnAnyAddress()
{
    if (onPostgres())
        QSKIP("TLS does not depend on the database");
    QTemporaryDir dir;
    QProcess certs;
    // The script writes the authority's certificate, the server's certificate and its key into the
    // folder it is given. The server can't start before it is done, hence the wait.
    certs.start(QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/make-test-certs"),
                {dir.filePath(u"certs"_s)});
    QVERIFY(certs.waitForFinished(60'000) && certs.exitCode() == 0);
    ServerProcess server(
        {u"--listen"_s, u"0.0.0.0:0"_s, u"--cert"_s, dir.filePath(u"certs/server.pem"_s),
         u"--key"_s, dir.filePath(u"certs/server.key"_s), u"--db"_s, dir.filePath(u"server.db"_s)});
    QString url = server.waitForUrl();
    QVERIFY2(url.startsWith(u"https://0.0.0.0:"_s), server.err.constData());
    url.replace(u"0.0.0.0"_s, u"127.0.0.1"_s);
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // The test authority replaces the usual list. This must be the default before the Player
    // connects, since new connections take their settings from it.
    trust.setCaCertificates(QSslCertificate::fromPath(dir.filePath(u"certs/ca.pem"_s)));
    QSslConfiguration::setDefaultConfiguration(trust);
    Player p(url);
    QCOMPARE(p.get(u"/ping"_s).status, 200);
    QVERIFY(p.signUp(u"Secure"_s));
    QCOMPARE(p.connectSocket(), 0);
    QVERIFY(!p.take(u"hello"_s).isEmpty());
    // Plain HTTP on the same port gets nowhere.
    Player plain(QString(url).replace(u"https"_s, u"http"_s));
    QVERIFY(plain.get(u"/ping"_s).status != 200);
    QCOMPARE(server.stop(), 0);
}

void ProcessesTest::twoProcessesShareOnePostgres()
{
    if (!onPostgres())
        QSKIP("several processes share a PostgreSQL database, not a SQLite file");
    QString why;
    PgCluster* pg = PgCluster::instance(&why);
    if (!pg)
        QSKIP(qPrintable(why));
    const QString db = pg->createDatabase();
    ServerProcess one({u"--listen=127.0.0.1:0"_s, u"--db"_s, db, u"--address-limit=0"_s});
    const QString urlOne = one.waitForUrl();
    QVERIFY2(!urlOne.isEmpty(), one.err.constData());
    ServerProcess two({u"--listen=127.0.0.1:0"_s, u"--db"_s, db, u"--address-limit=0"_s});
    const QString urlTwo = two.waitForUrl();
    QVERIFY2(!urlTwo.isEmpty(), two.err.constData());

    // The host is on the first process and the other two are on the second, so whatever passes
    // between them has to cross from one process to the other.
    Player host(urlOne), guest(urlTwo), friendly(urlTwo);
    QVERIFY(host.enter(u"Hadi"_s));
    QVERIFY(guest.enter(u"Ghalia"_s));
    QVERIFY(friendly.enter(u"Fadi"_s));
    // An account made on one signs in on the other.
    Player again(urlOne);
    QVERIFY(again.signIn(u"Ghalia"_s));

    // Presence: each sees who is connected to either.
    host.send(J{{u"t"_s, u"online"_s}});
    // The names come sorted, not in order of arrival. Ghalia has signed in twice but counts once,
    // which gives three.
    QCOMPARE(*host.take(u"info"_s).list(u"lines"_s).front().string(),
             u"المتصلون الآن ٣: Fadi، Ghalia، Hadi"_s);

    // The lobby: a room made on the first is listed on the second, and pushed to its lobby.
    guest.send(J{{u"t"_s, u"list"_s}});
    // Asking once also puts guest among those who hear of changes: the next list arrives without
    // another request.
    QCOMPARE(text(*guest.take(u"rooms"_s).find(u"rooms"_s)), u"[]"_s);
    host.send(
        J{{u"t"_s, u"create"_s}, {u"max"_s, 4}, {u"private"_s, false}, {u"game"_s, u"uno"_s}});
    const J room = *host.take(u"room"_s).obj(u"room"_s);
    const J pushed = guest.take(u"rooms"_s, 10'000);
    QCOMPARE(text(*pushed.find(u"rooms"_s)),
             u"[{\"id\":\""_s + room.str(u"id"_s) +
                 u"\",\"host\":\"Hadi\",\"game\":\"uno\",\"players\":[\"Hadi\"],\"max\":4}]"_s);
    // It lives on the first process: the second cannot seat anyone in it.
    guest.send(J{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}});
    QCOMPARE(guest.take(u"error"_s).str(u"msg"_s), u"room_not_found"_s);

    // A private message from the first reaches a player on the second.
    host.send(J{{u"t"_s, u"pm"_s}, {u"to"_s, u"ghalia"_s}, {u"text"_s, u"تعالي نلعب"_s}});
    // The message was addressed to "ghalia" and reaches Ghalia, so names are matched without
    // regard to case.
    QCOMPARE(guest.take(u"unread"_s, 10'000).integer(u"count"_s), 1);
    guest.send(J{{u"t"_s, u"inboxlist"_s}});
    QCOMPARE(guest.take(u"inbox"_s).list(u"list"_s).front().object()->str(u"text"_s),
             u"تعالي نلعب"_s);
    // A notification (an invitation) too.
    host.send(J{{u"t"_s, u"invite"_s}, {u"name"_s, u"Fadi"_s}});
    QCOMPARE(friendly.take(u"notifcount"_s, 10'000).integer(u"count"_s), 1);
    // And a friend request the other way.
    friendly.send(J{{u"t"_s, u"friend_add"_s}, {u"name"_s, u"Hadi"_s}});
    QCOMPARE(host.take(u"freq"_s, 10'000).str(u"from"_s), u"Fadi"_s);

    // When the first process stops, its room leaves the other's list.
    host.close();
    QCOMPARE(one.stop(), 0);
    // Passes over lists pushed earlier, so that the next one taken isn't left from before the
    // stop.
    guest.skip();
    guest.send(J{{u"t"_s, u"list"_s}});
    QCOMPARE(text(*guest.take(u"rooms"_s).find(u"rooms"_s)), u"[]"_s);
    QCOMPARE(two.stop(), 0);
}

void ProcessesTest::theDatabaseRestarting()
{
    if (!onPostgres())
        QSKIP("about a PostgreSQL server restarting");
    QString why;
    PgCluster* pg = PgCluster::instance(&why);
    if (!pg)
        QSKIP(qPrintable(why));
    const QString db = pg->createDatabase();
    // Two servers inside the test process are used here, not child processes, because the test has
    // to move their time forward with advance().
    ServerFixture::Options shared;
    shared.database = db;
    ServerFixture one(shared), two(shared);
    QVERIFY(one.ok() && two.ok());
    Player a(one), b(two);
    QVERIFY(a.enter(u"Asma"_s));
    QVERIFY(b.enter(u"Bilal"_s));
    QVERIFY(pg->restart());
    // The next statements find the connection gone, open it again and go on; the heartbeat
    // does it for a process with nothing else to do, and listening starts again.
    one.advance(16'000, 4000);
    two.advance(16'000, 4000);
    // The sender is on one server and the receiver on the other, so this passes only when both
    // work with the database again and news travels between them.
    a.send(J{{u"t"_s, u"pm"_s}, {u"to"_s, u"Bilal"_s}, {u"text"_s, u"still here?"_s}});
    QCOMPARE(b.take(u"unread"_s, 10'000).integer(u"count"_s), 1);
    Player c(one);
    QVERIFY2(c.signIn(u"Bilal"_s), "accounts survive the restart");
}

// The include below brings in the meta-object code, needed here because a class with Q_OBJECT is
// defined in a .cpp file.
QTEST_MAIN(ProcessesTest)
#include "tst_processes.moc"
