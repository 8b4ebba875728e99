// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/JoinCode.h"

#include "app/AppModules.h"
#include "net/Net.h"
#include "screens/Typed.h"
#include "ui/Ui.h"

namespace velmora {

QList<Row> JoinCode::rows()
{
    RowList r;
    r.input(QStringLiteral("رمز الغرفة"), QStringLiteral("code"));
    // The code is heard in Arabic-Indic digits and typed back the same way; the server's
    // codes are written in 0-9.
    r.btn(QStringLiteral("انضم"), {}, [this] {
        m.net().send(QStringLiteral("join"),
                     J{{QStringLiteral("code"),
                        latinDigits(m.ui().field(QStringLiteral("code")).trimmed())}});
    });
    return r.take();
}

} // namespace velmora
