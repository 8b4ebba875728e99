#include "Unpacker.h"

#include "WindowsPath.h"

#include <algorithm>

namespace velmora::setup {
namespace {

std::string windowsName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace

UnpackResult unpack(const ZipArchive& archive, const std::string& folder, FileSystem& files)
{
    using Outcome = UnpackResult::Outcome;
    EntryReader reader;
    for (const ZipEntry& entry : archive.entries()) {
        const std::optional<std::string> target = entryTarget(folder, entry.name);
        if (!target) {
            continue;
        }
        if (entry.folder) {
            files.createFolders(*target);
            continue;
        }
        files.createFolders(parentPath(*target));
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
