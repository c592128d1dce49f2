#pragma once

#include <string>
#include <vector>

#include "driver/Progress.h"
#include "os/FileSystem.h"

namespace driver {

// Runs the tool on its arguments (without the program name) over files, printing to console, and
// returns the exit status: 0 once the output is written (or after the help or the version), 1
// after the usage line, 2 when nothing could be written. The progress of a long save is timed by
// clock.
int run(const std::vector<std::string>& arguments, os::FileSystem& files, os::Console& console,
        const Clock& clock = steadyClock());

// Whether a run on arguments writes its recording to standard output (and its lines to standard
// error).
bool writesToStandardOutput(const std::vector<std::string>& arguments);

}  // namespace driver
