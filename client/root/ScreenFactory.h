// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ScreenId.h"

#include <memory>

namespace velmora {

class Root;
class Screen;

// A new screen of this identity. The one place that knows every screen class: a new screen
// is its class and one line here.
std::shared_ptr<Screen> makeScreen(Root& modules, ScreenId id);

} // namespace velmora
