// A program without durability, to show that the crash test notices: preloaded (LD_PRELOAD), this
// makes fsync and fdatasync return 0 at once, without flushing, for the descriptors that
// BRELLIX_NO_SYNC_ON names: every one (0), regular files only (1) or directories only (2). Built
// three times, once for each.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#ifndef BRELLIX_NO_SYNC_ON
#error "BRELLIX_NO_SYNC_ON must say which flushes to skip: 0 all, 1 files, 2 directories"
#endif

namespace {

bool skipped(int descriptor) {
    if (BRELLIX_NO_SYNC_ON == 0)
        return true;
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return false;
    return BRELLIX_NO_SYNC_ON == 1 ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

using Flush = int (*)(int);

int callReal(const char* name, int descriptor) {
    const auto real = reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(descriptor);
}

}  // namespace

extern "C" int fsync(int descriptor) {
    return skipped(descriptor) ? 0 : callReal("fsync", descriptor);
}

extern "C" int fdatasync(int descriptor) {
    return skipped(descriptor) ? 0 : callReal("fdatasync", descriptor);
}
