// The status line while the output is written: its text, when it is drawn (with a clock that moves
// only when told), and that it is gone from the screen whenever anything else is printed and
// whenever the save ends, however it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Messages.h"
#include "driver/Progress.h"
#include "driver/Run.h"
#include "os/ConsoleText.h"
#include "os/StatusLine.h"
#include "support/MemoryFileSystem.h"
#include "support/Screen.h"
#include "support/WavBuilder.h"

namespace {

using namespace std::chrono_literals;
using support::CapturingConsole;
using support::concat;
using support::MemoryFileSystem;
using support::pcmWave;
using support::samples;
using support::screenLines;

// A clock that moves only when told, or by step at every reading.
class FakeClock : public driver::Clock {
public:
    explicit FakeClock(std::chrono::milliseconds step = 0ms) : step_(step) {}
    TimePoint now() const override {
        const TimePoint reading = time_;
        time_ += step_;
        return reading;
    }
    void advanceTo(std::chrono::milliseconds sinceStart) { time_ = TimePoint{} + sinceStart; }

private:
    std::chrono::milliseconds step_;
    mutable TimePoint time_{};
};

// ---- The line's text ----

struct TextCase {
    std::string name;
    std::string output;
    std::uint64_t written;
    std::uint64_t total;
    std::chrono::milliseconds elapsed;
    std::size_t columns;
    std::string text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressTextTest, SaysHowFarAndFitsTheConsole) {
    const TextCase& c = GetParam();
    const std::string text =
        driver::progressText(c.output, c.written, c.total, c.elapsed, c.columns);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(os::columnsOf(text), c.columns);
}

const std::string longName = "/media/card/DCIM/2026-12-15 interview with the mayor/take-0004.wav";

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressTextTest,
    testing::Values(
        TextCase{"HalfWay", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 79,
                 "Writing out.wav: 50% (2150 of 4300 MB, 215 MB/s, about 10 s left)"},
        // Below 10 MB the amounts and below 10 MB/s the rate have a decimal; the time left is
        // rounded up.
        TextCase{"SmallAndSlow", "a.wav", 1'250'000, 5'000'000, 1s, 79,
                 "Writing a.wav: 25% (1.2 of 5.0 MB, 1.2 MB/s, about 3 s left)"},
        TextCase{"PartOfASecondLeftIsASecond", "a.wav", 1'000'000, 1'100'000, 2s, 79,
                 "Writing a.wav: 90% (1.0 of 1.1 MB, 0.5 MB/s, about 1 s left)"},
        TextCase{"GigabytesFrom10000Megabytes", "take.wav", 6'000'000'000, 12'345'678'901, 20s, 79,
                 "Writing take.wav: 48% (6.0 of 12.3 GB, 300 MB/s, about 22 s left)"},
        TextCase{"Complete", "out.wav", 4'300'000'000, 4'300'000'000, 20s, 79,
                 "Writing out.wav: 100% (4300 of 4300 MB, 215 MB/s, about 0 s left)"},
        TextCase{"ControlsAndBytesThatAreNotUtf8ShowAsQuestionMarks", "a\tb\x1b[2J\xff.wav",
                 2'150'000'000, 4'300'000'000, 10s, 79,
                 "Writing a?b?[2J?.wav: 50% (2150 of 4300 MB, 215 MB/s, about 10 s left)"},
        // Narrower: whole parts go from the right, the time left first, and no part is cut.
        TextCase{"TheTimeLeftGoesFirst", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 64,
                 "Writing out.wav: 50% (2150 of 4300 MB, 215 MB/s)"},
        TextCase{"ThenTheSpeed", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 47,
                 "Writing out.wav: 50% (2150 of 4300 MB)"},
        TextCase{"ThenTheSizes", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 37,
                 "Writing out.wav: 50%"},
        // Consoles of 80, 40 and 30 columns (the line keeps the last column free).
        TextCase{"At40Columns", "take.wav", 1'250'000, 5'000'000, 1s, 39,
                 "Writing take.wav: 25% (1.2 of 5.0 MB)"},
        TextCase{"At30Columns", "take.wav", 1'250'000, 5'000'000, 1s, 29, "Writing take.wav: 25%"},
        // The name is shortened in the middle only once every part is gone.
        TextCase{"ALongNameStaysWholeWhileItFitsAt80Columns", longName, 2'150'000'000,
                 4'300'000'000, 10s, 79,
                 "Writing /media/card/DCIM/2026-12-15 interview with the mayor/take-0004.wav: 50%"},
        TextCase{"ALongNameIsShortenedInTheMiddleAt40Columns", longName, 2'150'000'000,
                 4'300'000'000, 10s, 39, "Writing /media/card/...ke-0004.wav: 50%"},
        TextCase{"ALongNameIsShortenedInTheMiddleAt30Columns", longName, 2'150'000'000,
                 4'300'000'000, 10s, 29, "Writing /media/...04.wav: 50%"},
        // Two columns a character: the halves hold whole characters.
        TextCase{"WideCharactersCountTwice", "録音録音録音録音録音録音録音録音録音録音録音録音",
                 2'150'000'000, 4'300'000'000, 10s, 39, "Writing 録音録音録音...音録音録音: 50%"},
        TextCase{"DotsAreTheShortestName", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 16,
                 "Writing ...: 50%"},
        TextCase{"NothingWhereNotEvenTheDotsFit", "out.wav", 2'150'000'000, 4'300'000'000, 10s, 15,
                 ""},
        TextCase{"AShortNameNeedsNoDots", "a", 430'000'000, 4'300'000'000, 10s, 14,
                 "Writing a: 10%"}),
    [](const testing::TestParamInfo<TextCase>& param) { return param.param.name; });

// ---- When it is drawn ----

TEST(SaveProgress, NothingBeforeOneSecondThenAtMostFiveTimesASecond) {
    struct Step {
        std::chrono::milliseconds at;
        bool drawn;
    };
    const std::vector<Step> steps = {{0ms, false},   {500ms, false},  {999ms, false},
                                     {1000ms, true}, {1100ms, false}, {1199ms, false},
                                     {1200ms, true}, {1250ms, false}, {1400ms, true},
                                     {5000ms, true}, {5001ms, false}, {5200ms, true}};
    FakeClock clock;
    CapturingConsole console;
    console.statusWidth = 79;
    driver::SaveProgress progress(console, clock, "out.wav");
    std::size_t drawn = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        clock.advanceTo(step.at);
        progress.update(1'000'000 + static_cast<std::uint64_t>(step.at.count()), 9'000'000);
        if (step.drawn)
            ++drawn;
        ASSERT_EQ(console.drawn.size(), drawn);
    }
    // Each drawing says where the save is then.
    EXPECT_EQ(console.drawn.front(),
              "Writing out.wav: 11% (1.0 of 9.0 MB, 1.0 MB/s, about 8 s left)");
    EXPECT_TRUE(console.printed.empty());
    EXPECT_TRUE(console.warnings.empty());
}

struct EraseCase {
    std::string name;
    std::size_t statusWidth;
    std::chrono::milliseconds lastUpdate;
    bool finished;  // finish() was called; else the object just went, as when the save failed
    bool anyDrawn;
};
void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressEraseTest : public testing::TestWithParam<EraseCase> {};

// The screen ends as it began, with the cursor at the start of an empty line.
TEST_P(ProgressEraseTest, LeavesNothingOnTheScreen) {
    const EraseCase& c = GetParam();
    FakeClock clock;
    CapturingConsole console;
    console.statusWidth = c.statusWidth;
    {
        driver::SaveProgress progress(console, clock, "out.wav");
        clock.advanceTo(c.lastUpdate);
        progress.update(5'000'000, 10'000'000);
        EXPECT_EQ(console.drawn.size(), c.anyDrawn ? 1u : 0u);
        if (c.finished)
            progress.finish();
    }
    if (c.anyDrawn) {
        const std::string line = console.drawn.front();
        EXPECT_EQ(console.screen, "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
    } else {
        EXPECT_EQ(console.screen, "") << "not one byte";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProgressEraseTest,
    testing::Values(EraseCase{"Completed", 79, 1500ms, true, true},
                    EraseCase{"Failed", 79, 1500ms, false, true},
                    EraseCase{"ShortSave", 79, 900ms, true, false},
                    EraseCase{"ShortFailedSave", 79, 900ms, false, false},
                    // Not even "Writing ...: 50%" fits.
                    EraseCase{"ConsoleTooNarrow", 15, 5000ms, true, false},
                    // Standard error is a file or a pipe.
                    EraseCase{"NoInteractiveConsole", 0, 5000ms, true, false},
                    EraseCase{"NoInteractiveConsoleAndAFailure", 0, 5000ms, false, false}),
    [](const testing::TestParamInfo<EraseCase>& param) { return param.param.name; });

TEST(SaveProgress, ALinePrintedMeanwhileErasesTheStatusLineFirstAndTheNextUpdateRedrawsIt) {
    FakeClock clock;
    CapturingConsole console;
    console.statusWidth = 79;
    driver::SaveProgress progress(console, clock, "out.wav");
    clock.advanceTo(1000ms);
    progress.update(5'000'000, 10'000'000);
    console.warn("something");
    console.write("a line\n");
    EXPECT_EQ(screenLines(console.screen),
              (std::vector<std::string>{"warning: something", "a line", ""}));
    clock.advanceTo(1200ms);
    progress.update(6'000'000, 10'000'000);
    ASSERT_EQ(console.drawn.size(), 2u);
    EXPECT_EQ(screenLines(console.screen).back(), console.drawn.back());
    progress.finish();
    EXPECT_EQ(screenLines(console.screen),
              (std::vector<std::string>{"warning: something", "a line", ""}));
}

TEST(SaveProgress, ALineThatNoLongerFitsIsErasedAndDrawnAgainWhereItFits) {
    FakeClock clock;
    CapturingConsole console;
    console.statusWidth = 79;
    driver::SaveProgress progress(console, clock, "out.wav");
    clock.advanceTo(1000ms);
    progress.update(5'000'000, 10'000'000);
    ASSERT_EQ(console.drawn.size(), 1u);
    console.statusWidth = 15;  // the window was made narrower
    clock.advanceTo(1200ms);
    progress.update(6'000'000, 10'000'000);
    EXPECT_EQ(console.drawn.size(), 1u);
    EXPECT_EQ(screenLines(console.screen), std::vector<std::string>{""});
    console.statusWidth = 29;
    clock.advanceTo(1400ms);
    progress.update(7'000'000, 10'000'000);
    ASSERT_EQ(console.drawn.size(), 2u);
    EXPECT_EQ(console.drawn.back(), "Writing out.wav: 70%");
}

// ---- The status line itself ----

TEST(StatusLine, DrawsOverAWiderLineAndStopsForGoodOnceAWriteFails) {
    std::string bytes;
    bool failing = false;
    os::StatusLine line([&](std::string_view out) {
        if (failing)
            return false;
        bytes.append(out);
        return true;
    });
    line.show("a long line");
    line.show("short");
    EXPECT_EQ(bytes, "\ra long line\rshort      ");
    EXPECT_EQ(screenLines(bytes), std::vector<std::string>{"short"});
    EXPECT_EQ(line.columns(), 5u);

    failing = true;  // the terminal has hung up
    line.show("again");
    EXPECT_TRUE(line.broken());
    EXPECT_EQ(line.columns(), 0u);
    failing = false;
    line.show("and again");
    line.clear();
    EXPECT_EQ(bytes, "\ra long line\rshort      ") << "nothing after the failure";
}

// Text is cut between characters, wide ones taking two columns and a byte that is not UTF-8 one,
// and shortened in the middle keeping as much of each end as fits.
TEST(ConsoleText, CutsBetweenCharactersAndShortensInTheMiddle) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string head;
        std::string tail;
        std::string elided;
    };
    const std::string wide = "\xE6\x97\xA5";  // two columns
    const std::string accent = "\xC3\xA9";    // one column
    const Case cases[] = {
        {"abcdefghij", 7, "abcdefg", "defghij", "ab...ij"},
        {"abcdefghij", 10, "abcdefghij", "abcdefghij", "abcdefghij"},
        {"abcdefghij", 2, "ab", "ij", ".."},
        {wide + wide + "x" + wide + wide, 5, wide + wide + "x", "x" + wide + wide, "..."},
        {wide + wide + "x" + wide + wide, 8, wide + wide + "x" + wide, wide + "x" + wide + wide,
         wide + "..." + wide},
        {accent + "abc\xFF" + accent, 4, accent + "abc", "bc\xFF" + accent, accent + "..."},
        {accent + "abc\xFF" + accent, 5, accent + "abc\xFF", "abc\xFF" + accent,
         accent + "..." + accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.columns);
        EXPECT_EQ(os::headWithin(c.text, c.columns), c.head);
        EXPECT_EQ(os::tailWithin(c.text, c.columns), c.tail);
        EXPECT_EQ(os::elideMiddle(c.text, c.columns), c.elided);
        EXPECT_LE(os::columnsOf(os::elideMiddle(c.text, c.columns)), c.columns);
    }
}

// Every byte alone, then the cases around UTF-8's edges: a control byte (C0, DEL) or a byte that
// is not part of a well-formed sequence becomes \xNN; everything else, C1 characters, backslashes
// and quotes included, stays as it is.
TEST(ConsoleText, EscapesControlBytesAndBytesThatAreNotUtf8) {
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(value));
        EXPECT_EQ(os::escapedText(byte), value >= 0x20 && value < 0x7F ? byte : std::string(hex))
            << value;
    }
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.wav", "plain name.wav"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"a\r\nb\t\x7F", "a\\x0D\\x0Ab\\x09\\x7F"},
        {"back\\slash \"quoted\" 'single'", "back\\slash \"quoted\" 'single'"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"},
        {"\xC2\x9B", "\xC2\x9B"},                      // U+009B: valid UTF-8, kept
        {"caf\xC3", "caf\\xC3"},                       // cut short at the end
        {"\xC3(x", "\\xC3(x"},                         // a lead byte without its follower
        {"\xC0\x80", "\\xC0\\x80"},                    // an overlong NUL
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xE6\x97\x1B", "\\xE6\\x97\\x1B"},           // a control inside a sequence
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(os::escapedText(text), shown) << shown;
}

// What the handler that runs on an interruption finds: the status line as it may stand, erased
// once and never past the console's width, and the interrupted line once, while one is kept.
TEST(InterruptHandlerNotes, EraseTheStatusLineOnceAndSayTheInterruptionOnce) {
    char erase[os::maxStatusColumns + 2];
    EXPECT_EQ(os::takeStatusErase(erase, 2), 0u) << "nothing drawn";
    os::noteStatusShown(10, 40);
    ASSERT_EQ(os::takeStatusErase(erase, 2), 14u);
    EXPECT_EQ(std::string(erase, 14), "\r" + std::string(12, ' ') + "\r");
    EXPECT_EQ(os::takeStatusErase(erase, 2), 0u) << "erased already";
    os::noteStatusShown(40, 40);
    EXPECT_EQ(os::takeStatusErase(erase, 2), 42u) << "no wider than the console";
    os::noteStatusShown(5, 40);
    os::noteStatusShown(0, 0);
    EXPECT_EQ(os::takeStatusErase(erase, 0), 0u) << "erased by the console";

    EXPECT_EQ(os::takeInterruptedLine(), "");
    os::keepInterruptedLine("error: out.wav: interrupted; nothing was written", "\r\n");
    EXPECT_EQ(os::takeInterruptedLine(), "error: out.wav: interrupted; nothing was written\r\n");
    EXPECT_EQ(os::takeInterruptedLine(), "") << "said once";
    os::keepInterruptedLine("interrupted", "\n");
    os::dropInterruptedLine();
    EXPECT_EQ(os::takeInterruptedLine(), "") << "the output is in place";
    os::keepInterruptedLine(std::string(9000, 'x'), "\n");
    EXPECT_EQ(os::takeInterruptedLine(), "") << "too long to keep";
}

// ---- A whole run ----

struct RunProgressCase {
    std::string name;
    std::function<void(MemoryFileSystem&)> arrange;
    int status;
};
void PrintTo(const RunProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class RunProgressTest : public testing::TestWithParam<RunProgressCase> {};

// A save that takes seconds by the clock: the line is drawn while it lasts, and the screen then
// shows exactly the lines that a run without a terminal prints.
TEST_P(RunProgressTest, TheScreenEndsWithTheLinesOfARunWithoutATerminal) {
    const auto prepare = [&](MemoryFileSystem& files) {
        files.put("a.wav", pcmWave(samples(4000, 1)));
        files.put("b.wav", pcmWave(samples(4000, 2)));
        files.put("c.wav", pcmWave(samples(4000, 3)));
        files.put("list.txt", "a.wav\nb.wav\nc.wav\n");
        GetParam().arrange(files);
    };
    MemoryFileSystem quietFiles;
    prepare(quietFiles);
    CapturingConsole quiet;
    const FakeClock quietClock(600ms);
    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, quietFiles, quiet, quietClock),
              GetParam().status);
    EXPECT_EQ(quiet.screen, quiet.printed) << "no byte for a status line";

    MemoryFileSystem files;
    prepare(files);
    CapturingConsole console;
    console.statusWidth = 79;
    const FakeClock clock(600ms);  // every reading 0.6 s after the last
    EXPECT_EQ(driver::run({"list.txt", "out.wav"}, files, console, clock), GetParam().status);
    EXPECT_EQ(console.printed, quiet.printed);
    EXPECT_EQ(files.contents("out.wav"), quietFiles.contents("out.wav"));
    ASSERT_FALSE(console.drawn.empty());
    for (const std::string& drawn : console.drawn)
        EXPECT_TRUE(drawn.starts_with("Writing out.wav: ")) << drawn;
    EXPECT_EQ(screenLines(console.screen), screenLines(quiet.printed));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, RunProgressTest,
    testing::Values(RunProgressCase{"Written", [](MemoryFileSystem&) {}, 0},
                    // The write fails in the samples of c.wav, after the line was drawn.
                    RunProgressCase{"WriteFails",
                                    [](MemoryFileSystem& files) {
                                        files.writeFault = MemoryFileSystem::Fault{
                                            44 + 8000 + 100, "No space left on device"};
                                    },
                                    2}),
    [](const testing::TestParamInfo<RunProgressCase>& param) { return param.param.name; });

}  // namespace
