/*
 * Measures, filters and shortens UTF-8 text so that it fits a console line of known width. Nearly
 * everything steps through the text with utf8CharacterAt, moving on by the length it reports; the
 * code point, absent where the bytes do not decode, settles width and replacement. The two cutting
 * functions take their widths from columnsOf, and elideMiddle joins their results around the dots,
 * so all of them agree on what fits. There is no shared mutable state.
 */
#include "os/ConsoleText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "os/Utf8.h"

namespace os {

namespace {

// The East Asian Wide and Fullwidth ranges, and the emoji that terminals draw two columns wide.
constexpr std::pair<char32_t, char32_t> wideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The binary search needs wideRanges sorted by first value and free of overlaps: upper_bound finds
// the first range that starts after codePoint, so only the one before it can hold it. For 0x231B
// that is 0x231A-0x231B, a match; 0x2320 lands on the same range but lies past its end, so it is
// narrow.
bool isWide(char32_t codePoint) {
    const auto after =
        std::upper_bound(std::begin(wideRanges), std::end(wideRanges), codePoint,
                         [](char32_t value, const auto& range) { return value < range.first; });
    // Below 0x1100 no range comes before, and std::prev must not be reached.
    return after != std::begin(wideRanges) && codePoint <= std::prev(after)->second;
}

bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

}  // namespace

std::size_t columnsOf(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        columns += character.codePoint && isWide(*character.codePoint) ? 2u : 1u;
        at += character.length;
    }
    return columns;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        if (!character.codePoint || isControl(*character.codePoint)) {
            // One '?' stands for the whole character: U+0085, two bytes in UTF-8, shrinks to one.
            out.push_back('?');
        } else {
            out.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return out;
}

std::string escapedText(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        if (character.codePoint && *character.codePoint >= 0x20 && *character.codePoint != 0x7F) {
            out.append(text.substr(at, character.length));
        } else {
            const auto byte = static_cast<unsigned char>(text[at]);
            // Byte 0x1B gives digits 1 and 11, written as \x1B.
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        at += character.length;
    }
    return out;
}

// The result is a view into text, valid only as long as its bytes are.
std::string_view headWithin(std::string_view text, std::size_t columns) {
    std::size_t end = 0;
    std::size_t used = 0;
    while (end < text.size()) {
        const std::size_t length = utf8CharacterAt(text, end).length;
        const std::size_t width = columnsOf(text.substr(end, length));
        // A wide character with one column left ends the walk, so the result may be a column
        // short: two wide characters in 3 columns keep one.
        if (used + width > columns)
            break;
        used += width;
        end += length;
    }
    return text.substr(0, end);
}

std::string_view tailWithin(std::string_view text, std::size_t columns) {
    std::size_t start = text.size();
    std::size_t used = 0;
    while (start > 0) {
        // Steps back over continuation bytes to a possible lead byte, at most four bytes in all,
        // the longest UTF-8 character.
        std::size_t previous = start - 1;
        while (previous > 0 && start - previous < 4 && isContinuation(text[previous])) --previous;
        // Decoding forward confirms the guess: for 'a' followed by a stray 0x80, the walk reaches
        // 'a', whose length 1 is not 2, so 0x80 is taken alone.
        if (utf8CharacterAt(text, previous).length != start - previous)
            previous = start - 1;  // a byte that is no character's start counts alone
        const std::size_t width = columnsOf(text.substr(previous, start - previous));
        if (used + width > columns)
            break;
        used += width;
        start = previous;
    }
    return text.substr(start);
}

std::string elideMiddle(std::string_view text, std::size_t columns) {
    if (columnsOf(text) <= columns)
        return std::string(text);
    // Must come before the subtraction below, which would wrap for fewer than 3 columns.
    if (columns <= 3)
        return std::string(columns, '.');
    const std::size_t kept = columns - 3;
    // The start gets the odd column: for 10 columns, kept is 7, split into 4 and 3 around the
    // dots.
    std::string out(headWithin(text, kept - kept / 2));
    out += "...";
    out += tailWithin(text, kept / 2);
    return out;
}

// For 3 columns this writes 5 bytes, with no terminating null; for 0, just the two carriage
// returns.
std::size_t eraseLine(char* erase, std::size_t columns) {
    erase[0] = '\r';
    for (std::size_t i = 1; i <= columns; ++i) erase[i] = ' ';
    erase[columns + 1] = '\r';
    return columns + 2;
}

}  // namespace os
