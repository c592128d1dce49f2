// Where a run's lines go: standard output, or standard error while standard output carries the
// recording; warnings always go to standard error.
#pragma once

#include <string>

#include "os/FileSystem.h"

namespace driver {

class RunConsole {
public:
    RunConsole(os::Console& console, bool toStandardOutput)
        : console_(console), toStandardOutput_(toStandardOutput) {}

    // text as it is, where the run's lines go.
    void print(const std::string& text) {
        if (toStandardOutput_) {
            console_.writeToStandardError(text);
        } else {
            console_.write(text);
        }
    }
    // text and the line end.
    void line(const std::string& text) { print(text + std::string(console_.lineEnd())); }
    void warn(const std::string& text) { console_.warn(text); }

    os::Console& console() const { return console_; }

private:
    os::Console& console_;
    const bool toStandardOutput_;
};

}  // namespace driver
