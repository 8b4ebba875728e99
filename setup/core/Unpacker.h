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

// Writes every entry under the install folder, which must exist, in archive order. Entries
// that would land outside it, and entries whose content cannot be read, are skipped; a copy
// that fails half way leaves what was written and goes on. Only a file that cannot be created
// stops the run. Each folder below the install folder is created once, however many entries
// lie in it; one that cannot be created is tried again for the next entry that needs it.
UnpackResult unpack(const ZipArchive& archive, const std::string& installFolder, FileSystem& files);

} // namespace velmora::setup
