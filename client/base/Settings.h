#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace velmora {

// The per-user settings node "velmora", shared by every module. On Windows it lives in the
// registry, elsewhere in an ini file; tests point it at a file of their own.
class Settings
{
public:
    // The platform's per-user store.
    Settings();
    // An ini file at path (tests, portable runs).
    explicit Settings(const QString& iniPath);

    int integer(const QString& key, int fallback) const;
    bool boolean(const QString& key, bool fallback) const;
    QString text(const QString& key, const QString& fallback = {}) const;

    void setInteger(const QString& key, int value);
    void setBoolean(const QString& key, bool value);
    void setText(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;

private:
    std::unique_ptr<QSettings> store_;
    QString path(const QString& key) const { return QStringLiteral("velmora/") + key; }
};

} // namespace velmora
