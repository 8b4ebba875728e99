// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace velmora::server {

// Passwords and sign-in tokens. Passwords are kept only as Argon2id hashes (libsodium's
// crypto_pwhash_str, its interactive cost); tokens are 32 random bytes handed to the client
// once and kept only as their SHA-256.
namespace secrets {

// libsodium's start; false when it cannot run (then the server must not start).
bool init();

// The stored form of a password.
QByteArray hashPassword(const QString& password);
bool passwordMatches(const QByteArray& stored, const QString& password);

// A new token: 32 random bytes as unpadded base64url text.
QString newToken();
// How a token is looked up and stored: the hex SHA-256 of its text.
QString tokenKey(const QString& token);

// Random decimal digits, for room codes.
QString digits(int count);
// A random identifier: hex of `bytes` random bytes.
QString randomId(int bytes);

} // namespace secrets

// Runs the costly password work on a few worker threads, so that the server goes on serving
// while a hash is made; the answer comes back on the thread of `context`. Refuses work once
// too much is waiting.
class PasswordWork
{
public:
    explicit PasswordWork(int threads = 4, int maxWaiting = 64);
    ~PasswordWork();

    // false when the queue is full: the caller answers server_busy.
    bool hash(const QString& password, QObject* context, std::function<void(QByteArray)> done);
    bool verify(const QByteArray& stored, const QString& password, QObject* context,
                std::function<void(bool)> done);
    // A hash of nothing anyone knows, verified for unknown names so that their answer takes
    // as long as a wrong password's.
    bool verifyNobody(const QString& password, QObject* context, std::function<void()> done);

    // Waits for everything in progress (used at shutdown and by tests).
    void wait();

private:
    struct Pool;
    Pool* pool_;
};

} // namespace velmora::server
