// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SettingKeys.h"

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

    // The keys of the node, with their defaults and ranges.
    int level(const LevelKey& key) const
    {
        return key.bounded(integer(key.name.toString(), key.fallback));
    }
    void setLevel(const LevelKey& key, int value)
    {
        setInteger(key.name.toString(), key.bounded(value));
    }
    bool flag(const FlagKey& key) const { return boolean(key.name.toString(), key.fallback); }
    void setFlag(const FlagKey& key, bool on) { setBoolean(key.name.toString(), on); }
    QString text(const TextKey& key) const { return text(key.name.toString()); }
    void remove(const TextKey& key) { remove(key.name.toString()); }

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
