// What each libFuzzer harness does with an input: runs its check, and when the check throws, prints
// the rule broken and aborts, so that libFuzzer keeps the input as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

namespace fuzzcheck {

template <class Check>
int runCheck(Check check, const std::uint8_t* data, std::size_t size) {
    try {
        check(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "finding: %s\n", e.what());
        std::abort();
    }
    return 0;
}

}  // namespace fuzzcheck
