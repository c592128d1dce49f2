// End-to-end tests of the status line that an interactive console shows while the output is
// written: brellix runs on a pseudo-terminal, its copies slowed down so that a save of ten small
// recordings takes a few seconds, and the test reads the screen. The same save with standard
// error on a pipe shows not one byte of it. POSIX only: the terminal is a pty.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Terminal.h"
#include "e2e/Workspace.h"
#include "support/Screen.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Bytes;
using support::pcmWave;
using support::samples;
using support::screenLines;

constexpr int entries = 10;
// Per copy, so per entry: the save takes 2.5 s, and the line shows from its fifth entry on.
constexpr std::chrono::milliseconds copyDelay = 250ms;

// The texts of the status lines drawn on a screen: the pieces between carriage returns and line
// feeds that start with "Writing ", less the spaces that drew over a longer line.
std::vector<std::string> statusTexts(const std::string& screen) {
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < screen.size()) {
        std::size_t end = screen.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = screen.size();
        std::string piece = screen.substr(at, end - at);
        if (piece.starts_with("Writing ")) {
            piece.erase(piece.find_last_not_of(' ') + 1);
            texts.push_back(piece);
        }
        at = end + 1;
    }
    return texts;
}

class TerminalTest : public e2e::Workspace {
protected:
    void SetUp() override {
        if (e2e::windowsPlatform())
            GTEST_SKIP() << "a POSIX pseudo-terminal; the program under test is a Windows build";
        makeDirectory("brellix-terminal");
        std::string playlist;
        for (int i = 0; i < entries; ++i) {
            const std::string name = support::entryName(std::size_t(i));
            parts_.push_back(samples(40'000, static_cast<std::uint32_t>(i + 1)));
            put(name, pcmWave(parts_.back()));
            playlist += name + "\n";
            if (i > 0)
                lines_.push_back("Concatting file " + name + ": ok.");
        }
        putText("list.txt", playlist);
        before_ = listing();
    }

    e2e::TerminalProcess start(bool ignoreHangUp = false, unsigned short columns = 80) const {
        e2e::TerminalOptions options;
        options.ignoreHangUp = ignoreHangUp;
        options.columns = columns;
        options.environment = e2e::slowCopyEnvironment(copyDelay);
        return e2e::TerminalProcess(e2e::brellixArgv({"list.txt", "out.wav"}), dir_, options);
    }

    // The screen's lines once a run has printed lines: each, then the cursor on an empty line.
    static std::vector<std::string> screenOf(std::vector<std::string> lines) {
        lines.emplace_back();
        return lines;
    }

    Bytes joined() const {
        Bytes all;
        for (const Bytes& part : parts_) all.insert(all.end(), part.begin(), part.end());
        return pcmWave(all);
    }

    std::vector<Bytes> parts_;
    std::vector<std::string> lines_;  // the lines a run prints
    std::set<std::string> before_;
};

// Every status line has the shape that people read, fits 79 columns and names the output.
void expectStatusLines(const std::vector<std::string>& texts) {
    static const std::regex shape(
        R"(Writing out\.wav: \d{1,3}% \(\d+\.\d of \d+\.\d MB, \d+(\.\d)? MB/s, about \d+ s left\))");
    for (const std::string& text : texts) {
        EXPECT_TRUE(std::regex_match(text, shape)) << e2e::escaped(text);
        EXPECT_LE(text.size(), 79u);
    }
}

TEST_F(TerminalTest, AWriteOfSecondsShowsItsProgressAndTheScreenEndsWithTheLinesOfARun) {
    e2e::TerminalProcess terminal = start();
    const e2e::RunResult result = terminal.finish(120s);
    ASSERT_EQ(result.exitStatus, 0) << result;
    const std::vector<std::string> texts = statusTexts(result.out);
    ASSERT_FALSE(texts.empty()) << "no status line: " << e2e::escaped(result.out);
    expectStatusLines(texts);
    EXPECT_EQ(screenLines(result.out), screenOf(lines_)) << e2e::escaped(result.out);
    // The line ends erased: a carriage return, spaces, a carriage return.
    EXPECT_TRUE(result.out.ends_with(" \r")) << e2e::escaped(result.out);
    EXPECT_EQ(contents("out.wav"), joined());

    // Standard error on a pipe, as a script has it: the same save prints only its lines.
    fs::remove(at("out.wav"));
    e2e::StartOptions options;
    options.environment = e2e::slowCopyEnvironment(copyDelay);
    std::vector<e2e::ExpectedLine> expected;
    for (const std::string& line : lines_) expected.push_back(e2e::exactLine(line));
    EXPECT_TRUE(
        e2e::ranWith(e2e::runBrellix({"list.txt", "out.wav"}, dir_, 120s, options), 0, expected));
    EXPECT_EQ(contents("out.wav"), joined());
}

// With the recording on standard output (here a file, the terminal keeping standard error), the
// status line says where it goes rather than "-", and the lines are those of a piped run.
TEST_F(TerminalTest, AWriteToStandardOutputNamesItInTheStatusLine) {
    e2e::TerminalOptions options;
    options.environment = e2e::slowCopyEnvironment(copyDelay);
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" > piped.wav", "sh"};
    for (const std::string& word : e2e::brellixArgv({"list.txt", "-"})) argv.push_back(word);
    e2e::TerminalProcess terminal(argv, dir_, options);
    const e2e::RunResult result = terminal.finish(120s);
    ASSERT_EQ(result.exitStatus, 0) << result;
    const std::vector<std::string> texts = statusTexts(result.out);
    ASSERT_FALSE(texts.empty()) << "no status line: " << e2e::escaped(result.out);
    static const std::regex shape(
        R"(Writing to standard output: \d{1,3}% \(\d+\.\d of \d+\.\d MB(, \d+(\.\d)? MB/s, about \d+ s left)?\))");
    for (const std::string& text : texts) {
        EXPECT_TRUE(std::regex_match(text, shape)) << e2e::escaped(text);
        EXPECT_LE(text.size(), 79u);
    }
    EXPECT_EQ(screenLines(result.out), screenOf(lines_)) << e2e::escaped(result.out);
    EXPECT_EQ(contents("piped.wav"), joined());
}

// On a narrower console whole parts of the line are left out, from the right, so that it fits
// with the last column free; none is cut.
struct WidthCase {
    std::string name;
    unsigned short columns;
    std::string shape;
};
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalWidthTest : public TerminalTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(TerminalWidthTest, TheLineFitsTheConsoleWithWholeParts) {
    const WidthCase& c = GetParam();
    e2e::TerminalProcess terminal = start(false, c.columns);
    const e2e::RunResult result = terminal.finish(120s);
    ASSERT_EQ(result.exitStatus, 0) << result;
    const std::vector<std::string> texts = statusTexts(result.out);
    ASSERT_FALSE(texts.empty()) << "no status line: " << e2e::escaped(result.out);
    const std::regex shape(c.shape);
    for (const std::string& text : texts) {
        EXPECT_TRUE(std::regex_match(text, shape)) << e2e::escaped(text);
        EXPECT_LT(text.size(), c.columns);
    }
    EXPECT_EQ(screenLines(result.out), screenOf(lines_)) << e2e::escaped(result.out);
    EXPECT_EQ(contents("out.wav"), joined());
}

INSTANTIATE_TEST_SUITE_P(
    Widths, TerminalWidthTest,
    testing::Values(
        WidthCase{
            "Columns80", 80,
            R"(Writing out\.wav: \d{1,3}% \(\d+\.\d of \d+\.\d MB, \d+(\.\d)? MB/s, about \d+ s left\))"},
        // The time left and the speed go; the sizes fit.
        WidthCase{"Columns40", 40, R"(Writing out\.wav: \d{1,3}% \(\d+\.\d of \d+\.\d MB\))"},
        // Only the percentage is left.
        WidthCase{"Columns30", 30, R"(Writing out\.wav: \d{1,3}%)"}),
    support::caseName<WidthCase>);

// Something happens once the status line shows: the save fails, the run is interrupted, the
// terminal hangs up. The screen ends with exactly the lines a run without a terminal prints.
struct EventCase {
    std::string name;
    std::function<void(e2e::TerminalProcess&, const fs::path& dir)> act;
    bool ignoreHangUp;
    int exitStatus;  // -1: ended by signal
    int signal;
    std::vector<std::string> extraLines;  // after the entries' lines
    bool written;
    bool screenChecked;  // false once the terminal is gone
};
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalEventTest : public TerminalTest, public testing::WithParamInterface<EventCase> {};

TEST_P(TerminalEventTest, LeavesTheScreenAndTheFilesAsARunWithoutProgress) {
    const EventCase& c = GetParam();
    e2e::TerminalProcess terminal = start(c.ignoreHangUp);
    ASSERT_TRUE(terminal.waitForScreen("Writing out.wav: ", 120s))
        << "no status line: " << e2e::escaped(terminal.screen());
    c.act(terminal, dir_);
    const e2e::RunResult result = terminal.finish(120s);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result;
    EXPECT_EQ(result.signal, c.signal) << result;
    if (c.screenChecked) {
        std::vector<std::string> lines = lines_;
        lines.insert(lines.end(), c.extraLines.begin(), c.extraLines.end());
        EXPECT_EQ(screenLines(result.out), screenOf(lines)) << e2e::escaped(result.out);
        expectStatusLines(statusTexts(result.out));
    }
    std::set<std::string> after = before_;
    if (c.written) {
        after.insert("out.wav");
        EXPECT_EQ(contents("out.wav"), joined());
    }
    EXPECT_EQ(listing(), after) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Events, TerminalEventTest,
    testing::Values(
        // The last entry grows while the earlier ones are copied.
        EventCase{"SaveFails",
                  [](e2e::TerminalProcess&, const fs::path& dir) {
                      support::writeFile(dir / "e9.wav", pcmWave(samples(40'004, 10)));
                  },
                  false,
                  2,
                  0,
                  {"error: out.wav: e9.wav changed after it was read"},
                  false,
                  true},
        // Ctrl+C: the line is erased, and the run says why it ended.
        EventCase{"Interrupted",
                  [](e2e::TerminalProcess& terminal, const fs::path&) { terminal.signal(SIGINT); },
                  false,
                  -1,
                  SIGINT,
                  {"error: out.wav: interrupted; nothing was written"},
                  false,
                  true},
        // The terminal's window is closed: SIGHUP ends the run as it ends any run.
        EventCase{"HungUp",
                  [](e2e::TerminalProcess& terminal, const fs::path&) { terminal.hangUp(); },
                  false,
                  -1,
                  SIGHUP,
                  {},
                  false,
                  false},
        // Under nohup the run goes on: the status line stops, the output is written.
        EventCase{"HungUpWithTheHangUpIgnored",
                  [](e2e::TerminalProcess& terminal, const fs::path&) { terminal.hangUp(); },
                  true,
                  0,
                  0,
                  {},
                  true,
                  false}),
    support::caseName<EventCase>);

}  // namespace
