/*
 * Converts UTF-16 code units to UTF-8, appending to the caller's string. A high surrogate is held
 * between calls of take, so finish has to follow the last unit or a trailing one would be lost.
 */
#include "driver/Utf16.h"

namespace driver {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

void appendUtf8(char32_t codePoint, std::string& out) {
    const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        // Shifts bind tighter than the bitwise or: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the
        // bytes C3 A9.
        byte(0xC0 | codePoint >> 6);
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        byte(0xE0 | codePoint >> 12);
        byte(0x80 | (codePoint >> 6 & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | codePoint >> 18);
        byte(0x80 | (codePoint >> 12 & 0x3F));
        byte(0x80 | (codePoint >> 6 & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

void Utf16Decoder::take(std::uint16_t unit, std::string& out) {
    if (pendingHigh != 0) {
        const std::uint16_t high = pendingHigh;
        pendingHigh = 0;
        if (isLowSurrogate(unit)) {
            // Each half carries ten bits: D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = U+1F3B5.
            appendUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00u), out);
            return;
        }
        // No return here: unit still has to be handled below, where a second high surrogate starts
        // its own wait.
        appendUtf8(replacementCharacter, out);
    }
    if (isHighSurrogate(unit)) {
        pendingHigh = unit;
    } else {
        appendUtf8(isLowSurrogate(unit) ? replacementCharacter : char32_t{unit}, out);
    }
}

void Utf16Decoder::finish(bool oddByte, std::string& out) {
    if (pendingHigh != 0) {
        pendingHigh = 0;
        appendUtf8(replacementCharacter, out);
    }
    // Independent of the check above, so input ending in both ways yields two U+FFFD.
    if (oddByte)
        appendUtf8(replacementCharacter, out);
}

}  // namespace driver
