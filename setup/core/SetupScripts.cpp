// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetupScripts.h"

#include <array>

namespace velmora::setup {

// Generates the two scripts of the setup program as text: the batch file that uninstalls, and the
// PowerShell command that makes the shortcuts and the uninstall entry. Nothing is run or written
// to disk here. The batch text is fixed and finds its paths through environment variables when it
// runs, while shortcutCommand embeds values known at install time and sends each through
// quoteForPowerShell. Both name the same uninstall registry key, so a change to it must be made in
// both.
std::string uninstallScript()
{
    // The folder path is quoted in "set" and expanded late (!D!) in the second processor,
    // so a user name holding "&", "^" or "%" cannot cut the command and remove another folder.
    static constexpr std::array<std::string_view, 7> lines = {
        R"(@echo off)",
        R"(set "D=%LOCALAPPDATA%\Velmora")",
        R"(del "%USERPROFILE%\Desktop\Velmora.lnk" 2>nul)",
        R"(del "%APPDATA%\Microsoft\Windows\Start Menu\Programs\Velmora.lnk" 2>nul)",
        R"(reg delete HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora /f >nul 2>nul)",
        R"(start "" /min cmd /v:on /c "ping 127.0.0.1 -n 3 >nul & rmdir /s /q "!D!"")",
        R"(echo Velmora was removed.)",
    };
    // The ping in the start line serves as a delay: three echo requests to the loopback address
    // take about two seconds, giving the script time to end before the folder is removed.
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// Works on bytes in one pass, so O'Neil becomes O''Neil. The result has no surrounding quotes; the
// caller supplies them.
std::string quoteForPowerShell(std::string_view value)
{
    std::string quoted;
    quoted.reserve(value.size() + 8);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\'') {
            quoted.append("''");
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B in UTF-8.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < value.size() &&
            static_cast<unsigned char>(value[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(value[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                quoted.append(value.substr(i, 3));
                quoted.append(value.substr(i, 3));
                // Steps over the two continuation bytes, and the loop's own increment passes the
                // lead byte. Otherwise they would be copied again after the doubled character and
                // break the UTF-8.
                i += 2;
                continue;
            }
        }
        // Other characters starting with E2, such as the euro sign (E2 82 AC), arrive here and are
        // copied byte by byte.
        quoted += c;
    }
    return quoted;
}

std::string shortcutCommand(const ShortcutValues& values)
{
    // Built from pieces in one pass: a value that happens to hold "{folder}" stays as it is.
    std::string command;
    // Many cmdlet errors only print a message and let the command go on; Stop makes them end it.
    command.append("$ErrorActionPreference='Stop';");
    command.append("$s=New-Object -ComObject WScript.Shell;"
                   "foreach($p in @([Environment]::GetFolderPath('Desktop'),"
                   "[Environment]::GetFolderPath('Programs'))){"
                   "$l=$s.CreateShortcut((Join-Path $p 'Velmora.lnk'));$l.TargetPath='");
    // The piece before each value opens a single-quoted literal and the piece after it closes it.
    // Inside, PowerShell expands neither $ nor backticks, so doubling quotes is enough.
    command.append(quoteForPowerShell(values.target));
    command.append("';$l.Arguments='");
    command.append(quoteForPowerShell(values.arguments));
    command.append("';$l.WorkingDirectory='");
    command.append(quoteForPowerShell(values.folder));
    // The key lies under the current user, so no elevation is needed, and -Force lets New-Item
    // succeed when an earlier install left the key behind.
    command.append("';$l.Description='Velmora';$l.Save()};"
                   "$k='HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora';"
                   "New-Item -Path $k -Force|Out-Null;"
                   "Set-ItemProperty $k DisplayName 'Velmora';"
                   "Set-ItemProperty $k DisplayVersion '1.0';"
                   "Set-ItemProperty $k Publisher 'Dorvane';"
                   "Set-ItemProperty $k UninstallString '");
    command.append(quoteForPowerShell(values.uninstaller));
    command.append("';Set-ItemProperty $k InstallLocation '");
    command.append(quoteForPowerShell(values.location));
    command.append("'");
    return command;
}

} // namespace velmora::setup
