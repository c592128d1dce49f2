// The command line: options first, then the playlist and the output. Every option is one row of
// one table (its name, what it sets, its line in --help), read by the parser and by the help text
// alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace driver {

// The playlist name that stands for standard input, and the output name for standard output.
inline constexpr std::string_view standardInputName = "-";
inline constexpr std::string_view standardOutputName = "-";

// What a run is asked to do besides joining the playlist into the output.
struct Options {
    std::string playlist;
    std::string output;
    // Any entry refused makes the run fail, with nothing written.
    bool strict = false;
    // Everything but the save: no file is created or touched.
    bool dryRun = false;
    // The entries are put side by side as the channels of one recording, not end to end.
    bool channels = false;
    // The parts placed by their bext TimeReferences: gaps filled with silence, overlaps trimmed.
    bool timecode = false;
    // A cue point at the first sample of every recording, named after its file.
    bool mark = false;
};

// The command line as parsed. Options come before the names; "--" ends them, and so does the
// first name: every argument after it is a name. "-" is a name (standard input or output).
struct CommandLine {
    enum class Action {
        run,            // options holds the two names and the options
        help,           // --help alone
        version,        // --version alone
        usage,          // not two names, or --help or --version with anything else
        unknownOption,  // an argument in the options' place that no option is called
    };
    Action action = Action::usage;
    Options options;
    std::string unknownOption;  // for unknownOption: the argument as given
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The lines of --help that list the options, one per option, in the table's order.
std::vector<std::string> optionHelpLines();

// Every option's name, in the table's order (the manual page names each one).
std::vector<std::string_view> optionNames();

}  // namespace driver
