// The platform layer on Windows: the wide (…W) kernel calls throughout. Names come in as UTF-8
// text (the application manifest makes the command line UTF-8, and entryName makes playlist lines
// so) and are converted for each call by wideName; what the system gives back (final names,
// messages) is converted to UTF-8.
#include "os/Platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace os {

namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests are split into blocks of this size.
constexpr DWORD maxTransfer = 1u << 30;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open handle, closed with its owner.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }

    HANDLE get() const { return handle_; }
    // Gives the handle up: it is no longer closed here.
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false when the system reports a failure (GetLastError says which).
    bool close() {
        const bool closed = handle_ == INVALID_HANDLE_VALUE || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

DWORD transferSize(std::size_t count) {
    return count < maxTransfer ? static_cast<DWORD>(count) : maxTransfer;
}

// The system text without the CR LF that Windows ends it with, for reasons that follow a prefix.
std::string trimmedText(DWORD code) {
    std::string text = systemText(code);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

bool isDirectory(const std::wstring& name) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        throw IoError(trimmedText(GetLastError()));
    }
    return info;
}

std::uint64_t join32(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = join32(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join32(info.nFileSizeHigh, info.nFileSizeLow);
    // 100-nanosecond intervals since 1601.
    identity.modified = static_cast<std::int64_t>(
        join32(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return identity;
}

// The code page that the system gives programs without the UTF-8 manifest (GetACP answers 65001
// here, for the manifest's sake).
UINT ansiCodePage() {
    DWORD codePage = 0;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<wchar_t*>(&codePage),
                       sizeof codePage / sizeof(wchar_t)) == 0 ||
        codePage == 0) {
        return CP_ACP;
    }
    return codePage;
}

// text in code page, as UTF-16; flags MB_ERR_INVALID_CHARS makes text that is not valid in it
// give nothing.
std::optional<std::wstring> toWide(const std::string& text, UINT codePage, DWORD flags) {
    if (text.empty()) {
        return std::wstring();
    }
    int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// A name as UTF-16: UTF-8 where it is valid UTF-8, else read in the ANSI code page.
std::wstring wideName(const std::string& name) {
    if (std::optional<std::wstring> wide = toWide(name, CP_UTF8, MB_ERR_INVALID_CHARS)) {
        return *wide;
    }
    return toWide(name, ansiCodePage(), 0).value_or(std::wstring());
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

// Opens name for reading, through the wide call (wideName); a directory is refused (WrongKind).
// CreateFile fails on a directory (access denied) unless asked for backup semantics, so the
// attributes say which it was.
HANDLE openForReading(const std::string& narrowName, DWORD share, DWORD flags) {
    const std::wstring name = wideName(narrowName);
    HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (isDirectory(name)) {
            throw WrongKind("is a directory");
        }
        if (error == ERROR_TOO_MANY_OPEN_FILES) {
            throw TooManyOpenFiles(systemText(error));
        }
        throw IoError(systemText(error));
    }
    return handle;
}

// The temporary file to remove when the console asks the process to end (Ctrl+C, Ctrl+Break,
// the window closing, logoff, shutdown). The handler runs on a thread of its own, so it reads a
// fixed buffer guarded by a flag. One output is written at a time; the slot holds the latest.
std::atomic<bool> cleanupArmed{false};
wchar_t cleanupName[32768 + 16];

void armCleanup(const std::string& name) {
    const std::wstring wide = wideName(name);
    if (wide.size() >= std::size(cleanupName)) {
        return;
    }
    cleanupArmed = false;
    std::wmemcpy(cleanupName, wide.c_str(), wide.size() + 1);
    cleanupArmed = true;
}

void disarmCleanup(const std::string& name) {
    if (cleanupArmed && wideName(name) == cleanupName) {
        cleanupArmed = false;
    }
}

std::atomic<UINT> savedConsoleCodePage{0};

// Writes bytes to standard error from the console handler.
void writeForEvent(std::string_view bytes) {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &done,
              nullptr);
}

// The status Windows' own handler ends a process with on Ctrl+C or Ctrl+Break.
constexpr UINT controlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI onConsoleEvent(DWORD event) {
    char erase[maxStatusColumns + 2];
    if (const std::size_t count = takeStatusErase(erase, 0); count > 0) {
        writeForEvent(std::string_view(erase, count));
    }
    if (cleanupArmed.exchange(false)) {
        // The file is still open, but it was opened with FILE_SHARE_DELETE: it goes once the
        // process ends and its handle closes.
        DeleteFileW(cleanupName);
    }
    if (const std::string_view line = takeInterruptedLine(); !line.empty()) {
        writeForEvent(line);
    }
    if (UINT codePage = savedConsoleCodePage.exchange(0); codePage != 0) {
        SetConsoleOutputCP(codePage);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // Ended here rather than by the default handler, which under wine ends with 0. The main
        // thread stops where it is: nothing of it is flushed or run after this point.
        TerminateProcess(GetCurrentProcess(), controlCExit);
    }
    return FALSE;  // the default handler ends the process (the console closing, logoff, shutdown)
}

// Where the temporary file for target goes: the prefix to put before its name, and the directory
// as the error message names it.
struct TemporaryPlace {
    std::string prefix;
    std::string directory;
};

TemporaryPlace placeBeside(const std::string& target) {
    const std::string before(splitPath(target).before);
    if (before.empty()) {
        // "C:name" is relative to the current directory of drive C.
        if (target.size() >= 2 && target[1] == ':') {
            return {target.substr(0, 2), target.substr(0, 2)};
        }
        return {"", "."};
    }
    std::string directory = before.substr(0, before.size() - 1);
    if (directory.empty() || directory.back() == ':') {
        directory = before;  // the root: "\" or "C:\"
    }
    return {before, directory};
}

// The final name of an open file, links resolved. The "\\?\" prefix that the system puts in
// front is dropped where the name is short enough to work without it.
std::string finalName(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    std::wstring name;
    for (;;) {
        DWORD length =
            GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            name.assign(buffer.data(), length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (name.size() < MAX_PATH) {
        if (name.starts_with(L"\\\\?\\UNC\\")) {
            // "\\?\UNC\server\share" is "\\server\share": the C before it becomes a backslash.
            std::wstring unc = name.substr(6);
            unc[0] = L'\\';
            return toUtf8(unc);
        }
        if (name.starts_with(L"\\\\?\\") && name.size() > 5 && name[5] == L':') {
            return toUtf8(name.substr(4));
        }
    }
    return toUtf8(name);
}

std::string fullName(const std::string& name) {
    const std::wstring wide = wideName(name);
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                        buffer.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return toUtf8(std::wstring(buffer.data(), length));
        }
        buffer.resize(length + 1);
    }
}

// Names compared the way Windows compares them, as far as ASCII goes; other letters in a
// different case count as different, which only costs a needless resolution.
bool sameName(const std::string& a, const std::string& b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

// Reads what handle has, up to count bytes; 0 at its end.
std::size_t readSomeFrom(HANDLE handle, void* buffer, std::size_t count) {
    DWORD done = 0;
    if (!ReadFile(handle, buffer, transferSize(count), &done, nullptr)) {
        DWORD error = GetLastError();
        // A pipe whose writer has closed has reached its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        throw IoError(trimmedText(error));
    }
    return done;
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

class WindowsStream : public InputStream {
public:
    explicit WindowsStream(const std::string& name)
        : file_(openForReading(name, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL)) {}

    std::size_t readSome(void* buffer, std::size_t count) override {
        return readSomeFrom(file_.get(), buffer, count);
    }

    bool isSameFileAs(const std::string& name) const override {
        // A device (NUL, COM1) or a pipe has no file identity, and no output file can be it.
        if (GetFileType(file_.get()) != FILE_TYPE_DISK) {
            return false;
        }
        // No access asked and full sharing: this opens even a file that another opener does not
        // share, and a directory (backup semantics). Links are followed.
        Handle other(CreateFileW(wideName(name).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION theirs{};
        if (other.get() == INVALID_HANDLE_VALUE ||
            !GetFileInformationByHandle(other.get(), &theirs)) {
            return false;
        }
        BY_HANDLE_FILE_INFORMATION mine = informationOf(file_.get());
        return mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
               mine.nFileIndexHigh == theirs.nFileIndexHigh &&
               mine.nFileIndexLow == theirs.nFileIndexLow;
    }

private:
    Handle file_;
};

// The standard input handle, read where it stands and left open. It names no file that the output
// could be. A console is read as UTF-16 (ReadConsoleW), since its code page is rarely UTF-8, and
// handed on as UTF-8; Ctrl+Z comes through as the byte 0x1A that ends a playlist, and the line
// typed with it is the console's last: the reader, which reads on to count what follows a 0x1A,
// then meets the end rather than wait for more typing.
class WindowsStandardInput : public InputStream {
public:
    WindowsStandardInput() : handle_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
            throw IoError("there is no standard input");
        }
        console_ = isConsole(handle_);
    }

    std::size_t readSome(void* buffer, std::size_t count) override {
        if (!console_) {
            return readSomeFrom(handle_, buffer, count);
        }
        while (pending_.empty()) {
            if (ended_) {
                return 0;
            }
            wchar_t units[1024];
            DWORD got = 0;
            if (!ReadConsoleW(handle_, units, 1024, &got, nullptr)) {
                throw IoError(trimmedText(GetLastError()));
            }
            if (got == 0) {
                return 0;
            }
            std::wstring text = std::move(highSurrogate_);
            highSurrogate_.clear();
            text.append(units, got);
            // A high surrogate at the end waits for its low half in the next read.
            if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
                highSurrogate_.assign(1, text.back());
                text.pop_back();
            }
            pending_ = toUtf8(text);
            ended_ = pending_.find('\x1A') != std::string::npos;
        }
        std::size_t taken = std::min(count, pending_.size());
        std::memcpy(buffer, pending_.data(), taken);
        pending_.erase(0, taken);
        return taken;
    }

    bool isSameFileAs(const std::string&) const override { return false; }

private:
    HANDLE handle_;
    bool console_ = false;
    bool ended_ = false;  // a Ctrl+Z was typed
    std::wstring highSurrogate_;
    std::string pending_;  // UTF-8 read from the console and not yet taken
};

// The file an output replaces: its name, links resolved, and what it is now when it exists.
struct Target {
    std::string name;
    std::optional<FileIdentity> existing;
};

// Refuses a target that is not a regular file or may not be written.
Target replaceableTarget(const std::string& target) {
    // What the target names now, links followed: only a regular file may be replaced.
    Handle existing(CreateFileW(wideName(target).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (existing.get() == INVALID_HANDLE_VALUE) {
        if (fullName(target).starts_with("\\\\.\\")) {
            // A device name such as CON, which does not open without asking for access.
            throw IoError("is not a regular file, so it is not replaced");
        }
        return {target, std::nullopt};
    }
    std::string resolved = target;
    BY_HANDLE_FILE_INFORMATION info{};
    bool regular = GetFileType(existing.get()) == FILE_TYPE_DISK &&
                   GetFileInformationByHandle(existing.get(), &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // A link is replaced by writing the file it finally names, not by replacing the link.
    // Wine shows Unix links as plain files, so rather than testing for a reparse point the
    // final name is compared with the full name given; any other difference (a junction on
    // the way, a short 8.3 name) resolves to the same file.
    if (regular) {
        std::string final = finalName(existing.get());
        if (!final.empty() && !sameName(final, fullName(target))) {
            resolved = final;
        }
    }
    existing.close();
    if (!regular) {
        throw IoError("is not a regular file, so it is not replaced");
    }
    // A read-only file or one whose permissions deny writing is left alone. Another opener
    // holding it unshared is not a refusal here: the final replace reports that. The
    // read-only attribute is tested on its own because it binds administrators too (and
    // wine, run as root, would otherwise open the file for writing).
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw IoError("may not be written: " + trimmedText(ERROR_ACCESS_DENIED));
    }
    Handle writable(CreateFileW(wideName(resolved).c_str(), GENERIC_WRITE, shareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (writable.get() == INVALID_HANDLE_VALUE) {
        if (DWORD error = GetLastError(); error == ERROR_ACCESS_DENIED) {
            throw IoError("may not be written: " + trimmedText(error));
        }
    }
    return {resolved, identityOf(info)};
}

class WindowsOutput : public OutputFile {
public:
    WindowsOutput(FileSystem& sources, const std::string& target,
                  std::function<void(const char*)> flushed)
        : OutputFile(sources), target_(replaceableTarget(target)), flushed_(std::move(flushed)) {
        TemporaryPlace place = placeBeside(target_.name);
        HANDLE created = INVALID_HANDLE_VALUE;
        temporary_ = createTemporary(
            place.prefix, place.directory, GetCurrentProcessId(), [&](const std::string& name) {
                // FILE_SHARE_DELETE lets the console handler remove the file while it is open.
                created = CreateFileW(wideName(name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (created != INVALID_HANDLE_VALUE) {
                    return true;
                }
                DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                    return false;
                }
                throw cannotCreateTemporary(place.directory, trimmedText(error));
            });
        file_ = std::make_unique<Handle>(created);
        armCleanup(temporary_);
    }

    ~WindowsOutput() override {
        if (committed_ || temporary_.empty()) {
            return;
        }
        file_->close();
        DeleteFileW(wideName(temporary_).c_str());
        disarmCleanup(temporary_);
    }

    void write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            DWORD done = 0;
            if (!WriteFile(file_->get(), bytes, transferSize(count), &done, nullptr)) {
                throw writeError(trimmedText(GetLastError()));
            }
            bytes += done;
            count -= done;
        }
    }

    void commit() override {
        if (durable()) {
            if (!FlushFileBuffers(file_->get())) {
                DWORD error = GetLastError();
                abandon();
                throw writeError(trimmedText(error));
            }
            if (flushed_) {
                flushed_("data");
            }
        }
        if (!file_->close()) {
            DWORD error = GetLastError();
            abandon();
            throw writeError(trimmedText(error));
        }
        // The console handler stays armed until the move is done: once it is, the temporary name
        // no longer exists and deleting it does nothing.
        if (!MoveFileExW(wideName(temporary_).c_str(), wideName(target_.name).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DWORD error = GetLastError();
            abandon();
            throw IoError("cannot replace it: " + trimmedText(error));
        }
        disarmCleanup(temporary_);
        committed_ = true;
        // The output is in place: from here on an interruption has nothing to say.
        dropInterruptedLine();
    }

    std::optional<FileIdentity> replaced() const override { return target_.existing; }

private:
    void abandon() {
        DeleteFileW(wideName(temporary_).c_str());
        disarmCleanup(temporary_);
        temporary_.clear();
    }

    Target target_;
    std::function<void(const char*)> flushed_;
    std::string temporary_;  // the name being written
    std::unique_ptr<Handle> file_;
    bool committed_ = false;
};

// The standard output handle as the output, written where it stands and left open. WriteFile
// writes the bytes as given: the C runtime's text mode, which would turn LF into CR LF, is not on
// the way. A pipe whose reader has gone fails the write with ERROR_NO_DATA (the pipe is being
// closed), ERROR_BROKEN_PIPE, or under wine, for a pipe of the host system,
// ERROR_PIPE_NOT_CONNECTED.
class WindowsStandardOutput : public OutputFile {
public:
    explicit WindowsStandardOutput(FileSystem& sources)
        : OutputFile(sources), handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
            throw IoError("there is no standard output");
        }
        if (isConsole(handle_)) {
            throw standardOutputIsTerminal();
        }
    }

    void write(const void* buffer, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            DWORD done = 0;
            if (!WriteFile(handle_, bytes, transferSize(count), &done, nullptr)) {
                DWORD error = GetLastError();
                if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                    error == ERROR_PIPE_NOT_CONNECTED) {
                    throw BrokenPipe(trimmedText(error));
                }
                throw writeError(trimmedText(error));
            }
            bytes += done;
            count -= done;
        }
    }

    // Every byte went to the system as it was written: nothing is held back here.
    void commit() override {}
    std::optional<FileIdentity> replaced() const override { return std::nullopt; }

private:
    HANDLE handle_;
};

}  // namespace

std::string systemText(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, code, 0x0400, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        if (buffer != nullptr) {
            LocalFree(buffer);
        }
        return "Windows error " + std::to_string(code);
    }
    std::string text = toUtf8(std::wstring(buffer, length));
    LocalFree(buffer);
    return text;
}

std::unique_ptr<InputStream> PlatformFileSystem::openStream(const std::string& name) {
    return std::make_unique<WindowsStream>(name);
}

std::unique_ptr<InputStream> PlatformFileSystem::openStandardInput() {
    return std::make_unique<WindowsStandardInput>();
}

// Shared for reading only: this run may open a recording listed twice again while it holds it, but
// nothing may write, rename or delete it until it is closed. No limit on handles is told: Windows
// sets none that a process meets.
InputFile PlatformFileSystem::openRead(const std::string& name) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        handle = openForReading(name, FILE_SHARE_READ, FILE_ATTRIBUTE_READONLY);
    } catch (const TooManyOpenFiles&) {
        throw;
    } catch (const IoError&) {
        // CON, NUL, COM1 and the like, wherever they are named: a console without its handles
        // fails with "Invalid handle." rather than opening.
        if (fullName(name).starts_with("\\\\.\\")) {
            throw WrongKind("is a device");
        }
        throw;
    }
    Handle file(handle);
    // A console, NUL, a serial port or a pipe would block in ReadFile or never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw WrongKind("is a device");
    }
    const FileIdentity opened = os::identityOf(informationOf(file.get()));
    return InputFile(*this, reinterpret_cast<FileHandle>(file.release()), opened, std::nullopt);
}

std::size_t PlatformFileSystem::readAt(FileHandle file, std::uint64_t offset, void* buffer,
                                       std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        std::uint64_t at = offset + total;
        OVERLAPPED overlapped{};
        overlapped.Offset = static_cast<DWORD>(at);
        overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD done = 0;
        if (!ReadFile(handleOf(file), bytes + total, transferSize(count - total), &done,
                      &overlapped)) {
            DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw IoError(trimmedText(error));
        }
        if (done == 0) {
            break;
        }
        total += done;
    }
    return total;
}

FileIdentity PlatformFileSystem::currentIdentity(FileHandle file) {
    return os::identityOf(informationOf(handleOf(file)));
}

void PlatformFileSystem::close(FileHandle file) noexcept {
    CloseHandle(handleOf(file));
}

std::unique_ptr<OutputFile> PlatformFileSystem::createOutput(const std::string& target) {
    return std::make_unique<WindowsOutput>(*this, target, flushed);
}

void PlatformFileSystem::checkOutput(const std::string& target) {
    const TemporaryPlace place = placeBeside(replaceableTarget(target).name);
    const DWORD attributes = GetFileAttributesW(wideName(place.directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // What creating a file in a folder that is not there gives.
        const DWORD error = GetLastError();
        throw cannotCreateTemporary(
            place.directory,
            trimmedText(attributes == INVALID_FILE_ATTRIBUTES && error != ERROR_FILE_NOT_FOUND
                            ? error
                            : ERROR_PATH_NOT_FOUND));
    }
}

std::unique_ptr<OutputFile> PlatformFileSystem::openStandardOutput() {
    return std::make_unique<WindowsStandardOutput>(*this);
}

std::optional<FileIdentity> PlatformFileSystem::identityOf(const std::string& name) {
    // As replaceableTarget opens an output: no access asked, full sharing, links followed.
    Handle file(CreateFileW(wideName(name).c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info)) {
        return std::nullopt;
    }
    return os::identityOf(info);
}

bool isRelativePath(std::string_view path) {
    if (path.starts_with('/') || path.starts_with('\\'))
        return false;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return !drive;
}

PathParts splitPath(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t last = slash == std::string_view::npos ? 0 : slash + 1;
    return {path.substr(0, last), path.substr(last)};
}

std::string PlatformFileSystem::entryName(std::string line) const {
    if (toWide(line, CP_UTF8, MB_ERR_INVALID_CHARS)) {
        return line;
    }
    return toUtf8(wideName(line));
}

PlatformSetup::PlatformSetup() {
    for (FILE* stream : {stdout, stderr}) {
        if (int out = _fileno(stream); out >= 0) {
            _setmode(out, _O_BINARY);
        }
    }
    if (UINT previous = GetConsoleOutputCP(); previous != 0 && previous != CP_UTF8) {
        if (SetConsoleOutputCP(CP_UTF8)) {
            savedConsoleCodePage = previous;
        }
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

PlatformSetup::~PlatformSetup() {
    if (UINT codePage = savedConsoleCodePage.exchange(0); codePage != 0) {
        SetConsoleOutputCP(codePage);
    }
}

namespace {

// Writes bytes to standard error; false when the system refuses (the console is gone).
bool writeStandardError(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size() &&
           std::fflush(stderr) == 0;
}

}  // namespace

PlatformConsole::PlatformConsole()
    : interactive_(isConsole(GetStdHandle(STD_ERROR_HANDLE))), status_(writeStandardError) {}

std::size_t PlatformConsole::statusColumns() const {
    if (!interactive_ || status_.broken()) {
        return 0;
    }
    // Lines wrap at the width of the screen buffer.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) || info.dwSize.X <= 1) {
        return maxStatusColumns;
    }
    return std::min<std::size_t>(maxStatusColumns, static_cast<std::size_t>(info.dwSize.X - 1));
}

bool PlatformConsole::writableNow() const {
    return true;
}

std::string_view PlatformConsole::lineEnd() const {
    return "\r\n";
}

void PlatformConsole::setInterruptedLine(std::string_view text) {
    keepInterruptedLine(text, lineEnd());
}

}  // namespace os
