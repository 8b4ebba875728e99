// SPDX-License-Identifier: GPL-3.0-or-later
// with-env NAME=VALUE... -NAME... -- COMMAND LINE
// Runs the command line with the environment changed (NAME= sets an empty value, -NAME
// removes it), hands it this program's standard handles and ends with its status. Wine sets
// LOCALAPPDATA from its profile for the first Windows program, so the tests set it here.
#include "ToolText.h"

#include <shellapi.h>

#include <cwchar>

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    int i = 1;
    for (; arguments && i < count && std::wcscmp(arguments[i], L"--") != 0; ++i) {
        const std::wstring setting = arguments[i];
        if (setting.starts_with(L"-")) {
            SetEnvironmentVariableW(setting.substr(1).c_str(), nullptr);
        } else if (const auto equals = setting.find(L'='); equals != std::wstring::npos) {
            SetEnvironmentVariableW(setting.substr(0, equals).c_str(),
                                    setting.substr(equals + 1).c_str());
        }
    }
    LocalFree(arguments);

    // The child's command line is the rest of this one, as written.
    const std::wstring line = GetCommandLineW();
    const std::size_t separator = line.find(L" -- ");
    if (separator == std::wstring::npos) {
        return 125;
    }
    std::wstring childLine = line.substr(separator + 4);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, childLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
        return 126;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
