// Runs a program on a pseudo-terminal, as a person at a terminal runs it: standard input, output
// and error are the terminal, which is the program's controlling terminal. The test reads what the
// terminal is sent (the screen's bytes), can hang the terminal up, and can slow the program's
// copies down to make a save last seconds (POSIX only).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/Runner.h"

#ifndef BRELLIX_SLOW_COPY
#error "BRELLIX_SLOW_COPY must name the library that slows copies down"
#endif

namespace e2e {

// The variables that make every copy_file_range of the program wait delay first (the library
// built from SlowCopy.cpp, preloaded). A sanitized program accepts a library loaded before its
// runtime only when told to.
inline std::vector<std::string> slowCopyEnvironment(std::chrono::milliseconds delay) {
    std::string asan = "ASAN_OPTIONS=";
    if (const std::string given = envOr("ASAN_OPTIONS", ""); !given.empty())
        asan += given + ":";
    asan += "verify_asan_link_order=0";
    std::string milliseconds = "BRELLIX_TEST_COPY_DELAY_MS=";
    milliseconds += std::to_string(delay.count());
    return {"LD_PRELOAD=" BRELLIX_SLOW_COPY, milliseconds, asan};
}

struct TerminalOptions {
    unsigned short columns = 80;
    unsigned short rows = 24;
    // SIGHUP ignored, as nohup leaves it: a hang-up does not end the program.
    bool ignoreHangUp = false;
    // Variables set for the program ("NAME=value").
    std::vector<std::string> environment;
};

class TerminalProcess {
public:
    TerminalProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                    const TerminalOptions& options = {}) {
        std::vector<char*> args = execArray(argv);
        const std::vector<std::string> environment = environmentWith(options.environment);
        std::vector<char*> envp = execArray(environment);
        const std::string dir = workDir.string();
        winsize size{};
        size.ws_col = options.columns;
        size.ws_row = options.rows;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) == 0) {
                detail::execWithDefaultSignals(args, envp, options.ignoreHangUp);
            }
            ::_exit(127);
        }
        if (pid_ < 0)
            throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    ~TerminalProcess() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
        closeMaster();
    }

    // Every byte the terminal was sent so far, as the program wrote it (a line feed comes as
    // CR LF: the terminal's output processing).
    const std::string& screen() const { return result_.out; }
    bool running() const { return !reaped_; }
    bool signal(int signalNumber) const { return !reaped_ && ::kill(pid_, signalNumber) == 0; }

    // Waits until the screen holds text; false if the program ended or timeout passed first.
    bool waitForScreen(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (result_.out.find(text) == std::string::npos) {
            if (!running() || std::chrono::steady_clock::now() > deadline)
                return false;
            pump(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Closes the terminal, as when its window is closed: the program gets SIGHUP, and its writes
    // to the terminal fail from then on.
    void hangUp() { closeMaster(); }

    // Waits for the program's end; out holds the screen's bytes. A program still running after
    // timeout is killed.
    RunResult finish(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!reaped_) {
            pump(std::chrono::milliseconds(20));
            if (!reaped_ && std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                reap(true);
                result_.timedOut = true;
            }
        }
        drain();
        return result_;
    }

private:
    void pump(std::chrono::milliseconds wait) {
        if (master_ >= 0) {
            pollfd fd = {master_, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(wait.count()));
            drain();
        } else {
            ::usleep(static_cast<useconds_t>(wait.count()) * 1000);
        }
        if (!reaped_)
            reap(false);
    }

    // Reads what the terminal holds now; the end comes as EIO once the program has closed it.
    void drain() {
        char buffer[4096];
        while (master_ >= 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                result_.out.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;  // EAGAIN: nothing now; EIO: nothing more
            }
        }
    }

    void reap(bool block) {
        if (detail::reapInto(pid_, block, result_))
            reaped_ = true;
    }

    void closeMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    RunResult result_;
};

}  // namespace e2e
