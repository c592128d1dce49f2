// libFuzzer harness for the driver run over a playlist.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "fuzz/PlaylistChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzzcheck::checkPlaylist(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "finding: %s\n", e.what());
        std::abort();
    }
    return 0;
}
