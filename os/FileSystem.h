// What the tool asks of the operating system, as interfaces: the files it reads and writes and
// the console it prints to. The platform's implementation (os/Platform.h) is chosen in main;
// tests and fuzzers give an in-memory one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A write to standard output that failed because its reader has gone (a pipe closed at its other
// end: `| head -c 100`, a player quit). The reader has what it wanted or was stopped on purpose,
// so there is nothing to report.
class BrokenPipe : public IoError {
public:
    using IoError::IoError;
};

// An open that failed because the process or the system has no descriptor (handle) left.
class TooManyOpenFiles : public IoError {
public:
    using IoError::IoError;
};

// An open refused because the name leads to something other than a file that can be read so: a
// directory, and for a recording a FIFO, a device or a socket too. The message says what it is
// ("is a directory"); the caller adds what it wanted instead.
class WrongKind : public IoError {
public:
    using IoError::IoError;
};

// A file system's number for a file it has open: the system's descriptor on POSIX, its
// HANDLE on Windows; a file system in memory numbers its own.
#ifdef _WIN32
using FileHandle = std::intptr_t;
#else
using FileHandle = int;
#endif
inline constexpr FileHandle noFileHandle = -1;

// What tells whether a file is still the one that was read: a replaced, rewritten or resized
// file differs in at least one field.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;  // inode, or the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // modification time in the platform's finest unit
    bool operator==(const FileIdentity&) const = default;
    // Whether both name the same file, whatever its contents.
    bool isSameFileAs(const FileIdentity& other) const {
        return device == other.device && index == other.index;
    }
};

// A file read once from start to end: the playlist.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Reads up to count bytes; 0 means the end of the stream.
    virtual std::size_t readSome(void* buffer, std::size_t count) = 0;
    // True when name exists and, after following links, is this very file. A stream that is not
    // a file on a disk (a device, a pipe) is no file that could be named as an output: false.
    virtual bool isSameFileAs(const std::string& name) const = 0;
};

class FileSystem;

// A file open to be read at any offset (a recording's): its file system's handle for it and what
// the file was when it was opened. It owns the open file and closes it, through that file system,
// when it goes, unless it has been given up (release) to an owner that closes it itself. It moves,
// and is never copied.
class InputFile {
public:
    InputFile(FileSystem& files, FileHandle handle, const FileIdentity& opened,
              std::optional<std::uint64_t> handlesLeft);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    FileHandle handle() const { return handle_; }
    FileSystem& fileSystem() const { return *files_; }
    // What the file was when it was opened.
    const FileIdentity& identity() const { return identity_; }
    // How many more handles the process may open after this one, where the system sets a limit
    // (POSIX: the limit less this descriptor's number, as the system hands out the lowest free
    // one); none where it sets none.
    std::optional<std::uint64_t> handlesLeft() const { return handlesLeft_; }
    // Reads count bytes at offset, fewer only where the file ends first.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Gives the open file up: its owner from now on closes it with FileSystem::close.
    FileHandle release() &&;

private:
    FileSystem* files_;
    FileHandle handle_;
    FileIdentity identity_;
    std::optional<std::uint64_t> handlesLeft_;
};

// The output being written. A named output (FileSystem::createOutput) is a new temporary file
// beside the target, put in the target's place by commit(): until then the target is untouched,
// and if the object dies uncommitted the temporary file is removed. Standard output
// (FileSystem::openStandardOutput) is written from start to end as it goes, with no seek and no
// temporary file: what is written stays written, and commit() only ends the writing. Every failure
// raises an IoError with the reason (no file name).
class OutputFile {
public:
    // An output that copies from input files open on sources (the file system that makes it).
    explicit OutputFile(FileSystem& sources) : sources_(sources) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    virtual ~OutputFile() = default;

    virtual void write(const void* buffer, std::size_t count) = 0;
    // Appends count bytes of the input file source starting at offset. A source that fails or is
    // shorter than offset + count raises SourceError; a failure to write, IoError. This form reads
    // and writes in blocks; a platform overrides it where the system can copy without a trip
    // through user memory, and calls it for what that leaves.
    virtual void copyFrom(FileHandle source, std::uint64_t offset, std::uint64_t count);
    virtual void commit() = 0;
    // The file that commit() replaces, as it was when the output was created; none when the
    // target did not exist.
    virtual std::optional<FileIdentity> replaced() const = 0;
    // Makes commit() put the new file's data on the disk before it takes the target's place, and
    // the directory entry after, so that a crash leaves the old file or the new one. Without it
    // commit() leaves both to the system's write-back, as a plain creation does.
    void makeDurable() { durable_ = true; }

protected:
    bool durable() const { return durable_; }

private:
    FileSystem& sources_;
    bool durable_ = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens a file to be read once from start to end (the playlist): FIFOs and character devices
    // are accepted, a directory is refused (WrongKind).
    virtual std::unique_ptr<InputStream> openStream(const std::string& name) = 0;
    // The process's standard input, read once from start to end like openStream's files (a
    // pipe, a file, a console). It stays open after the stream is gone.
    virtual std::unique_ptr<InputStream> openStandardInput() = 0;

    // Input files (recordings), each opened by name and then known by its handle.
    //
    // Opens an existing regular file for reading, shared with other readers only where the
    // platform can say so: while it is open nothing may write, rename or remove it.
    // Never blocks: a directory, FIFO or device is refused with WrongKind, which says what it is.
    // A file that cannot be opened raises an IoError carrying the system's text, untrimmed;
    // TooManyOpenFiles where no handle is left.
    virtual InputFile openRead(const std::string& name) = 0;
    // Reads count bytes of file at offset, fewer only where the file ends first.
    virtual std::size_t readAt(FileHandle file, std::uint64_t offset, void* buffer,
                               std::size_t count) = 0;
    // What file is now: a write through another handle since the open shows in the size and the
    // modification time; a file replaced by rename or removed since does not (this is still the
    // file that was opened).
    virtual FileIdentity currentIdentity(FileHandle file) = 0;
    // Closes file.
    virtual void close(FileHandle file) noexcept = 0;

    // Starts writing the output that will replace target (links followed) once committed.
    virtual std::unique_ptr<OutputFile> createOutput(const std::string& target) = 0;
    // Raises the IoError that createOutput(target) would raise, as far as that can be told
    // without creating, changing or removing anything: a target that is no regular file or may
    // not be written, a folder that does not exist or (POSIX) may not be written to.
    virtual void checkOutput(const std::string& target) = 0;
    // The process's standard output as the output: a pipe, a file or a device, written in one
    // pass from where it stands. A terminal (console) is refused with standardOutputIsTerminal(),
    // before anything is written. A write to a pipe whose reader has gone raises BrokenPipe.
    virtual std::unique_ptr<OutputFile> openStandardOutput() = 0;
    // The name that a playlist line stands for, as UTF-8 text: the line itself, except where the
    // platform reads lines that are not valid UTF-8 in a legacy code page.
    virtual std::string entryName(std::string line) const { return line; }
    // The identity of the file that name leads to now, links followed, as an output's replaced()
    // would give it; none when there is none or it cannot be told (no IoError is raised).
    virtual std::optional<FileIdentity> identityOf(const std::string& name) = 0;
};

// Standard output: text written as given, then flushed; standard error for warnings; and, on an
// interactive console only, a status line on standard error that is drawn over itself. The status
// line is erased before anything else is printed, so that it never stays on the screen.
class Console {
public:
    virtual ~Console() = default;
    // Erases the status line, then writes text to standard output.
    virtual void write(std::string_view text) = 0;
    // The same on standard error: for the lines that would go to standard output while it carries
    // the recording itself.
    virtual void writeToStandardError(std::string_view text) = 0;
    // The platform's line end.
    virtual std::string_view lineEnd() const = 0;
    // Erases the status line, then writes one line on standard error: "warning: ", text and the
    // line end, written whole and flushed. Warnings never change the lines on standard output or
    // the exit status.
    virtual void warn(std::string_view text) = 0;

    // The columns a status line may take: 0 when standard error is not an interactive console (a
    // file, a pipe, a closed console), and then nothing is ever drawn; else at most
    // maxStatusColumns (os/StatusLine.h), fewer on a narrower console.
    virtual std::size_t statusColumns() const { return 0; }
    // Draws text, at most statusColumns() wide, over the status line. A console that cannot be
    // written to any more is left alone: this never fails.
    virtual void showStatus(std::string_view) {}
    // Erases the status line when one is drawn.
    virtual void clearStatus() {}

    // The line (without its line end) that standard error is to get, after the status line is
    // erased, should the process be ended by an interruption (SIGINT, SIGTERM or SIGHUP; on Windows
    // Ctrl+C, Ctrl+Break or the console closing) before an output has been put in place. Once an
    // output has taken its name (OutputFile::commit), an interruption says nothing. A console that
    // is not the process's own keeps nothing.
    virtual void setInterruptedLine(std::string_view) {}
};

// A path name cut where its last component starts, after its last separator: '/', and on Windows
// '\' too (os/posix, os/win32). Both parts are views of the name.
struct PathParts {
    std::string_view before;  // up to and including the last separator; empty where there is none
    std::string_view last;    // the last component
};
PathParts splitPath(std::string_view path);

// Whether path is found from the working directory: on POSIX one that does not start with '/', on
// Windows one that starts with neither '\' nor '/' nor a drive ("C:").
bool isRelativePath(std::string_view path);

// The parts of the platform layers that do not depend on the platform.

// The failure to make the temporary file in directory (shown escaped), with the reason if any.
IoError cannotCreateTemporary(const std::string& directory, const std::string& reason);

// The failure to write, with the reason.
IoError writeError(const std::string& reason);

// The refusal of standard output as the output when it is a terminal (a console), where the
// recording's bytes would land on the screen.
IoError standardOutputIsTerminal();

// The next name to try for a temporary file: prefix + ".brellix-<pid>-<n>.tmp", n counting up
// in the process.
std::string nextTemporaryName(const std::string& prefix, unsigned long processId);
inline constexpr int temporaryAttempts = 100;

// Creates a temporary file beside the output: create makes the file of the name it is given and
// returns false when that name is taken, so that the next one is tried; it raises IoError for any
// other failure. Returns the name made; where names the directory in the message given when every
// name tried was taken.
template <class Create>
std::string createTemporary(const std::string& prefix, const std::string& where,
                            unsigned long processId, Create create) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        std::string name = nextTemporaryName(prefix, processId);
        if (create(name))
            return name;
    }
    throw cannotCreateTemporary(where, {});
}

}  // namespace os
