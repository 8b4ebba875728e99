// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for powershell.exe: writes its arguments, as Windows splits the command line,
// and whether it got a console window, to the file named by VELMORA_TEST_POWERSHELL_RECORD;
// ends with the status in VELMORA_TEST_POWERSHELL_EXIT (0 when unset).
#include "ToolText.h"

#include <shellapi.h>

int wmain()
{
    const std::wstring recordPath = variable(L"VELMORA_TEST_POWERSHELL_RECORD");
    if (!recordPath.empty()) {
        std::string record = GetConsoleWindow() ? "window=shown\n" : "window=none\n";
        int count = 0;
        wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
        for (int i = 1; arguments && i < count; ++i) {
            record += "arg=" + utf8(arguments[i]) + "\n";
        }
        LocalFree(arguments);
        const HANDLE file = CreateFileW(recordPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    const std::wstring status = variable(L"VELMORA_TEST_POWERSHELL_EXIT");
    return status.empty() ? 0 : _wtoi(status.c_str());
}
