/*
 * Carries out the setup program's requests through the Win32 API. Paths and text come in as UTF-8,
 * pass through toWide for the wide-character calls, and go back through toUtf8. Helpers in the
 * unnamed namespace walk folder trees, word error codes and own handles, while the Win32Host
 * methods are mostly thin layers over them that keep no state between calls. Failure is reported
 * in the form each method's return type allows: an error text that is empty on success, false, a
 * null pointer or an empty result. Removing a folder and starting a program report nothing.
 */
#include "Win32Host.h"

#include "core/CommandLine.h"
#include "core/WindowsPath.h"

#include <windows.h>

namespace velmora::setup {
namespace {

// Turns a Windows error code into a phrase that can stand inside a longer message. Code 5, for
// example, comes from an English system as "Access is denied." plus a line break and leaves here
// as "Access is denied". A code the system has no text for becomes "error " and its number.
std::string describeError(DWORD code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast; LocalFree below releases it. IGNORE_INSERTS is needed
    // because some system messages hold placeholders such as %1 and no values are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
        0, nullptr);
    std::string description;
    if (length > 0 && text) {
        description = toUtf8(std::wstring_view(text, length));
        while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                        description.back() == ' ' || description.back() == '.')) {
            description.pop_back();
        }
    }
    LocalFree(text);
    if (description.empty()) {
        description = "error " + std::to_string(code);
    }
    return description;
}

// False for a file and also for a path whose attributes can't be read, so a false result doesn't
// mean that a file is there. isFile has the same limit the other way round.
bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Deletes depth first, since RemoveDirectoryW only takes an empty folder. The caller passes the
// attributes it already has, which saves a lookup for each entry found. Single failures don't stop
// the walk: what can't be deleted stays, along with the folders above it.
void removeTree(const std::wstring& path, DWORD attributes)
{
    // Windows refuses to delete a file marked read-only, so the mark is cleared first.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.c_str());
        return;
    }
    // A junction or symbolic link is removed itself; what it points to is left alone.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Following "." or ".." would recurse into the same folder without end or climb
                // out of the tree.
                if (name != L"." && name != L"..") {
                    removeTree(path + L"\\" + name, found.dwFileAttributes);
                }
            } while (FindNextFileW(search, &found));
            // The search holds the folder open, so it has to be closed before RemoveDirectoryW can
            // take the folder away.
            FindClose(search);
        }
    }
    RemoveDirectoryW(path.c_str());
}

// The first file below the folder that another program holds open. Asking for write access
// without sharing fails with a sharing violation exactly then; a read-only file answers
// "access denied" instead and is not in use.
std::wstring firstFileInUse(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring busy;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            // In a do-while loop, continue jumps to the condition, so the search still moves on to
            // the next entry. The same holds for the continue after a subfolder, where a busy file
            // found below ends the loop at once.
            continue;
        }
        const std::wstring child = path + L"\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                busy = firstFileInUse(child);
            }
            continue;
        }
        // A share mode of 0 makes the open fail if the file is already open elsewhere for reading,
        // writing or deletion. OPEN_EXISTING leaves the content untouched, and the handle is
        // closed at once, so the answer only describes this moment.
        const HANDLE file = CreateFileW(child.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION ||
                   GetLastError() == ERROR_LOCK_VIOLATION) {
            busy = child;
        }
    } while (busy.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return busy;
}

// Owns the handle it is given and closes it once, either in close() or in the destructor. Call
// close() to learn whether closing worked, because the destructor drops that result.
class Win32File : public OutputFile
{
public:
    explicit Win32File(HANDLE handle) : handle_(handle) {}
    ~Win32File() override { close(); }

    bool write(std::span<const std::uint8_t> bytes) override
    {
        while (!bytes.empty()) {
            // WriteFile takes a 32-bit count, so large spans go out in portions of at most 1 GiB:
            // 2.5 GiB takes at least three calls. The span then advances by what was really
            // written, not by what was asked for.
            const DWORD portion = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            // A call that succeeds but writes nothing counts as a failure, otherwise the loop
            // would never end.
            if (!WriteFile(handle_, bytes.data(), portion, &written, nullptr) || written == 0) {
                return false;
            }
            bytes = bytes.subspan(written);
        }
        return true;
    }

    bool close() override
    {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return true;
        }
        const bool closed = CloseHandle(handle_) != 0;
        // Marks the file as closed even if CloseHandle failed, so a second close() or the
        // destructor doesn't touch a handle value that Windows may have given to something else.
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle()
    {
        // Win32 calls signal "no handle" in two ways: CreateFileW returns INVALID_HANDLE_VALUE,
        // others return null. Neither may be closed.
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

// Measures first, then converts into a string of exactly that size. Since the length is passed
// explicitly, no terminator is counted: the two UTF-8 bytes of "é" give a length of 1. The early
// return is needed because the API rejects a length of zero.
std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

// An unset variable and an empty one both give an empty string.
std::string Win32Host::variable(std::string_view name)
{
    const std::wstring wideName = toWide(name);
    std::wstring value(256, L'\0');
    while (true) {
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        // On success the length excludes the terminator; when the buffer is too small it is the
        // size needed including it. A value of 300 characters first returns 301, the buffer grows
        // to 301, and the next call returns 300 and ends the loop. Looping also covers a value
        // that grows between two calls.
        if (length < value.size()) {
            value.resize(length);
            return toUtf8(value);
        }
        value.resize(length);
    }
}

void Win32Host::print(std::string_view line)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which is how a redirected stream is told apart.
    if (GetConsoleMode(out, &mode)) {
        // A console shows any script through the UTF-16 interface, whatever its code page.
        const std::wstring wide = toWide(std::string(line) + "\r\n");
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Redirected output is UTF-8 text.
    const std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Win32Host::readLine()
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        return;
    }
    char c = 0;
    DWORD read = 0;
    // Reads single bytes so that input after the line break stays unread for the next call. End of
    // input or a read error also ends the wait.
    while (ReadFile(in, &c, 1, &read, nullptr) && read == 1 && c != '\n') {}
}

void Win32Host::removeFolder(const std::string& path)
{
    const std::wstring wide = toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        removeTree(wide, attributes);
    }
}

bool Win32Host::exists(const std::string& path)
{
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Win32Host::renameFolder(const std::string& from, const std::string& to)
{
    // With no flags set, an existing target is not replaced and a folder can't be moved to another
    // volume; both come back as an error text.
    if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), 0)) {
        return describeError(GetLastError());
    }
    return {};
}

std::string Win32Host::fileInUse(const std::string& folder)
{
    return toUtf8(firstFileInUse(toWide(folder)));
}

// The span stays valid for as long as the program runs and nothing has to be freed. It is empty if
// the resource can't be found or loaded.
std::span<const std::uint8_t> Win32Host::payload()
{
    // The resource is part of the mapped program image, so this reads it in place.
    const HRSRC resource = FindResourceW(nullptr, L"PAYLOAD", MAKEINTRESOURCEW(10));
    if (!resource) {
        return {};
    }
    const HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, resource)};
}

// Runs a program without a window, waits for it without a time limit, and returns true only if it
// ended with exit code 0.
bool Win32Host::runHidden(std::string_view program, const std::vector<std::string>& arguments)
{
    // Only the folders of PATH are searched, not the program's own folder or the current
    // one, where a downloaded file of the same name could lie.
    std::wstring found;
    for (const std::string& candidate : searchPathCandidates(variable("PATH"), program)) {
        const std::wstring wide = toWide(candidate);
        if (isFile(wide)) {
            found = wide;
            break;
        }
    }
    if (found.empty()) {
        return false;
    }
    // The NUL handle must be inheritable, and CreateProcessW must be told to pass handles on, or
    // the child couldn't use it as its standard streams.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nul.get();
    startup.hStdOutput = nul.get();
    startup.hStdError = nul.get();
    // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring line = toWide(commandLine(toUtf8(found), arguments));
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(found.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    const bool ended = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return ended && status == 0;
}

// Starts the program and returns without waiting for it. Closing the two handles only gives up
// this side's access and doesn't end the new process. A failed start is not reported.
void Win32Host::start(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder)
{
    const std::wstring application = toWide(program);
    std::wstring line = toWide(commandLine(program, arguments));
    const std::wstring folder = toWide(workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                       DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, folder.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

std::string Win32Host::createFolders(const std::string& path)
{
    for (const std::string& folder : folderChain(path)) {
        const std::wstring wide = toWide(folder);
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && !isFolder(wide)) {
                return describeError(error);
            }
        }
    }
    // ERROR_ALREADY_EXISTS is also given when a file has the name, and the loop lets that pass, so
    // the final path is checked once more.
    if (!isFolder(toWide(path))) {
        return describeError(ERROR_DIRECTORY);
    }
    return {};
}

// Makes one level only, so the parent must exist. A folder that is already there counts as
// success, a file of that name doesn't.
bool Win32Host::createFolder(const std::string& path)
{
    const std::wstring wide = toWide(path);
    return CreateDirectoryW(wide.c_str(), nullptr) ||
           (GetLastError() == ERROR_ALREADY_EXISTS && isFolder(wide));
}

// Replaces an existing file's content. While the file is open, others may open it for reading but
// not for writing. Returns null on failure, otherwise the caller owns the file.
std::unique_ptr<OutputFile> Win32Host::createFile(const std::string& path)
{
    const HANDLE handle =
        CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::make_unique<Win32File>(handle);
}

} // namespace velmora::setup
