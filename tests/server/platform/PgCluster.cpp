// SPDX-License-Identifier: GPL-3.0-or-later
#include "PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velmora::test {

namespace {

// Runs one throwaway PostgreSQL cluster for the test process and hands out numbered databases on
// it. The first call to instance() finds the binaries, makes a temporary folder, runs initdb,
// picks a port and launches the server; later calls give back the same outcome. The server is then
// controlled through the process id read from its pid file, which a restart replaces. An exit
// handler and a detached shell loop both lead to the server's stop and the folder's removal.
std::unique_ptr<PgCluster> cluster;
QString failure;
bool tried = false;

QString findBin()
{
    QDir base(u"/usr/lib/postgresql"_s);
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric order, highest version first: as text, "9" would come before "16". A folder whose
    // name is no number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = base.filePath(v + u"/bin"_s);
        if (QFile::exists(bin + u"/initdb"_s) && QFile::exists(bin + u"/pg_ctl"_s))
            return bin;
    }
    return {};
}

bool asRoot()
{
    return ::geteuid() == 0;
}

// Runs a PostgreSQL program, as the postgres user when we are root.
bool run(const QString& program, const QStringList& args, QString* output)
{
    QProcess p;
    // PostgreSQL refuses to run as root. The "--" keeps runuser from reading the program's own
    // options as its own.
    if (asRoot())
        p.start(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + args);
    else
        p.start(program, args);
    if (!p.waitForFinished(120'000)) {
        // kill() only sends the signal; the second wait lets the process end before p is
        // destroyed.
        p.kill();
        p.waitForFinished();
        *output = u"timed out"_s;
        return false;
    }
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int freePort()
{
    QTcpServer probe;
    // Port 0 makes the system pick a free port. The probe lets go of it on return, so that the
    // cluster can bind it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void stopAtExit()
{
    PgCluster::stop();
}

} // namespace

PgCluster* PgCluster::instance(QString* why)
{
    if (!tried) {
        // Set before the attempt, so that a failed start is not tried again by later tests; they
        // get the stored failure at once.
        tried = true;
        cluster.reset(new PgCluster);
        if (!cluster->start(&failure))
            cluster.reset();
        else
            std::atexit(stopAtExit);
    }
    *why = u"PostgreSQL cannot run here: "_s + failure;
    // Callers must judge by the pointer, since *why is filled on success too.
    return cluster.get();
}

void PgCluster::stop()
{
    if (cluster) {
        cluster->shutdown();
        cluster.reset();
    }
}

bool PgCluster::start(QString* why)
{
    bin_ = findBin();
    if (bin_.isEmpty()) {
        *why = u"no PostgreSQL binaries under /usr/lib/postgresql (Debian: postgresql)"_s;
        return false;
    }
    if (asRoot() && !::getpwnam("postgres")) {
        *why = u"no postgres system user to run the cluster as"_s;
        return false;
    }
    dir_ = QDir::tempPath() + u"/velmora-pg-"_s + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(dir_)) {
        *why = u"cannot make "_s + dir_;
        return false;
    }
    // Root made the folder, but initdb runs as postgres and has to write in it.
    if (asRoot() && QProcess::execute(u"chown"_s, {u"postgres:postgres"_s, dir_}) != 0) {
        *why = u"cannot hand "_s + dir_ + u" to postgres"_s;
        return false;
    }
    QString out;
    if (!run(bin_ + u"/initdb"_s,
             {u"-D"_s, dir_ + u"/data"_s, u"-A"_s, u"trust"_s, u"-U"_s, u"velmora"_s,
              u"--encoding=UTF8"_s, u"--locale=C"_s, u"--no-sync"_s},
             &out)) {
        *why = u"initdb failed: "_s + out;
        return false;
    }
    // Chosen once and kept: launch() reuses it, so a restart leaves the addresses already handed
    // out valid.
    port_ = freePort();
    if (!launch(why))
        return false;
    // Should this process die without stopping the cluster, the watcher does it, by the
    // process id the cluster last wrote (it changes when a test restarts the cluster).
    QProcess::startDetached(
        u"sh"_s, {u"-c"_s, u"while kill -0 %1 2>/dev/null; do sleep 1; done; "
                           "kill -INT $(head -1 '%2/data/postmaster.pid' 2>/dev/null) 2>/dev/null; "
                           "sleep 5; rm -rf '%2'"_s.arg(QCoreApplication::applicationPid())
                               .arg(dir_)});
    return true;
}

bool PgCluster::launch(QString* why)
{
    QString out;
    // The socket goes into the cluster's own folder, which the server's user can write to.
    // Durability is switched off for speed, as the data is thrown away anyway.
    const QString options = u"-p "_s + QString::number(port_) + u" -k "_s + dir_ +
                            u" -c listen_addresses=127.0.0.1 -c fsync=off"
                            " -c synchronous_commit=off -c max_connections=200"_s;
    // With -w, pg_ctl returns once the server is ready, so the pid file can be read right after.
    if (!run(bin_ + u"/pg_ctl"_s,
             {u"-D"_s, dir_ + u"/data"_s, u"-o"_s, options, u"-l"_s, dir_ + u"/log"_s, u"-w"_s,
              u"start"_s},
             &out)) {
        *why = u"pg_ctl start failed: "_s + out;
        return false;
    }
    QFile pidFile(dir_ + u"/data/postmaster.pid"_s);
    if (pidFile.open(QIODevice::ReadOnly))
        pid_ = pidFile.readLine().trimmed().toLongLong();
    if (pid_ <= 0) {
        *why = u"the cluster started but left no process id"_s;
        return false;
    }
    return true;
}

bool PgCluster::restart()
{
    stopServer();
    QString why;
    return launch(&why);
}

void PgCluster::stopServer()
{
    // SIGINT asks for a fast shutdown, which drops open connections instead of waiting for clients
    // to leave.
    if (pid_ > 0) {
        ::kill(pid_t(pid_), SIGINT);
        // Signal 0 only asks whether the process exists. 200 rounds of 50 ms give it ten seconds
        // before SIGKILL.
        for (int i = 0; i < 200 && ::kill(pid_t(pid_), 0) == 0; ++i)
            QThread::msleep(50);
        if (::kill(pid_t(pid_), 0) == 0)
            ::kill(pid_t(pid_), SIGKILL);
        // Makes a second call do nothing, rather than signal a process id that may belong to
        // another process by then.
        pid_ = 0;
    }
}

void PgCluster::shutdown()
{
    // The server has to be gone before its data folder is deleted under it.
    stopServer();
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

QString PgCluster::createDatabase()
{
    const QString name = u"t"_s + QString::number(++databases_);
    {
        // The inner block ends db and q before removeDatabase(), which needs the connection to be
        // out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"pg-admin"_s);
        db.setHostName(u"127.0.0.1"_s);
        db.setPort(port_);
        db.setUserName(u"velmora"_s);
        db.setDatabaseName(u"postgres"_s);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(u"CREATE DATABASE "_s + name);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"pg-admin"_s);
    return u"postgresql://velmora@127.0.0.1:"_s + QString::number(port_) + u'/' + name;
}

} // namespace velmora::test
