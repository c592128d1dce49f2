// libFuzzer harness for the placing of a take's parts by their starts.
#include <cstdint>

#include "fuzz/Harness.h"
#include "fuzz/PlacementChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::runCheck(fuzzcheck::checkPlacement, data, size);
}
