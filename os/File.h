// The operating-system file layer: everything that touches files, the console or signals goes
// through here. One implementation per platform (posix/, win32/); CMake picks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace os {

// A failure reported by the operating system. The message is the reason only (the system's own
// text where there is one); callers add the file name where their output needs it.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure on the reading side of OutputFile::copyFrom: the source failed or ended early.
class SourceError : public IoError {
public:
    using IoError::IoError;
};

// What tells whether a file is still the one that was read: a replaced, rewritten or resized
// file differs in at least one field.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;  // inode, or the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // modification time in the platform's finest unit
    bool operator==(const FileIdentity&) const = default;
};

// The system's own text for an error code (errno, or GetLastError on Windows), as it gives it.
std::string systemText(unsigned long code);

// An open file, read-only. Move-only; closes itself.
class File {
public:
    // Opens an existing regular file for reading without sharing it where the platform can.
    // Never blocks: a directory, FIFO or device is refused with an IoError that says what it is.
    // A file that cannot be opened raises an IoError carrying the system's text, untrimmed.
    static File openRead(const std::string& name);
    // Opens a file to be read once from start to end (the playlist): FIFOs and character devices
    // are accepted, a directory is refused.
    static File openStream(const std::string& name);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to count bytes at the current position; 0 means the end of the file.
    std::size_t readSome(void* buffer, std::size_t count);
    // Reads count bytes at offset, fewer only where the file ends first. Does not move the
    // position used by readSome.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count);
    std::uint64_t size() const;
    FileIdentity identity() const;
    // True when name exists and, after following links, is this very file.
    bool isSameFileAs(const std::string& name) const;

    std::intptr_t nativeHandle() const { return handle_; }

private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// The output being written: a new temporary file beside the target (in the directory of the
// file that the target finally names, links followed), renamed over the target by commit().
// Until then the target is untouched; if the object dies uncommitted, or the process is ended
// by SIGINT, SIGTERM, SIGHUP or SIGPIPE (Ctrl+C or console close on Windows), the temporary
// file is removed. Every failure raises an IoError with the reason (no file name).
class OutputFile {
public:
    explicit OutputFile(const std::string& target);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void write(const void* buffer, std::size_t count);
    // Appends count bytes of source starting at offset, without a trip through user memory
    // where the system allows it. A source that fails or is shorter than offset + count raises
    // SourceError; a failure to write, IoError.
    void copyFrom(File& source, std::uint64_t offset, std::uint64_t count);
    // Closes the temporary file and puts it in the target's place.
    void commit();

private:
    std::string target_;     // the file to replace or create, links resolved
    std::string temporary_;  // the name being written
    std::intptr_t handle_;
    bool committed_ = false;
};

// Standard output: text written as given, then flushed. lineEnd is the platform's line end.
void writeOut(std::string_view text);
extern const std::string_view lineEnd;

}  // namespace os
