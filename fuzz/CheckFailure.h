// What the fuzz checks raise when an input breaks one of their rules.
#pragma once

#include <stdexcept>
#include <string>

namespace fuzzcheck {

class CheckFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Two overloads so that a check with a fixed message costs no string when it holds.
inline void require(bool holds, const char* what) {
    if (!holds)
        throw CheckFailure(what);
}

inline void require(bool holds, const std::string& what) {
    if (!holds)
        throw CheckFailure(what);
}

}  // namespace fuzzcheck
