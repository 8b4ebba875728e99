// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::setup {

// Quotes one argument so that the Windows C runtime and CommandLineToArgvW read it back
// unchanged: only where it is empty or holds a space, tab or double quote.
std::string quoteArgument(std::string_view argument);

// The program followed by its arguments, each quoted where needed, joined by spaces.
std::string commandLine(std::string_view program, const std::vector<std::string>& arguments);

// The files named fileName in the folders of a PATH value, in order. Relative and empty
// entries are left out: they would be read against whatever the current folder is.
std::vector<std::string> searchPathCandidates(std::string_view pathVariable,
                                              std::string_view fileName);

} // namespace velmora::setup
