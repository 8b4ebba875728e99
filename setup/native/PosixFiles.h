#pragma once

#include "core/FileSystem.h"

#include <string>

namespace velmora::setup {

// The unpacking target on Linux, for tests and measurements: "\" in the core's paths
// becomes "/" (so "\tmp\x" is /tmp/x).
class PosixFiles : public FileSystem
{
public:
    static std::string toPosix(const std::string& path);

    std::string createFolders(const std::string& path) override;
    bool createFolder(const std::string& path) override;
    std::unique_ptr<OutputFile> createFile(const std::string& path) override;
};

} // namespace velmora::setup
