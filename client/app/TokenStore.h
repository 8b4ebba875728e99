#pragma once

#include <QString>

#include <functional>

namespace velmora {

class SecretStore;
class Settings;

// The sign-in token kept between runs, under the platform's data protection. A token found
// in clear under the settings key "token" (left by an older client) is still read, and goes
// from the settings into protected storage at the next save.
class TokenStore
{
public:
    static inline const QString key = QStringLiteral("token");

    TokenStore(Settings& settings, SecretStore& secrets);

    // done(token, inClear): "" when none is kept; inClear when it came from the settings.
    // Answers later on the UI thread.
    void load(std::function<void(const QString& token, bool inClear)> done);
    // kept(false) when the token could not be put in protected storage: it then lasts for this
    // run only.
    void save(const QString& token, std::function<void(bool kept)> kept = {});
    void forget();

private:
    Settings& settings_;
    SecretStore& secrets_;
};

} // namespace velmora
