// The file layer on POSIX systems.
#include "os/File.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace os {

namespace {

// Wraps POSIX descriptors for reading input and writes an output through a temporary file beside
// its target. Reads either follow the descriptor's own position or name an offset, and failures of
// the system calls are thrown as IoError with the system's text. An output's bytes go to the
// temporary file, and commit renames it over the target; destruction without a commit removes it
// instead. The temporary's name is also kept in process-wide variables, so that a signal handler
// can unlink it when a fatal signal ends the run. Creation, commit and removal therefore run with
// those signals blocked.
int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Reads errno as it stands, so call it before another system call can change the value.
std::string errnoText() {
    return systemText(static_cast<unsigned long>(errno));
}

// What a file that is not a regular file is, for messages.
const char* kindOf(mode_t mode) {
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

struct stat statOf(int descriptor) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        throw IoError(errnoText());
    return st;
}

// A negative descriptor marks a handle that was moved from or already given up by commit, and is
// skipped.
void closeQuietly(int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
}

// The name of the temporary file being written, for the signal handler. Only a name that this
// process created is ever stored here, and only while the file exists.
char pendingTemporary[4096];
volatile sig_atomic_t temporaryArmed = 0;

// Calls only unlink and raise, which are async-signal-safe, and reads the name from a fixed array,
// so nothing is allocated or locked here.
extern "C" void removeTemporaryAndDie(int signalNumber) {
    if (temporaryArmed)
        ::unlink(pendingTemporary);
    // The handler was installed with SA_RESETHAND: the re-raised signal ends the process once
    // this handler returns.
    ::raise(signalNumber);
}

constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Runs its body once per process. OutputFile calls it before creating its temporary file, so the
// handlers are in place by the time there is something to remove.
void installSignalHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A file size limit must show as a write error (EFBIG), not kill the run silently.
    ::signal(SIGXFSZ, SIG_IGN);
    for (int signalNumber : fatalSignals) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;  // keep what the parent asked for (nohup)
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndDie;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

// Blocks the fatal signals for its lifetime, so that the temporary file and the name the
// handler removes never disagree.
class SignalBlock {
public:
    // Saves the mask it found, and the destructor puts that one back rather than unblocking
    // everything, so an outer block stays in force. A signal that arrives meanwhile stays pending
    // and is delivered after the restore, when file and name agree again.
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

// Gives a directory that can be opened or prefixed to a name: "a/b.wav" gives "a", "b.wav" gives
// "." and "/b.wav" gives "/".
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Follows symbolic links from path to the name a plain creation would write to.
std::string resolveLinks(std::string path) {
    // The bound ends a cycle of links: after 40 hops the path reached so far is returned as it is.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return path;
        link.resize(static_cast<std::size_t>(length));
        // A relative link counts from the directory that holds it: "d/x" pointing to "y" becomes
        // "d/y". An absolute link, or one found through a path without a slash, is taken as it
        // reads.
        path = (link.front() == '/' || path.find('/') == std::string::npos)
                   ? link
                   : directoryOf(path) + "/" + link;
    }
    return path;
}

// Makes one successful write, which may take fewer than count bytes, and returns how many it took.
// Only an interrupted call is repeated.
std::size_t writeChunk(int descriptor, const char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written >= 0)
            return static_cast<std::size_t>(written);
        if (errno != EINTR)
            throw IoError("cannot write: " + errnoText());
    }
}

void writeAll(int descriptor, const void* buffer, std::size_t count) {
    const char* bytes = static_cast<const char*>(buffer);
    // Continues after a partial write: if the first call takes 4 of 10 bytes, the next starts at
    // byte 4 with 6 left.
    while (count > 0) {
        const std::size_t written = writeChunk(descriptor, bytes, count);
        bytes += written;
        count -= written;
    }
}

}  // namespace

std::string systemText(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}

File File::openRead(const std::string& name) {
    // O_NONBLOCK so that a FIFO without a writer cannot hang the open; it is refused below.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw IoError(errnoText());
    // The descriptor gets its owner before the checks, so that a throw below closes it.
    File file(descriptor);
    const struct stat st = statOf(descriptor);
    if (!S_ISREG(st.st_mode)) {
        throw IoError(std::string("is ") + kindOf(st.st_mode) + ", not a WAV file");
    }
    // O_NONBLOCK stays: it has no effect on a regular file.
    return file;
}

// Unlike openRead, takes anything but a directory, pipes and devices included. The open may block,
// so a FIFO waits here for its writer.
File File::openStream(const std::string& name) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw IoError(errnoText());
    File file(descriptor);
    if (S_ISDIR(statOf(descriptor).st_mode))
        throw IoError("is a directory, not a playlist");
    return file;
}

// The source is left with -1, so that the descriptor is closed once, by its new owner.
File::File(File&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        closeQuietly(fd(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File() {
    closeQuietly(fd(handle_));
}

// Reads from the descriptor's own position and may return less than asked before the end; for a
// nonzero count, 0 means the end.
std::size_t File::readSome(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd(handle_), buffer, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw IoError(errnoText());
    }
}

// Leaves the descriptor's position alone and repeats short reads, so a result below count means
// that the file ended there.
std::size_t File::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd(handle_), bytes + done, count - done, static_cast<off_t>(offset + done));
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

std::uint64_t File::size() const {
    return static_cast<std::uint64_t>(statOf(fd(handle_)).st_size);
}

// The modification time is folded into nanoseconds: 2 s and 5 ns give 2000000005.
FileIdentity File::identity() const {
    const struct stat st = statOf(fd(handle_));
    return FileIdentity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Compares device and inode, so other spellings, hard links and symbolic links to the file match.
// A name that cannot be looked up counts as a different file.
bool File::isSameFileAs(const std::string& name) const {
    struct stat other {};
    if (::stat(name.c_str(), &other) != 0)
        return false;
    const struct stat mine = statOf(fd(handle_));
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

OutputFile::OutputFile(const std::string& target) : target_(resolveLinks(target)), handle_(-1) {
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            throw IoError("is not a regular file, so it is not replaced");
        // The rename needs write access to the directory only, so without this check a
        // write-protected file would be replaced.
        if (::access(target_.c_str(), W_OK) != 0)
            throw IoError("may not be written: " + errnoText());
    }
    installSignalHandlers();

    const std::string directory = directoryOf(target_);
    std::random_device entropy;
    // Held to the end of the constructor, so no fatal signal is handled between creating the file
    // and arming the handler with its name.
    SignalBlock block;
    // O_EXCL refuses a name already in use, and only that refusal leads to another random suffix;
    // other errors end the attempts at once.
    for (int attempt = 0; attempt < 100 && handle_ < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        std::string name = directory + "/.brellix-" + suffix + ".tmp";
        // 0666 less the umask, as a plain creation of the output would give.
        const int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            handle_ = descriptor;
            temporary_ = std::move(name);
        } else if (errno != EEXIST) {
            throw IoError("cannot create a temporary file in " + directory + ": " + errnoText());
        }
    }
    if (handle_ < 0)
        throw IoError("cannot create a temporary file in " + directory);
    // The name must fit with its terminating zero. A longer one leaves the handler unarmed, and
    // only the destructor removes that file.
    if (temporary_.size() < sizeof pendingTemporary) {
        std::memcpy(pendingTemporary, temporary_.c_str(), temporary_.size() + 1);
        temporaryArmed = 1;
    }
    // The owner is set before the mode, because changing the owner can clear the set-user-ID and
    // set-group-ID bits that the mode restores.
    if (exists) {
        // A replaced output keeps its owner and mode.
        [[maybe_unused]] const int ignored =
            ::fchown(fd(handle_), existing.st_uid, existing.st_gid);
        ::fchmod(fd(handle_), existing.st_mode & 07777);
    }
}

OutputFile::~OutputFile() {
    if (committed_)
        return;
    // The file is unlinked and the handler disarmed as one step for the signals: one that was
    // pending finds nothing to remove.
    SignalBlock block;
    closeQuietly(fd(handle_));
    ::unlink(temporary_.c_str());
    temporaryArmed = 0;
}

void OutputFile::write(const void* buffer, std::size_t count) {
    writeAll(fd(handle_), buffer, count);
}

void OutputFile::copyFrom(File& source, std::uint64_t offset, std::uint64_t count) {
    const int in = fd(source.nativeHandle());
    const int out = fd(handle_);
    // In-kernel copy first; some file systems and kernels refuse it, and then plain reads and
    // writes do the rest.
    bool kernelCopy = true;
    while (count > 0 && kernelCopy) {
        // The source is read at this explicit offset and its own position stays put, while the
        // null output offset makes the copy go on at the output's position, as write does.
        loff_t from = static_cast<loff_t>(offset);
        // At most 1 GiB is asked for per call: 2.5 GiB goes as 1, 1 and 0.5 if each call copies
        // all it is asked for.
        const std::size_t chunk = count < (std::uint64_t{1} << 30) ? count : (std::size_t{1} << 30);
        const ssize_t copied = ::copy_file_range(in, &from, out, nullptr, chunk, 0);
        if (copied > 0) {
            offset += static_cast<std::uint64_t>(copied);
            count -= static_cast<std::uint64_t>(copied);
        } else if (copied == 0) {
            throw SourceError("the file ended early");
        } else if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO) {
            throw IoError("cannot write: " + errnoText());
        } else if (errno != EINTR) {
            // Offset and count already reflect what was copied, so the block loop below resumes at
            // the first byte still missing.
            kernelCopy = false;
        }
    }
    if (count == 0)
        return;
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    const auto buffer = std::make_unique<char[]>(blockSize);
    while (count > 0) {
        const std::size_t want = count < blockSize ? count : blockSize;
        std::size_t got = 0;
        // Only the read is inside the try: its failure becomes a SourceError, while a failed write
        // leaves as an IoError, so the caller can tell the two sides apart.
        try {
            got = source.readAt(offset, buffer.get(), want);
        } catch (const IoError& error) {
            throw SourceError(error.what());
        }
        if (got == 0) {
            throw SourceError("the file ended early");
        }
        writeAll(out, buffer.get(), got);
        offset += got;
        count -= got;
    }
}

void OutputFile::commit() {
    SignalBlock block;
    const int descriptor = fd(handle_);
    // Given up before the close, so that the destructor does not close the same number again if a
    // step below throws.
    handle_ = -1;
    // Closing comes before the rename because some file systems report a write error only at
    // close; the target is then still untouched.
    if (::close(descriptor) != 0)
        throw IoError("cannot write: " + errnoText());
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw IoError("cannot replace it: " + errnoText());
    // Set only after the rename has succeeded: on an earlier throw the destructor still removes
    // the temporary file.
    committed_ = true;
    temporaryArmed = 0;
}

const std::string_view lineEnd = "\n";

void writeOut(std::string_view text) {
    // Takes the length from the view, so the text needs no terminating zero, and flushes at once
    // so that it does not wait in the stdio buffer.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace os
