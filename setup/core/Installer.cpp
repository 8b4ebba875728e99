#include "Installer.h"

#include "SetupScripts.h"
#include "Unpacker.h"
#include "WindowsPath.h"
#include "ZipArchive.h"

#include <optional>

namespace velmora::setup {
namespace {

int failAfterPause(SetupHost& host)
{
    // Keeps a console window that Windows opened for the program until the user has read it.
    host.print("Press Enter to close.");
    host.readLine();
    return 1;
}

bool writeUninstallScript(SetupHost& host, const std::string& path)
{
    const std::unique_ptr<OutputFile> file = host.createFile(path);
    const std::string text = uninstallScript();
    return file && file->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
           file->close();
}

// What an earlier run cut short left beside the install folder. A run stopped between its
// two renames has the only install aside: that one is put back first.
void clearLeftovers(SetupHost& host, const std::string& installFolder)
{
    const std::string aside = asideFolderFor(installFolder);
    if (!host.exists(installFolder) && host.exists(aside)) {
        host.renameFolder(aside, installFolder);
    }
    host.removeFolder(stagingFolderFor(installFolder));
    host.removeFolder(aside);
}

// Puts the complete new folder in place of the old one. Empty on success; on failure the old
// install is where it was.
std::string swapIn(SetupHost& host, const std::string& staging, const std::string& installFolder)
{
    const std::string aside = asideFolderFor(installFolder);
    const bool hadInstall = host.exists(installFolder);
    if (hadInstall) {
        const std::string error = host.renameFolder(installFolder, aside);
        if (!error.empty()) {
            return error;
        }
    }
    const std::string error = host.renameFolder(staging, installFolder);
    if (!error.empty()) {
        if (hadInstall) {
            host.renameFolder(aside, installFolder);
        }
        return error;
    }
    // Only now is the old install no longer needed. What cannot be removed yet goes with
    // the next run.
    host.removeFolder(aside);
    return {};
}

} // namespace

std::string stagingFolderFor(const std::string& installFolder)
{
    return installFolder + ".new";
}

std::string asideFolderFor(const std::string& installFolder)
{
    return installFolder + ".old";
}

Launch launchFor(const std::string& installFolder)
{
    const std::string appFolder = joinPath(installFolder, "app");
    Launch launch;
    launch.launcher = joinPath(installFolder, "runtime\\bin\\velmora.exe");
    launch.arguments = {"--archives", appFolder + "\\*"};
    launch.shortcutArguments = "--archives \"" + appFolder + "\\*\"";
    return launch;
}

int runSetup(SetupHost& host)
{
    host.print("Velmora 1.0 setup");

    const std::string localAppData = host.variable("LOCALAPPDATA");
    if (localAppData.empty()) {
        host.print("Cannot find the local app data folder.");
        return failAfterPause(host);
    }

    const std::string installFolder = joinPath(cleanPath(localAppData), productFolderName);
    host.print("Installing to " + installFolder);

    // Opened first: a damaged program changes nothing on the disk.
    std::string archiveError;
    const std::optional<ZipArchive> archive = ZipArchive::open(host.payload(), archiveError);
    if (!archive) {
        host.print("The installer is damaged: " + archiveError);
        return failAfterPause(host);
    }

    const std::string busy = host.fileInUse(installFolder);
    if (!busy.empty()) {
        host.print("Velmora is running: " + busy +
                   " is in use. Close Velmora and run setup again.");
        return failAfterPause(host);
    }

    clearLeftovers(host, installFolder);
    const std::string staging = stagingFolderFor(installFolder);
    const std::string folderError = host.createFolders(staging);
    if (!folderError.empty()) {
        host.print("Could not create the folder: " + folderError);
        return failAfterPause(host);
    }

    // Everything is written and checked in the new folder; any failure removes it and leaves
    // the earlier install exactly as it was.
    const auto failStaged = [&](const std::string& message) {
        host.removeFolder(staging);
        host.print(message);
        return failAfterPause(host);
    };
    const UnpackResult unpacked = unpack(*archive, staging, host);
    if (unpacked.outcome == UnpackResult::Outcome::Damaged) {
        return failStaged("The installer is damaged: " + unpacked.entryName + " is corrupt.");
    }
    if (unpacked.outcome == UnpackResult::Outcome::Unwritable) {
        return failStaged("Could not write " + unpacked.path);
    }
    const std::string stagedUninstaller = joinPath(staging, "uninstall.cmd");
    if (!writeUninstallScript(host, stagedUninstaller)) {
        return failStaged("Could not write " + stagedUninstaller);
    }

    const std::string swapError = swapIn(host, staging, installFolder);
    if (!swapError.empty()) {
        return failStaged("Could not replace the earlier install: " + swapError +
                          ". Close Velmora and run setup again.");
    }

    const std::string uninstaller = joinPath(installFolder, "uninstall.cmd");
    const Launch launch = launchFor(installFolder);
    const std::string command = shortcutCommand({.target = launch.launcher,
                                                 .arguments = launch.shortcutArguments,
                                                 .folder = installFolder,
                                                 .uninstaller = uninstaller,
                                                 .location = installFolder});
    const bool shortcutsMade =
        host.runHidden("powershell.exe", {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                          "Bypass", "-Command", command});
    if (shortcutsMade) {
        host.print("Shortcuts created on the desktop and in the Start menu.");
    } else {
        host.print("Installed, but the shortcuts could not be created. Run " + launch.launcher +
                   " manually.");
    }

    host.print("Velmora is installed. Starting it now.");
    host.start(launch.launcher, launch.arguments, installFolder);
    return 0;
}

} // namespace velmora::setup
