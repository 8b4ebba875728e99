// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ZipWriter.h"

#include <filesystem>
#include <string>

namespace velmora::setup {

// Adds a staging folder to the archive in the order the setup program expects: music/,
// then app/, then runtime/, each folder's entry before what it holds, names in byte order.
// MP3 files are stored as they are; everything else is deflated.
bool addStage(ZipWriter& zip, const std::filesystem::path& stage, std::string& error);

} // namespace velmora::setup
