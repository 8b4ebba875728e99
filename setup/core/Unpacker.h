#pragma once

#include "FileSystem.h"
#include "ZipArchive.h"

#include <string>

namespace velmora::setup {

struct UnpackResult
{
    enum class Outcome {
        Complete,
        Unwritable, // a file could not be created or written in full
        Damaged,    // an entry's content cannot be read, or fails its size or CRC-32 check
    };
    Outcome outcome = Outcome::Complete;
    std::string path;      // the file written, or about to be, when not complete
    std::string entryName; // the entry's name in Windows form when damaged

    bool complete() const { return outcome == Outcome::Complete; }
};

// Writes every entry under the folder, which must exist, in archive order. Entries that would
// land outside it are skipped; any other entry is written whole and checked against the
// directory's size and CRC-32, and the first one that cannot be read, created, written or
// checked stops the run, so a folder reported complete holds every file of the archive exactly.
// Each folder below it is created once, however many entries lie in it.
UnpackResult unpack(const ZipArchive& archive, const std::string& folder, FileSystem& files);

} // namespace velmora::setup
