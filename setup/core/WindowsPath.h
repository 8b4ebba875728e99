// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Paths here are UTF-8 text in Windows form: "\" separates, and "/" is read as "\".
namespace velmora::setup {

// Resolves "." and ".." parts, merges repeated separators and drops a trailing one.
// ".." never climbs above a root ("C:\", "\\server\share", "\"); in a relative path it stays.
std::string cleanPath(std::string_view path);

// The length of the root part of a cleaned path ("C:\" is 3, "\\srv\share" is 11, "a\b" is 0).
std::size_t rootLength(std::string_view cleanedPath);

// Joins relative to base and cleans the result. A rooted or drive-qualified second part
// stands on its own, as Windows reads it: joining "\x" or "D:\x" never stays under base.
std::string joinPath(std::string_view base, std::string_view relative);

// True when path lies strictly below folder: the whole of folder matches byte for byte
// and a separator follows, so "...\Velmora2" is not inside "...\Velmora".
bool isInside(std::string_view folder, std::string_view path);

// The cleaned parent of a cleaned path; empty for a root or a single relative part.
std::string parentPath(std::string_view cleanedPath);

// Every folder from the first one below the root down to path itself, in creation order.
std::vector<std::string> folderChain(std::string_view cleanedPath);

// Where an archive entry lands in the install folder, or nothing when it must be skipped:
// the name leaves the folder, names the folder itself, is not UTF-8, or has a part that
// Windows would read as something else (a drive or stream colon, a device name such as
// "CON", a trailing dot or space, a character that names cannot hold).
std::optional<std::string> entryTarget(std::string_view installFolder, std::string_view entryName);

} // namespace velmora::setup
