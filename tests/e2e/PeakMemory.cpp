// Runs a program and reports its own peak resident set size, for the end-to-end tests that bound
// brellix's memory:
//
//   peak_memory PROGRAM [ARG...]
//
// PROGRAM (looked up on $PATH when it has no slash) runs with this process's standard streams,
// directory and environment. Once it has ended, its peak in KiB (wait4's ru_maxrss) is written in
// decimal with a line end to descriptor 3, which it does not inherit, and this process ends as the
// program did: with its exit status, or killed by the signal that ended it.
//
// Why a process between the test and the program: Linux counts in a process's peak the pages it
// had resident just before its exec, and a child forked from the test program has every anonymous
// page of the test program resident, some megabytes that would hide what the program itself uses.
// Forked from this small process instead, the child starts with next to nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int reportFd = 3;

int fail(const char* what, int error) {
    std::fprintf(stderr, "peak_memory: %s: %s\n", what, std::strerror(error));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak_memory PROGRAM [ARG...]\n");
        return 127;
    }
    FILE* report = ::fdopen(reportFd, "w");
    if (report == nullptr)
        return fail("descriptor 3", errno);
    ::fcntl(reportFd, F_SETFD, FD_CLOEXEC);

#ifdef __linux__
    const pid_t parent = ::getpid();
#endif
    const pid_t child = ::fork();
    if (child < 0)
        return fail("fork", errno);
    if (child == 0) {
#ifdef __linux__
        // Killed with this process, so that a test that kills it on a time limit leaves nothing
        // running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "peak_memory: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }

    int status = 0;
    rusage usage{};
    pid_t got = 0;
    do {
        got = ::wait4(child, &status, 0, &usage);
    } while (got < 0 && errno == EINTR);
    if (got != child)
        return fail("wait4", errno);
    std::fprintf(report, "%ld\n", static_cast<long>(usage.ru_maxrss));
    std::fclose(report);

    if (WIFSIGNALED(status)) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(WTERMSIG(status), SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, WTERMSIG(status));
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
