// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmora::server {

// The server's storage: one connection to SQLite or PostgreSQL through Qt Sql, the schema kept
// by the migrations in Migrations.cpp, and every value passed as a bound parameter. Used on the
// server's main thread only.
class Db
{
public:
    enum class Kind { Sqlite, Postgres };

    // database: a file path, "sqlite:PATH", "postgresql://user:password@host:port/name" (also
    // "postgres://"; options such as sslmode in the query). Returns null with *error set.
    static std::unique_ptr<Db> open(const QString& database, QString* error);
    // The database with any password left out, for the log.
    static QString describe(const QString& database);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    Kind kind() const { return kind_; }
    QSqlDatabase handle() const { return QSqlDatabase::database(connection_, false); }

    // Brings the schema to the newest version; safe when several processes start at once.
    bool migrate(QString* error);
    int schemaVersion();
    static int newestVersion();

    // Runs one statement with `values` bound to its ? placeholders, in order. Null on failure
    // (logged, and the current transaction marked failed). The query, positioned before its
    // first row, is the statement's prepared form, reused by the next exec of the same text:
    // read it before running that statement again.
    QSqlQuery* exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row, or `fallback`.
    QVariant scalar(const QString& sql, const QVariantList& values = {},
                    const QVariant& fallback = {});
    // Rows changed by a statement, or -1 on failure.
    int change(const QString& sql, const QVariantList& values = {});

    // One transaction: everything a request changes is kept together or not at all. Nested
    // transactions join the outer one. Not committing rolls back.
    class Tx
    {
    public:
        explicit Tx(Db& db);
        ~Tx();
        Tx(const Tx&) = delete;
        Tx& operator=(const Tx&) = delete;
        // False when a statement failed or the commit did; then nothing was kept.
        bool commit();

    private:
        Db* db_;
        bool done_ = false;
    };

    // Told after each outermost commit (PostgreSQL delivers NOTIFY then).
    std::function<void()> committed;
    // Told after the connection was lost and opened again (LISTEN must be renewed).
    std::function<void()> reopened;

private:
    Db(Kind kind, QString connection);
    bool run(const QString& statement, QString* error);
    // After a failure outside a transaction: when the connection itself is gone (the database
    // restarted), opens it again. True when it did.
    bool recover();

    Kind kind_;
    QString connection_;
    std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace velmora::server
