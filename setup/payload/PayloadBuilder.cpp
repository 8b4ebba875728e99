// SPDX-License-Identifier: GPL-3.0-or-later
#include "PayloadBuilder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace velmora::setup {
namespace {

// Walks a staging folder and feeds it to a ZipWriter. addStage takes the three top folders in a
// fixed order, and addTree writes a folder's entry, then recurses into subfolders and adds regular
// files, passing over anything else. The extension is lowercased first, so "A.MP3" is stored too.
// The first failure ends the walk with its text in error.
bool isMp3(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mp3";
}

// The name must end in "/", as child names are appended directly: "music/" and "a" give "music/a".
bool addTree(ZipWriter& zip, const std::filesystem::path& folder, const std::string& name,
             std::string& error)
{
    if (!zip.addFolder(name)) {
        error = zip.error();
        return false;
    }
    std::error_code failure;
    std::vector<std::filesystem::directory_entry> children;
    for (const auto& child : std::filesystem::directory_iterator(folder, failure)) {
        children.push_back(child);
    }
    // A folder that cannot be opened yields no children, so without this test it would pass as
    // empty.
    if (failure) {
        error = "cannot list " + folder.string() + ": " + failure.message();
        return false;
    }
    // Directory listing order is unspecified; sorting keeps the entry order repeatable.
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& child : children) {
        const std::string childName = name + child.path().filename().string();
        if (child.is_directory()) {
            if (!addTree(zip, child.path(), childName + "/", error)) {
                return false;
            }
        } else if (child.is_regular_file()) {
            const auto method =
                isMp3(child.path()) ? ZipWriter::Method::Stored : ZipWriter::Method::Deflated;
            if (!zip.addFile(childName, child.path(), method)) {
                error = zip.error();
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool addStage(ZipWriter& zip, const std::filesystem::path& stage, std::string& error)
{
    static constexpr std::array<const char*, 3> topFolders = {"music", "app", "runtime"};
    for (const char* top : topFolders) {
        const std::filesystem::path folder = stage / top;
        // Checked one at a time, so a missing later folder is noticed only after the earlier ones
        // were written.
        if (!std::filesystem::is_directory(folder)) {
            error = "the staging folder has no " + std::string(top) + " folder: " + folder.string();
            return false;
        }
        if (!addTree(zip, folder, std::string(top) + "/", error)) {
            return false;
        }
    }
    return true;
}

} // namespace velmora::setup
