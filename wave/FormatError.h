#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace wave {

// A file that is not a WAV recording this tool can read. The message says what was expected and
// what was found; the offset is where, for tests and debugging.
class FormatError : public std::runtime_error {
public:
    FormatError(std::uint64_t at, const std::string& what) : std::runtime_error(what), offset(at) {}
    std::uint64_t offset;
};

// Two recordings that cannot be joined.
class JoinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace wave
