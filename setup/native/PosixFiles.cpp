/*
 * Carries out the setup program's file operations with POSIX calls. Paths stay in Windows form
 * until just before each call, when toPosix converts them, so folderChain can still split them.
 * createFile hands its descriptor to a PosixFile, which owns it until close() or destruction.
 */
#include "PosixFiles.h"

#include "core/WindowsPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::setup {
namespace {

class PosixFile : public OutputFile
{
public:
    explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
    ~PosixFile() override { close(); }

    bool write(std::span<const std::uint8_t> bytes) override
    {
        // A write may take only part of the data: if 4 of 10 bytes go out, the loop continues with
        // the other 6.
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool close() override
    {
        if (descriptor_ < 0) {
            return true;
        }
        const int status = ::close(descriptor_);
        // Cleared even when closing fails, so the destructor cannot close a number that has since
        // been reused.
        descriptor_ = -1;
        return status == 0;
    }

private:
    int descriptor_;
};

} // namespace

std::string PosixFiles::toPosix(const std::string& path)
{
    std::string posix = path;
    for (char& c : posix) {
        if (c == '\\') {
            c = '/';
        }
    }
    return posix;
}

std::string PosixFiles::createFolders(const std::string& path)
{
    for (const std::string& folder : folderChain(path)) {
        const std::string posix = toPosix(folder);
        // EEXIST also covers an existing plain file, so the stat below decides whether the path is
        // a folder.
        if (::mkdir(posix.c_str(), 0755) != 0 && errno != EEXIST) {
            return std::strerror(errno);
        }
    }
    struct stat info
    {};
    if (::stat(toPosix(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "not a folder";
    }
    return {};
}

bool PosixFiles::createFolder(const std::string& path)
{
    const std::string posix = toPosix(path);
    if (::mkdir(posix.c_str(), 0755) == 0) {
        return true;
    }
    struct stat info
    {};
    // errno is tested first because stat may overwrite it.
    return errno == EEXIST && ::stat(posix.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<OutputFile> PosixFiles::createFile(const std::string& path)
{
    const int descriptor =
        ::open(toPosix(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::make_unique<PosixFile>(descriptor);
}

} // namespace velmora::setup
