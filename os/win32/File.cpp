// The Windows file layer: the narrow (…A) kernel calls. The application manifest sets the active
// code page to UTF-8, so the narrow names given on the command line and in the playlist reach
// every file.
#include "os/File.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace os {

namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests are split into blocks of this size.
constexpr DWORD maxTransfer = 1u << 30;
constexpr std::size_t copyBlock = 1u << 20;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE toHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
std::intptr_t fromHandle(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}
const std::intptr_t noHandle = fromHandle(INVALID_HANDLE_VALUE);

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

bool isDirectory(const std::string& name) {
    DWORD attributes = GetFileAttributesA(name.c_str());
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

// Opens name for reading; a directory is refused with directoryReason. CreateFileA fails on a
// directory (access denied) unless asked for backup semantics, so the attributes say which it was.
HANDLE openForReading(const std::string& name, DWORD share, DWORD flags,
                      const char* directoryReason) {
    HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (isDirectory(name)) {
            throw IoError(directoryReason);
        }
        throw IoError(systemText(error));
    }
    return handle;
}

// The temporary file to remove when the console asks the process to end (Ctrl+C, Ctrl+Break,
// the window closing, logoff, shutdown). The handler runs on a thread of its own, so it reads a
// fixed buffer guarded by a flag. One output is written at a time; the slot holds the latest.
std::atomic<bool> cleanupArmed{false};
char cleanupName[32768 + 16];

void armCleanup(const std::string& name) {
    if (name.size() >= sizeof cleanupName) {
        return;
    }
    cleanupArmed = false;
    std::memcpy(cleanupName, name.c_str(), name.size() + 1);
    cleanupArmed = true;
}

void disarmCleanup(const std::string& name) {
    if (cleanupArmed && name == cleanupName) {
        cleanupArmed = false;
    }
}

std::atomic<UINT> savedConsoleCodePage{0};

BOOL WINAPI onConsoleEvent(DWORD) {
    if (cleanupArmed.exchange(false)) {
        // The file is still open, but it was opened with FILE_SHARE_DELETE: it goes once the
        // process ends and its handle closes.
        DeleteFileA(cleanupName);
    }
    if (UINT codePage = savedConsoleCodePage.exchange(0); codePage != 0) {
        SetConsoleOutputCP(codePage);
    }
    return FALSE;  // the default handler ends the process
}

// Set up once at startup: standard output in binary so "\r\n" is written as given, the console
// showing UTF-8 (its previous code page is put back at exit), and the console handler.
struct ProcessSetup {
    ProcessSetup() {
        if (int out = _fileno(stdout); out >= 0) {
            _setmode(out, _O_BINARY);
        }
        if (UINT previous = GetConsoleOutputCP(); previous != 0 && previous != CP_UTF8) {
            if (SetConsoleOutputCP(CP_UTF8)) {
                savedConsoleCodePage = previous;
            }
        }
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    ~ProcessSetup() {
        if (UINT codePage = savedConsoleCodePage.exchange(0); codePage != 0) {
            SetConsoleOutputCP(codePage);
        }
    }
    ProcessSetup(const ProcessSetup&) = delete;
    ProcessSetup& operator=(const ProcessSetup&) = delete;
};

const ProcessSetup processSetup;

// Where the temporary file for target goes: the prefix to put before its name, and the directory
// as the error message names it.
struct TemporaryPlace {
    std::string prefix;
    std::string directory;
};

TemporaryPlace placeBeside(const std::string& target) {
    std::size_t slash = target.find_last_of("/\\");
    if (slash == std::string::npos) {
        // "C:name" is relative to the current directory of drive C.
        if (target.size() >= 2 && target[1] == ':') {
            return {target.substr(0, 2), target.substr(0, 2)};
        }
        return {"", "."};
    }
    std::string directory = target.substr(0, slash);
    if (directory.empty() || directory.back() == ':') {
        directory = target.substr(0, slash + 1);  // the root: "\" or "C:\"
    }
    return {target.substr(0, slash + 1), directory};
}

// The final name of an open file, links resolved. The "\\?\" prefix that the system puts in
// front is dropped where the name is short enough to work without it.
std::string finalName(HANDLE handle) {
    std::vector<char> buffer(MAX_PATH + 1);
    std::string name;
    for (;;) {
        DWORD length =
            GetFinalPathNameByHandleA(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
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
        if (name.starts_with("\\\\?\\UNC\\")) {
            // "\\?\UNC\server\share" is "\\server\share": the C before it becomes a backslash.
            std::string unc = name.substr(6);
            unc[0] = '\\';
            return unc;
        }
        if (name.starts_with("\\\\?\\") && name.size() > 5 && name[5] == ':') {
            return name.substr(4);
        }
    }
    return name;
}

std::string fullName(const std::string& name) {
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD length = GetFullPathNameA(name.c_str(), static_cast<DWORD>(buffer.size()),
                                        buffer.data(), nullptr);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return std::string(buffer.data(), length);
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

}  // namespace

std::string systemText(unsigned long code) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, code, 0x0400, reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        if (buffer != nullptr) {
            LocalFree(buffer);
        }
        return "Windows error " + std::to_string(code);
    }
    std::string text(buffer, length);
    LocalFree(buffer);
    return text;
}

File File::openRead(const std::string& name) {
    HANDLE handle =
        openForReading(name, 0, FILE_ATTRIBUTE_READONLY, "is a directory, not a WAV file");
    // A console, NUL, a serial port or a pipe would block in ReadFile or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw IoError("is a device, not a WAV file");
    }
    return File(fromHandle(handle));
}

File File::openStream(const std::string& name) {
    return File(fromHandle(openForReading(name, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL,
                                          "is a directory, not a playlist")));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
    other.handle_ = noHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ != noHandle) {
            CloseHandle(toHandle(handle_));
        }
        handle_ = other.handle_;
        other.handle_ = noHandle;
    }
    return *this;
}

File::~File() {
    if (handle_ != noHandle) {
        CloseHandle(toHandle(handle_));
    }
}

std::size_t File::readSome(void* buffer, std::size_t count) {
    DWORD done = 0;
    if (!ReadFile(toHandle(handle_), buffer, transferSize(count), &done, nullptr)) {
        DWORD error = GetLastError();
        // A pipe whose writer has closed has reached its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return 0;
        }
        throw IoError(trimmedText(error));
    }
    return done;
}

std::size_t File::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    HANDLE handle = toHandle(handle_);
    // A read with an offset on a synchronous handle moves the file pointer too; it is put back
    // so that readSome carries on where it was.
    LARGE_INTEGER saved{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &saved, FILE_CURRENT)) {
        throw IoError(trimmedText(GetLastError()));
    }
    struct Restore {
        HANDLE handle;
        LARGE_INTEGER position;
        ~Restore() { SetFilePointerEx(handle, position, nullptr, FILE_BEGIN); }
    } restore{handle, saved};

    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        std::uint64_t at = offset + total;
        OVERLAPPED overlapped{};
        overlapped.Offset = static_cast<DWORD>(at);
        overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD done = 0;
        if (!ReadFile(handle, bytes + total, transferSize(count - total), &done, &overlapped)) {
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

std::uint64_t File::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(toHandle(handle_), &size)) {
        throw IoError(trimmedText(GetLastError()));
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileIdentity File::identity() const {
    BY_HANDLE_FILE_INFORMATION info = informationOf(toHandle(handle_));
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = join32(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join32(info.nFileSizeHigh, info.nFileSizeLow);
    // 100-nanosecond intervals since 1601.
    identity.modified = static_cast<std::int64_t>(
        join32(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return identity;
}

bool File::isSameFileAs(const std::string& name) const {
    // No access asked and full sharing: this opens even a file that is held open unshared, and a
    // directory (backup semantics). Links are followed.
    HANDLE other = CreateFileA(name.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION theirs{};
    bool known = GetFileInformationByHandle(other, &theirs);
    CloseHandle(other);
    if (!known) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION mine = informationOf(toHandle(handle_));
    return mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == theirs.nFileIndexHigh &&
           mine.nFileIndexLow == theirs.nFileIndexLow;
}

OutputFile::OutputFile(const std::string& target) : target_(target), handle_(noHandle) {
    // What the target names now, links followed: only a regular file may be replaced.
    HANDLE existing = CreateFileA(target.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        bool regular = GetFileType(existing) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(existing, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        // A link is replaced by writing the file it finally names, not by replacing the link.
        // Wine shows Unix links as plain files, so rather than testing for a reparse point the
        // final name is compared with the full name given; any other difference (a junction on
        // the way, a short 8.3 name) resolves to the same file.
        if (regular) {
            std::string resolved = finalName(existing);
            if (!resolved.empty() && !sameName(resolved, fullName(target))) {
                target_ = resolved;
            }
        }
        CloseHandle(existing);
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
        HANDLE writable = CreateFileA(target_.c_str(), GENERIC_WRITE, shareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writable == INVALID_HANDLE_VALUE) {
            if (DWORD error = GetLastError(); error == ERROR_ACCESS_DENIED) {
                throw IoError("may not be written: " + trimmedText(error));
            }
        } else {
            CloseHandle(writable);
        }
    } else if (fullName(target).starts_with("\\\\.\\")) {
        // A device name such as CON, which does not open without asking for access.
        throw IoError("is not a regular file, so it is not replaced");
    }

    static std::atomic<unsigned> counter{0};
    TemporaryPlace place = placeBeside(target_);
    DWORD pid = GetCurrentProcessId();
    for (;;) {
        std::string name = place.prefix + ".brellix-" + std::to_string(pid) + "-" +
                           std::to_string(counter++) + ".tmp";
        // FILE_SHARE_DELETE lets the console handler remove the file while it is open.
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            temporary_ = name;
            handle_ = fromHandle(handle);
            armCleanup(temporary_);
            return;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            throw IoError("cannot create a temporary file in " + place.directory + ": " +
                          trimmedText(error));
        }
    }
}

OutputFile::~OutputFile() {
    if (committed_ || temporary_.empty()) {
        return;
    }
    if (handle_ != noHandle) {
        CloseHandle(toHandle(handle_));
    }
    DeleteFileA(temporary_.c_str());
    disarmCleanup(temporary_);
}

void OutputFile::write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(toHandle(handle_), bytes, transferSize(count), &done, nullptr)) {
            throw IoError("cannot write: " + trimmedText(GetLastError()));
        }
        bytes += done;
        count -= done;
    }
}

void OutputFile::copyFrom(File& source, std::uint64_t offset, std::uint64_t count) {
    std::vector<char> block(static_cast<std::size_t>(count < copyBlock ? count : copyBlock));
    while (count > 0) {
        std::size_t want = count < block.size() ? static_cast<std::size_t>(count) : block.size();
        std::size_t got = 0;
        try {
            got = source.readAt(offset, block.data(), want);
        } catch (const IoError& error) {
            throw SourceError(error.what());
        }
        if (got == 0) {
            throw SourceError("the file ended early");
        }
        write(block.data(), got);
        offset += got;
        count -= got;
    }
}

void OutputFile::commit() {
    HANDLE handle = toHandle(handle_);
    handle_ = noHandle;
    if (!CloseHandle(handle)) {
        DWORD error = GetLastError();
        DeleteFileA(temporary_.c_str());
        disarmCleanup(temporary_);
        temporary_.clear();
        throw IoError("cannot write: " + trimmedText(error));
    }
    // The console handler stays armed until the move is done: once it is, the temporary name no
    // longer exists and deleting it does nothing.
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileA(temporary_.c_str());
        disarmCleanup(temporary_);
        temporary_.clear();
        throw IoError("cannot replace it: " + trimmedText(error));
    }
    disarmCleanup(temporary_);
    committed_ = true;
}

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

const std::string_view lineEnd = "\r\n";

}  // namespace os
