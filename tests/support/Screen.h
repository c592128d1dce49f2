// What a terminal shows after it has been sent some bytes, for tests of the status line: a
// carriage return moves the cursor to the start of its line, a line feed to the next line, and any
// other character is put in the cell under the cursor, which then moves right. Every character
// takes one cell (the tests' texts are ASCII); a UTF-8 sequence counts as one character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// The lines shown, the cursor's line last, each without its trailing spaces.
inline std::vector<std::string> screenLines(std::string_view bytes) {
    std::vector<std::vector<std::string>> cells(1);
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const char byte = bytes[at];
        if (byte == '\r') {
            column = 0;
            ++at;
            continue;
        }
        if (byte == '\n') {
            cells.emplace_back();
            column = 0;
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0u) == 0x80u)
            ++end;
        std::vector<std::string>& line = cells.back();
        if (line.size() <= column)
            line.resize(column + 1, " ");
        line[column++] = std::string(bytes.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> lines;
    for (const auto& line : cells) {
        std::string text;
        for (const auto& cell : line) text += cell;
        text.erase(text.find_last_not_of(' ') + 1);
        lines.push_back(text);
    }
    return lines;
}

}  // namespace support
