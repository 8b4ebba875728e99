// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/App.h"
#include "app/AppScreen.h"
#include "common/Json.h"
#include "net/Net.h"
#include "support/TestRoot.h"
#include "ui/Screen.h"
#include "ui/Ui.h"

#include <QLabel>
#include <QStringList>

namespace velmora::test {

// The screen of the application's list that has this title; other for any other title.
inline ScreenId idTitled(const QString& title)
{
    for (int i = 0; i <= int(ScreenId::game); ++i) {
        if (titleOf(ScreenId(i)) == title)
            return ScreenId(i);
    }
    return ScreenId::other;
}

// A screen with a given title (and the identity of that title) and one text field, noting
// every message offered to it.
class RecorderScreen : public AppScreen
{
public:
    RecorderScreen(AppModules& modules, QString title)
        : AppScreen(modules, idTitled(title)), title_(std::move(title))
    {}
    QString title() const override { return title_; }
    QList<Row> rows() override
    {
        RowList r;
        r.input(QStringLiteral("رسالة"), QStringLiteral("msg"));
        r.btn(QStringLiteral("زر"), {}, [] {});
        return r.take();
    }
    void onMessage(const J& m) override { received.append(Json::write(m)); }

    QStringList received;

private:
    QString title_;
};

// A screen of the application's list whose rows a test gives.
class RowsScreen : public AppScreen
{
public:
    RowsScreen(AppModules& modules, ScreenId id, std::function<QList<Row>()> rows)
        : AppScreen(modules, id), rows_(std::move(rows))
    {}
    QList<Row> rows() override { return rows_(); }

private:
    std::function<QList<Row>()> rows_;
};

inline J parseObject(const QString& json)
{
    return asJ(Json::parse(json));
}

// Announcements as one line each, the unlogged ones marked, so a failed comparison reads well.
inline QString logged(const QString& text)
{
    return text;
}
inline QString unlogged(const QString& text)
{
    return QStringLiteral("[not logged] ") + text;
}
inline QStringList spokenLines(const TestRoot& t)
{
    QStringList out;
    for (const Spoken& s : t.spoken)
        out.append(s.recorded ? logged(s.text) : unlogged(s.text));
    return out;
}

inline Value listValue(const List& list)
{
    return Value(list);
}

// One piece of the client's state by name, as JSON text (texts of labels as they are).
inline QString stateOf(TestRoot& t, const QString& name)
{
    App& app = t.app();
    auto write = [](const Value& v) { return Json::write(v); };
    if (name == u"me")
        return write(t.root->net().me());
    if (name == u"coins")
        return t.ui().coinsLabel()->text();
    if (name == u"rooms")
        return write(app.rooms());
    if (name == u"friendList")
        return write(app.friendList());
    if (name == u"friendIn")
        return write(app.friendIn());
    if (name == u"friendOut")
        return write(app.friendOut());
    if (name == u"inbox")
        return write(app.inbox());
    if (name == u"announcements")
        return write(app.announcements());
    if (name == u"adminUsers")
        return write(app.adminUsers());
    if (name == u"statsTotals")
        return write(app.statsTotals());
    if (name == u"statsGames")
        return write(app.statsGames());
    if (name == u"history")
        return write(app.history());
    if (name == u"gifts")
        return write(app.gifts());
    if (name == u"tables")
        return write(app.tables());
    if (name == u"clubPlan") {
        List plan;
        for (const QString& id : app.clubPlan())
            plan.push_back(id);
        return write(plan);
    }
    if (name == u"room")
        return app.room() ? write(*app.room()) : QStringLiteral("null");
    if (name == u"state")
        return app.state() ? write(*app.state()) : QStringLiteral("null");
    if (name == u"watching")
        return write(app.watching());
    return QStringLiteral("(no such state: %1)").arg(name);
}

} // namespace velmora::test
