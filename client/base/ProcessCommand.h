// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// How to start a helper process: program and arguments.
struct ProcessCommand
{
    QString program;
    QStringList arguments;
    bool operator==(const ProcessCommand&) const = default;
};

} // namespace velmora
