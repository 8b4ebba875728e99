#pragma once

#include "shell/Screen.h"

#include <memory>

namespace velmora {
class Root;
}

// The screens other parts of the client open by name. Each is made anew when shown.
namespace velmora::screens {

std::shared_ptr<Screen> lobby(Root& root);
std::shared_ptr<Screen> roomList(Root& root);
std::shared_ptr<Screen> social(Root& root);
std::shared_ptr<Screen> rewards(Root& root);
std::shared_ptr<Screen> tables(Root& root);
std::shared_ptr<Screen> help(Root& root);

} // namespace velmora::screens
