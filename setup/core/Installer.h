#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::setup {

// The install folder's name under the local application-data folder.
inline constexpr std::string_view productFolderName = "Velmora";

// Everything the setup program asks of the machine it runs on.
class SetupHost : public FileSystem
{
public:
    // The variable's value; empty when it is unset or empty.
    virtual std::string variable(std::string_view name) = 0;
    // Writes one line to standard output and lets it out at once.
    virtual void print(std::string_view line) = 0;
    // Returns after one line of standard input, or at its end.
    virtual void readLine() = 0;
    // Removes the folder with everything in it, as far as it can.
    virtual void removeFolder(const std::string& path) = 0;
    // True when a file or folder of that name exists.
    virtual bool exists(const std::string& path) = 0;
    // Renames a folder within its parent. Empty on success, else the system's description.
    virtual std::string renameFolder(const std::string& from, const std::string& to) = 0;
    // The first file under the folder that another program holds open, so that it could
    // neither be removed nor replaced; empty when none is (or the folder is absent).
    virtual std::string fileInUse(const std::string& folder) = 0;
    // The payload archive, read in place; empty when the program carries none.
    virtual std::span<const std::uint8_t> payload() = 0;
    // Runs a program found on the search path with its window hidden and waits for it.
    // True when it started and ended with status 0.
    virtual bool runHidden(std::string_view program, const std::vector<std::string>& arguments) = 0;
    // Starts a program and does not wait for it. A failure is not reported.
    virtual void start(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) = 0;
};

// Where the client's pieces lie in an install folder, and how it is started.
struct Launch
{
    std::string launcher;               // runtime\bin\velmora.exe
    std::vector<std::string> arguments; // for starting it directly
    std::string shortcutArguments;      // the same, as one string for a shortcut
};
Launch launchFor(const std::string& installFolder);

// Beside the install folder: the new install is unpacked into the first, the old one is
// moved to the second while the new one takes its place.
std::string stagingFolderFor(const std::string& installFolder);
std::string asideFolderFor(const std::string& installFolder);

// The whole run, from the first message to the exit status (0 complete, 1 failed).
int runSetup(SetupHost& host);

} // namespace velmora::setup
