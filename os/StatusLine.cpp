#include "os/StatusLine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace os {

namespace {

// The status line as the handler finds it.
std::atomic<std::size_t> statusShown{0};
std::atomic<std::size_t> statusLimit{maxStatusColumns};

// The interrupted line, valid while it is armed: the handler never reads it half written.
std::atomic<bool> interruptedArmed{false};
char interruptedLine[8192];
std::size_t interruptedLength = 0;

}  // namespace

StatusLine::StatusLine(Write write) : write_(std::move(write)) {}

void StatusLine::show(std::string_view text) {
    if (broken_)
        return;
    const std::size_t width = columnsOf(text);
    std::string bytes = "\r";
    bytes.append(text);
    if (columns_ > width)
        bytes.append(columns_ - width, ' ');
    put(bytes);
    if (!broken_)
        columns_ = width;
}

void StatusLine::clear() {
    if (broken_ || columns_ == 0)
        return;
    // Without allocating, as this runs while a failure unwinds: a line as wide as a status line
    // may be in one write, a wider one takes several.
    std::array<char, maxStatusColumns + 2> bytes;
    std::size_t left = columns_;
    if (left <= maxStatusColumns) {
        put(std::string_view(bytes.data(), eraseLine(bytes.data(), left)));
    } else {
        eraseLine(bytes.data(), maxStatusColumns);
        put("\r");
        for (; left > 0 && !broken_; left -= std::min(left, maxStatusColumns))
            put(std::string_view(bytes.data() + 1, std::min(left, maxStatusColumns)));
        put("\r");
    }
    columns_ = 0;
}

void StatusLine::forget() {
    columns_ = 0;
}

void StatusLine::put(std::string_view bytes) {
    if (broken_)
        return;
    if (!write_(bytes)) {
        broken_ = true;
        columns_ = 0;
    }
}

void noteStatusShown(std::size_t shown, std::size_t limit) {
    statusLimit = limit;
    statusShown = shown;
}

std::size_t takeStatusErase(char* erase, std::size_t extra) {
    const std::size_t shown = statusShown.exchange(0);
    if (shown == 0)
        return 0;
    return eraseLine(erase, std::min(shown + extra, statusLimit.load()));
}

void keepInterruptedLine(std::string_view text, std::string_view lineEnd) {
    interruptedArmed = false;
    if (text.size() + lineEnd.size() > sizeof interruptedLine)
        return;  // a name that long goes unsaid
    std::memcpy(interruptedLine, text.data(), text.size());
    std::memcpy(interruptedLine + text.size(), lineEnd.data(), lineEnd.size());
    interruptedLength = text.size() + lineEnd.size();
    interruptedArmed = true;
}

void dropInterruptedLine() {
    interruptedArmed = false;
}

std::string_view takeInterruptedLine() {
    if (!interruptedArmed.exchange(false))
        return {};
    return std::string_view(interruptedLine, interruptedLength);
}

}  // namespace os
