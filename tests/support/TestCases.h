// Helpers for GoogleTest tables, the names of a long playlist's files and byte comparisons, shared
// by the unit and end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/WavBuilder.h"

namespace support {

// Names each case of a table after its name field, for INSTANTIATE_TEST_SUITE_P.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    return std::string(param.param.name);
}

// "e<i>.wav": the name of a playlist's i-th file, where a test makes many. (Built in steps: g++ 12
// warns wrongly, -Wrestrict, on "e" + std::to_string(i) + ".wav".)
inline std::string entryName(std::size_t i) {
    std::string name = "e";
    name += std::to_string(i);
    name += ".wav";
    return name;
}

// Compares two byte images without printing them (they may run to megabytes): a failure says
// where they first differ.
inline testing::AssertionResult sameBytes(const Bytes& got, const Bytes& want) {
    std::size_t first = 0;
    while (first < got.size() && first < want.size() && got[first] == want[first]) ++first;
    if (first == got.size() && first == want.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << got.size() << " bytes, expected " << want.size()
                                       << "; first difference at byte " << first;
}

}  // namespace support
