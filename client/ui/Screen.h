// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>

#include <functional>
#include <variant>

class QWidget;

namespace velmora {

// A button row: pressing it runs fn. id, when the screen gives one (a room's id, a player's
// name), names the row across redraws, so its label can change while its widget, and with it
// the focus, stays; without one a row is known by its label.
struct Btn
{
    QString label;
    QString hint;
    std::function<void()> fn;
    QString id;
};

// A labelled single-line text field; its text is read back through Ui::field(key). A field is
// known across redraws by its key and whether it hides what is typed, and by its id (as for
// Btn) or, without one, its label.
struct Input
{
    QString label;
    QString key;
    bool password = false;
    QString id;
};

using Row = std::variant<Btn, Input>;

// Builds a screen's rows top to bottom, so a rows() function reads like the screen it draws.
class RowList
{
public:
    RowList& btn(QString label, QString hint, std::function<void()> fn)
    {
        rows_.append(Btn{std::move(label), std::move(hint), std::move(fn), {}});
        lastAdded_ = true;
        return *this;
    }
    RowList& btnIf(bool when, QString label, QString hint, std::function<void()> fn)
    {
        if (when)
            btn(std::move(label), std::move(hint), std::move(fn));
        else
            lastAdded_ = false;
        return *this;
    }
    RowList& input(QString label, QString key, bool password = false)
    {
        rows_.append(Input{std::move(label), std::move(key), password, {}});
        lastAdded_ = true;
        return *this;
    }
    // Names the row just added: r.btn(label, hint, fn).id(roomId). After a btnIf that added
    // nothing it names nothing, so it never lands on the row before.
    RowList& id(QString id)
    {
        if (lastAdded_ && !rows_.isEmpty())
            std::visit([&id](auto& row) { row.id = std::move(id); }, rows_.last());
        return *this;
    }
    QList<Row> take()
    {
        lastAdded_ = false;
        return std::move(rows_);
    }

private:
    QList<Row> rows_;
    bool lastAdded_ = false;
};

// One screen of the client: a title, an introduction and a list of rows computed anew at
// every redraw from the controller's state. Screens keep no state of their own.
class Screen
{
public:
    virtual ~Screen() = default;

    virtual QString title() const = 0;
    virtual QString intro() const { return {}; }
    virtual QList<Row> rows() = 0;

    // A drawn picture above the rows (a card table, a field), made anew at each redraw;
    // nullptr for none. It never takes the focus.
    virtual QWidget* makeVisual() { return nullptr; }

    // Every server message, after the controller's own handling, while this screen is current.
    virtual void onMessage(const J&) {}

    // When it returns an action, going back runs that instead of popping the stack.
    virtual std::function<void()> onBack() { return {}; }
};

// A screen with a fixed title and rows given at construction.
class SimpleScreen : public Screen
{
public:
    SimpleScreen(QString title, QString intro, std::function<QList<Row>()> rows = {})
        : title_(std::move(title)), intro_(std::move(intro)), rows_(std::move(rows))
    {}
    QString title() const override { return title_; }
    QString intro() const override { return intro_; }
    QList<Row> rows() override { return rows_ ? rows_() : QList<Row>{}; }

private:
    QString title_;
    QString intro_;
    std::function<QList<Row>()> rows_;
};

} // namespace velmora
