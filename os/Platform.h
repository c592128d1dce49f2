// The operating system's own file system and console, one implementation per platform
// (posix/, win32/); CMake picks one. main makes a PlatformSetup first and hands the others on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/FileSystem.h"
#include "os/StatusLine.h"

namespace os {

// What the process needs from the platform for as long as it runs, set up by its constructor and
// put back by its destructor. POSIX: a file size limit shows as a write error rather than killing
// the process, and SIGINT, SIGTERM, SIGHUP and SIGPIPE erase the status line and remove the
// temporary output file before the process ends (a signal that the parent had ignored, as nohup
// does, stays ignored); all but SIGPIPE then write the console's interrupted line. Windows:
// standard output and standard error in binary so that line ends are written as given, the console
// showing UTF-8 (its code page is put back at exit), and Ctrl+C, Ctrl+Break or the console closing
// erase the status line, remove the temporary output file and write the interrupted line.
// One object, made first in main.
class PlatformSetup {
public:
    PlatformSetup();
    ~PlatformSetup();
    PlatformSetup(const PlatformSetup&) = delete;
    PlatformSetup& operator=(const PlatformSetup&) = delete;
};

// The files on the disks. The output is written beside the file that its name finally names
// (links followed), and only a regular file is replaced.
class PlatformFileSystem : public FileSystem {
public:
    std::unique_ptr<InputStream> openStream(const std::string& name) override;
    // POSIX: descriptor 0. Windows: the standard input handle; a console is read as Unicode
    // (ReadConsoleW) and handed on as UTF-8, whatever its code page.
    std::unique_ptr<InputStream> openStandardInput() override;
    InputFile openRead(const std::string& name) override;
    std::size_t readAt(FileHandle file, std::uint64_t offset, void* buffer,
                       std::size_t count) override;
    FileIdentity currentIdentity(FileHandle file) override;
    void close(FileHandle file) noexcept override;
    std::unique_ptr<OutputFile> createOutput(const std::string& target) override;
    // POSIX: the checks that start createOutput, and access(2) for writing in the folder.
    // Windows: the same checks of the target, and that the folder exists (whether it may be
    // written to is known only by creating a file there).
    void checkOutput(const std::string& target) override;
    // POSIX: descriptor 1, a terminal being one that isatty knows; recordings are copied to it in
    // the kernel (sendfile) where it takes them. Windows: the standard output handle, written with
    // WriteFile (no line-end translation), a console being one that GetConsoleMode knows.
    std::unique_ptr<OutputFile> openStandardOutput() override;
    // POSIX: the line as it is. Windows: a line that is not valid UTF-8 is read in the system's
    // ANSI code page (the one a program without the UTF-8 manifest would have) and converted.
    std::string entryName(std::string line) const override;
    std::optional<FileIdentity> identityOf(const std::string& name) override;

    // Told of each flush that a durable commit has made: "data" (the new file, before the
    // rename) and, on POSIX, "directory" (after it). For tests; unset, nothing is told.
    std::function<void(const char* what)> flushed;
};

// Standard output and standard error. Whether standard error is an interactive console is decided
// once, here: POSIX, a terminal (isatty); Windows, a console (GetConsoleMode succeeds on its
// handle; _isatty is true for NUL too). On POSIX the status line is drawn only while the process
// is in the terminal's foreground, and the signals that PlatformSetup handles erase it before the
// process ends; on Windows the console events do.
class PlatformConsole : public Console {
public:
    PlatformConsole();
    void write(std::string_view text) override;
    void writeToStandardError(std::string_view text) override;
    std::string_view lineEnd() const override;
    void warn(std::string_view text) override;
    std::size_t statusColumns() const override;
    void showStatus(std::string_view text) override;
    void clearStatus() override;
    void setInterruptedLine(std::string_view text) override;

private:
    // Whether standard error may be written to now: on POSIX while the process is in its
    // terminal's foreground (a write from the background would stop it), on Windows always.
    bool writableNow() const;

    bool interactive_ = false;
    StatusLine status_;
};

// The system's own text for an error code (errno, or GetLastError on Windows), as it gives it.
std::string systemText(unsigned long code);

}  // namespace os
