// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A player of Uno who hears the game screen and answers it with the keys a screen-reader user
// presses: Down until the row is reached, then Enter. It reads only what the window exposes
// (each row's accessible name and description), so it plays against any server: the scripted
// one of the tests here, or the reference server with its bots.
#include "support/TestRoot.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>

namespace velmora::test {

class UnoKeyPlayer
{
public:
    explicit UnoKeyPlayer(TestRoot& client) : t(client) {}

    // The row this player would press now, or "" when there is nothing to do (another's
    // turn, the result, a screen that is not the game's).
    QString choice() const
    {
        const QStringList names = rowNames();
        const QStringList hints = rowHints();
        if (names.contains(QStringLiteral("العودة إلى الغرفة")))
            return {};
        // The colour most of the remaining cards have.
        if (const QStringList colours = names.filter(QStringLiteral("اختار اللون "));
            !colours.isEmpty()) {
            QString best = colours.first();
            int most = -1;
            for (const QString& row : colours) {
                const QString colour = row.section(u' ', 2);
                const int held = int(lastHand_.filter(colour).size());
                if (held > most) {
                    best = row;
                    most = held;
                }
            }
            return best;
        }
        for (const QString& row : names) {
            if (row == u"قل أونو" && !calledUno_)
                return row;
            if (row.startsWith(QStringLiteral("التقاط ")) && !caught_.contains(row))
                return row;
        }
        if (names.isEmpty() || !names.value(1).startsWith(QStringLiteral("ترتيب الأوراق")))
            return {};
        for (qsizetype i = 2; i < names.size(); ++i) {
            if (hints.value(i) == u"صالحة للعب")
                return names[i];
        }
        for (const QString& row : names) {
            if (row == u"تمرير الدور" || row.startsWith(QStringLiteral("اسحب ")))
                return row;
        }
        return {};
    }

    // Presses the row of choice() by keys; returns its label, "" when nothing was pressed.
    QString move()
    {
        const QString row = choice();
        if (row.isEmpty())
            return {};
        const QStringList names = rowNames();
        const QStringList hints = rowHints();
        if (row == u"قل أونو")
            calledUno_ = true;
        else if (row.startsWith(QStringLiteral("التقاط ")))
            caught_.append(row);
        else if (!row.startsWith(QStringLiteral("اختار اللون ")))
            lastHand_ = names.mid(2);
        if (names.filter(QStringLiteral("قل أونو")).isEmpty())
            calledUno_ = false;
        const int target = int(names.indexOf(row));
        const int count = int(names.size());
        int focus = t.ui().focusedIndex();
        if (focus < 0) {
            t.ui().focusables().value(0)->setFocus(Qt::OtherFocusReason);
            focus = 0;
        }
        for (int step = (target - focus + count) % count; step > 0; --step)
            t.press(Qt::Key_Down);
        if (t.ui().focusedIndex() != target)
            return {}; // the rows changed under the keys; look again
        t.press(Qt::Key_Return);
        pressed.append(row);
        return row;
    }

    QStringList pressed;

private:
    QStringList rowNames() const
    {
        QStringList out;
        for (QWidget* w : t.ui().focusables())
            out.append(w->accessibleName());
        return out;
    }
    QStringList rowHints() const
    {
        QStringList out;
        for (QWidget* w : t.ui().focusables())
            out.append(w->accessibleDescription());
        return out;
    }

    TestRoot& t;
    QStringList lastHand_;
    QStringList caught_;
    bool calledUno_ = false;
};

} // namespace velmora::test
