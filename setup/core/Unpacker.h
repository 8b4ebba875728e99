#pragma once

#include "FileSystem.h"
#include "ZipArchive.h"

#include <string>

namespace velmora::setup {

struct UnpackResult
{
    bool complete = true;
    std::string unwritablePath; // the file that could not be created when not complete
};

// Writes every entry under the install folder, in archive order. Entries that would land
// outside it, and entries whose content cannot be read, are skipped; a copy that fails half
// way leaves what was written and goes on. Only a file that cannot be created stops the run.
UnpackResult unpack(const ZipArchive& archive, const std::string& installFolder, FileSystem& files);

} // namespace velmora::setup
