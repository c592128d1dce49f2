// File helpers over POSIX descriptors for the end-to-end tests, which run on POSIX hosts only
// (a Windows build is tested from a Linux host under wine). The unit tests, which are built for
// Windows too, must not include this header.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/WavBuilder.h"

namespace support {

// what, with the text of the current errno.
inline std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A descriptor closed at scope end.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Writes all of bytes at offset.
inline void writeAt(int fd, const Bytes& bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(systemError("pwrite"));
        done += static_cast<std::size_t>(n);
    }
}

// Reads exactly count bytes at offset, or fewer only at the end of the file.
inline std::size_t readAt(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(systemError("pread"));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Bytes placed among the samples of a sparse recording.
struct Mark {
    std::uint64_t offset;  // from the first sample byte
    Bytes bytes;
};

// Writes a canonical WAV file (44-byte header) declaring dataSize sample bytes that are zero
// except for the marks. The zeros are a hole in the file, so a recording of gigabytes costs
// neither time nor disk.
inline void writeSparseWave(const std::filesystem::path& path, const Format& format,
                            std::uint32_t dataSize, const std::vector<Mark>& marks) {
    const Bytes header =
        WavBuilder().riffSize(36 + dataSize).fmt(format).data({}, dataSize).bytes();
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throw std::runtime_error(systemError("open " + path.string()));
    writeAt(fd.get(), header, 0);
    if (::ftruncate(fd.get(), static_cast<off_t>(header.size() + dataSize)) != 0)
        throw std::runtime_error(systemError("ftruncate " + path.string()));
    for (const Mark& mark : marks) {
        if (mark.offset + mark.bytes.size() > dataSize)
            throw std::logic_error("a mark runs past the samples of " + path.string());
        writeAt(fd.get(), mark.bytes, header.size() + mark.offset);
    }
}

}  // namespace support
