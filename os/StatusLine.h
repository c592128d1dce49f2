// A line that redraws itself on an interactive console, and the width of text there. The platform
// consoles draw their status line with it; it knows nothing of the platform: its bytes go out
// through the function it is given.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace os {

// The widest status line: it fits an 80-column console with the last column to spare, so that
// the cursor never waits at the right margin to wrap.
inline constexpr std::size_t maxStatusColumns = 79;

// The columns text takes on a console: 2 for a wide character (CJK, Hangul, fullwidth forms,
// emoji), 1 for any other character, and 1 for each byte that is not valid UTF-8. It never counts
// fewer columns than a terminal gives, so that a line it measures can always be erased.
std::size_t columnsOf(std::string_view text);

// text as it can be drawn in one line: a control character (C0, DEL, C1) or a byte that is not
// valid UTF-8 becomes '?', so that a name cannot move the cursor or switch the terminal's mode.
std::string printable(std::string_view text);

// The line drawn over itself: it remembers how wide the line on the console is, to draw over it
// and erase it. write puts bytes on the console and says whether all of them were written; once a
// write has failed (the console is gone) nothing more is written.
class StatusLine {
public:
    using Write = std::function<bool(std::string_view bytes)>;

    explicit StatusLine(Write write);

    // Draws text over the line on the console: a carriage return, text, and spaces over what is
    // left of a wider line before it. The cursor stays on the line.
    void show(std::string_view text);
    // Erases the line, when one is drawn: a carriage return, spaces over it, a carriage return.
    void clear();
    // Takes the line as gone without writing anything: the console has moved on without it.
    void forget();

    // The columns that may hold a part of the line now: 0 when none is drawn.
    std::size_t columns() const { return columns_; }
    // Whether a write has failed.
    bool broken() const { return broken_; }

private:
    void put(std::string_view bytes);

    Write write_;
    std::size_t columns_ = 0;
    bool broken_ = false;
};

}  // namespace os
