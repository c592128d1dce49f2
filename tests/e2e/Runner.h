// Runs a program in a given working directory and captures what it prints. The end-to-end tests
// use it for the brellix program under test: $BRELLIX_EXE if set, else the binary built with the
// tests, with $BRELLIX_LAUNCHER (e.g. "wine") in front when set. $BRELLIX_PLATFORM=windows says
// that the program is a Windows build, which changes the line end and the system texts.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BRELLIX_DEFAULT_EXE
#error "BRELLIX_DEFAULT_EXE must name the brellix binary"
#endif

extern char** environ;

namespace e2e {

struct RunResult {
    int exitStatus = -1;  // the status given to exit; -1 when a signal ended the process
    int signal = 0;       // the signal that ended the process; 0 when it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

inline std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

inline bool windowsPlatform() {
    return envOr("BRELLIX_PLATFORM", "") == "windows";
}

// The line end the program under test writes.
inline std::string lineEnd() {
    return windowsPlatform() ? "\r\n" : "\n";
}

// Shows control characters, so that a stray CR or a missing line end is visible in a message.
inline std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 0x20 || ch >= 0x7F) {
            const char* digits = "0123456789ABCDEF";
            out += "\\x";
            out += digits[ch >> 4];
            out += digits[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const RunResult& result) {
    os << "exit status " << result.exitStatus;
    if (result.signal != 0)
        os << ", ended by signal " << result.signal;
    if (result.timedOut)
        os << ", killed after the time limit";
    return os << "\n  stdout: \"" << escaped(result.out) << "\"\n  stderr: \""
              << escaped(result.err) << "\"";
}

inline std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The command that starts brellix, before its arguments.
inline std::vector<std::string> brellixCommand() {
    std::vector<std::string> command = splitWords(envOr("BRELLIX_LAUNCHER", ""));
    std::string exe = envOr("BRELLIX_EXE", BRELLIX_DEFAULT_EXE);
    // The program starts in another directory, so a relative path is resolved here first.
    if (exe.find('/') != std::string::npos)
        exe = std::filesystem::absolute(exe).string();
    command.push_back(exe);
    return command;
}

// True when name is an executable file in a directory on $PATH.
inline bool onPath(const std::string& name) {
    std::istringstream dirs(envOr("PATH", ""));
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty())
            continue;
        if (::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

namespace detail {

// Appends what can be read now from a non-blocking descriptor; closes it and sets it to -1 at its
// end.
inline void drain(int& fd, std::string& into) {
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            ::close(fd);
            fd = -1;
        }
    }
}

inline void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace detail

// Runs argv (argv[0] looked up on $PATH when it has no slash) in workDir, with standard input
// from /dev/null, and returns its exit status and what it wrote to stdout and stderr. A process
// still running after timeout is killed: the limit only stops a hang, it does not time anything.
inline RunResult run(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     std::chrono::seconds timeout = std::chrono::seconds(180)) {
    if (argv.empty())
        throw std::invalid_argument("run: no command");
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int& fd : outPipe) detail::closeIfOpen(fd);
        throw std::runtime_error(std::string("run: cannot make a pipe: ") + std::strerror(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    detail::closeIfOpen(outPipe[1]);
    detail::closeIfOpen(errPipe[1]);
    if (spawnError != 0) {
        detail::closeIfOpen(outPipe[0]);
        detail::closeIfOpen(errPipe[0]);
        throw std::runtime_error("run: cannot start " + argv[0] + ": " + std::strerror(spawnError));
    }

    int outFd = outPipe[0];
    int errFd = errPipe[0];
    ::fcntl(outFd, F_SETFL, ::fcntl(outFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(errFd, F_SETFL, ::fcntl(errFd, F_GETFL) | O_NONBLOCK);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        ::poll(fds, 2, 50);
        detail::drain(outFd, result.out);
        detail::drain(errFd, result.err);
        // Stop at the process's end, not at the pipes' end: a helper it leaves behind (the wine
        // server) may hold them open.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    detail::drain(outFd, result.out);
    detail::drain(errFd, result.err);
    detail::closeIfOpen(outFd);
    detail::closeIfOpen(errFd);

    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Runs brellix with args in workDir.
inline RunResult runBrellix(const std::vector<std::string>& args,
                            const std::filesystem::path& workDir) {
    std::vector<std::string> argv = brellixCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, workDir);
}

}  // namespace e2e
