// End-to-end tests: run the brellix program on WAV files made here, in a fresh directory per
// test, and check what it prints, its exit status and the bytes it writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using e2e::entrySystemTextLine;
using e2e::exactLine;
using e2e::ExpectedLine;
using e2e::lineStartingEndingInSystemText;
using e2e::lineStartingWith;
using e2e::ranWith;
using e2e::systemTextLine;
using support::asBytes;
using support::Bytes;
using support::caseName;
using support::concat;
using support::ffmpegInfoList;
using support::Format;
using support::pcmWave;
using support::samples;
using support::WavBuilder;

// The text the C library gives for ENOENT. It is handed only to the matchers for system text, not
// to exactLine, since the wording is the system's and not the program's own.
const std::string noSuchFile = "No such file or directory";

// Fills a Format from its fields. Leaving extra out and passing an empty Bytes{} are different
// requests: with nothing, the fmt chunk has no extension part; with Bytes{}, the extension is
// there and empty, which makes the 18-byte fmt chunk that the layout tests ask for.
Format makeFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  std::optional<Bytes> extra = std::nullopt) {
    Format format;
    format.tag = tag;
    format.channels = channels;
    format.rate = rate;
    format.bits = bits;
    format.extra = std::move(extra);
    return format;
}

// The first count bytes as a new vector. The caller must keep count within bytes.size(), because
// the end iterator is computed without a check. The cast is there because iterator arithmetic
// takes a signed distance.
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Each test runs in its own new directory, removed at its end whatever the outcome.
class EndToEnd : public e2e::Workspace {
protected:
    // A fixture that overrides this must call it before it puts or lists files, as
    // SharedDirectoryLinks does, because the tests' paths start from the directory made here.
    void SetUp() override { makeDirectory("brellix-e2e"); }

    // Runs the program with the test's directory passed along, which is why tests can name files
    // as plain "list.txt" or "out.wav". The result is returned unjudged; the caller has to compare
    // it. Tests that need a pipe on standard input call e2e::runBrellix themselves, since the
    // options follow the time limit in its parameters.
    e2e::RunResult brellix(const std::vector<std::string>& args) const {
        return e2e::runBrellix(args, dir_);
    }

    // Three 16-bit stereo recordings a.wav, b.wav, c.wav and list.txt naming them.
    void putJoinSet() {
        // Writes the four files anew on each call, so a test that has replaced one of them can
        // call this again to get the starting state back, as OutputNamingAnEntryReplacesIt does in
        // each round.
        put("a.wav", pcmWave(a_));
        put("b.wav", pcmWave(b_));
        put("c.wav", pcmWave(c_));
        putText("list.txt", "a.wav\nb.wav\nc.wav\n");
    }

    // The sizes are in bytes and are multiples of 4, the block size of 16-bit stereo: 1000, 600
    // and 300 frames. So no entry of the join set has a partial block to drop, and the joined data
    // is 4000 + 2400 + 1200 = 7600 bytes. The different lengths and seeds let a comparison notice
    // entries that are swapped, repeated or left out.
    const Bytes a_ = samples(4000, 1);
    const Bytes b_ = samples(2400, 2);
    const Bytes c_ = samples(1200, 3);
};

// The lines a full join of the set prints. There are two for three entries because the first entry
// starts the output and gets no line of its own; only the entries appended to it are reported.
std::vector<ExpectedLine> bothAppended() {
    return {exactLine("Concatting file b.wav: ok."), exactLine("Concatting file c.wav: ok.")};
}

// ---- Arguments ----

const ExpectedLine usageLine = exactLine("Usage: Brellix.exe playlist.txt outfile.wav");

// One command line with the exit status and the exact lines it must give. The names keep to
// letters and digits because googletest accepts only those and underscores in the names of
// parameterised tests.
struct ArgumentsCase {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::vector<ExpectedLine> lines;
};
// googletest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages; without it a failing case would be shown as raw bytes. It has to stay in the namespace
// of the type it prints. The PrintTo functions of the other case types below serve the same end.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

// EndToEnd already descends from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second testing::Test base. The other
// parameterised fixtures here are built the same way.
class ArgumentsTest : public EndToEnd, public testing::WithParamInterface<ArgumentsCase> {};

// The join set is put in place first so that a command line accepted by mistake would find real
// recordings and leave an out.wav or extra.wav behind, which the comparison of the two listings
// would show.
TEST_P(ArgumentsTest, AnswerAndTouchNoFile) {
    putJoinSet();
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix(GetParam().args), GetParam().status, GetParam().lines));
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentsTest,
    testing::Values(
        ArgumentsCase{"None", {}, 1, {usageLine}},
        ArgumentsCase{"OnlyThePlaylist", {"list.txt"}, 1, {usageLine}},
        ArgumentsCase{"Three", {"list.txt", "out.wav", "extra.wav"}, 1, {usageLine}},
        ArgumentsCase{"Version", {"--version"}, 0, {exactLine("Brellix " BRELLIX_VERSION)}},
        ArgumentsCase{"VersionWithAName", {"--version", "extra"}, 1, {usageLine}},
        ArgumentsCase{"StrictWithOneName", {"--strict", "list.txt"}, 1, {usageLine}},
        ArgumentsCase{"AnOptionAfterTheNames", {"list.txt", "out.wav", "--strict"}, 1, {usageLine}},
        // What begins with "-" before the names and is no option is named.
        ArgumentsCase{"ShortHelp", {"-h"}, 1, {exactLine("error: unknown option -h"), usageLine}},
        ArgumentsCase{"HelpInCapitals",
                      {"--HELP"},
                      1,
                      {exactLine("error: unknown option --HELP"), usageLine}},
        ArgumentsCase{"VersionWithAValue",
                      {"--version=2", "list.txt", "out.wav"},
                      1,
                      {exactLine("error: unknown option --version=2"), usageLine}},
        ArgumentsCase{"StandardInputAlone", {"-"}, 1, {usageLine}}),
    caseName<ArgumentsCase>);

// The wording of the help is left open. What is fixed is the usage line at the top, the options at
// the start of their own lines, the two places where the manual is, and the rules that hold for
// printed lines in general.
TEST_F(EndToEnd, HelpPrintsTheUsageWhatBrellixDoesAndWhereTheManualIs) {
    const e2e::RunResult result = brellix({"--help"});
    ASSERT_EQ(result.exitStatus, 0) << result;
    const std::string end = e2e::lineEnd();
    ASSERT_TRUE(result.out.starts_with("Usage: Brellix.exe playlist.txt outfile.wav" + end))
        << result;
    // This must hold before the loop below runs. If the last line had no line end, find would
    // return npos, and npos plus the length of the line end wraps round to a small offset, so the
    // loop would start again near the beginning and not finish.
    ASSERT_TRUE(result.out.ends_with(end)) << result;
    std::vector<std::string> lines;
    // Cuts the output at each line end. For "ab\ncd\n" at goes 0, 3, 6: the lines are "ab" and
    // "cd", and the loop stops because 6 is the size. An empty line in the help becomes an empty
    // string and is counted too.
    for (std::size_t at = 0; at < result.out.size();) {
        const std::size_t stop = result.out.find(end, at);
        lines.push_back(result.out.substr(at, stop - at));
        at = stop + end.size();
    }
    EXPECT_GE(lines.size(), 4u);
    // An empty prefix fits any text, so as many open matchers are made as there are lines. That
    // leaves the check of how the output is divided into lines, without fixing the words.
    EXPECT_TRUE(e2e::printedLines(result.out,
                                  std::vector<ExpectedLine>(lines.size(), lineStartingWith(""))));
    // The line end and two spaces before the option, and the space after it, tie the match to an
    // entry in the list of options. A mention of --strict inside a sentence or in the usage line
    // would not satisfy it.
    for (const char* option : {"--strict", "--help", "--version"})
        EXPECT_NE(result.out.find(end + "  " + option + " "), std::string::npos) << option;
    EXPECT_NE(result.out.find("man brellix"), std::string::npos) << result;
    EXPECT_NE(result.out.find("brellix.html"), std::string::npos) << result;
    // Under wine, standard error also carries wine's own notes, so it is required to be empty only
    // where the program runs natively.
    if (!e2e::windowsPlatform()) {
        EXPECT_EQ(result.err, "");
    }
}

// ---- The playlist from standard input ----

struct StandardInputCase {
    // The input is a std::string and not a C string because the UTF-16 case holds zero bytes, at
    // which a C string would end.
    std::string name;
    std::string input;
};
void PrintTo(const StandardInputCase& c, std::ostream* os) {
    *os << c.name;
}

class StandardInputTest : public EndToEnd, public testing::WithParamInterface<StandardInputCase> {};

// UTF-16 little-endian code units of ASCII text.
std::string utf16le(const std::string& ascii) {
    // Puts the low byte first and a zero high byte after it, so "a." becomes 61 00 2E 00. This is
    // right for ASCII only, where a character is one byte and one code unit. No byte-order mark is
    // added; the case that uses this puts FF FE in front itself.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The decoy file "-" lists only c.wav. Were it read in place of the pipe, the run would have a
// single entry, print no line and write c.wav's samples alone, so both checks would fail.
TEST_P(StandardInputTest, IsReadLikeAPlaylistFile) {
    putJoinSet();
    putText("-", "c.wav\n");  // a file called "-" is not read
    e2e::StartOptions options;
    options.inputPipe = true;
    options.input = GetParam().input;
    ASSERT_TRUE(ranWith(e2e::runBrellix({"-", "out.wav"}, dir_, std::chrono::seconds(180), options),
                        0, bothAppended()));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, b_, c_})));
}

// What ls, find and dir write, and what PowerShell sends down a pipe: CR LF line ends, and with
// $OutputEncoding set to [Text.Encoding]::UTF8 a byte-order mark first (Windows PowerShell 5.1),
// or to [Text.Encoding]::Unicode UTF-16.
INSTANTIATE_TEST_SUITE_P(Spellings, StandardInputTest,
                         testing::Values(StandardInputCase{"LineFeeds", "a.wav\nb.wav\nc.wav\n"},
                                         StandardInputCase{"NoFinalLineEnd", "a.wav\nb.wav\nc.wav"},
                                         StandardInputCase{"CrLf", "a.wav\r\nb.wav\r\nc.wav\r\n"},
                                         StandardInputCase{"Utf8ByteOrderMarkAndCrLf",
                                                           "\xEF\xBB\xBF"
                                                           "a.wav\r\nb.wav\r\nc.wav\r\n"},
                                         StandardInputCase{
                                             "Utf16LittleEndian",
                                             "\xFF\xFE" + utf16le("a.wav\r\nb.wav\r\nc.wav\r\n")}),
                         caseName<StandardInputCase>);

// The pipe is asked for but options.input stays empty, so the program meets the end of its input
// at once. The message names the playlist "-", as it was given on the command line, and the run
// ends with status 2 before an output is made.
TEST_F(EndToEnd, StandardInputThatIsEmptyIsAnEmptyPlaylist) {
    putJoinSet();
    const auto before = listing();
    e2e::StartOptions options;
    options.inputPipe = true;
    EXPECT_TRUE(ranWith(e2e::runBrellix({"-", "out.wav"}, dir_, std::chrono::seconds(180), options),
                        2, {exactLine("error: -: the playlist is empty")}));
    EXPECT_EQ(listing(), before);
}

// A file called "-" is named with its directory.
TEST_F(EndToEnd, AFileCalledDashIsNamedWithItsDirectory) {
    // The file and the pipe hold different playlists so that the result tells which was read: the
    // file gives a and c and one line for c.wav, the pipe would give b.wav alone and no line. On
    // Windows the backslash spelling runs second and replaces the out.wav of the first round.
    putJoinSet();
    putText("-", "a.wav\nc.wav\n");
    std::vector<std::string> names = {"./-"};
    if (e2e::windowsPlatform())
        names.push_back(".\\-");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        e2e::StartOptions options;
        options.inputPipe = true;
        options.input = "b.wav\n";
        ASSERT_TRUE(
            ranWith(e2e::runBrellix({name, "out.wav"}, dir_, std::chrono::seconds(180), options), 0,
                    {exactLine("Concatting file c.wav: ok.")}));
        EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, c_})));
    }
}

// Entries are joined as their lines arrive: a pipeline's first names are at work before its last
// are written.
TEST_F(EndToEnd, StandardInputIsReadAsItArrives) {
    // The proof is in the order of steps: c.wav is held back, with the pipe open, until the line
    // for b.wav has been seen. A program that first read its playlist to the end would print
    // nothing while the test waits, and early would be false.
    putJoinSet();
    e2e::RunResult result;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        e2e::StartOptions options;
        options.inputPipe = true;
        e2e::Process process(e2e::brellixArgv({"-", "out.wav"}), dir_, options);
        process.writeInput("a.wav\nb.wav\n");
        const bool early =
            process.waitForOutput("Concatting file b.wav: ok.", std::chrono::seconds(120));
        process.writeInput("c.wav\n");
        process.closeInput();
        // The process is collected on every attempt, also when the wait has failed. An attempt
        // counts as not started only when it printed nothing and ended with another status than 0;
        // then the loop makes a new process, up to three in all.
        result = process.finish(std::chrono::seconds(120));
        // Under wine a start now and then fails before the program runs, printing nothing.
        if (!result.out.empty() || result.exitStatus == 0 || attempt == 3) {
            // The timing is judged here, once an attempt is accepted, and not right after the
            // wait, so that a start that failed under wine is not reported as late reading. The
            // third attempt is judged whatever it gave. The checks after the loop use the result
            // of the attempt accepted here.
            EXPECT_TRUE(early) << "b.wav was not joined before the playlist ended: " << result;
            break;
        }
    }
    EXPECT_TRUE(ranWith(result, 0, bothAppended()));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, b_, c_})));
}

// Names beyond ASCII reach the files as UTF-8, as PowerShell 7 sends them (its $OutputEncoding is
// UTF-8). Windows PowerShell 5.1 sends ASCII unless told otherwise: every other character becomes
// "?", which names no file. A legacy code page ($OutputEncoding = [Text.Encoding]::Default) is
// read on Windows as a playlist file in it is.
TEST_F(EndToEnd, NamesBeyondAsciiOnStandardInput) {
    // The playlists reach the program as bytes through the pipe, while the files are made under
    // their UTF-8 names, so an entry is found only if its bytes are understood as the right
    // characters. The line printed for it is expected in UTF-8 whatever the input's encoding was.
    const std::string first = "録音1.wav";
    const std::string second = "Aufnahme ü.wav";
    put(first, pcmWave(a_));
    put(second, pcmWave(b_));
    struct Case {
        std::string name;
        std::string input;
        ExpectedLine line;
        Bytes output;
    };
    // In the question mark case the second name matches no file, so it is reported and skipped
    // like any later entry that is missing: the status is still 0 and the output holds the first
    // recording only.
    std::vector<Case> cases = {
        {"Utf8", first + "\r\n" + second + "\r\n", exactLine("Concatting file " + second + ": ok."),
         pcmWave(concat({a_, b_}))},
        {"AsciiQuestionMarks", first + "\r\nAufnahme ?.wav\r\n",
         entrySystemTextLine("Concatting file Aufnahme ?.wav: error: ", noSuchFile), pcmWave(a_)}};
    if (e2e::windowsPlatform()) {
        // The byte FC cannot stand alone in UTF-8, so this entry is read in the ANSI code page,
        // while the line before it in the same playlist is valid UTF-8 and is read as that. The
        // case therefore also fixes that the choice is made for each entry and not for the whole
        // playlist.
        cases.push_back({"Ansi", first + "\r\nAufnahme \xFC.wav\r\n",
                         exactLine("Concatting file " + second + ": ok."),
                         pcmWave(concat({a_, b_}))});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::StartOptions options;
        options.inputPipe = true;
        options.input = c.input;
        ASSERT_TRUE(
            ranWith(e2e::runBrellix({"-", "out.wav"}, dir_, std::chrono::seconds(180), options), 0,
                    {c.line}));
        EXPECT_EQ(contents("out.wav"), c.output);
    }
}

// ---- Playlist bytes that the line rules leave out: a warning each, the rest as before ----

struct SkippedBytesCase {
    // Lines and warnings are kept apart because they are checked apart: lines are what the join
    // reports, warnings are what is said about the playlist's bytes. A case with no warnings
    // requires that there are none, as PlainPlaylist does.
    std::string name;
    std::string playlist;
    bool onStandardInput;  // through a pipe, else list.txt
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    // One letter for each entry in the order of the output: "ab" stands for a_ followed by b_,
    // 6400 bytes of samples.
    std::string joined;  // the entries in the output, of a, b and c
};
void PrintTo(const SkippedBytesCase& c, std::ostream* os) {
    *os << c.name;
}

class SkippedBytesTest : public EndToEnd, public testing::WithParamInterface<SkippedBytesCase> {
protected:
    // Builds the expected file from the letters. A letter other than a or b is taken as c, so a
    // case must use only these three. The header is made once, for the joined bytes, as the
    // program's output has one header.
    Bytes joinedOf(const std::string& names) const {
        Bytes joined;
        for (char name : names) {
            const Bytes& part = name == 'a' ? a_ : name == 'b' ? b_ : c_;
            joined.insert(joined.end(), part.begin(), part.end());
        }
        return pcmWave(joined);
    }
};

// The same playlist bytes can go in by either way, and the name the program uses for the playlist
// goes with it: "-" for the pipe and list.txt for the file. The expected warnings start with that
// name, so a case's warnings must agree with its onStandardInput.
TEST_P(SkippedBytesTest, WarnsAndJoinsTheEntriesAsBefore) {
    const SkippedBytesCase& c = GetParam();
    putJoinSet();
    e2e::StartOptions options;
    std::string playlist = "list.txt";
    if (c.onStandardInput) {
        options.inputPipe = true;
        options.input = c.playlist;
        playlist = "-";
    } else {
        putText("list.txt", c.playlist);
    }
    std::vector<ExpectedLine> lines;
    for (const std::string& line : c.lines) lines.push_back(exactLine(line));
    EXPECT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({playlist, "out.wav"}, dir_, std::chrono::seconds(180), options), 0, lines,
        c.warnings));
    EXPECT_EQ(contents("out.wav"), joinedOf(c.joined));
}

// Exactly 510 characters: 1 for the dot, 504 slashes and 5 for "b.wav". With "c.wav" straight
// after it the playlist line has 515, so the cut after 510 falls between the two names and both
// pieces name files that exist. Changing the count of slashes would move the cut into a name.
const std::string longB = "." + std::string(504, '/') + "b.wav";

// The part of the warning that follows the playlist's name and line number, so that the cases for
// the pipe and for the file share one wording.
const std::string nulWarning =
    ": a NUL byte ends the name; the rest of the line is ignored (one name per line, no NUL "
    "separators)";

// Strings with a NUL are made with their length, since the constructor from a C string would stop
// at the first one: three names of 5 characters and a NUL make 18 bytes. That whole input is one
// line, so a.wav is its only entry and no line is printed. In the CtrlZ case the 9 bytes are CR
// LF, c.wav and CR LF. Where only a line end follows the Ctrl-Z, no name is lost and no warning is
// given.
INSTANTIATE_TEST_SUITE_P(
    Playlist, SkippedBytesTest,
    testing::Values(
        SkippedBytesCase{"PlainPlaylist",
                         "a.wav\r\nb.wav\n\nc.wav",
                         false,
                         {"Concatting file b.wav: ok.", "Concatting file c.wav: ok."},
                         {},
                         "abc"},
        // find . -name '*.wav' -print0 | brellix - out.wav
        SkippedBytesCase{"NulSeparatedNamesOnStandardInput",
                         std::string("a.wav\0b.wav\0c.wav\0", 18),
                         true,
                         {},
                         {"-: line 1" + nulWarning},
                         "a"},
        SkippedBytesCase{"NulInALaterLine",
                         std::string("a.wav\nb.wav\0junk\r\nc.wav\n", 24),
                         false,
                         {"Concatting file b.wav: ok.", "Concatting file c.wav: ok."},
                         {"list.txt: line 2" + nulWarning},
                         "abc"},
        SkippedBytesCase{"CtrlZ",
                         "a.wav\nb.wav\x1A\r\nc.wav\r\n",
                         false,
                         {"Concatting file b.wav: ok."},
                         {"list.txt: line 2: reading stops at a Ctrl-Z (0x1A) byte; the 9 bytes "
                          "after it are ignored"},
                         "ab"},
        SkippedBytesCase{"CtrlZBeforeLineEndsOnlyOnStandardInput",
                         "a.wav\r\nb.wav\r\n\x1A\r\n",
                         true,
                         {"Concatting file b.wav: ok."},
                         {},
                         "ab"},
        // 510 characters that name b.wav (repeated slashes count as one), then c.wav.
        SkippedBytesCase{"LongLine",
                         "a.wav\n" + longB + "c.wav\n",
                         false,
                         {"Concatting file " + longB + ": ok.", "Concatting file c.wav: ok."},
                         {"list.txt: line 2 is longer than 510 characters; it is read as 2 names"},
                         "abc"}),
    caseName<SkippedBytesCase>);

// The bytes after a Ctrl-Z are counted as a pipe delivers them, to its end.
TEST_F(EndToEnd, BytesAfterACtrlZAreCountedToTheEndOfAPipe) {
    putJoinSet();
    e2e::StartOptions options;
    options.inputPipe = true;
    e2e::Process process(e2e::brellixArgv({"-", "out.wav"}), dir_, options);
    // The literal is split after \x1A because c is a hexadecimal digit: written together, the
    // escape would take the c of c.wav into its value.
    process.writeInput(
        "a.wav\nb.wav\x1A"
        "c.wav\n");
    // Time for the program to meet the Ctrl-Z before the rest comes (the count is the same if not).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // This is more than a Linux pipe holds by default (65,536 bytes), so the bytes cannot all wait
    // in the pipe: the program has to go on reading after the Ctrl-Z. The count it must report is
    // 6 for "c.wav" and its line feed, 70,000 here, and 2 for the last CR LF: 70,008.
    process.writeInput(std::string(70'000, 'z'));
    process.writeInput("\r\n");
    process.closeInput();
    EXPECT_TRUE(e2e::ranWithWarnings(
        process.finish(std::chrono::seconds(180)), 0, {exactLine("Concatting file b.wav: ok.")},
        {"-: line 2: reading stops at a Ctrl-Z (0x1A) byte; the 70008 bytes after it are "
         "ignored"}));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, b_})));
}

// ---- Interrupted: Ctrl+C (SIGINT; under wine the console's Ctrl+C event) ----

// Before anything is written, while the playlist still comes through a pipe: the run says so on
// standard error and ends, writing nothing.
TEST_F(EndToEnd, CtrlCSaysThatNothingWasWritten) {
    // The pipe is left open and c.wav is not sent, so the program is still waiting for entries
    // when the interrupt comes and has not reached the save.
    putJoinSet();
    const auto before = listing();
    e2e::StartOptions options;
    options.inputPipe = true;
    e2e::Process process(e2e::brellixArgv({"-", "out.wav"}), dir_, options);
    process.writeInput("a.wav\nb.wav\n");
    // Waiting for this line makes sure that the program has started and has joined an entry before
    // it is interrupted; a signal sent at once could arrive during its start. If the line does not
    // come, the process is finished with a short limit so that its output can be shown.
    ASSERT_TRUE(process.waitForOutput("Concatting file b.wav: ok.", std::chrono::seconds(120)))
        << process.finish(std::chrono::seconds(1));
    ASSERT_TRUE(process.signal(SIGINT));
    const e2e::RunResult result = process.finish(std::chrono::seconds(120));

    EXPECT_FALSE(result.timedOut) << result;
    EXPECT_TRUE(e2e::printedLines(result.out, {exactLine("Concatting file b.wav: ok.")}));
    const std::string line = "error: out.wav: interrupted; nothing was written" + e2e::lineEnd();
    if (e2e::windowsPlatform()) {
        // Among wine's own notes; the status is Windows' own for a process ended by Ctrl+C,
        // STATUS_CONTROL_C_EXIT, of which a POSIX parent sees the low byte.
        EXPECT_NE(result.err.find(line), std::string::npos) << result;
        // A wait status carries only the lowest 8 bits of an exit code, so C000013A arrives as 3A,
        // which is 58.
        EXPECT_EQ(result.exitStatus, 0xC000013A & 0xFF) << result;
    } else {
        // The program must end by the signal itself and not by an ordinary exit with some status,
        // so that a shell or script that started it sees that it was interrupted. Off Windows the
        // message has to be the whole of standard error.
        EXPECT_EQ(result.signal, SIGINT) << result;
        EXPECT_EQ(result.err, line);
    }
    EXPECT_EQ(listing(), before);
}

// ---- Joining ----

struct PlaylistCase {
    std::string name;
    std::string playlist;
};
void PrintTo(const PlaylistCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaylistSpellingTest : public EndToEnd, public testing::WithParamInterface<PlaylistCase> {};

// The playlists in this suite differ only in line ends, blank lines and a byte-order mark, so one
// set of expectations serves them all: the same three entries, the same lines and the same bytes.
TEST_P(PlaylistSpellingTest, JoinsTheThreeEntriesInOrder) {
    putJoinSet();
    putText("list.txt", GetParam().playlist);
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, bothAppended()));

    const Bytes out = contents("out.wav");
    // For the join set this is 7600. The file is then 7644 bytes, of which 44 are the header; the
    // RIFF size at offset 4 is 7636, the file without its first 8 bytes, and the data size at
    // offset 40 is 7600.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(a_.size() + b_.size() + c_.size());
    // The size is asserted first because the next checks read at offsets 4 and 40, which a shorter
    // file might not have. The two size fields are checked by themselves so that a wrong one is
    // reported as a number and not only as a difference between two long byte vectors.
    ASSERT_EQ(out.size(), 44 + dataSize);
    EXPECT_EQ(support::getU32(out, 4), 36 + dataSize);
    EXPECT_EQ(support::getU32(out, 40), dataSize);
    EXPECT_EQ(out, pcmWave(concat({a_, b_, c_})));
    // The exact set of names also shows that no temporary file is left beside the output after a
    // successful save.
    EXPECT_EQ(listing(), (std::set<std::string>{"a.wav", "b.wav", "c.wav", "list.txt", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, PlaylistSpellingTest,
    testing::Values(PlaylistCase{"LineFeeds", "a.wav\nb.wav\nc.wav\n"},
                    PlaylistCase{"NoFinalLineEnd", "a.wav\nb.wav\nc.wav"},
                    PlaylistCase{"CrLf", "a.wav\r\nb.wav\r\nc.wav\r\n"},
                    PlaylistCase{"BlankLines", "a.wav\n\nb.wav\n\n\nc.wav\n\n"},
                    PlaylistCase{"BlankCrLfLines", "a.wav\r\n\r\nb.wav\r\nc.wav"},
                    PlaylistCase{"ByteOrderMark",
                                 "\xEF\xBB\xBF"
                                 "a.wav\nb.wav\nc.wav\n"}),
    caseName<PlaylistCase>);

// A playlist of one name has nothing to append, so there is no line to print, and for a recording
// already in the canonical layout the output equals the input byte for byte. The output is removed
// after each round, so each spelling has to make it again.
TEST_F(EndToEnd, OneEntryIsWrittenUnchangedAndNothingIsPrinted) {
    const Bytes canonical = pcmWave(a_);
    put("a.wav", canonical);
    for (const std::string playlist : {"a.wav", "a.wav\n", "a.wav\r\n"}) {
        SCOPED_TRACE(e2e::escaped(playlist));
        putText("list.txt", playlist);
        ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, {}));
        EXPECT_EQ(contents("out.wav"), canonical);
        fs::remove(at("out.wav"));
    }
}

// ---- Later entries that cannot be appended are reported and skipped ----

struct SkippedEntryCase {
    // What stands at b.wav, and the line that must report it. The function gets the full path of
    // the entry, with nothing there when it is called.
    std::string name;
    std::function<void(const fs::path& entry)> make;
    ExpectedLine line;
};
void PrintTo(const SkippedEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class SkippedEntryTest : public EndToEnd, public testing::WithParamInterface<SkippedEntryCase> {};

// The bad entry is in the middle on purpose. The line for c.wav and the joined a and c show that
// the run goes on after the failure, and the status is still 0. The good b.wav that putJoinSet
// wrote has to be removed first, since some cases need a directory there or nothing at all.
TEST_P(SkippedEntryTest, ReportsTheEntryAndJoinsTheOthers) {
    putJoinSet();
    fs::remove(at("b.wav"));
    GetParam().make(at("b.wav"));
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0,
                        {GetParam().line, exactLine("Concatting file c.wav: ok.")}));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, c_})));
}

// A complete recording of 100 whole blocks in the given format, so that the format is the only
// reason to refuse it. The size follows the block: 200 bytes for 16-bit mono, 600 for 24-bit
// stereo.
Bytes wrongFormat(const Format& format) {
    return pcmWave(samples(format.align() * 100, 7), format);
}

// The Mono, Rate48000 and TwentyFourBit cases differ from the first recording in one property
// each, so the message must name that one. The float case differs in its tag and in its sample
// size, 32 bits against 16, and is expected to be reported for the tag, so the tag has to be
// compared before the size.
INSTANTIATE_TEST_SUITE_P(
    Entries, SkippedEntryTest,
    testing::Values(
        SkippedEntryCase{"Missing", [](const fs::path&) {},
                         entrySystemTextLine("Concatting file b.wav: error: ", noSuchFile)},
        SkippedEntryCase{
            "FloatFormatTag",
            [](const fs::path& p) {
                support::writeFile(p, wrongFormat(makeFormat(3, 2, 44100, 32)));
            },
            exactLine("Concatting file b.wav: error: Can't concatenate waves with different "
                      "format tags")},
        SkippedEntryCase{
            "Mono",
            [](const fs::path& p) {
                support::writeFile(p, wrongFormat(makeFormat(1, 1, 44100, 16)));
            },
            exactLine("Concatting file b.wav: error: Can't concatenate waves with different "
                      "channel counts (1 channel; the first has 2 channels)")},
        SkippedEntryCase{
            "Rate48000",
            [](const fs::path& p) {
                support::writeFile(p, wrongFormat(makeFormat(1, 2, 48000, 16)));
            },
            exactLine("Concatting file b.wav: error: Can't concatenate waves with different "
                      "sample rates (48000 Hz; the first has 44100 Hz)")},
        SkippedEntryCase{
            "TwentyFourBit",
            [](const fs::path& p) {
                support::writeFile(p, wrongFormat(makeFormat(1, 2, 44100, 24)));
            },
            exactLine("Concatting file b.wav: error: Can't concatenate waves with different "
                      "sample sizes (24 bits; the first has 16 bits)")},
        SkippedEntryCase{"Directory", [](const fs::path& p) { fs::create_directory(p); },
                         exactLine("Concatting file b.wav: error: is a directory, not a WAV file")},
        SkippedEntryCase{"TextFile",
                         [](const fs::path& p) {
                             support::writeFile(p, asBytes("just some words, no sound\n"));
                         },
                         lineStartingWith("Concatting file b.wav: error: not a WAV file: ")}),
    caseName<SkippedEntryCase>);

// ---- Layouts written by real tools ----

struct LayoutCase {
    // A way to lay out a recording: build makes the whole file from a format and the sample bytes,
    // and the test calls it for the three entries. All three therefore hold the same extra chunks,
    // yet the warnings name a.wav alone.
    std::string name;
    Format format;
    std::function<Bytes(const Format&, const Bytes& sampleBytes)> build;
    std::vector<std::string> warnings = {};  // about the first recording's chunks left out
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutTest : public EndToEnd, public testing::WithParamInterface<LayoutCase> {};

// The data sizes are whole blocks of the format, so nothing is dropped at the seams: with 6-byte
// blocks they are 3600, 1800 and 900 bytes. The output is checked with holdsSamples and not
// against pcmWave, because these layouts carry further chunks and longer fmt chunks, and only the
// format and the samples are fixed here.
TEST_P(LayoutTest, JoinsTheSampleBytesExactly) {
    const Format& format = GetParam().format;
    const Bytes first = samples(format.align() * 600u, 11);
    const Bytes second = samples(format.align() * 300u, 12);
    const Bytes third = samples(format.align() * 150u, 13);
    put("a.wav", GetParam().build(format, first));
    put("b.wav", GetParam().build(format, second));
    put("c.wav", GetParam().build(format, third));
    putText("list.txt", "a.wav\nb.wav\nc.wav\n");

    ASSERT_TRUE(
        ranWithWarnings(brellix({"list.txt", "out.wav"}), 0, bothAppended(), GetParam().warnings));
    EXPECT_TRUE(e2e::holdsSamples(contents("out.wav"), format, concat({first, second, third})));
}

// The default Format is 16-bit stereo PCM at 44,100 Hz without an extension, the same that the
// join set uses. The formats below it are the ones whose fmt chunk is longer than 16 bytes.
const Format pcm16Stereo{};
const Format pcm16StereoFmt18 = makeFormat(1, 2, 44100, 16, Bytes{});
const Format extensible24 = makeFormat(0xFFFE, 2, 44100, 24, support::extensibleExtra(24, 0x3));
const Format floatFmt18 = makeFormat(3, 2, 44100, 32, Bytes{});

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    testing::Values(
        LayoutCase{"ListBeforeData", pcm16Stereo,
                   [](const Format& f, const Bytes& s) {
                       return WavBuilder().fmt(f).chunk("LIST", ffmpegInfoList()).data(s).bytes();
                   }},
        LayoutCase{"OddChunkWithPadBeforeData",
                   pcm16Stereo,
                   [](const Format& f, const Bytes& s) {
                       // Five bytes is an odd length, and RIFF puts a pad byte after such a chunk
                       // that its size field does not count. A reader that steps on by the size
                       // alone would look for the data chunk one byte too early.
                       return WavBuilder().fmt(f).chunk("zzzz", {1, 2, 3, 4, 5}).data(s).bytes();
                   },
                   {"a.wav: its \"zzzz\" chunk is left out (it would not hold for the joined "
                    "recording)"}},
        LayoutCase{
            "EighteenByteFmt", pcm16StereoFmt18,
            [](const Format& f, const Bytes& s) { return WavBuilder().fmt(f).data(s).bytes(); }},
        LayoutCase{"Extensible24WithFact", extensible24,
                   [](const Format& f, const Bytes& s) {
                       // The fact chunk counts sample frames and not bytes, so the byte count is
                       // divided by the block size: 3600 bytes in 6-byte blocks are 600 frames.
                       // This count is right for one input only; the joined recording has the sum
                       // of three.
                       const auto frames = static_cast<std::uint32_t>(s.size() / f.align());
                       return WavBuilder().fmt(f).fact(frames).data(s).bytes();
                   }},
        LayoutCase{"FloatWithFactAndPeak",
                   floatFmt18,
                   [](const Format& f, const Bytes& s) {
                       const auto frames = static_cast<std::uint32_t>(s.size() / f.align());
                       return WavBuilder()
                           .fmt(f)
                           .fact(frames)
                           .chunk("PEAK", samples(24, 5))
                           .data(s)
                           .bytes();
                   },
                   {"a.wav: its \"PEAK\" chunk is left out (it would not hold for the joined "
                    "recording)"}},
        LayoutCase{"ChunksAfterData",
                   pcm16Stereo,
                   [](const Format& f, const Bytes& s) {
                       // Here the chunks follow the samples, so the end of the samples must come
                       // from the data chunk's size and not from the end of the file. Otherwise
                       // the bytes of LIST and zzzz would be joined in as sound. The expected
                       // warning is about zzzz only; LIST gets none.
                       return WavBuilder()
                           .fmt(f)
                           .data(s)
                           .chunk("LIST", ffmpegInfoList())
                           .chunk("zzzz", {9, 9, 9})
                           .bytes();
                   },
                   {"a.wav: its \"zzzz\" chunk is left out (it would not hold for the joined "
                    "recording)"}}),
    caseName<LayoutCase>);

// Files made by sox or ffmpeg are joined, and the result opens in ffprobe and sox with the
// summed sample count.
struct ToolCase {
    // The command returns the arguments that make a file with the tool. Variant 0 and 1 must give
    // recordings of one format but with different length and pitch, so that the join is allowed
    // and a wrong order still shows.
    std::string name;
    std::string tool;
    std::function<std::vector<std::string>(const std::string& file, int variant)> command;
};
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

class ToolMadeTest : public EndToEnd, public testing::WithParamInterface<ToolCase> {
protected:
    // The sample frame count that tool reports for file; nothing when it fails.
    std::optional<std::uint64_t> framesBy(const std::string& tool, const std::string& file) {
        // The two tools print the count differently, but both give one number: ffprobe is told to
        // leave out the key and the section around the value, and for a WAV file its duration_ts
        // counts sample frames. sox --i -s prints the samples of one channel, which is the same
        // count.
        std::vector<std::string> argv;
        if (tool == "ffprobe") {
            argv = {"ffprobe",
                    "-v",
                    "error",
                    "-select_streams",
                    "a:0",
                    "-show_entries",
                    "stream=duration_ts",
                    "-of",
                    "default=nw=1:nk=1",
                    file};
        } else {
            argv = {"sox", "--i", "-s", file};
        }
        const e2e::RunResult result = e2e::run(argv, dir_);
        if (result.exitStatus != 0 || result.out.empty())
            return std::nullopt;
        // stoull stops at the line end after the number, so the output needs no trimming. It
        // throws when the text does not start with a number, and that becomes an empty result, on
        // which the test's assertion fails with the checker's name in the trace.
        try {
            return std::stoull(result.out);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

TEST_P(ToolMadeTest, JoinsAndOpensWithTheSummedSampleCount) {
    if (!e2e::onPath(GetParam().tool))
        GTEST_SKIP() << GetParam().tool << " is not installed";
    // The tool that makes the inputs and the tools that check the output are looked up separately:
    // without the first the case cannot run at all, while a checker that is absent is left out.
    std::vector<std::string> checkers;
    for (const std::string tool : {"ffprobe", "sox"}) {
        if (e2e::onPath(tool))
            checkers.push_back(tool);
    }
    for (const auto& [file, variant] : {std::pair{"a.wav", 0}, std::pair{"b.wav", 1}}) {
        const e2e::RunResult made = e2e::run(GetParam().command(file, variant), dir_);
        ASSERT_EQ(made.exitStatus, 0) << made;
    }
    putText("list.txt", "a.wav\nb.wav\n");
    ASSERT_TRUE(
        ranWith(brellix({"list.txt", "out.wav"}), 0, {exactLine("Concatting file b.wav: ok.")}));

    // The output's samples are the inputs' sample bytes one after the other.
    std::vector<e2e::ChunkInfo> chunks;
    const Bytes first = contents("a.wav");
    const Bytes second = contents("b.wav");
    const Bytes out = contents("out.wav");
    // One vector serves the three walks, so the chunks of a file have to be taken out before the
    // next file is walked; moving the calls of onlyChunk to the end would look into the wrong
    // file.
    ASSERT_TRUE(e2e::walkRiff(first, chunks));
    const auto firstFmt = e2e::onlyChunk(first, chunks, "fmt ");
    const auto firstData = e2e::onlyChunk(first, chunks, "data");
    ASSERT_TRUE(e2e::walkRiff(second, chunks));
    const auto secondData = e2e::onlyChunk(second, chunks, "data");
    ASSERT_TRUE(e2e::walkRiff(out, chunks));
    const auto outFmt = e2e::onlyChunk(out, chunks, "fmt ");
    const auto outData = e2e::onlyChunk(out, chunks, "data");
    // The comparisons below dereference these, so a chunk that is absent has to end the test here.
    ASSERT_TRUE(firstFmt && firstData && secondData && outFmt && outData);
    // Only the first 16 bytes are compared: tag, channels, rate, bytes per second, block size and
    // bits, which every fmt chunk has. An extension after them is left out of the comparison.
    EXPECT_EQ(firstBytes(*outFmt, 16), firstBytes(*firstFmt, 16));
    EXPECT_EQ(*outData, concat({*firstData, *secondData}));

    for (const auto& checker : checkers) {
        SCOPED_TRACE(checker);
        const auto a = framesBy(checker, "a.wav");
        const auto b = framesBy(checker, "b.wav");
        const auto joined = framesBy(checker, "out.wav");
        ASSERT_TRUE(a && b && joined);
        // Without these two, a checker that reported 0 for the three files would pass, since 0
        // equals 0 + 0.
        EXPECT_GT(*a, 0u);
        EXPECT_GT(*b, 0u);
        EXPECT_EQ(*joined, *a + *b);
    }
    // The skip comes last so that the checks of the bytes above have been made in any case. With
    // sox as the maker there is always a checker, as sox itself is one, so this concerns only the
    // ffmpeg case.
    if (checkers.empty())
        GTEST_SKIP() << "neither ffprobe nor sox is installed";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolMadeTest,
    testing::Values(
        // sox writes 24-bit as WAVE_FORMAT_EXTENSIBLE with a fact chunk.
        ToolCase{"Sox24BitExtensible", "sox",
                 [](const std::string& file, int variant) -> std::vector<std::string> {
                     // The s after the length means samples, so the two files have 3000 and 1234
                     // frames whatever the rate, and the output must have 4234. The -n stands for
                     // no input file: the sound comes from synth.
                     return {"sox",
                             "-r",
                             "8000",
                             "-n",
                             "-b",
                             "24",
                             "-c",
                             "2",
                             file,
                             "synth",
                             variant == 0 ? "3000s" : "1234s",
                             "sine",
                             variant == 0 ? "440" : "880"};
                 }},
        // ffmpeg puts a LIST chunk before the data.
        ToolCase{"Ffmpeg16BitWithList", "ffmpeg",
                 [](const std::string& file, int variant) -> std::vector<std::string> {
                     // At 8000 samples a second, 0.5 and 0.3 seconds make 4000 and 2400 frames.
                     // The -ac 2 makes the generated mono tone stereo, and -y lets ffmpeg write
                     // without asking.
                     return {"ffmpeg",
                             "-v",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             variant == 0 ? "sine=frequency=440:sample_rate=8000:duration=0.5"
                                          : "sine=frequency=660:sample_rate=8000:duration=0.3",
                             "-ac",
                             "2",
                             "-c:a",
                             "pcm_s16le",
                             file};
                 }}),
    caseName<ToolCase>);

// ---- Odd data sizes ----

struct OddSizeCase {
    // Sizes and kept go together by index: an entry is made with sizes[i] bytes of samples, of
    // which the output must hold the first kept[i]. Both lists need the same length, and kept[i]
    // may not be larger than sizes[i].
    std::string name;
    Format format;
    std::vector<std::size_t> sizes;  // each entry's data size
    std::vector<std::size_t> kept;   // how many of each entry's bytes the output holds
};
void PrintTo(const OddSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class OddSizeTest : public EndToEnd, public testing::WithParamInterface<OddSizeCase> {};

// The expected samples grow by what each entry should give, and the output is compared with a file
// built from them. The entries are named e0.wav, e1.wav and so on, with a different seed each, so
// that a byte dropped or kept at the wrong seam changes the comparison.
TEST_P(OddSizeTest, KeepsWholeBlocksAndPadsAnOddTotal) {
    const OddSizeCase& param = GetParam();
    std::string playlist;
    std::vector<ExpectedLine> lines;
    Bytes expected;
    for (std::size_t i = 0; i < param.sizes.size(); ++i) {
        std::string name = "e";
        name += std::to_string(i);
        name += ".wav";
        const Bytes sampleBytes = samples(param.sizes[i], static_cast<std::uint32_t>(20 + i));
        put(name, pcmWave(sampleBytes, param.format));
        playlist += name + "\n";
        if (i > 0)
            lines.push_back(exactLine("Concatting file " + name + ": ok."));
        expected = concat({expected, firstBytes(sampleBytes, param.kept[i])});
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, lines));

    const Bytes out = contents("out.wav");
    // RIFF chunks start at even offsets, so an odd total gets one byte more. With entries of 3 and
    // 4 bytes the data is 7 and padded is 8, and the file is 52 bytes long.
    const std::size_t padded = expected.size() + expected.size() % 2;
    ASSERT_EQ(out.size(), 44 + padded);
    // The two size fields treat the pad byte differently: the data size leaves it out and the RIFF
    // size counts it. In the example with 7 bytes they are 7 and 44.
    EXPECT_EQ(support::getU32(out, 40), expected.size());
    EXPECT_EQ(support::getU32(out, 4), out.size() - 8);
    if (padded != expected.size()) {
        EXPECT_EQ(out.back(), 0) << "the pad byte";
    }
    EXPECT_EQ(out, pcmWave(expected, param.format));
}

// A block of this format is one byte, so an entry can have an odd size without holding a partial
// block. That separates the pad byte at the end from the dropping of partial blocks.
const Format u8Mono = makeFormat(1, 1, 8000, 8);

// In stereo 16-bit a block is 4 bytes. A leftover byte before another entry would shift every
// sample after it, so 4001 and 4002 are cut to 4000 there. Nothing follows the last entry, so it
// keeps its leftover: 4000 + 4003 is 8003, which then also needs the pad byte. A lone entry is the
// last one too and keeps its 4001.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OddSizeTest,
    testing::Values(
        OddSizeCase{"OddEntriesEvenTotal", u8Mono, {3, 5}, {3, 5}},
        OddSizeCase{"OddTotalGetsAPadByte", u8Mono, {3, 4}, {3, 4}},
        OddSizeCase{"PartialBlockDroppedExceptInTheLast", pcm16Stereo, {4001, 4003}, {4000, 4003}},
        OddSizeCase{
            "PartialBlocksInEarlierEntries", pcm16Stereo, {4002, 4001, 4000}, {4000, 4000, 4000}},
        OddSizeCase{"LoneEntryKeepsItsPartialBlock", pcm16Stereo, {4001}, {4001}}),
    caseName<OddSizeCase>);

// ---- Failures before anything is joined: status 2, one line, nothing written ----

struct StartFailureCase {
    // Here make gets the directory and not an entry's path, because a case may need to make the
    // playlist, the first entry or both. When it is called, the directory holds b.wav and nothing
    // else.
    std::string name;
    std::function<void(const fs::path& dir)> make;
    ExpectedLine line;
};
void PrintTo(const StartFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFailureTest : public EndToEnd, public testing::WithParamInterface<StartFailureCase> {};

// The program runs twice on the same failure: first with no output, where no file may appear, then
// with an output that must keep its bytes. The good b.wav shows that a broken first entry ends the
// run and is not passed over for the next one.
TEST_P(StartFailureTest, WritesNothing) {
    put("b.wav", pcmWave(b_));
    GetParam().make(dir_);
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 2, {GetParam().line}));
    EXPECT_EQ(listing(), before);

    // An existing output stays as it was.
    const Bytes old = asBytes("the previous output");
    put("out.wav", old);
    EXPECT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 2, {GetParam().line}));
    EXPECT_EQ(contents("out.wav"), old);
    auto withOutput = before;
    withOutput.insert("out.wav");
    EXPECT_EQ(listing(), withOutput);
}

// A free function, because the cases' functions are made outside a fixture and cannot call its
// putText.
void putFile(const fs::path& path, const std::string& content) {
    support::writeFile(path, asBytes(content));
}

// These cases mark what is special about the start of a playlist. A blank first line is an error
// even with a good a.wav after it, while blank lines later on are passed over. An entry that is
// missing, a directory or no WAV file would be skipped with status 0 in a later place, but as the
// first entry it ends the run with 2. A byte-order mark with nothing after it counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Failures, StartFailureTest,
    testing::Values(
        StartFailureCase{"MissingPlaylist", [](const fs::path&) {},
                         systemTextLine("error: list.txt: ", noSuchFile)},
        StartFailureCase{"PlaylistIsADirectory",
                         [](const fs::path& d) { fs::create_directory(d / "list.txt"); },
                         exactLine("error: list.txt: is a directory, not a playlist")},
        StartFailureCase{"EmptyPlaylist", [](const fs::path& d) { putFile(d / "list.txt", ""); },
                         exactLine("error: list.txt: the playlist is empty")},
        StartFailureCase{"PlaylistOfOnlyAByteOrderMark",
                         [](const fs::path& d) { putFile(d / "list.txt", "\xEF\xBB\xBF"); },
                         exactLine("error: list.txt: the playlist is empty")},
        StartFailureCase{"FirstLineEmpty",
                         [](const fs::path& d) {
                             support::writeFile(d / "a.wav", pcmWave(samples(400)));
                             putFile(d / "list.txt", "\na.wav\nb.wav\n");
                         },
                         exactLine("error: list.txt: the first line of the playlist is empty")},
        StartFailureCase{"FirstEntryMissing",
                         [](const fs::path& d) { putFile(d / "list.txt", "a.wav\nb.wav\n"); },
                         systemTextLine("error: a.wav: ", noSuchFile)},
        StartFailureCase{"FirstEntryIsText",
                         [](const fs::path& d) {
                             putFile(d / "a.wav", "hello there\n");
                             putFile(d / "list.txt", "a.wav\nb.wav\n");
                         },
                         exactLine("error: a.wav: not a WAV file: it starts with \"hell\", not "
                                   "\"RIFF\"")},
        StartFailureCase{"FirstEntryIsEmpty",
                         [](const fs::path& d) {
                             putFile(d / "a.wav", "");
                             putFile(d / "list.txt", "a.wav\nb.wav\n");
                         },
                         exactLine("error: a.wav: not a WAV file: it is empty")},
        StartFailureCase{"FirstEntryIsADirectory",
                         [](const fs::path& d) {
                             fs::create_directory(d / "a.wav");
                             putFile(d / "list.txt", "a.wav\nb.wav\n");
                         },
                         exactLine("error: a.wav: is a directory, not a WAV file")},
        StartFailureCase{"FirstEntryHasNoData",
                         [](const fs::path& d) {
                             // The file has a fmt chunk and then ends, so it is recognised as a
                             // WAV file and fails only for want of its data.
                             support::writeFile(d / "a.wav", WavBuilder().fmt({}).bytes());
                             putFile(d / "list.txt", "a.wav\nb.wav\n");
                         },
                         exactLine("error: a.wav: no data chunk")}),
    caseName<StartFailureCase>);

TEST_F(EndToEnd, OutputNamingThePlaylistIsRefusedBeforeLoading) {
    // The entries are missing: a run that loaded them first would report them instead.
    const std::string playlist = "a.wav\nb.wav\n";
    putText("list.txt", playlist);
    std::vector<std::string> outputs = {"list.txt", "./list.txt"};
    if (!e2e::windowsPlatform()) {
        // The link has a different name but leads to the same file, so comparing names would not
        // be enough: the output has to be recognised as the playlist by what it leads to.
        fs::create_symlink("list.txt", at("link.txt"));
        outputs.push_back("link.txt");
    } else {
        // Windows spellings of the same name.
        outputs.push_back("LIST.TXT");
        outputs.push_back(".\\list.txt");
    }
    // Taken after the link is made, so that the link belongs to the expected listing.
    const auto before = listing();
    for (const auto& output : outputs) {
        SCOPED_TRACE(output);
        EXPECT_TRUE(
            ranWith(brellix({"list.txt", output}), 2,
                    {exactLine("error: " + output + ": the output would overwrite the playlist")}));
        EXPECT_EQ(contents("list.txt"), asBytes(playlist));
        EXPECT_EQ(listing(), before);
    }
}

// A device has no file identity: it cannot be the output, and the run goes on to read it.
TEST_F(EndToEnd, APlaylistThatIsADeviceIsReadWithAnExistingOutput) {
    if (!e2e::windowsPlatform())
        GTEST_SKIP() << "Windows device names";
    // The output has to exist for this case: only then are there two things to compare when the
    // program asks whether the output is the playlist. The expected message shows that the run got
    // past that question and read the device, which gives no bytes.
    putText("out.wav", "the previous output");
    const auto before = listing();
    EXPECT_TRUE(
        ranWith(brellix({"NUL", "out.wav"}), 2, {exactLine("error: NUL: the playlist is empty")}));
    EXPECT_EQ(contents("out.wav"), asBytes("the previous output"));
    EXPECT_EQ(listing(), before);
}

// ---- The output may name an entry ----

const std::string outputAsEntry =
    ": is the output file too; its old contents are joined in before it is replaced";

// Any entry may be the output; a later one is warned about.
TEST_F(EndToEnd, OutputNamingAnEntryReplacesIt) {
    for (const std::string output : {"a.wav", "b.wav", "c.wav"}) {
        SCOPED_TRACE(output);
        // The round before has replaced one of the entries with the joined recording, so the set
        // is written again; otherwise the next round would join that longer file.
        putJoinSet();
        ASSERT_TRUE(e2e::ranWithWarnings(brellix({"list.txt", output}), 0, bothAppended(),
                                         output == "a.wav"
                                             ? std::vector<std::string>{}
                                             : std::vector<std::string>{output + outputAsEntry}));
        EXPECT_EQ(contents(output), pcmWave(concat({a_, b_, c_})));
        // The output is one of the entries, so no name may be added, neither a temporary file nor
        // a backup.
        EXPECT_EQ(listing(), (std::set<std::string>{"a.wav", "b.wav", "c.wav", "list.txt"}));
    }
}

// ---- A recording listed more than once (a jingle between segments) ----

struct RepeatCase {
    // The entries in the order of the playlist, with repeats, and the output, which may be one of
    // them.
    std::string name;
    std::vector<std::string> entries;
    std::string output;
};
void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << c.name;
}

class RepeatedEntryTest : public EndToEnd, public testing::WithParamInterface<RepeatCase> {};

// Builds the playlist, the lines, the warnings and the samples in one pass over the entries. For
// a, b, b, c, b with b.wav as the output this gives four lines, one warning and 4000 + 2400 + 2400
// + 1200 + 2400 = 12,400 bytes. Each repeat must bring b.wav's old contents, though the file is
// also the one being replaced.
TEST_P(RepeatedEntryTest, IsJoinedEveryTime) {
    putJoinSet();
    const std::map<std::string, Bytes> samplesOf = {{"a.wav", a_}, {"b.wav", b_}, {"c.wav", c_}};
    std::string playlist;
    std::vector<ExpectedLine> lines;
    Bytes joined;
    bool first = true;
    // A later entry that is the output is said once: its old contents are joined in.
    std::vector<std::string> warnings;
    for (const std::string& entry : GetParam().entries) {
        playlist += entry + "\n";
        if (!first)
            lines.push_back(exactLine("Concatting file " + entry + ": ok."));
        // The first entry is left out even when it is the output, since that needs no warning. In
        // a, b, a with a.wav as the output it is the last entry that causes it. Once a warning is
        // in the list, further repeats add none.
        if (!first && entry == GetParam().output && warnings.empty())
            warnings.push_back(entry + outputAsEntry);
        first = false;
        const Bytes& part = samplesOf.at(entry);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(e2e::ranWithWarnings(brellix({"list.txt", GetParam().output}), 0, lines, warnings));
    EXPECT_EQ(contents(GetParam().output), pcmWave(joined));
    std::set<std::string> expected = {"a.wav", "b.wav", "c.wav", "list.txt"};
    // The set ignores the name when the output is one of the entries, so the same lines serve both
    // kinds of case.
    expected.insert(GetParam().output);
    EXPECT_EQ(listing(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, RepeatedEntryTest,
    testing::Values(RepeatCase{"TwiceFirst", {"a.wav", "a.wav", "b.wav"}, "out.wav"},
                    RepeatCase{"ThreeTimesFirst", {"c.wav", "c.wav", "c.wav"}, "out.wav"},
                    RepeatCase{"BetweenSegments",
                               {"a.wav", "c.wav", "b.wav", "c.wav", "a.wav", "c.wav"},
                               "out.wav"},
                    RepeatCase{"TwiceAndReplacedByTheOutput", {"a.wav", "b.wav", "a.wav"}, "a.wav"},
                    RepeatCase{"ThreeTimesLaterAndReplacedByTheOutput",
                               {"a.wav", "b.wav", "b.wav", "c.wav", "b.wav"},
                               "b.wav"}),
    caseName<RepeatCase>);

// ---- Save failures: reported after the entries' lines ----

std::vector<ExpectedLine> appendedThen(const ExpectedLine& saveError) {
    // The save comes after the join, so its error line follows the lines of the entries. A failed
    // save therefore still prints that the entries are ok, and only the last line and status 2
    // tell that there is no new output.
    std::vector<ExpectedLine> lines = bothAppended();
    lines.push_back(saveError);
    return lines;
}

// The program saves by putting a new file in the output's place, which would turn a directory's,
// pipe's or device's name into an ordinary file. Each of these has to be refused and left as it
// is.
TEST_F(EndToEnd, NonRegularOutputIsNotReplaced) {
    putJoinSet();
    fs::create_directory(at("out.wav"));
    std::vector<std::string> outputs = {"out.wav"};
    if (!e2e::windowsPlatform()) {
        ASSERT_EQ(::mkfifo(at("pipe.wav").c_str(), 0644), 0);
        outputs.push_back("pipe.wav");  // opening it to write would block
        outputs.push_back("/dev/null");
        // Links through /proc to standard output, which is a pipe here.
        outputs.push_back("/dev/stdout");
        outputs.push_back("/dev/fd/1");
    }
    const auto before = listing();
    for (const auto& output : outputs) {
        SCOPED_TRACE(output);
        EXPECT_TRUE(ranWith(
            brellix({"list.txt", output}), 2,
            appendedThen(
                exactLine("error: " + output + ": is not a regular file, so it is not replaced"))));
        EXPECT_EQ(listing(), before);
    }
    // The listing compares names only, so the kinds are checked here: a pipe replaced by a regular
    // file would still be called pipe.wav. For /dev/null the check matters most when the tests run
    // as root, who could really replace it.
    EXPECT_TRUE(fs::is_directory(at("out.wav")));
    EXPECT_TRUE(fs::is_empty(at("out.wav")));
    if (!e2e::windowsPlatform()) {
        EXPECT_TRUE(fs::is_fifo(at("pipe.wav")));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

// ---- An output that is a symbolic link: followed as the kernel follows it ----

TEST_F(EndToEnd, OutputThatIsALinkLoopIsRefusedWithTheSystemsText) {
    if (e2e::windowsPlatform())
        GTEST_SKIP() << "POSIX symbolic links";
    putJoinSet();
    // L1 leads to L2 and L2 back to L1, so following them does not end. The program must report
    // what the kernel says of such a path and not treat the name as a new file.
    fs::create_symlink("L2", at("L1"));
    fs::create_symlink("L1", at("L2"));
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix({"list.txt", "L1"}), 2,
                        appendedThen(exactLine("error: L1: Too many levels of symbolic links"))));
    EXPECT_EQ(listing(), before);
    // The links must still point at each other. A save that put its file in the place of the link
    // itself would leave the listing the same but fail here.
    EXPECT_EQ(fs::read_symlink(at("L1")), "L2");
    EXPECT_EQ(fs::read_symlink(at("L2")), "L1");
}

// Another user's link in a sticky world-writable directory (as /tmp): owned by nobody here.
class SharedDirectoryLinks : public EndToEnd {
protected:
    void SetUp() override {
        // Called first because the paths below need the test's directory. A skip or a failed
        // assertion in this function also keeps the test body from running.
        EndToEnd::SetUp();
        if (e2e::windowsPlatform())
            GTEST_SKIP() << "POSIX symbolic links";
        putJoinSet();
        fs::create_directory(at("shared"));
        // The mode is set by a separate call since the one given at creation is cut by the umask.
        // The leading 1 is the sticky bit, and 777 lets everyone write: together these are what
        // brings the kernel's rule for links into play.
        ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
    }

    // Makes shared/name pointing to target, owned by owner; false when this user may not give
    // it away.
    bool link(const std::string& name, const std::string& target, uid_t owner) const {
        fs::create_symlink(target, at("shared") / name);
        // lchown changes the owner of the link itself, where chown would follow it to its target,
        // which in one test does not exist. The group -1 leaves the group alone. Giving a file
        // away needs privilege, so for an ordinary user this returns false, with the link already
        // made, and the test skips.
        return ::lchown((at("shared") / name).c_str(), owner, static_cast<gid_t>(-1)) == 0;
    }

    static constexpr uid_t nobody = 65534;
};

// Nothing exists at the end of the link, so the kernel cannot follow it; Brellix follows it by the
// kernel's rule for such directories, whatever fs.protected_symlinks says.
TEST_F(SharedDirectoryLinks, ADanglingLinkIsFollowedOnlyWhenItIsTheUsersOwn) {
    // The kernel's rule lets a link in such a directory be followed when it belongs to the user
    // who follows it or to the directory's owner. The shared directory belongs to the user running
    // the test and this link to nobody, so neither holds.
    if (!link("theirs.wav", "../planted.wav", nobody))
        GTEST_SKIP() << "cannot give a link to another user (not root)";
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix({"list.txt", "shared/theirs.wav"}), 2,
                        appendedThen(exactLine("error: shared/theirs.wav: Permission denied"))));
    EXPECT_EQ(listing(), before) << "planted.wav must not be made";
    // The shared directory is looked into as well, so that a temporary file left there or a link
    // replaced by a file under another name would show.
    EXPECT_EQ(listing(at("shared")), std::set<std::string>{"theirs.wav"});

    // The counterpart with the user's own link: here the output has to be made at the end of the
    // link, one directory up, and the link has to stay a link.
    ASSERT_TRUE(link("mine.wav", "../made.wav", ::geteuid()));
    ASSERT_TRUE(ranWith(brellix({"list.txt", "shared/mine.wav"}), 0, bothAppended()));
    EXPECT_EQ(contents("made.wav"), pcmWave(concat({a_, b_, c_})));
    EXPECT_TRUE(fs::is_symlink(at("shared") / "mine.wav"));
}

// With fs.protected_symlinks on, the kernel refuses to follow the link, for root too; Brellix
// must not get round it.
TEST_F(SharedDirectoryLinks, AnotherUsersLinkToAnExistingFileIsRefusedAsTheKernelRefusesIt) {
    if (!link("theirs.wav", "../precious.txt", nobody))
        GTEST_SKIP() << "cannot give a link to another user (not root)";
    std::string setting;
    // If the file cannot be opened, setting stays empty and the test skips, as it does for a value
    // other than 1. Without the protection the kernel would follow the link and there would be no
    // refusal to expect.
    std::ifstream("/proc/sys/fs/protected_symlinks") >> setting;
    if (setting != "1")
        GTEST_SKIP() << "fs.protected_symlinks is not 1 on this machine (it is '" << setting
                     << "'): the kernel follows such links";
    putText("precious.txt", "not a recording");
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix({"list.txt", "shared/theirs.wav"}), 2,
                        appendedThen(exactLine("error: shared/theirs.wav: Permission denied"))));
    EXPECT_EQ(contents("precious.txt"), asBytes("not a recording"));
    EXPECT_EQ(listing(), before);
}

// The new file is first made under a temporary name in the output's own directory, so a missing
// directory shows when that file is created. The message names the directory in the middle, so
// only its start and its end are matched. The directory must not be made on the way.
TEST_F(EndToEnd, OutputInAMissingDirectoryFailsCleanly) {
    putJoinSet();
    const auto before = listing();
    EXPECT_TRUE(ranWith(
        brellix({"list.txt", "missing/out.wav"}), 2,
        appendedThen(lineStartingEndingInSystemText(
            "error: missing/out.wav: cannot create a temporary file in ", ": " + noSuchFile))));
    EXPECT_EQ(listing(), before);
}

// ---- Permissions of the written file ----

class UmaskScope {
public:
    // umask sets the new mask and returns the old one in the same call; there is no call that only
    // reads it. The mask belongs to the whole process and is inherited by the programs it starts,
    // which is how it reaches brellix, and also why it has to be put back.
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    // A copy would put the old mask back a second time, at the end of its own life.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

// Gives the permission bits with set-user, set-group and sticky, without the file type. A file
// that cannot be looked up gives 0, which matches none of the modes expected here, so a missing
// output fails the comparison.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST_F(EndToEnd, NewOutputModeFollowsTheUmask) {
    if (e2e::windowsPlatform())
        GTEST_SKIP() << "POSIX file modes";
    putJoinSet();
    // Each pair is a mask and 0666 without the mask's bits: 022 leaves 0644, 077 leaves 0600 and
    // 002 leaves 0664. The temporary file's own mode must therefore not show in a new output.
    const std::pair<mode_t, mode_t> masks[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& [mask, mode] : masks) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        // An output left from the round before would pass its mode on to the new one, and the mask
        // would not be tested. In the first round there is nothing to remove, which is no error.
        fs::remove(at("out.wav"));
        const UmaskScope scope(mask);
        ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, bothAppended()));
        EXPECT_EQ(modeOf(at("out.wav")), mode) << std::oct << modeOf(at("out.wav"));
    }
}

TEST_F(EndToEnd, ReplacedOutputKeepsItsMode) {
    if (e2e::windowsPlatform())
        GTEST_SKIP() << "POSIX file modes";
    putJoinSet();
    const UmaskScope scope(022);
    // With a mask of 022 a new file would get 0644, so neither mode can come about by itself. In
    // 0660 the group may write, which this mask would take away at creation, so the mode has to be
    // set on the new file explicitly.
    for (const mode_t mode : {mode_t{0600}, mode_t{0660}}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        putText("out.wav", "the previous output");
        ASSERT_EQ(::chmod(at("out.wav").c_str(), mode), 0);
        ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, bothAppended()));
        EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, b_, c_})));
        EXPECT_EQ(modeOf(at("out.wav")), mode) << std::oct << modeOf(at("out.wav"));
    }
}

// ---- Names beyond ASCII ----

// The names are UTF-8 bytes (this file is UTF-8) in the playlist, on the command line and on
// disk. On Windows they reach the files only through the UTF-8 code page that the manifest sets.
TEST_F(EndToEnd, Utf8NamesReachTheFilesAndArePrintedAsWritten) {
    // The Japanese characters and the note have no place in Windows-1252, so a step that went
    // through that code page would lose them. The listing at the end compares the names on disk,
    // which shows that the output was made under its right name and not a garbled one.
    const std::string first = "録音1.wav";
    const std::string second = "ü ♫.wav";
    const std::string output = "出力 é.wav";
    put(first, pcmWave(a_));
    put(second, pcmWave(b_));
    putText("list.txt", first + "\n" + second + "\n");
    ASSERT_TRUE(ranWith(brellix({"list.txt", output}), 0,
                        {exactLine("Concatting file " + second + ": ok.")}));
    EXPECT_EQ(contents(output), pcmWave(concat({a_, b_})));
    EXPECT_EQ(listing(), (std::set<std::string>{first, second, "list.txt", output}));
}

// Windows: a playlist saved in the system's ANSI code page (Windows-1252 under wine here), as older
// Notepad and many scripts write it. An entry that is not valid UTF-8 is read in that code page,
// and its line shows it in UTF-8.
TEST_F(EndToEnd, AnEntryInTheAnsiCodePageIsReadInItOnWindows) {
    if (!e2e::windowsPlatform())
        GTEST_SKIP() << "the Windows ANSI code page; POSIX hands the bytes on unchanged";
    const std::string second = "Aufnahme ü.wav";
    put("a.wav", pcmWave(a_));
    put(second, pcmWave(b_));
    // In the playlist the ü is the single byte FC, while the file was made under its UTF-8 name,
    // where ü is C3 BC. The entry is found only if the byte is converted first, and the expected
    // line has the UTF-8 form.
    putText("list.txt", "a.wav\nAufnahme \xFC.wav\n");
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0,
                        {exactLine("Concatting file " + second + ": ok.")}));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a_, b_})));
}

}  // namespace
