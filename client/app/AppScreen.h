// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ScreenId.h"
#include "common/Json.h"
#include "ui/Screen.h"

namespace velmora {

class AppModules;

// The base of every screen of the application: its identity (which gives its title), the
// modules it reaches, and the operations screens share. A new screen is one subclass that lists
// its rows.
class AppScreen : public Screen
{
public:
    AppScreen(AppModules& modules, ScreenId id, QString intro = {})
        : m(modules), id_(id), intro_(std::move(intro))
    {}

    ScreenId id() const { return id_; }
    QString title() const override { return titleOf(id_); }
    QString intro() const override { return intro_; }
    QList<Row> rows() override { return {}; }

protected:
    // Pushes a new screen of this identity and, when `request` is given, asks the server for
    // what it shows.
    void open(ScreenId id, const QString& request = {}, const J& fields = {});
    // The two-press confirmation of a costly or destructive action (App::confirmed): true on
    // the second press of the same action on the same subject.
    bool confirmed(const QString& action, const QString& subject, const QString& warning,
                   const QString& field = {});

    AppModules& m;

private:
    ScreenId id_;
    QString intro_;
};

} // namespace velmora
