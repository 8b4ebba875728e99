// What any Windows program pays to lay down a tree of files: reads a list (one entry a line,
// its size, a space and its path below the base folder with "/" between parts; folders end
// in "/"), creates every folder and file in that order and writes that many bytes into each
// file from one buffer. No archive, no decompression, no checks: the floor the setup program
// is measured against under Wine. Exit status 0 when every file was written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        return 2;
    }
    FILE* list = _wfopen(argv[1], L"rb");
    if (!list) {
        return 2;
    }
    const std::wstring base = argv[2];
    CreateDirectoryW(base.c_str(), nullptr);
    static char data[256 * 1024];
    char line[4096];
    while (std::fgets(line, sizeof line, list)) {
        char* space = std::strchr(line, ' ');
        if (!space) {
            continue;
        }
        const unsigned long long size = std::strtoull(line, nullptr, 10);
        std::string name(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
            name.pop_back();
        }
        std::wstring path = base + L"\\";
        for (const char c : name) {
            path += wchar_t(c == '/' ? '\\' : c); // the names are ASCII
        }
        if (path.back() == L'\\') {
            path.pop_back();
            CreateDirectoryW(path.c_str(), nullptr);
            continue;
        }
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 1;
        }
        for (unsigned long long left = size; left > 0;) {
            const DWORD portion = DWORD(left < sizeof data ? left : sizeof data);
            DWORD written = 0;
            if (!WriteFile(file, data, portion, &written, nullptr) || written == 0) {
                return 1;
            }
            left -= written;
        }
        CloseHandle(file);
    }
    return 0;
}
