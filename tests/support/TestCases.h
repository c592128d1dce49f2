// Helpers for GoogleTest tables and byte comparisons, shared by the unit and end-to-end tests.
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
