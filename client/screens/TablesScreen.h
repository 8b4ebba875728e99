// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The player's saved tables: each opened with one press, deleted with two.
class TablesScreen : public AppScreen
{
public:
    explicit TablesScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::tables, QStringLiteral("أربع طاولات كحد أقصى"))
    {}
    QList<Row> rows() override;
};

// Saving a new table: its name, its seat count, private or public, then the game pressed.
class TableNewScreen : public AppScreen
{
public:
    explicit TableNewScreen(AppModules& modules)
        : AppScreen(modules, ScreenId::tableNew,
                    QStringLiteral("اكتب الاسم وعدد اللاعبين، واختر خاصة أو عامة، ثم اضغط اللعبة"))
    {}
    QList<Row> rows() override;

    // The seat count a table is saved with when the player typed this: no range is applied
    // here, the server has its own.
    static int seatsTyped(const QString& typed);
};

} // namespace velmora
