// The half of PlatformConsole that is the same on every platform: lines go to the C streams, each
// written whole and flushed, after the status line (if one is shown) is erased.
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

}  // namespace os
