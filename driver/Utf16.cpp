/*
 * Decodes UTF-16 units to UTF-8, carrying a high surrogate between calls in pendingHigh; finish
 * must follow the last take, or a waiting one is lost.
 */
#include "driver/Utf16.h"

#include "os/Utf8.h"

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

void Utf16Decoder::take(std::uint16_t unit, std::string& out) {
    if (pendingHigh != 0) {
        const std::uint16_t high = pendingHigh;
        pendingHigh = 0;
        if (isLowSurrogate(unit)) {
            // D83C then DFB5: 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5.
            os::appendUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00u), out);
            return;
        }
        os::appendUtf8(replacementCharacter, out);
    }
    // Also reached after an unpaired high surrogate, so a second one in a row waits in its turn.
    if (isHighSurrogate(unit)) {
        pendingHigh = unit;
    } else {
        os::appendUtf8(isLowSurrogate(unit) ? replacementCharacter : char32_t{unit}, out);
    }
}

void Utf16Decoder::finish(bool oddByte, std::string& out) {
    if (pendingHigh != 0) {
        pendingHigh = 0;
        os::appendUtf8(replacementCharacter, out);
    }
    // Both endings can apply, giving two U+FFFD.
    if (oddByte)
        os::appendUtf8(replacementCharacter, out);
}

}  // namespace driver
