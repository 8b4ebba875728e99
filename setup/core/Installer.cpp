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

void writeUninstallScript(SetupHost& host, const std::string& path)
{
    const std::unique_ptr<OutputFile> file = host.createFile(path);
    if (file) {
        const std::string text = uninstallScript();
        file->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
}

} // namespace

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

    host.removeFolder(installFolder);

    const std::string folderError = host.createFolders(installFolder);
    if (!folderError.empty()) {
        host.print("Could not create the folder: " + folderError);
        return failAfterPause(host);
    }

    std::string archiveError;
    const std::optional<ZipArchive> archive = ZipArchive::open(host.payload(), archiveError);
    if (!archive) {
        host.print("The installer is damaged: " + archiveError);
        return failAfterPause(host);
    }

    const UnpackResult unpacked = unpack(*archive, installFolder, host);
    if (!unpacked.complete) {
        host.print("Could not write " + unpacked.unwritablePath);
        return failAfterPause(host);
    }

    const std::string uninstaller = joinPath(installFolder, "uninstall.cmd");
    writeUninstallScript(host, uninstaller);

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
