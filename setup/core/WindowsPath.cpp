// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowsPath.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmora::setup {
namespace {

// Handles Windows paths purely as text, with no disk access, so results don't depend on the
// machine. splitRoot separates the root from the rest, and cleanPath builds on it to give the one
// normal form that rootLength, isInside, parentPath and folderChain expect. entryTarget combines
// them for archive names: it checks each part of the name, joins it to the install folder, and
// accepts the result only if it lies below that folder. Comparisons are byte for byte, so paths
// differing in letter case count as different.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool hasDrive(std::string_view path)
{
    // The cast matters: bytes of non-ASCII UTF-8 can be negative as char, which isalpha does not
    // accept.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The root as written, with "/" already turned into "\"; the rest follows it.
struct SplitRoot
{
    // One of "C:", "C:\", "\", "\\server\share", or empty for a relative path.
    std::string root;
    bool absolute = false; // ".." cannot climb above the root
    // A view into the text given to splitRoot, which must outlive it.
    std::string_view rest;
};

// The double separator is tested before the single one, or a network path would be taken for one
// rooted on the current drive. "C:x" gives root "C:" and is not absolute, since it starts from the
// current folder of that drive.
SplitRoot splitRoot(std::string_view path)
{
    SplitRoot split;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // "\\server\share": both parts belong to the root.
        std::size_t pos = 2;
        std::string root = "\\\\";
        // Reads the server, then the share, skipping repeated separators: "//srv//share/x" gives
        // root "\\srv\share" and rest "/x". The leftover separator does no harm, as cleanPath
        // drops empty parts.
        for (int part = 0; part < 2; ++part) {
            while (pos < path.size() && isSeparator(path[pos])) {
                ++pos;
            }
            std::size_t end = pos;
            while (end < path.size() && !isSeparator(path[end])) {
                ++end;
            }
            // With a server but no share, the root stays "\\srv" without a trailing backslash.
            if (part == 1 && end > pos) {
                root += '\\';
            }
            root.append(path.substr(pos, end - pos));
            pos = end;
        }
        split.root = root;
        split.absolute = true;
        split.rest = path.substr(pos);
    } else if (hasDrive(path)) {
        split.root = std::string(path.substr(0, 2));
        if (path.size() > 2 && isSeparator(path[2])) {
            split.root += '\\';
            split.absolute = true;
        }
        split.rest = path.substr(split.root.size());
    } else if (!path.empty() && isSeparator(path[0])) {
        split.root.push_back('\\');
        split.absolute = true;
        split.rest = path.substr(1);
    } else {
        split.rest = path;
    }
    return split;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, to refuse overlong forms. C0 AF decodes to 0x2F, a slash,
        // but two bytes must encode at least 0x80. Surrogates and values above 0x10FFFF are
        // refused as well.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool isDeviceName(std::string_view part)
{
    // Windows opens these devices whatever folder or extension comes with them.
    std::string base;
    // Stops at the first dot, so "nul.tar.gz" is compared as "NUL".
    for (char c : part.substr(0, part.find('.'))) {
        base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Spaces before the extension don't hide a device: "NUL .txt" also gives "NUL".
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (auto name : plain) {
        if (base == name) {
            return true;
        }
    }
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '0' && base[3] <= '9';
}

// The part must not be empty, because back() is called on it. "." and ".." pass here, ahead of the
// trailing-dot test that would refuse them; cleanPath resolves them later. Refusing ":" rules out
// drive prefixes and alternate data streams.
bool isUsablePart(std::string_view part)
{
    if (part == "." || part == "..") {
        return true;
    }
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
            c == '*') {
            return false;
        }
    }
    if (part.back() == '.' || part.back() == ' ') {
        return false; // Windows would drop it and write another name
    }
    return !isDeviceName(part);
}

} // namespace

// Resolves "." and ".." and collapses separators: "C:/a/./b/../c" becomes "C:\a\c". The result
// ends in a backslash only when it is a bare root, and is empty when a relative path cancels out,
// as "a\.." does.
std::string cleanPath(std::string_view path)
{
    SplitRoot split = splitRoot(path);
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    const std::string_view rest = split.rest;
    while (pos <= rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        const std::string_view part = rest.substr(pos, end - pos);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // Only a real name can be cancelled. A relative "..\..\a" keeps both climbs, while in
            // "C:\..\a" the climb is dropped, giving "C:\a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!split.absolute) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string result = split.root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // "C:x" is drive-relative and takes no separator; "\\server\share" needs one.
        const bool rootNeedsSeparator =
            !result.empty() && result.back() != '\\' && !(result.size() == 2 && hasDrive(result));
        if (i > 0 || rootNeedsSeparator) {
            result += '\\';
        }
        result.append(parts[i]);
    }
    return result;
}

std::size_t rootLength(std::string_view cleanedPath)
{
    // Needs a cleaned path, where the root has the same length in the text as in its rewritten
    // form: 3 for "C:\x", 2 for "C:x", 11 for "\\srv\share\x".
    return splitRoot(cleanedPath).root.size();
}

// A relative argument with a root or drive of its own replaces base, and ".." can climb out of it,
// so the result need not lie below base. With base "C:\a", "\x" gives "C:\x".
std::string joinPath(std::string_view base, std::string_view relative)
{
    if (!relative.empty() && (isSeparator(relative[0]) || hasDrive(relative))) {
        if (isSeparator(relative[0]) && !(relative.size() >= 2 && isSeparator(relative[1])) &&
            hasDrive(base)) {
            // "\x" is rooted on base's drive.
            std::string rooted(base.substr(0, 2));
            rooted.append(relative);
            return cleanPath(rooted);
        }
        return cleanPath(relative);
    }
    std::string joined(base);
    joined += '\\';
    joined.append(relative);
    return cleanPath(joined);
}

// Both paths must be cleaned, and the folder does not count as inside itself.
bool isInside(std::string_view folder, std::string_view path)
{
    if (folder.empty() || path.size() <= folder.size() ||
        path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    // The prefix must end at a separator: "C:\apple" starts with "C:\app" but is not inside it. A
    // drive root such as "C:\" already ends in one.
    return folder.back() == '\\' || path[folder.size()] == '\\';
}

std::string parentPath(std::string_view cleanedPath)
{
    const std::size_t root = rootLength(cleanedPath);
    const std::size_t cut = cleanedPath.rfind('\\');
    // The last backslash belongs to the root or there is none. "C:\a" gives "C:\", while a bare
    // root or a single relative name gives an empty string.
    if (cut == std::string_view::npos || cut < root) {
        return cleanedPath.size() > root ? std::string(cleanedPath.substr(0, root)) : std::string();
    }
    return std::string(cleanedPath.substr(0, std::max(cut, root)));
}

// Lists folders from the shallowest down, so they can be created in order: "C:\a\b" gives "C:\a",
// then "C:\a\b". The root is left out.
std::vector<std::string> folderChain(std::string_view cleanedPath)
{
    std::vector<std::string> chain;
    std::size_t pos = rootLength(cleanedPath);
    while (pos < cleanedPath.size()) {
        std::size_t end = cleanedPath.find('\\', pos);
        if (end == std::string_view::npos) {
            end = cleanedPath.size();
        }
        // After a network root, pos stands on the separator itself, and this skips the empty
        // piece.
        if (end > pos) {
            chain.emplace_back(cleanedPath.substr(0, end));
        }
        pos = end + 1;
    }
    return chain;
}

// The install folder must already be cleaned, because the joined path is, and isInside compares
// bytes.
std::optional<std::string> entryTarget(std::string_view installFolder, std::string_view entryName)
{
    if (entryName.empty() || !isValidUtf8(entryName)) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    while (pos <= entryName.size()) {
        std::size_t end = pos;
        while (end < entryName.size() && !isSeparator(entryName[end])) {
            ++end;
        }
        const std::string_view part = entryName.substr(pos, end - pos);
        // Parts are checked before joining, since cleaning would hide some: "CON/../a" is refused
        // although it resolves to "a". Empty parts, as in "dir/", are allowed.
        if (!part.empty() && !isUsablePart(part)) {
            return std::nullopt;
        }
        pos = end + 1;
    }
    std::string target = joinPath(installFolder, entryName);
    // Catches names that climb out or carry their own root, such as "../x" or "/x", and also
    // "a/..", which resolves to the install folder itself.
    if (!isInside(installFolder, target)) {
        return std::nullopt;
    }
    return target;
}

} // namespace velmora::setup
