#include "app/TokenStore.h"

#include "base/Settings.h"
#include "platform/SecretStore.h"

#include <QtGlobal>

namespace velmora {

TokenStore::TokenStore(Settings& settings, SecretStore& secrets)
    : settings_(settings), secrets_(secrets)
{}

void TokenStore::load(std::function<void(const QString&, bool)> done)
{
    secrets_.read(key, [this, done = std::move(done)](std::optional<QString> kept) {
        if (kept && !kept->isEmpty()) {
            done(*kept, false);
            return;
        }
        const QString inClear = settings_.text(setting::token).trimmed();
        done(inClear, !inClear.isEmpty());
    });
}

void TokenStore::save(const QString& token, std::function<void(bool)> kept)
{
    // The value in clear goes whatever becomes of the protected copy: a credential is never
    // left readable, even if that costs a sign-in at the next start.
    settings_.remove(setting::token);
    if (token.isEmpty()) {
        secrets_.remove(key);
        return;
    }
    secrets_.write(key, token, [kept = std::move(kept)](bool ok) {
        if (!ok)
            qWarning("the sign-in token could not be kept; the next start asks to sign in");
        if (kept)
            kept(ok);
    });
}

void TokenStore::forget()
{
    settings_.remove(setting::token);
    secrets_.remove(key);
}

} // namespace velmora
