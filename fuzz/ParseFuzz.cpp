// libFuzzer harness for the chunk walker and what is done with a recording once it is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "fuzz/WaveChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzzcheck::checkWave(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "finding: %s\n", e.what());
        std::abort();
    }
    return 0;
}
