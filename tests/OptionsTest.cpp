// The command line parsed: options before the names, "--" ending them, a name ending them too,
// and what is neither.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/Options.h"

namespace {

using Action = driver::CommandLine::Action;

struct ParseCase {
    std::vector<std::string> arguments;
    Action action;
    std::string playlist = {};
    std::string output = {};
    bool strict = false;
    std::string unknown = {};
};
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.arguments);
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheActionNamesAndOptions) {
    const ParseCase& c = GetParam();
    const driver::CommandLine line = driver::parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.unknownOption, c.unknown);
    if (c.action != Action::run)
        return;
    EXPECT_EQ(line.options.playlist, c.playlist);
    EXPECT_EQ(line.options.output, c.output);
    EXPECT_EQ(line.options.strict, c.strict);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTest,
    testing::Values(
        ParseCase{{"list.txt", "out.wav"}, Action::run, "list.txt", "out.wav"},
        ParseCase{{"-", "-"}, Action::run, "-", "-"},
        ParseCase{{"--strict", "list.txt", "out.wav"}, Action::run, "list.txt", "out.wav", true},
        ParseCase{{"--strict", "--strict", "-", "out.wav"}, Action::run, "-", "out.wav", true},
        // After the first name every argument is a name.
        ParseCase{{"list.txt", "--strict"}, Action::run, "list.txt", "--strict"},
        ParseCase{{"list.txt", "--bogus"}, Action::run, "list.txt", "--bogus"},
        ParseCase{{"-", "--"}, Action::run, "-", "--"},
        ParseCase{{"list.txt", "out.wav", "--strict"}, Action::usage},
        // "--" ends the options; whatever follows is a name, "--" too.
        ParseCase{{"--", "--strict", "out.wav"}, Action::run, "--strict", "out.wav"},
        ParseCase{{"--strict", "--", "-x", "-"}, Action::run, "-x", "-", true},
        ParseCase{{"--", "--", "out.wav"}, Action::run, "--", "out.wav"},
        ParseCase{{"--", "--help"}, Action::usage},
        // Any count of names but two.
        ParseCase{{}, Action::usage}, ParseCase{{"--strict"}, Action::usage},
        ParseCase{{"--"}, Action::usage}, ParseCase{{"list.txt"}, Action::usage},
        ParseCase{{"-"}, Action::usage}, ParseCase{{"a", "b", "c"}, Action::usage},
        ParseCase{{"--strict", "list.txt"}, Action::usage},
        // What begins with "-" in the options' place and is no option, whatever follows it.
        ParseCase{{"-x", "list.txt", "out.wav"}, Action::unknownOption, {}, {}, false, "-x"},
        ParseCase{{"--strict", "--bogus"}, Action::unknownOption, {}, {}, false, "--bogus"},
        ParseCase{{"--strict=1", "a", "b"}, Action::unknownOption, {}, {}, false, "--strict=1"},
        ParseCase{{"--HELP"}, Action::unknownOption, {}, {}, false, "--HELP"},
        ParseCase{{"-h"}, Action::unknownOption, {}, {}, false, "-h"},
        ParseCase{{"---"}, Action::unknownOption, {}, {}, false, "---"},
        ParseCase{{"--version", "--bogus"}, Action::unknownOption, {}, {}, false, "--bogus"},
        // --help and --version answer alone; with anything else they are a usage error.
        ParseCase{{"--help"}, Action::help}, ParseCase{{"--version"}, Action::version},
        ParseCase{{"--version", "extra"}, Action::usage},
        ParseCase{{"--help", "list.txt", "out.wav"}, Action::usage},
        ParseCase{{"--strict", "--help"}, Action::usage},
        ParseCase{{"--help", "--version"}, Action::usage},
        ParseCase{{"--version", "--"}, Action::usage}));

// Every option has its line, named first after two spaces, its text in one column for all.
TEST(OptionHelp, OneAlignedLinePerOption) {
    const std::vector<std::string> lines = driver::optionHelpLines();
    ASSERT_GE(lines.size(), 3u);
    const std::size_t column = lines[0].find_first_not_of(' ', lines[0].find(' ', 2));
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(line.starts_with("  --"));
        const std::size_t nameEnd = line.find(' ', 2);
        EXPECT_GE(column, nameEnd + 2);
        EXPECT_EQ(line.find_first_not_of(' ', nameEnd), column);
        EXPECT_NE(driver::parseCommandLine({line.substr(2, nameEnd - 2), "a", "b"}).action,
                  Action::unknownOption);
    }
}

}  // namespace
