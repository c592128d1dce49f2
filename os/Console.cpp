// The half of PlatformConsole that is the same on every platform: lines go to the C streams, each
// written whole and flushed, after the status line (if one is shown) is erased; the status line is
// drawn and erased, and the handler that runs when the process is interrupted is kept told what
// it may have to erase.
#include <algorithm>
#include <cstdio>
#include <string>

#include "os/Platform.h"

namespace os {

void PlatformConsole::write(std::string_view text) {
    clearStatus();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PlatformConsole::writeToStandardError(std::string_view text) {
    clearStatus();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void PlatformConsole::warn(std::string_view text) {
    clearStatus();
    std::string line = "warning: ";
    line.append(text);
    line.append(lineEnd());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void PlatformConsole::showStatus(std::string_view text) {
    const std::size_t limit = statusColumns();
    if (limit == 0) {
        status_.forget();
        noteStatusShown(0, 0);
        return;
    }
    // While the line is being drawn, the handler erases whichever of the two lines is wider.
    noteStatusShown(std::max(status_.columns(), columnsOf(text)), limit);
    status_.show(text);
    noteStatusShown(status_.columns(), limit);
}

void PlatformConsole::clearStatus() {
    if (status_.columns() == 0)
        return;
    // A process put in the background leaves the line to the terminal: writing would stop it.
    if (writableNow()) {
        status_.clear();
    } else {
        status_.forget();
    }
    noteStatusShown(0, 0);
}

}  // namespace os
