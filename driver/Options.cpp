/*
 * Turns the arguments into a CommandLine and formats the option list for --help, both from one
 * constant table. The parser finds an option's row by name and lets the row's function write into
 * the result, so a new row is parsed and listed with no other change here. Names are gathered
 * apart and counted after the last argument.
 */
#include "driver/Options.h"

#include <algorithm>
#include <string_view>

namespace driver {

namespace {

struct OptionRow {
    std::string_view name;
    // Takes the whole line, not just its options, because --help and --version set the action.
    void (*sets)(CommandLine&);
    std::string_view help;
};

// Every option there is, in the order --help lists them. The manual page names each one in its
// SYNOPSIS and OPTIONS (tests/ReferenceTest.cpp checks it).
constexpr OptionRow optionTable[] = {
    {"--strict", [](CommandLine& line) { line.options.strict = true; },
     "fail (status 2) on a lost entry, name, sample or a channel seam"},
    {"--dry-run", [](CommandLine& line) { line.options.dryRun = true; },
     "read and check everything as a run does, but write nothing"},
    {"--channels", [](CommandLine& line) { line.options.channels = true; },
     "put the entries side by side as the channels of one recording"},
    {"--timecode", [](CommandLine& line) { line.options.timecode = true; },
     "join the first entry's take by bext time; fill gaps, cut overlaps"},
    {"--mark", [](CommandLine& line) { line.options.mark = true; },
     "a cue point named after each recording at its start"},
    {"--help", [](CommandLine& line) { line.action = CommandLine::Action::help; },
     "print this text"},
    {"--version", [](CommandLine& line) { line.action = CommandLine::Action::version; },
     "print the version"},
};

// Matches the whole name, so --dry and --mark=1 give null; otherwise the result points into the
// static table.
const OptionRow* findOption(std::string_view name) {
    const auto found = std::find_if(std::begin(optionTable), std::end(optionTable),
                                    [name](const OptionRow& row) { return row.name == name; });
    return found == std::end(optionTable) ? nullptr : found;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.action = CommandLine::Action::run;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // An empty argument is a name too. After "--", even --mark is one, since optionsEnded is
        // tested first.
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            optionsEnded = true;
            names.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRow* option = findOption(argument);
        if (!option) {
            // Returns at once, so an unknown option wins even over an earlier --help.
            line.action = CommandLine::Action::unknownOption;
            line.unknownOption = argument;
            return line;
        }
        option->sets(line);
    }
    using Action = CommandLine::Action;
    // Comes before the names are counted, since --help alone has none.
    if (line.action == Action::help || line.action == Action::version) {
        // An answer stands alone.
        if (arguments.size() != 1)
            line.action = Action::usage;
        return line;
    }
    if (names.size() != 2) {
        line.action = Action::usage;
        return line;
    }
    line.options.playlist = names[0];
    line.options.output = names[1];
    return line;
}

std::vector<std::string> optionHelpLines() {
    std::size_t width = 0;
    for (const OptionRow& row : optionTable) width = std::max(width, row.name.size());
    std::vector<std::string> lines;
    for (const OptionRow& row : optionTable) {
        std::string text = "  ";
        text.append(row.name);
        // The longest name has 10 characters, so --mark (6) gets 10 - 6 + 2 = 6 spaces and its
        // help starts after 14 characters, as in every row.
        text.append(width - row.name.size() + 2, ' ');
        text.append(row.help);
        lines.push_back(std::move(text));
    }
    return lines;
}

// The views refer to string literals, so they stay valid after the vector is gone.
std::vector<std::string_view> optionNames() {
    std::vector<std::string_view> names;
    for (const OptionRow& row : optionTable) names.push_back(row.name);
    return names;
}

}  // namespace driver
