// The platform layer on POSIX systems.
#include "os/Platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace os {

namespace {

std::string errnoText() {
    return systemText(static_cast<unsigned long>(errno));
}

// What a file that is not a regular file is, for messages.
const char* fileKindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// An open file descriptor, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : fd_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int get() const { return fd_; }
    // Gives the descriptor up: it is no longer closed here.
    int release() { return std::exchange(fd_, -1); }
    // Closes now; the system's verdict on the close.
    int close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }
    struct stat status() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw IoError(errnoText());
        return st;
    }

private:
    int fd_;
};

FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int openOrThrow(const std::string& name, int flags) {
    const int descriptor = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        if (errno == EMFILE || errno == ENFILE)
            throw TooManyOpenFiles(errnoText());
        throw IoError(errnoText());
    }
    return descriptor;
}

// The soft limit on descriptors, read once (PlatformSetup sets it after raising it); 0 when there
// is none.
rlim_t descriptorLimit = 0;
bool descriptorLimitKnown = false;

rlim_t currentDescriptorLimit() {
    if (!descriptorLimitKnown) {
        struct rlimit limit {};
        descriptorLimit = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                              ? limit.rlim_cur
                              : 0;
        descriptorLimitKnown = true;
    }
    return descriptorLimit;
}

// How many more descriptors the process may open after descriptor, where it has a limit. The
// system hands out the lowest free number, so the number says how many are in use.
std::optional<std::uint64_t> descriptorsLeftAfter(int descriptor) {
    const rlim_t limit = currentDescriptorLimit();
    if (limit == 0)
        return std::nullopt;
    const auto used = static_cast<rlim_t>(descriptor) + 1;
    return used < limit ? static_cast<std::uint64_t>(limit - used) : 0;
}

// Reads what descriptor has, up to count bytes; 0 at its end.
std::size_t readSomeFrom(int descriptor, void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw IoError(errnoText());
    }
}

class PosixStream : public InputStream {
public:
    explicit PosixStream(const std::string& name) : file_(openOrThrow(name, O_RDONLY)) {
        if (S_ISDIR(file_.status().st_mode))
            throw WrongKind("is a directory");
    }

    std::size_t readSome(void* buffer, std::size_t count) override {
        return readSomeFrom(file_.get(), buffer, count);
    }

    bool isSameFileAs(const std::string& name) const override {
        struct stat other {};
        if (::stat(name.c_str(), &other) != 0)
            return false;
        const struct stat mine = file_.status();
        return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
    }

private:
    Descriptor file_;
};

// Descriptor 0, read where it stands and left open. It names no file that the output could be.
class StandardInput : public InputStream {
public:
    StandardInput() {
        struct stat st {};
        if (::fstat(STDIN_FILENO, &st) != 0)
            throw IoError(errnoText());
        if (S_ISDIR(st.st_mode))
            throw WrongKind("is a directory");
    }

    std::size_t readSome(void* buffer, std::size_t count) override {
        return readSomeFrom(STDIN_FILENO, buffer, count);
    }

    bool isSameFileAs(const std::string&) const override { return false; }
};

// Reads count bytes of descriptor at offset, fewer only where the file ends first.
std::size_t readAtFrom(int descriptor, std::uint64_t offset, void* buffer, std::size_t count) {
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(descriptor, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(errnoText());
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The name of the temporary file being written, for the signal handler. Only a name that this
// process created is ever stored here, and only while the file exists.
char pendingTemporary[4096];
volatile sig_atomic_t temporaryArmed = 0;

// Whether the process may write to its terminal on standard error without being stopped
// (SIGTTOU) or drawing over another program's screen: it is in the foreground.
// A terminal that is not the controlling one has no foreground to be in.
bool inForeground() {
    const pid_t group = ::tcgetpgrp(STDERR_FILENO);
    return group < 0 || group == ::getpgrp();
}

// Erases the status line from a signal handler: only async-signal-safe calls. Two columns more
// than the line where the terminal has them, for the "^C" that it echoes after the line.
void eraseStatusForSignal() {
    if (!inForeground())
        return;
    static char erase[maxStatusColumns + 2];
    if (const std::size_t count = takeStatusErase(erase, 2); count > 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, erase, count);
    }
}

// Writes the interrupted line from a signal handler. On a terminal it starts at the start of the
// line, over the "^C" that the terminal echoes; a process in the background of a terminal that
// stops such writes (TOSTOP) says nothing rather than stop there.
void writeInterruptedLine() {
    const std::string_view line = takeInterruptedLine();
    if (line.empty())
        return;
    struct termios terminal {};
    if (::tcgetattr(STDERR_FILENO, &terminal) == 0) {
        if ((terminal.c_lflag & TOSTOP) != 0 && !inForeground())
            return;
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    }
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

extern "C" void removeTemporaryAndDie(int signalNumber) {
    eraseStatusForSignal();
    if (temporaryArmed)
        ::unlink(pendingTemporary);
    // A reader that went away (SIGPIPE) is no interruption to report.
    if (signalNumber != SIGPIPE)
        writeInterruptedLine();
    // The handler was installed with SA_RESETHAND: the re-raised signal ends the process once
    // this handler returns.
    ::raise(signalNumber);
}

constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Blocks the fatal signals for its lifetime, so that the temporary file and the name the
// handler removes never disagree.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : fatalSignals) sigaddset(&set, signalNumber);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t previous_;
};

// The directory that holds path's last component, as it is opened and named in messages: "." for
// a name without a directory, "/" for the root.
std::string directoryOf(const std::string& path) {
    const std::string_view before = splitPath(path).before;
    if (before.empty())
        return ".";
    if (before.size() == 1)
        return "/";
    return std::string(before.substr(0, before.size() - 1));
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The kernel's rule for links in shared directories (fs.protected_symlinks): a link in a sticky,
// world-writable directory is followed only when it belongs to the user or to the directory's
// owner. It is applied here to links that the kernel does not follow itself, whatever the setting.
bool mayFollow(const std::string& link, const struct stat& linkStatus) {
    struct stat directory {};
    if (::stat(directoryOf(link).c_str(), &directory) != 0)
        return true;  // the creation in that directory will report why
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == directory.st_uid;
}

// The name a plain creation through the dangling link path would make, following it and the links
// it leads to by hand (the kernel cannot: their end does not exist yet).
std::string followDanglingLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (!mayFollow(path, st))
            throw IoError(systemText(EACCES));
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0)
            return path;
        link.resize(static_cast<std::size_t>(length));
        path = (link.front() == '/' || path.find('/') == std::string::npos)
                   ? link
                   : directoryOf(path) + "/" + link;
    }
    throw IoError(systemText(ELOOP));
}

// The path the kernel reached for an open file.
std::string pathOf(const Descriptor& file) {
    const std::string link = "/proc/self/fd/" + std::to_string(file.get());
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        throw IoError("cannot tell which file it names: " + errnoText());
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// Where the output goes: the directory, open, and the name in it; and the regular file that is
// there now, if any. The kernel follows the target's links, so that its protections and its
// limits hold as for a plain creation; only a link to a file that does not exist yet is
// followed here.
struct OutputPlace {
    std::string directory;  // as messages name it
    std::string name;
    std::unique_ptr<Descriptor> directoryFile;
    std::optional<struct stat> existing;
};

OutputPlace placeOf(const std::string& target) {
    OutputPlace place;
    std::string path = target;
    const int found = ::open(target.c_str(), O_PATH | O_CLOEXEC);
    const int openError = errno;
    if (found >= 0) {
        const Descriptor file(found);
        place.existing = file.status();
        if (!S_ISREG(place.existing->st_mode))
            throw IoError("is not a regular file, so it is not replaced");
        if (isLink(target))
            path = pathOf(file);
    } else if (openError == ENOENT && isLink(target)) {
        path = followDanglingLinks(target);
    } else if (openError != ENOENT && (openError == ELOOP || isLink(target))) {
        // A loop, or a link the kernel will not follow: a plain creation fails the same way.
        throw IoError(systemText(static_cast<unsigned long>(openError)));
    }
    place.directory = directoryOf(path);
    place.name = splitPath(path).last;

    int directory = ::open(place.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 && errno == EACCES)  // writable but not readable: no flush, but usable
        directory = ::open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        throw cannotCreateTemporary(place.directory, errnoText());
    place.directoryFile = std::make_unique<Descriptor>(directory);

    if (place.existing) {
        // The name must still hold the file that was opened.
        struct stat there {};
        if (::fstatat(directory, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !identityOf(there).isSameFileAs(identityOf(*place.existing)))
            throw IoError("was moved or removed while it was opened");
        if (::faccessat(directory, place.name.c_str(), W_OK, 0) != 0)
            throw IoError("may not be written: " + errnoText());
    }
    return place;
}

class PosixOutput : public OutputFile {
public:
    PosixOutput(FileSystem& sources, const std::string& target,
                std::function<void(const char*)> flushed)
        : OutputFile(sources), place_(placeOf(target)), flushed_(std::move(flushed)) {
        const std::string& directory = place_.directory;
        SignalBlock block;
        int descriptor = -1;
        // 0666 less the umask, as a plain creation of the output would give.
        temporary_ = createTemporary(
            "", directory, static_cast<unsigned long>(::getpid()), [&](const std::string& name) {
                descriptor = ::openat(place_.directoryFile->get(), name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
                if (descriptor >= 0)
                    return true;
                if (errno == EEXIST)
                    return false;
                throw cannotCreateTemporary(directory, errnoText());
            });
        file_ = std::make_unique<Descriptor>(descriptor);
        const std::string path = directory + "/" + temporary_;
        if (path.size() < sizeof pendingTemporary) {
            std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
            temporaryArmed = 1;
        }
        if (const auto& existing = place_.existing) {
            // A replaced output keeps its owner and mode.
            [[maybe_unused]] const int ignored =
                ::fchown(file_->get(), existing->st_uid, existing->st_gid);
            ::fchmod(file_->get(), existing->st_mode & 07777);
        }
    }

    ~PosixOutput() override {
        if (committed_)
            return;
        SignalBlock block;
        file_->close();
        ::unlinkat(place_.directoryFile->get(), temporary_.c_str(), 0);
        temporaryArmed = 0;
    }
    void write(const void* buffer, std::size_t count) override {
        const char* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            const ssize_t written = ::write(file_->get(), bytes, count);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw writeError(errnoText());
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
    }

    void copyFrom(FileHandle source, std::uint64_t offset, std::uint64_t count) override {
        // In-kernel copy first; some file systems and kernels refuse it, and a source that ends
        // early stops it too: the block copy does the rest, and tells why it stopped.
        while (count > 0) {
            loff_t from = static_cast<loff_t>(offset);
            const std::size_t chunk = count < (std::uint64_t{1} << 30)
                                          ? static_cast<std::size_t>(count)
                                          : (std::size_t{1} << 30);
            const ssize_t copied =
                ::copy_file_range(source, &from, file_->get(), nullptr, chunk, 0);
            if (copied > 0) {
                offset += static_cast<std::uint64_t>(copied);
                count -= static_cast<std::uint64_t>(copied);
            } else if (copied < 0 &&
                       (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO)) {
                throw writeError(errnoText());
            } else if (copied == 0 || errno != EINTR) {
                break;
            }
        }
        OutputFile::copyFrom(source, offset, count);
    }

    void commit() override {
        SignalBlock block;
        const int directory = place_.directoryFile->get();
        if (durable()) {
            if (::fdatasync(file_->get()) != 0)
                throw writeError(errnoText());
            notify("data");
        }
        if (file_->close() != 0)
            throw writeError(errnoText());
        if (::renameat(directory, temporary_.c_str(), directory, place_.name.c_str()) != 0)
            throw IoError("cannot replace it: " + errnoText());
        committed_ = true;
        temporaryArmed = 0;
        // The output is in place: from here on an interruption has nothing to say.
        dropInterruptedLine();
        // The new file is in place; a directory that cannot be flushed (opened without read
        // access, or a file system that refuses) leaves the rename to the system's write-back.
        if (durable() && ::fsync(directory) == 0)
            notify("directory");
    }

    std::optional<FileIdentity> replaced() const override {
        if (!place_.existing)
            return std::nullopt;
        return identityOf(*place_.existing);
    }

private:
    void notify(const char* what) const {
        if (flushed_)
            flushed_(what);
    }

    OutputPlace place_;
    std::function<void(const char*)> flushed_;
    std::string temporary_;  // the name being written, in the target's directory
    std::unique_ptr<Descriptor> file_;
    bool committed_ = false;
};

// The pipe buffer asked for when standard output is a pipe: Linux's default limit for an
// unprivileged process (/proc/sys/fs/pipe-max-size).
constexpr int pipeSize = 1 << 20;

// Waits until standard output takes bytes again: a pipe that another process made non-blocking
// answers EAGAIN while it is full.
void awaitStandardOutput() {
    pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Descriptor 1 as the output, written where it stands and left open. A pipe whose reader has gone
// raises SIGPIPE, which ends the process (see PlatformSetup); where SIGPIPE is ignored, the write
// fails with EPIPE and BrokenPipe is raised.
class PosixStandardOutput : public OutputFile {
public:
    explicit PosixStandardOutput(FileSystem& sources) : OutputFile(sources) {
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) != 0)
            throw IoError(errnoText());
        if (::isatty(STDOUT_FILENO) == 1)
            throw standardOutputIsTerminal();
        // A larger pipe (Linux) lets each copy hand the reader more at a time, with fewer switches
        // between the two processes; where the system refuses, the pipe stays as it is.
        if (S_ISFIFO(st.st_mode))
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipeSize);
    }

    void write(const void* buffer, std::size_t count) override {
        const char* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN) {
                    awaitStandardOutput();
                    continue;
                }
                if (errno == EPIPE)
                    throw BrokenPipe(errnoText());
                throw writeError(errnoText());
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
    }

    // sendfile moves the bytes in the kernel to a pipe, a file or a socket. Where it refuses (a
    // file opened for appending, a device without the support: then it is not tried again) or
    // stops early, the block copy does the rest and tells whether the recording or standard output
    // failed.
    void copyFrom(FileHandle source, std::uint64_t offset, std::uint64_t count) override {
        if (kernelCopy_) {
            while (count > 0) {
                off_t from = static_cast<off_t>(offset);
                const std::size_t chunk = count < (std::uint64_t{1} << 30)
                                              ? static_cast<std::size_t>(count)
                                              : (std::size_t{1} << 30);
                const ssize_t sent = ::sendfile(STDOUT_FILENO, source, &from, chunk);
                if (sent > 0) {
                    offset += static_cast<std::uint64_t>(sent);
                    count -= static_cast<std::uint64_t>(sent);
                } else if (sent < 0 && errno == EINTR) {
                    continue;
                } else if (sent < 0 && errno == EAGAIN) {
                    awaitStandardOutput();
                } else {
                    if (sent < 0 && (errno == EINVAL || errno == ENOSYS))
                        kernelCopy_ = false;
                    break;
                }
            }
        }
        OutputFile::copyFrom(source, offset, count);
    }

    // Every byte went to the system as it was written: nothing is held back here.
    void commit() override {}
    std::optional<FileIdentity> replaced() const override { return std::nullopt; }

private:
    bool kernelCopy_ = true;  // whether sendfile is worth trying
};

}  // namespace

PlatformSetup::PlatformSetup() {
    // Entries are held open from load to copy while descriptors last: as many as the hard limit
    // allows.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    descriptorLimitKnown = false;
    // A file size limit must show as a write error (EFBIG), not kill the run silently.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int signalNumber : fatalSignals) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;  // keep what the parent asked for (nohup)
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndDie;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

PlatformSetup::~PlatformSetup() = default;

std::string systemText(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}

std::unique_ptr<InputStream> PlatformFileSystem::openStream(const std::string& name) {
    return std::make_unique<PosixStream>(name);
}

std::unique_ptr<InputStream> PlatformFileSystem::openStandardInput() {
    return std::make_unique<StandardInput>();
}

// O_NONBLOCK so that a FIFO without a writer cannot hang the open; it is refused here. It has no
// effect on a regular file.
InputFile PlatformFileSystem::openRead(const std::string& name) {
    Descriptor file(openOrThrow(name, O_RDONLY | O_NONBLOCK));
    const struct stat st = file.status();
    if (!S_ISREG(st.st_mode))
        throw WrongKind(std::string("is ") + fileKindOf(st.st_mode));
    const std::optional<std::uint64_t> left = descriptorsLeftAfter(file.get());
    return InputFile(*this, file.release(), os::identityOf(st), left);
}

std::size_t PlatformFileSystem::readAt(FileHandle file, std::uint64_t offset, void* buffer,
                                       std::size_t count) {
    return readAtFrom(file, offset, buffer, count);
}

FileIdentity PlatformFileSystem::currentIdentity(FileHandle file) {
    struct stat st {};
    if (::fstat(file, &st) != 0)
        throw IoError(errnoText());
    return os::identityOf(st);
}

void PlatformFileSystem::close(FileHandle file) noexcept {
    ::close(file);
}

std::unique_ptr<OutputFile> PlatformFileSystem::createOutput(const std::string& target) {
    return std::make_unique<PosixOutput>(*this, target, flushed);
}

void PlatformFileSystem::checkOutput(const std::string& target) {
    const OutputPlace place = placeOf(target);
    if (::access(place.directory.c_str(), W_OK | X_OK) != 0)
        throw cannotCreateTemporary(place.directory, errnoText());
}

std::unique_ptr<OutputFile> PlatformFileSystem::openStandardOutput() {
    return std::make_unique<PosixStandardOutput>(*this);
}

std::optional<FileIdentity> PlatformFileSystem::identityOf(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return std::nullopt;
    return os::identityOf(st);
}

std::string PlatformFileSystem::entryName(std::string line) const {
    return line;
}

bool isRelativePath(std::string_view path) {
    return !path.starts_with('/');
}

PathParts splitPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t last = slash == std::string_view::npos ? 0 : slash + 1;
    return {path.substr(0, last), path.substr(last)};
}

namespace {

// Writes bytes to standard error; false when the system refuses (a terminal that hung up: EIO).
bool writeStandardError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

PlatformConsole::PlatformConsole()
    : interactive_(::isatty(STDERR_FILENO) == 1), status_(writeStandardError) {}

std::size_t PlatformConsole::statusColumns() const {
    if (!interactive_ || status_.broken() || !inForeground())
        return 0;
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return maxStatusColumns;
    return std::min<std::size_t>(maxStatusColumns, size.ws_col - 1u);
}

bool PlatformConsole::writableNow() const {
    return inForeground();
}

std::string_view PlatformConsole::lineEnd() const {
    return "\n";
}

void PlatformConsole::setInterruptedLine(std::string_view text) {
    // A signal while the line is kept finds the new one.
    SignalBlock block;
    keepInterruptedLine(text, lineEnd());
}

}  // namespace os
