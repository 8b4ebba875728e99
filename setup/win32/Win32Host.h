/*
 * Declares the Windows side of SetupHost, which wmain creates and hands to runSetup. Strings cross
 * this interface as UTF-8, and the two conversion functions lead to and from the UTF-16 that
 * Windows calls expect.
 */
#pragma once

#include "core/Installer.h"

#include <string>

namespace velmora::setup {

// Both return an empty string for empty input. The result owns its text, so the view passed in
// need not outlive the call.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The setup program's view of Windows: environment, console, files, processes and the
// payload resource linked into the program.
class Win32Host : public SetupHost
{
public:
    std::string variable(std::string_view name) override;
    void print(std::string_view line) override;
    void readLine() override;
    void removeFolder(const std::string& path) override;
    bool exists(const std::string& path) override;
    // An empty string means success here and in createFolders; otherwise it is the error text.
    std::string renameFolder(const std::string& from, const std::string& to) override;
    std::string fileInUse(const std::string& folder) override;
    std::span<const std::uint8_t> payload() override;
    bool runHidden(std::string_view program, const std::vector<std::string>& arguments) override;
    void start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder) override;

    std::string createFolders(const std::string& path) override;
    bool createFolder(const std::string& path) override;
    std::unique_ptr<OutputFile> createFile(const std::string& path) override;
};

} // namespace velmora::setup
