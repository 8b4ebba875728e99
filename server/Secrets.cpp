// SPDX-License-Identifier: GPL-3.0-or-later
#include "Secrets.h"

#include <QAtomicInt>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace secrets {

// Hashes and checks passwords, makes random tokens, identifiers and digit codes, and moves the
// slow password work off the calling thread. The functions in secrets run where they are called;
// PasswordWork gives the two password functions to a thread pool and posts each result back to the
// thread of the context object. Its jobs share one Pool, which counts the unfinished jobs and
// keeps a hash that is made on first need. init has to succeed before the rest is used.
bool init()
{
    // sodium_init gives 0 the first time, 1 when the library was already started and -1 on
    // failure, so calling this again still returns true.
    return sodium_init() >= 0;
}

QByteArray hashPassword(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wipes the UTF-8 copy made here, before the failure check so that both ways out are covered.
    // The caller's QString is left as it is.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        return {};
    // The text ends at its zero byte, so the stored value carries no padding and stays shorter
    // than crypto_pwhash_STRBYTES, as passwordMatches requires.
    return QByteArray(out);
}

bool passwordMatches(const QByteArray& stored, const QString& password)
{
    // An empty value is what hashPassword returns on failure, so it matches no password. A value
    // that would fill the whole buffer is refused because it leaves no room for the closing zero.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    char hash[crypto_pwhash_STRBYTES] = {};
    memcpy(hash, stored.constData(), size_t(stored.size()));
    QByteArray utf8 = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hash, utf8.constData(), quint64(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

QString newToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray raw(reinterpret_cast<const char*>(bytes), sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    // 32 bytes make 44 base64 characters with one "=" at the end, so the token is 43 characters
    // long.
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The hash has no salt, because the same token must give the same key for a lookup to find it. The
// result is 64 hex characters.
QString tokenKey(const QString& token)
{
    const QByteArray utf8 = token.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(utf8.constData()),
                       quint64(utf8.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString digits(int count)
{
    QString out;
    // randombytes_uniform(10) gives each digit the same chance, where a plain remainder of a
    // random byte would favour the low ones. Leading zeros are kept, so the text has exactly count
    // digits.
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + char16_t(randombytes_uniform(10)));
    return out;
}

QString randomId(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toHex());
}

} // namespace secrets

struct PasswordWork::Pool
{
    QThreadPool threads;
    QAtomicInt waiting{0};
    int maxWaiting = 64;
    QByteArray nobody;
    QMutex nobodyMutex;

    // The first caller makes the hash while holding the mutex, and others wait for it instead of
    // making their own. A failed hash leaves nobody empty, so the next call tries again.
    QByteArray nobodyHash()
    {
        QMutexLocker lock(&nobodyMutex);
        if (nobody.isEmpty())
            nobody = secrets::hashPassword(secrets::newToken());
        return nobody;
    }

    // Runs work on a pool thread, then done with its result on the thread of context. False means
    // that neither will be called.
    template <class Work, class Done> bool run(QObject* context, Work work, Done done)
    {
        // Adding before testing keeps two callers from both taking the last place. With a limit of
        // 64, the caller that finds 63 gets in, and the one that finds 64 takes its count back and
        // is refused. Jobs already running count too.
        if (waiting.fetchAndAddOrdered(1) >= maxWaiting) {
            waiting.fetchAndAddOrdered(-1);
            return false;
        }
        QPointer<QObject> target(context);
        threads.start([this, target, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            waiting.fetchAndAddOrdered(-1);
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target.data(),
                [target, done = std::move(done), result = std::move(result)]() mutable {
                    if (target)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
        return true;
    }
};

PasswordWork::PasswordWork(int threads, int maxWaiting) : pool_(new Pool)
{
    pool_->threads.setMaxThreadCount(threads);
    pool_->maxWaiting = maxWaiting;
}

PasswordWork::~PasswordWork()
{
    // Jobs hold a bare pointer to the pool, so it may be deleted only after the last one has
    // ended.
    pool_->threads.waitForDone();
    delete pool_;
}

// Blocks the calling thread until the jobs are done. Their done callbacks are only queued by then
// and run once the event loop of the context's thread gets to them.
void PasswordWork::wait()
{
    pool_->threads.waitForDone();
}

bool PasswordWork::hash(const QString& password, QObject* context,
                        std::function<void(QByteArray)> done)
{
    return pool_->run(
        context, [password] { return secrets::hashPassword(password); }, std::move(done));
}

bool PasswordWork::verify(const QByteArray& stored, const QString& password, QObject* context,
                          std::function<void(bool)> done)
{
    return pool_->run(
        context, [stored, password] { return secrets::passwordMatches(stored, password); },
        std::move(done));
}

bool PasswordWork::verifyNobody(const QString& password, QObject* context,
                                std::function<void()> done)
{
    Pool* pool = pool_;
    // The result of the comparison is dropped, so the caller learns only that the work has
    // finished.
    return pool_->run(
        context,
        [pool, password] { return secrets::passwordMatches(pool->nobodyHash(), password); },
        [done = std::move(done)](bool) { done(); });
}

} // namespace velmora::server
