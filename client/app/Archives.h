// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The client's resource archives (sounds, clips, credits), registered so that their files
// read as ":/...". Given "--archives DIR/*", every archive of DIR is loaded; without it the
// folder app/ two levels above the executable, as the installed layout has it.
class Archives
{
public:
    // Returns the archives that loaded, in the order they were found.
    static QStringList load(const QString& pattern);
    static QString defaultPattern();
};

} // namespace velmora
