// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Records.h"
#include "ui/Screen.h"

namespace velmora {

class Net;

// The room's game options as buttons: one per option that applies to the room's game, each
// showing the value now and, pressed, asking the server for the next one. Nothing changes
// here; the next room record carries the new value.
class RoomOpts
{
public:
    RoomOpts() = delete;

    // Appends the option rows of the room's game to out, in their fixed order.
    static void roomOptionRows(const RoomRecord& r, RowList& out, Net& net);
};

} // namespace velmora
