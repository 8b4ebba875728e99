// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the client in the setup tests: writes how it was started (working folder,
// then each argument as Windows splits the command line) to the file named by
// VELMORA_TEST_LAUNCH_RECORD, one item a line, in UTF-8.
#include "ToolText.h"

#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t recordPath[MAX_PATH * 4];
    if (GetEnvironmentVariableW(L"VELMORA_TEST_LAUNCH_RECORD", recordPath, MAX_PATH * 4) == 0) {
        return 0;
    }
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    std::string record = "cwd=" + utf8(folder) + "\n";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; arguments && i < count; ++i) {
        record += "arg=" + utf8(arguments[i]) + "\n";
    }
    LocalFree(arguments);

    // Written aside and renamed, so a reader never sees half a record.
    const std::wstring partial = std::wstring(recordPath) + L".part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(partial.c_str(), recordPath, MOVEFILE_REPLACE_EXISTING);
    return 0;
}
