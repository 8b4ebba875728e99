// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text helpers shared by the small Windows stand-in programs of the setup tests.

#include <windows.h>

#include <string>

// The first conversion call only measures and the second fills the string. Empty input returns
// early, because the API treats a length of zero as an error.
inline std::string utf8(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

inline std::wstring variable(const wchar_t* name)
{
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    // A value that fits returns its length without the terminator, so 4095 characters is the
    // longest accepted. Longer, empty and unset variables all give an empty string.
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}
