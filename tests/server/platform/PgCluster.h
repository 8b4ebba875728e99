// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace velmora::test {

// A private PostgreSQL cluster for one test process: initdb and pg_ctl in a temporary folder,
// on a free port of 127.0.0.1, run as the postgres system user when the tests run as root.
// Stopped by its process id at the end of the process, and by a watcher process should the
// test die first.
class PgCluster
{
public:
    // The running cluster, started on first use; null with *why set when it cannot run here
    // (no PostgreSQL binaries, or initdb failed).
    static PgCluster* instance(QString* why);
    static void stop();

    // A new, empty database; its postgresql:// address.
    QString createDatabase();
    // Stops the cluster and starts it again on the same port, as a database restart would.
    bool restart();
    int port() const { return port_; }
    QString binDir() const { return bin_; }

private:
    PgCluster() = default;
    bool start(QString* why);
    bool launch(QString* why);
    void shutdown();
    void stopServer();

    QString bin_;
    QString dir_;
    int port_ = 0;
    qint64 pid_ = 0;
    int databases_ = 0;
};

} // namespace velmora::test
