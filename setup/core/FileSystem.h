#pragma once

#include <memory>
#include <span>
#include <string>

namespace velmora::setup {

class OutputFile
{
public:
    virtual ~OutputFile() = default;
    // False when not all of the bytes reached the file.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Closes the file; false when what was written may not all have reached it.
    virtual bool close() = 0;
};

// What unpacking needs of the disk. Paths are cleaned Windows paths in UTF-8.
class FileSystem
{
public:
    virtual ~FileSystem() = default;
    // Creates the folder and every missing parent. Empty on success, else the system's
    // description of the failure.
    virtual std::string createFolders(const std::string& path) = 0;
    // Creates one folder whose parent exists. True when it is a folder afterwards, made now
    // or there before.
    virtual bool createFolder(const std::string& path) = 0;
    // Creates or truncates a writable file; nothing when it cannot be opened.
    virtual std::unique_ptr<OutputFile> createFile(const std::string& path) = 0;
};

} // namespace velmora::setup
