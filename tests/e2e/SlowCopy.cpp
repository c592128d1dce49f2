// Slow media for the end-to-end tests: preloaded into brellix (LD_PRELOAD), this makes every
// copy_file_range call (a save to a file) and every sendfile call (a save to standard output) wait
// $BRELLIX_TEST_COPY_DELAY_MS milliseconds before it copies, so that a save of a few small
// recordings takes seconds, as a large one does from a memory card.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

void wait() {
    if (const char* delay = std::getenv("BRELLIX_TEST_COPY_DELAY_MS")) {
        const long milliseconds = std::strtol(delay, nullptr, 10);
        timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace

extern "C" ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
    using Real = ssize_t (*)(int, int, off_t*, size_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "sendfile"));
    wait();
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(out, in, offset, count);
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t length, unsigned int flags) {
    using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "copy_file_range"));
    wait();
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(in, inOffset, out, outOffset, length, flags);
}
