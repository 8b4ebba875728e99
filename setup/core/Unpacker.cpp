#include "Unpacker.h"

#include "WindowsPath.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace velmora::setup {
namespace {

// The folders known to exist during one unpacking. Creating a file's folders from the drive
// root for every file costs a system call per level per file, a round trip to the server
// under Wine; this makes each missing folder once, from the deepest one known.
class Folders
{
public:
    Folders(const std::string& installFolder, FileSystem& files)
        : installFolder_(installFolder), files_(files)
    {}

    // Makes sure folder (the install folder or a cleaned path below it) exists; failures
    // show when a file inside cannot be created.
    void ensure(const std::string& folder)
    {
        if (folder == last_ || folder == installFolder_)
            return;
        if (made_.count(folder) == 0) {
            const std::string parent = parentPath(folder);
            if (isInside(installFolder_, parent))
                ensure(parent);
            if (!files_.createFolder(folder))
                return;
            made_.insert(folder);
        }
        last_ = folder;
    }

private:
    const std::string& installFolder_;
    FileSystem& files_;
    std::unordered_set<std::string> made_;
    std::string last_; // entries of one folder tend to follow each other
};

std::string windowsName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace

UnpackResult unpack(const ZipArchive& archive, const std::string& folder, FileSystem& files)
{
    using Outcome = UnpackResult::Outcome;
    Folders folders(folder, files);
    EntryReader reader;
    for (const ZipEntry& entry : archive.entries()) {
        const std::optional<std::string> target = entryTarget(folder, entry.name);
        if (!target) {
            continue;
        }
        if (entry.folder) {
            folders.ensure(*target);
            continue;
        }
        folders.ensure(parentPath(*target));
        if (!reader.open(archive, entry)) {
            return {Outcome::Damaged, *target, windowsName(entry.name)};
        }
        std::unique_ptr<OutputFile> file = files.createFile(*target);
        if (!file) {
            reader.close();
            return {Outcome::Unwritable, *target, {}};
        }
        while (true) {
            const std::optional<Bytes> chunk = reader.next();
            if (!chunk) {
                reader.close();
                return {Outcome::Damaged, *target, windowsName(entry.name)};
            }
            if (chunk->empty()) {
                break;
            }
            if (!file->write(*chunk)) {
                reader.close();
                return {Outcome::Unwritable, *target, {}};
            }
        }
        const bool closed = file->close();
        reader.close();
        if (!closed) {
            return {Outcome::Unwritable, *target, {}};
        }
    }
    return {};
}

} // namespace velmora::setup
