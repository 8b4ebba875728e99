// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Settings.h"

namespace velmora {

// The organisation and application names locate the store, so changing either one would make
// settings already saved unreachable.
Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Velmora"), QStringLiteral("Velmora")))
{}

Settings::Settings(const QString& iniPath)
    : store_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{}

// A stored value of the wrong type (edited by hand, written by an older client) reads as the
// fallback rather than as whatever QVariant makes of it.
int Settings::integer(const QString& key, int fallback) const
{
    bool ok = false;
    // toInt() clears ok for a missing value as well as for one that is no number: "7" reads as 7,
    // while "abc" or no entry gives the fallback.
    const int v = store_->value(path(key)).toInt(&ok);
    return ok ? v : fallback;
}

bool Settings::boolean(const QString& key, bool fallback) const
{
    const QVariant v = store_->value(path(key));
    if (!v.isValid())
        return fallback;
    // Comparing as text accepts a real boolean, a number or a hand-written word: " TRUE " and 1
    // are true, while "yes" gives the fallback.
    const QString s = v.toString().trimmed().toLower();
    if (s == u"true" || s == u"1")
        return true;
    if (s == u"false" || s == u"0")
        return false;
    return fallback;
}

QString Settings::text(const QString& key, const QString& fallback) const
{
    const QVariant v = store_->value(path(key));
    // A stored empty text is returned as it is; only a missing key gives the fallback.
    return v.isValid() ? v.toString() : fallback;
}

void Settings::setInteger(const QString& key, int value)
{
    store_->setValue(path(key), value);
    // sync() writes the change out at once instead of leaving it for a later flush.
    store_->sync();
}

void Settings::setBoolean(const QString& key, bool value)
{
    store_->setValue(path(key), value);
    store_->sync();
}

void Settings::setText(const QString& key, const QString& value)
{
    store_->setValue(path(key), value);
    store_->sync();
}

void Settings::remove(const QString& key)
{
    // QSettings removes the children of a key with it: removing "a" also removes "a/b".
    store_->remove(path(key));
    store_->sync();
}

bool Settings::contains(const QString& key) const
{
    return store_->contains(path(key));
}

} // namespace velmora
