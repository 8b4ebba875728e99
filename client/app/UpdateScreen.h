// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"

namespace velmora {

// The notice of a newer client, pushed over whatever screen is current. It offers the
// download page of the new setup program, or to be dismissed until the next start.
class UpdateScreen : public AppScreen
{
public:
    UpdateScreen(AppModules& modules, QString version);
    QList<Row> rows() override;

    // The address of the new setup program on the platform's web site.
    static QString downloadLink();

private:
    void download();
};

} // namespace velmora
