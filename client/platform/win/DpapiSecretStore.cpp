// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/DpapiSecretStore.h"

#include <QByteArray>

#include <optional>

#include <windows.h>

#include <dpapi.h>

namespace velmora {

namespace {

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, PVOID, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, PVOID, DWORD, DATA_BLOB*);

// The data protection functions, loaded at run time like the other system libraries of the
// platform layer, so nothing else needs crypt32 at link time. Null when it is missing.
struct Dpapi
{
    ProtectFn protect = nullptr;
    UnprotectFn unprotect = nullptr;

    // The function-local static runs the lookup once, on first use, even if several threads arrive
    // together. The library is never unloaded, so the pointers stay valid for the life of the
    // process. Each can be null on its own, so callers test the one they are about to use.
    static const Dpapi& get()
    {
        static const Dpapi functions = [] {
            Dpapi f;
            if (HMODULE crypt = LoadLibraryW(L"crypt32.dll")) {
                f.protect = reinterpret_cast<ProtectFn>(
                    reinterpret_cast<void*>(GetProcAddress(crypt, "CryptProtectData")));
                f.unprotect = reinterpret_cast<UnprotectFn>(
                    reinterpret_cast<void*>(GetProcAddress(crypt, "CryptUnprotectData")));
            }
            return f;
        }();
        return functions;
    }
};

// Ties the protected bytes to this use, so another program's DPAPI blob is not taken for ours.
const QByteArray entropy = QByteArrayLiteral("Velmora sign-in token");

// Borrows the array's memory without copying, so the array must outlive the blob. DATA_BLOB has no
// const form, hence the cast; use the result for input only.
DATA_BLOB blobOf(const QByteArray& bytes)
{
    DATA_BLOB blob;
    blob.cbData = DWORD(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
    return blob;
}

// Takes over a buffer the system allocated. The order matters: copy, then wipe, since after
// decryption it holds the plain secret, then LocalFree. The blob's pointer is dangling afterwards.
QByteArray takeBlob(DATA_BLOB& blob)
{
    QByteArray out(reinterpret_cast<const char*>(blob.pbData), qsizetype(blob.cbData));
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

} // namespace

DpapiSecretStore::DpapiSecretStore(SecretSlot slot) : slot_(std::move(slot)) {}

std::optional<QByteArray> DpapiSecretStore::protect(const QByteArray& plain)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB out{};
    const Dpapi& dpapi = Dpapi::get();
    // UI_FORBIDDEN makes the call fail where it would otherwise have to show a prompt.
    if (!dpapi.protect ||
        !dpapi.protect(&in, L"Velmora", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

// Succeeds only with the same entropy that protect() used, so changing that constant makes every
// value already stored unreadable.
std::optional<QByteArray> DpapiSecretStore::unprotect(const QByteArray& protectedBytes)
{
    DATA_BLOB in = blobOf(protectedBytes);
    DATA_BLOB extra = blobOf(entropy);
    DATA_BLOB out{};
    const Dpapi& dpapi = Dpapi::get();
    if (!dpapi.unprotect ||
        !dpapi.unprotect(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

void DpapiSecretStore::later(std::function<void()> fn)
{
    // Queued with this store as context: if the store is destroyed first, the call is dropped and
    // its callback never runs.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void DpapiSecretStore::read(const QString& name, ReadDone done)
{
    std::optional<QString> value;
    const QString stored = slot_.read ? slot_.read(name) : QString();
    if (!stored.isEmpty()) {
        // Strict decoding: by default Qt skips invalid characters, and altered bytes would go on
        // to unprotect(). Text that fails here reads as no value.
        const auto bytes = QByteArray::fromBase64Encoding(stored.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (bytes) {
            if (std::optional<QByteArray> plain = unprotect(*bytes))
                value = QString::fromUtf8(*plain);
        }
    }
    // The value is captured now, so a write made before the callback runs does not change this
    // answer.
    later([done = std::move(done), value] {
        if (done)
            done(value);
    });
}

void DpapiSecretStore::write(const QString& name, const QString& value, WriteDone done)
{
    const std::optional<QByteArray> bytes = protect(value.toUtf8());
    // When protection fails the slot is left alone, so an earlier value under this name survives a
    // failed write.
    const bool ok = bytes && slot_.write;
    if (ok)
        slot_.write(name, QString::fromLatin1(bytes->toBase64()));
    later([done = std::move(done), ok] {
        if (done)
            done(ok);
    });
}

void DpapiSecretStore::remove(const QString& name, WriteDone done)
{
    if (slot_.remove)
        slot_.remove(name);
    later([done = std::move(done)] {
        if (done)
            done(true);
    });
}

std::unique_ptr<SecretStore> makePlatformSecretStore(SecretSlot slot)
{
    return std::make_unique<DpapiSecretStore>(std::move(slot));
}

} // namespace velmora
