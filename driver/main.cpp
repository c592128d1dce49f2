#include <exception>
#include <string>
#include <vector>

#include "driver/Messages.h"
#include "driver/Run.h"
#include "os/Platform.h"

namespace {

// The last resort's line: on standard error when standard output carries the recording (or when
// that cannot be told), else where the run's lines go.
void lastResort(os::Console& console, const std::vector<std::string>& arguments,
                const std::string& text) {
    const std::string line = text + std::string(console.lineEnd());
    bool piped = true;
    try {
        piped = driver::writesToStandardOutput(arguments);
    } catch (...) {
        // Out of memory even for that: standard error, which never carries the recording.
    }
    if (piped) {
        console.writeToStandardError(line);
    } else {
        console.write(line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Console and signal (Ctrl on Windows) set-up for the whole run, undone at its end.
    const os::PlatformSetup platform;
    os::PlatformConsole console;
    os::PlatformFileSystem files;
    std::vector<std::string> arguments;
    // The driver reports every failure itself; this is the last resort, so that a status other
    // than 0 always comes with a line.
    try {
        arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        return driver::run(arguments, files, console);
    } catch (const std::exception& error) {
        lastResort(console, arguments, driver::text::lastResort(error.what()));
    } catch (...) {
        lastResort(
            console, arguments,
            driver::text::lastResort(driver::text::fixed(driver::text::Fixed::unexpectedFailure)));
    }
    return 2;
}
