// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::server {

// One step of the schema. Statements are written once for both databases: {id} stands for an
// auto-numbered primary key, {bytes} for a binary column.
struct Migration
{
    int version;
    QString what;
    QStringList statements;
};

// Every step, oldest first. A step, once released, is never edited: changes come as new steps.
const QList<Migration>& migrations();

} // namespace velmora::server
