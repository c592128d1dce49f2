// libFuzzer harness for the driver run over a playlist.
#include <cstdint>

#include "fuzz/Harness.h"
#include "fuzz/PlaylistChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::runCheck(fuzzcheck::checkPlaylist, data, size);
}
