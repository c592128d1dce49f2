#include <exception>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "os/Platform.h"

int main(int argc, char** argv) {
    // Console and signal (Ctrl on Windows) set-up for the whole run, undone at its end.
    const os::PlatformSetup platform;
    os::PlatformConsole console;
    os::PlatformFileSystem files;
    // The driver reports every failure itself; this is the last resort, so that a status other
    // than 0 always comes with a line.
    try {
        return driver::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), files,
                           console);
    } catch (const std::exception& error) {
        console.write("error: " + std::string(error.what()) + std::string(console.lineEnd()));
    } catch (...) {
        console.write("error: unexpected failure" + std::string(console.lineEnd()));
    }
    return 2;
}
