// libFuzzer harness for the chunk walker and what is done with a recording once it is read.
#include <cstdint>

#include "fuzz/Harness.h"
#include "fuzz/WaveChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::runCheck(fuzzcheck::checkWave, data, size);
}
