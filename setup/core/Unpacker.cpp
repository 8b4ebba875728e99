#include "Unpacker.h"

#include "WindowsPath.h"

namespace velmora::setup {

UnpackResult unpack(const ZipArchive& archive, const std::string& installFolder, FileSystem& files)
{
    EntryReader reader;
    for (const ZipEntry& entry : archive.entries()) {
        const std::optional<std::string> target = entryTarget(installFolder, entry.name);
        if (!target) {
            continue;
        }
        if (entry.folder) {
            files.createFolders(*target);
            continue;
        }
        files.createFolders(parentPath(*target));
        if (!reader.open(archive, entry)) {
            continue;
        }
        std::unique_ptr<OutputFile> file = files.createFile(*target);
        if (!file) {
            reader.close();
            return {false, *target};
        }
        while (true) {
            const std::optional<Bytes> chunk = reader.next();
            if (!chunk || chunk->empty() || !file->write(*chunk)) {
                break;
            }
        }
        file.reset();
        reader.close();
    }
    return {};
}

} // namespace velmora::setup
