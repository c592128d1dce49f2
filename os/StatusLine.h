// A line that redraws itself on an interactive console, and what the handler that runs when the
// process is interrupted finds to write there. The platform consoles draw their status line with
// it; it knows nothing of the platform: its bytes go out through the function it is given.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "os/ConsoleText.h"

namespace os {

// The widest status line: it fits an 80-column console with the last column to spare, so that
// the cursor never waits at the right margin to wrap.
inline constexpr std::size_t maxStatusColumns = 79;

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

// What the handler that runs when the process is interrupted (a signal handler on POSIX, the
// console event handler on Windows) finds to write on the console: the bytes that erase the status
// line as it may stand, and the line that says the run was interrupted. The platform console keeps
// them as it draws and as it is told; one set per process, read without locks, so that the
// handler may take them at any moment.
//
// The status line may now take shown columns (0: none is drawn) of the limit the console has.
void noteStatusShown(std::size_t shown, std::size_t limit);
// For the handler: writes into erase (maxStatusColumns + 2 bytes) what erases the status line as it
// may stand, extra columns wider where the console has them (for the "^C" that a terminal echoes),
// and returns how many bytes; 0 when none is drawn. The line counts as erased from then on.
std::size_t takeStatusErase(char* erase, std::size_t extra);
// The line (text and lineEnd) that the handler is to write; a line too long to keep is not kept.
void keepInterruptedLine(std::string_view text, std::string_view lineEnd);
void dropInterruptedLine();
// For the handler: the line kept, once; empty when there is none.
std::string_view takeInterruptedLine();

}  // namespace os
