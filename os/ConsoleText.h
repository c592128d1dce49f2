// Text on a console, as the status line and the progress text make it: UTF-8 walked a character
// at a time, the columns it takes, what of it may be drawn, a start or an end that fits a width,
// text shortened in the middle; and the bytes that erase a drawn line, made without allocating so
// that a signal handler may make them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// The columns text takes on a console: 2 for a wide character (CJK, Hangul, fullwidth forms,
// emoji), 1 for any other character, and 1 for each byte that is not valid UTF-8. It never counts
// fewer columns than a terminal gives, so that a line it measures can always be erased.
std::size_t columnsOf(std::string_view text);

// text as it can be drawn in one line: a control character (C0, DEL, C1) or a byte that is not
// valid UTF-8 becomes '?', so that a name cannot move the cursor or switch the terminal's mode.
std::string printable(std::string_view text);

// text as a line of the console's output shows it: each control byte (C0 and DEL) and each byte
// that is not part of valid UTF-8 written as \xNN (two upper-case hex digits), every other byte
// as it is. Names and texts that come from files are printed so, so that none can move the
// cursor, switch the terminal's mode or end a line.
std::string escapedText(std::string_view text);

// The longest start of text that takes at most columns, cut between characters.
std::string_view headWithin(std::string_view text, std::size_t columns);
// The longest end of text that takes at most columns, cut between characters.
std::string_view tailWithin(std::string_view text, std::size_t columns);
// text shortened in the middle to at most columns: its start, "...", its end; as many dots as
// there are columns where there are 3 or fewer.
std::string elideMiddle(std::string_view text, std::size_t columns);

// Writes into erase the bytes that erase a line of columns drawn from the start of the console's
// line: a carriage return, columns spaces and a carriage return (erase holds columns + 2 bytes).
// Returns how many. Async-signal-safe.
std::size_t eraseLine(char* erase, std::size_t columns);

}  // namespace os
