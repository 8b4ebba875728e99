// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace velmora::setup {

// The text of uninstall.cmd, CR LF after every line. It finds the folder again through
// LOCALAPPDATA and removes it from a second command processor once the script has ended.
std::string uninstallScript();

// Doubles every character that PowerShell reads as a single quote, so the value stays one
// literal inside '...'. PowerShell also takes the typographic quotes U+2018 to U+201B for it.
std::string quoteForPowerShell(std::string_view value);

struct ShortcutValues
{
    std::string target;      // the launcher
    std::string arguments;   // the shortcut's argument string
    std::string folder;      // its working folder
    std::string uninstaller; // uninstall.cmd
    std::string location;    // the install folder
};

// One PowerShell command that makes both shortcuts and the uninstall entry. Any error stops
// it with a non-zero status, so a half-made set of shortcuts is not reported as made.
std::string shortcutCommand(const ShortcutValues& values);

} // namespace velmora::setup
