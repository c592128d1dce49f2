// Little-endian fields read from and appended to byte buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/Records.h"

namespace wave {

// Shifts make the result independent of the host's byte order and of p's alignment; the caller
// must know that 2 bytes are there. Bytes 34 12 give 0x1234.
inline std::uint16_t u16At(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t u32At(const std::uint8_t* p) {
    // Each byte is widened first, since one of 0x80 or more shifted by 24 would reach an int's
    // sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline std::uint64_t u64At(const std::uint8_t* p) {
    // The high half is widened first, as shifting a 32-bit value by 32 is undefined.
    return u32At(p) | std::uint64_t{u32At(p + 4)} << 32;
}

inline FourCC idAt(const std::uint8_t* p) {
    return {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2]),
            static_cast<char>(p[3])};
}

inline void appendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendId(std::vector<std::uint8_t>& out, const FourCC& id) {
    out.insert(out.end(), id.begin(), id.end());
}

}  // namespace wave
