// Slow media for the end-to-end tests: preloaded into brellix (LD_PRELOAD), this makes every
// copy_file_range call wait $BRELLIX_TEST_COPY_DELAY_MS milliseconds before it copies, so that a
// save of a few small recordings takes seconds, as a large one does from a memory card.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t length, unsigned int flags) {
    using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "copy_file_range"));
    if (const char* delay = std::getenv("BRELLIX_TEST_COPY_DELAY_MS")) {
        const long milliseconds = std::strtol(delay, nullptr, 10);
        timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(in, inOffset, out, outOffset, length, flags);
}
