// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "WindowsPath.h"

namespace velmora::setup {

// Builds Windows command lines and lists where a program may be found on the search path, working
// on text without touching the disk. commandLine passes the program and each argument through
// quoteArgument, which must follow the Windows rule that backslashes are special only when they
// run up to a double quote. searchPathCandidates splits and cleans the PATH value, keeping
// absolute folders; whether the files exist is left to the caller.
std::string quoteArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The run of n backslashes becomes 2n+1: a\"b, with one backslash, is written with three
        // before the quote.
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            // Before an ordinary character backslashes are literal, so C:\my dir keeps its single
            // one.
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string commandLine(std::string_view program, const std::vector<std::string>& arguments)
{
    std::string line = quoteArgument(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoteArgument(argument);
    }
    return line;
}

std::vector<std::string> searchPathCandidates(std::string_view pathVariable,
                                              std::string_view fileName)
{
    std::vector<std::string> candidates;
    std::size_t pos = 0;
    // The bound is inclusive so that an empty last entry is still visited; setting pos to end + 1
    // then ends the loop.
    while (pos <= pathVariable.size()) {
        std::size_t end = pathVariable.find(';', pos);
        if (end == std::string_view::npos) {
            end = pathVariable.size();
        }
        std::string folder(pathVariable.substr(pos, end - pos));
        // Folders in PATH may be written in double quotes.
        std::erase(folder, '"');
        const std::string cleaned = cleanPath(folder);
        const std::size_t root = rootLength(cleaned);
        // A bare "C:" has root length 2 and "\x" has 1, so both fail: they depend on the current
        // folder or drive. "C:\" passes with 3, while a network root has no trailing backslash and
        // needs its own test.
        const bool absolute =
            root > 0 && (cleaned.starts_with("\\\\") || (root >= 3 && cleaned[root - 1] == '\\'));
        if (absolute) {
            candidates.push_back(joinPath(cleaned, fileName));
        }
        pos = end + 1;
    }
    return candidates;
}

} // namespace velmora::setup
