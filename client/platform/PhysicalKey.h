// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QKeyEvent;

namespace velmora {

// The Latin letter key (Qt::Key_A .. Qt::Key_Z) under the player's finger, whatever the
// keyboard layout types there; 0 when the key is no letter. Commands bound to letters follow
// the physical key, so they work the same under an Arabic layout.
int physicalLetter(const QKeyEvent& event);

} // namespace velmora
