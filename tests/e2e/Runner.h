// Runs a program in a given working directory and captures what it prints. The end-to-end tests
// use it for the brellix program under test: $BRELLIX_EXE if set, else the binary built with the
// tests, with $BRELLIX_LAUNCHER (e.g. "wine") in front when set. $BRELLIX_PLATFORM=windows says
// that the program is a Windows build, which changes the line end and the system texts.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BRELLIX_DEFAULT_EXE
#error "BRELLIX_DEFAULT_EXE must name the brellix binary"
#endif
// The helper that measures a program's own peak memory (PeakMemory.cpp), where the build has one.
#ifndef BRELLIX_PEAK_MEMORY
#define BRELLIX_PEAK_MEMORY ""
#endif

namespace e2e {

struct RunResult {
    int exitStatus = -1;  // the status given to exit; -1 when a signal ended the process
    int signal = 0;       // the signal that ended the process; 0 when it exited
    bool timedOut = false;
    // The program's own peak resident set size in KiB, when StartOptions::measurePeakMemory asked
    // for it; 0 otherwise, or when the helper that measures it did not say.
    long peakRssKiB = 0;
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
// end, or once into holds limit bytes.
inline void drain(int& fd, std::string& into, std::size_t limit = std::string::npos) {
    char buffer[4096];
    while (fd >= 0) {
        if (into.size() >= limit) {
            ::close(fd);
            fd = -1;
            return;
        }
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - into.size()));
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

// In a started child: fd is made descriptor target, kept open across exec; false on an error.
inline bool inheritAs(int fd, int target) {
    if (fd == target)
        return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

// In a started child: the signals the test program may have changed back to their defaults
// (SIGHUP ignored instead when ignoreHangUp, as nohup leaves it; SIGPIPE when ignorePipe, as some
// parents leave it), none blocked, then the program. Returns only when exec failed.
inline void execWithDefaultSignals(std::vector<char*>& args, std::vector<char*>& envp,
                                   bool ignoreHangUp = false, bool ignorePipe = false) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signalNumber, SIG_DFL);
    if (ignoreHangUp)
        ::signal(SIGHUP, SIG_IGN);
    if (ignorePipe)
        ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(args[0], args.data(), envp.data());
}

// Waits for pid (without blocking unless block) and notes how it ended in result; false while it
// is still running.
inline bool reapInto(pid_t pid, bool block, RunResult& result) {
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != pid)
        return false;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return true;
}

}  // namespace detail

// Options for a process started by Process or run().
struct StartOptions {
    // RLIMIT_FSIZE for the process (both limits), set in the child before exec.
    std::optional<rlim_t> fileSizeLimit;
    // RLIMIT_NOFILE for the process (both limits, so that it cannot raise it), set likewise.
    std::optional<rlim_t> descriptorLimit;
    // Standard input: a pipe that the test writes to (Process::writeInput, closeInput) rather
    // than /dev/null. run() writes input into it and closes it.
    bool inputPipe = false;
    std::string input;
    // Variables set for the process ("NAME=value"), on top of this program's environment.
    std::vector<std::string> environment;
    // Standard output: this file (created, emptied unless appendOutput, which writes at its end as
    // `>>` does) rather than a pipe that the test reads.
    std::optional<std::filesystem::path> outputTo;
    bool appendOutput = false;
    // The test's end of the standard output pipe is closed once this many bytes have come through,
    // as `| head -c N` does: a later write finds the pipe broken.
    std::optional<std::size_t> outputReadLimit;
    // SIGPIPE ignored in the process: a write to a broken pipe then fails with EPIPE.
    bool ignorePipeSignal = false;
    // RunResult::peakRssKiB filled in: the program is started by the peak_memory helper, which
    // reports the program's own peak. (The peak of a child forked from this program would count
    // this program's resident pages too: see PeakMemory.cpp.) The process's pid is then the
    // helper's, and a signal sent to it does not reach the program; a kill ends both.
    bool measurePeakMemory = false;
};

// This program's environment with the given "NAME=value" entries put in, replacing any of the same
// name.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        for (const std::string& given : entries)
            replaced = replaced || nameOf(given) == nameOf(entry);
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), entries.begin(), entries.end());
    return result;
}

// Pointers to the strings, ended by a null pointer, for exec.
inline std::vector<char*> execArray(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const auto& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// A process running argv (argv[0] looked up on $PATH when it has no slash) in workDir, with
// standard input from /dev/null (or a pipe), standard output and standard error on pipes that the
// test reads (standard output on a file when asked), SIGINT, SIGTERM, SIGHUP and SIGPIPE at their
// default actions (unless asked otherwise) and no signal blocked. What it prints is collected while
// the test waits on it, so a test can act on a line as soon as it appears. A process still running
// when the object goes is killed.
class Process {
public:
    Process(const std::vector<std::string>& command, const std::filesystem::path& workDir,
            const StartOptions& options = {}) {
        if (command.empty())
            throw std::invalid_argument("run: no command");
        std::vector<std::string> argv = command;
        if (options.measurePeakMemory) {
            if (std::string(BRELLIX_PEAK_MEMORY).empty())
                throw std::invalid_argument("run: this test program has no peak_memory helper");
            argv.insert(argv.begin(), BRELLIX_PEAK_MEMORY);
        }
        int outPipe[2] = {-1, -1};
        int errPipe[2] = {-1, -1};
        int execPipe[2] = {-1, -1};  // carries the child's errno when it cannot start the program
        int inPipe[2] = {-1, -1};
        int reportPipe[2] = {-1, -1};  // the helper's figure, on the child's descriptor 3
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
            ::pipe2(execPipe, O_CLOEXEC) != 0 ||
            (options.inputPipe && ::pipe2(inPipe, O_CLOEXEC) != 0) ||
            (options.measurePeakMemory && ::pipe2(reportPipe, O_CLOEXEC) != 0)) {
            const int error = errno;
            for (int* fds : {outPipe, errPipe, execPipe, inPipe, reportPipe}) {
                detail::closeIfOpen(fds[0]);
                detail::closeIfOpen(fds[1]);
            }
            throw std::runtime_error(std::string("run: cannot make a pipe: ") +
                                     std::strerror(error));
        }

        // Everything the child needs is made here: between fork and exec it only makes system
        // calls.
        std::vector<char*> args = execArray(argv);
        const std::vector<std::string> environment = environmentWith(options.environment);
        std::vector<char*> envp = execArray(environment);
        const std::string dir = workDir.string();
        const std::string outputFile = options.outputTo ? options.outputTo->string() : "";
        const int outputFlags =
            O_WRONLY | O_CREAT | O_CLOEXEC | (options.appendOutput ? O_APPEND : O_TRUNC);
        rlimit limit{};
        if (options.fileSizeLimit)
            limit.rlim_cur = limit.rlim_max = *options.fileSizeLimit;
        rlimit descriptors{};
        if (options.descriptorLimit)
            descriptors.rlim_cur = descriptors.rlim_max = *options.descriptorLimit;

        pid_ = ::fork();
        if (pid_ == 0) {
            int error = 0;
            const int in = options.inputPipe ? inPipe[0] : ::open("/dev/null", O_RDONLY);
            const int out =
                options.outputTo ? ::open(outputFile.c_str(), outputFlags, 0666) : outPipe[1];
            if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
                ::dup2(errPipe[1], 2) < 0 || ::chdir(dir.c_str()) != 0 ||
                (options.fileSizeLimit && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ||
                (options.descriptorLimit && ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) ||
                (options.measurePeakMemory && !detail::inheritAs(reportPipe[1], 3))) {
                error = errno;
            }
            if (in > 0 && !options.inputPipe)
                ::close(in);
            if (error == 0) {
                detail::execWithDefaultSignals(args, envp, false, options.ignorePipeSignal);
                error = errno;
            }
            [[maybe_unused]] const ssize_t ignored = ::write(execPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        const int forkError = errno;
        detail::closeIfOpen(outPipe[1]);
        detail::closeIfOpen(errPipe[1]);
        detail::closeIfOpen(execPipe[1]);
        detail::closeIfOpen(inPipe[0]);
        detail::closeIfOpen(reportPipe[1]);
        inFd_ = inPipe[1];
        reportFd_ = reportPipe[0];
        if (pid_ < 0) {
            detail::closeIfOpen(outPipe[0]);
            detail::closeIfOpen(errPipe[0]);
            detail::closeIfOpen(execPipe[0]);
            detail::closeIfOpen(inFd_);
            detail::closeIfOpen(reportFd_);
            throw std::runtime_error("run: cannot start " + argv[0] + ": " +
                                     std::strerror(forkError));
        }
        // The exec pipe closes at a successful exec; an errno on it means the program never ran.
        int childError = 0;
        ssize_t got = 0;
        do {
            got = ::read(execPipe[0], &childError, sizeof childError);
        } while (got < 0 && errno == EINTR);
        detail::closeIfOpen(execPipe[0]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
        outputReadLimit_ = options.outputReadLimit.value_or(std::string::npos);
        if (got == static_cast<ssize_t>(sizeof childError)) {
            reap(true);
            detail::closeIfOpen(outFd_);
            detail::closeIfOpen(errFd_);
            detail::closeIfOpen(inFd_);
            detail::closeIfOpen(reportFd_);
            throw std::runtime_error("run: cannot start " + argv[0] + ": " +
                                     std::strerror(childError));
        }
        ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
        ::fcntl(errFd_, F_SETFL, ::fcntl(errFd_, F_GETFL) | O_NONBLOCK);
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ~Process() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
        detail::closeIfOpen(outFd_);
        detail::closeIfOpen(errFd_);
        detail::closeIfOpen(inFd_);
        detail::closeIfOpen(reportFd_);
    }

    pid_t pid() const { return pid_; }

    // Writes text to the process's standard input (StartOptions::inputPipe); false when it cannot
    // (the process has closed it or ended).
    bool writeInput(const std::string& text) {
        // A reader that is gone must fail the write, not end this program.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous);
        std::size_t done = 0;
        while (inFd_ >= 0 && done < text.size()) {
            const ssize_t n = ::write(inFd_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                break;
            }
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
        return done == text.size();
    }
    // Ends the process's standard input.
    void closeInput() { detail::closeIfOpen(inFd_); }
    bool running() const { return !reaped_; }
    // What the process has printed so far.
    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

    // Sends a signal; false once the process has been reaped.
    bool signal(int signalNumber) const { return !reaped_ && ::kill(pid_, signalNumber) == 0; }

    // Waits up to wait for output or the process's end, collecting what it printed.
    void pump(std::chrono::milliseconds wait) {
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(wait.count()));
        detail::drain(outFd_, result_.out, outputReadLimit_);
        detail::drain(errFd_, result_.err);
        if (!reaped_) {
            reap(false);
            // What it wrote just before it ended is in the pipes by now.
            if (reaped_) {
                detail::drain(outFd_, result_.out, outputReadLimit_);
                detail::drain(errFd_, result_.err);
            }
        }
    }

    // Waits until stdout holds text; false if the process ended or timeout passed first.
    bool waitForOutput(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (result_.out.find(text) == std::string::npos) {
            if (!running() || std::chrono::steady_clock::now() > deadline)
                return false;
            pump(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Waits for the process's end and returns all it printed. A process still running after
    // timeout is killed: the limit only stops a hang, it does not time anything.
    RunResult finish(std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!reaped_) {
            pump(std::chrono::milliseconds(50));
            // Stop at the process's end, not at the pipes' end: a helper it leaves behind (the
            // wine server) may hold them open.
            if (!reaped_ && std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                reap(true);
                result_.timedOut = true;
            }
        }
        detail::drain(outFd_, result_.out, outputReadLimit_);
        detail::drain(errFd_, result_.err);
        detail::closeIfOpen(outFd_);
        detail::closeIfOpen(errFd_);
        if (reportFd_ >= 0) {
            // The helper has ended: its figure is in the pipe, or it never wrote one.
            ::fcntl(reportFd_, F_SETFL, ::fcntl(reportFd_, F_GETFL) | O_NONBLOCK);
            std::string report;
            detail::drain(reportFd_, report, 64);
            result_.peakRssKiB = std::strtol(report.c_str(), nullptr, 10);
        }
        return result_;
    }

private:
    void reap(bool block) {
        if (detail::reapInto(pid_, block, result_))
            reaped_ = true;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int outFd_ = -1;
    int errFd_ = -1;
    int inFd_ = -1;      // the test's end of the process's standard input, when it is a pipe
    int reportFd_ = -1;  // the peak_memory helper's figure, when measurePeakMemory
    std::size_t outputReadLimit_ = std::string::npos;  // see StartOptions::outputReadLimit
    RunResult result_;
};

// Runs argv in workDir as Process does and returns its exit status and what it wrote to stdout
// and stderr.
inline RunResult run(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     std::chrono::seconds timeout = std::chrono::seconds(180),
                     const StartOptions& options = {}) {
    Process process(argv, workDir, options);
    if (options.inputPipe) {
        process.writeInput(options.input);
        process.closeInput();
    }
    return process.finish(timeout);
}

// The command line that runs brellix with args.
inline std::vector<std::string> brellixArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = brellixCommand();
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Runs brellix with args in workDir.
// brellix prints a line whenever it ends with a status other than 0. Under a launcher, a run that
// ends with another status and prints nothing at all never reached brellix: wine does that now and
// then (once in some hundreds of starts, on a loaded machine). Such a run is started again, at
// most twice, and said so on stderr.
inline RunResult runBrellix(const std::vector<std::string>& args,
                            const std::filesystem::path& workDir,
                            std::chrono::seconds timeout = std::chrono::seconds(180),
                            const StartOptions& options = {}) {
    const bool launched = !envOr("BRELLIX_LAUNCHER", "").empty();
    RunResult result;
    for (int attempt = 1;; ++attempt) {
        result = run(brellixArgv(args), workDir, timeout, options);
        const bool neverStarted = launched && result.exitStatus > 0 && result.out.empty() &&
                                  result.err.empty() && !result.timedOut;
        if (!neverStarted || attempt == 3)
            return result;
        std::cerr << "runBrellix: the launcher ended with status " << result.exitStatus
                  << " and printed nothing (attempt " << attempt << " of 3)\n";
    }
}

}  // namespace e2e
