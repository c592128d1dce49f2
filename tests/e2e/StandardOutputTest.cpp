// End-to-end tests of the output "-": the joined recording on standard output, byte for byte the
// file that the same join saves, read from the pipe by sox and ffprobe; the run's lines on standard
// error; and the ends standard output can have: a file, a terminal, a reader that stops early, a
// write that fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Terminal.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::exactLine;
using e2e::ExpectedLine;
using e2e::ranWith;
using e2e::ranWithLinesOnStandardError;
using support::asBytes;
using support::Bytes;
using support::caseName;
using support::concat;
using support::Format;
using support::pcmWave;
using support::sameBytes;
using support::samples;
using support::WavBuilder;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class StandardOutputTest : public e2e::Workspace {
protected:
    void SetUp() override { makeDirectory("brellix-stdout"); }

    e2e::RunResult brellix(const std::vector<std::string>& args,
                           const e2e::StartOptions& options = {}) const {
        return e2e::runBrellix(args, dir_, 180s, options);
    }

    // a.wav, b.wav and c.wav, 16-bit stereo, of parts, 3/5 parts and 3/10 parts sample bytes, and
    // list.txt naming them.
    void putJoinSet(std::size_t parts = 4000) {
        a_ = samples(parts, 1);
        b_ = samples(parts / 10 * 6, 2);
        c_ = samples(parts / 10 * 3, 3);
        put("a.wav", pcmWave(a_));
        put("b.wav", pcmWave(b_));
        put("c.wav", pcmWave(c_));
        putText("list.txt", "a.wav\nb.wav\nc.wav\n");
    }

    Bytes joined() const { return pcmWave(concat({a_, b_, c_})); }

    Bytes a_;
    Bytes b_;
    Bytes c_;
};

const std::vector<ExpectedLine> bothAppended = {exactLine("Concatting file b.wav: ok."),
                                                exactLine("Concatting file c.wav: ok.")};

// ---- The same bytes as the file, read from the pipe by other programs ----

struct PipedCase {
    std::string name;
    std::vector<std::pair<std::string, Bytes>> recordings;  // in playlist order
    Bytes sampleBytes;                                      // of the joined recording, in order
    std::uint32_t frameBytes;
};
void PrintTo(const PipedCase& c, std::ostream* os) {
    *os << c.name;
}

class PipedJoinTest : public StandardOutputTest, public testing::WithParamInterface<PipedCase> {};

// What sox decodes from wave given on its standard input, as raw samples in their own encoding.
// None when sox is not installed.
std::optional<e2e::RunResult> soxDecodes(const Bytes& wave, const fs::path& dir) {
    if (!e2e::onPath("sox"))
        return std::nullopt;
    e2e::StartOptions options;
    options.inputPipe = true;
    options.input = textOf(wave);
    return e2e::run({"sox", "-V2", "-t", "wav", "-", "-t", "raw", "-"}, dir, 180s, options);
}

// The duration of every packet that ffprobe reads from wave given on its standard input, one a
// line, in frames. None when ffprobe is not installed.
std::optional<e2e::RunResult> ffprobePackets(const Bytes& wave, const fs::path& dir) {
    if (!e2e::onPath("ffprobe"))
        return std::nullopt;
    e2e::StartOptions options;
    options.inputPipe = true;
    options.input = textOf(wave);
    return e2e::run({"ffprobe", "-v", "warning", "-show_entries", "packet=duration", "-of",
                     "csv=p=0", "-i", "pipe:0"},
                    dir, 180s, options);
}

std::uint64_t sumOfWords(const std::string& text) {
    std::uint64_t sum = 0;
    for (const std::string& word : e2e::splitWords(text)) sum += std::stoull(word);
    return sum;
}

// The pipe gets the file's bytes, and the lines that a file join prints on standard output go to
// standard error. A file called "-" stays as it was, and no file is made. sox and ffprobe, given
// the pipe's bytes on a pipe of their own (they cannot seek back to a size written last), decode
// every frame and say nothing.
TEST_P(PipedJoinTest, CarriesTheFilesBytesWhichSoxAndFfprobeReadWhole) {
    std::string playlist;
    std::vector<ExpectedLine> lines;
    for (const auto& [name, bytes] : GetParam().recordings) {
        put(name, bytes);
        if (!playlist.empty())
            lines.push_back(exactLine("Concatting file " + name + ": ok."));
        playlist += name + "\n";
    }
    putText("list.txt", playlist);
    putText("-", "not a recording\n");
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0, lines));
    const Bytes file = contents("out.wav");
    const auto before = listing();

    const e2e::RunResult piped = brellix({"list.txt", "-"});
    ASSERT_TRUE(ranWithLinesOnStandardError(piped, 0, lines));
    const Bytes wave = bytesOf(piped.out);
    EXPECT_TRUE(sameBytes(wave, file)) << "the piped bytes against the file's";
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(contents("-"), asBytes("not a recording\n"));

    const Bytes& sampleBytes = GetParam().sampleBytes;
    bool checked = false;
    if (const auto sox = soxDecodes(wave, dir_)) {
        SCOPED_TRACE("sox");
        EXPECT_EQ(sox->exitStatus, 0) << sox->err;
        EXPECT_EQ(sox->err, "");
        EXPECT_TRUE(sameBytes(bytesOf(sox->out), sampleBytes)) << "the samples sox decoded";
        checked = true;
    }
    if (const auto ffprobe = ffprobePackets(wave, dir_)) {
        SCOPED_TRACE("ffprobe");
        EXPECT_EQ(ffprobe->exitStatus, 0) << ffprobe->err;
        EXPECT_EQ(ffprobe->err, "");
        EXPECT_EQ(sumOfWords(ffprobe->out), sampleBytes.size() / GetParam().frameBytes);
        checked = true;
    }
    if (!checked)
        GTEST_SKIP() << "neither sox nor ffprobe is installed: the pipe was not read by them";
}

// A recorder's part: a bext chunk before the samples, a cue point and its label after them.
Bytes broadcastPart(const Bytes& sampleBytes, std::uint32_t cueId, std::uint64_t timeReference) {
    return WavBuilder()
        .fmt(Format{})
        .chunk("bext", support::bextBody(timeReference, 2))
        .data(sampleBytes)
        .chunk("cue ", support::cueBody({{cueId, 100 * cueId}}))
        .chunk("LIST", support::adtlBody({support::cueLabel("labl", cueId, "take")}))
        .bytes();
}

const Bytes partA = samples(60000, 11);
const Bytes partB = samples(24000, 12);
const Format byteMono{.channels = 1, .bits = 8};
const Bytes oddA = samples(1001, 21);
const Bytes oddB = samples(2002, 22);

INSTANTIATE_TEST_SUITE_P(
    Joins, PipedJoinTest,
    testing::Values(
        PipedCase{"ThreeRecordings",
                  {{"a.wav", pcmWave(partA)},
                   {"b.wav", pcmWave(partB)},
                   {"c.wav", pcmWave(samples(800, 13))}},
                  concat({partA, partB, samples(800, 13)}),
                  4},
        // The bext chunk is the first part's (its loudness then "not used"); the second part,
        // which starts where the first ends, has its cue point moved on by the first's frames.
        PipedCase{"BroadcastWaveWithCuePoints",
                  {{"a.wav", broadcastPart(partA, 1, 48000u * 3600)},
                   {"b.wav", broadcastPart(partB, 2, 48000u * 3600 + 15000)}},
                  concat({partA, partB}),
                  4},
        // 8-bit mono of odd sizes: the data chunk ends with a pad byte, not a sample.
        PipedCase{"OddDataSize",
                  {{"a.wav", pcmWave(oddA, byteMono)}, {"b.wav", pcmWave(oddB, byteMono)}},
                  concat({oddA, oddB}),
                  1}),
    caseName<PipedCase>);

// ---- The names "-" and "./-" ----

TEST_F(StandardOutputTest, DashDashReadsThePlaylistFromStandardInputAndWritesToStandardOutput) {
    putJoinSet();
    const auto before = listing();
    e2e::StartOptions options;
    options.inputPipe = true;
    options.input = "a.wav\r\nb.wav\r\nc.wav\r\n";
    const e2e::RunResult result = brellix({"-", "-"}, options);
    ASSERT_TRUE(ranWithLinesOnStandardError(result, 0, bothAppended));
    EXPECT_TRUE(sameBytes(bytesOf(result.out), joined()));
    EXPECT_EQ(listing(), before);
}

// A file called "-" is named with its directory, and is then an output like any other: written
// under a temporary name and put in place, with the lines on standard output.
TEST_F(StandardOutputTest, AFileCalledDashIsNamedWithItsDirectory) {
    putJoinSet();
    std::vector<std::string> names = {"./-"};
    if (e2e::windowsPlatform())
        names.push_back(".\\-");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        putText("-", "old\n");
        ASSERT_TRUE(ranWith(brellix({"list.txt", name}), 0, bothAppended));
        EXPECT_TRUE(sameBytes(contents("-"), joined()));
    }
}

// ---- Standard output a file ----

// Redirected to a file (`> out.wav`), standard output holds the file's bytes; appended to one
// (`>> out.wav`), the old bytes and then the recording.
TEST_F(StandardOutputTest, AFileOnStandardOutputGetsTheRecording) {
    putJoinSet(400000);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? ">>" : ">");
        putText("out.wav", "old bytes");
        e2e::StartOptions options;
        options.outputTo = at("out.wav");
        options.appendOutput = append;
        const e2e::RunResult result = brellix({"list.txt", "-"}, options);
        ASSERT_TRUE(ranWithLinesOnStandardError(result, 0, bothAppended));
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(sameBytes(contents("out.wav"),
                              append ? concat({asBytes("old bytes"), joined()}) : joined()));
    }
}

// ---- A terminal is refused ----

// The visible characters of a screen: its bytes less the terminal's control sequences (ESC [ ...
// letter) and every space, tab and line end. Wine draws a Windows program's console on a terminal
// cell by cell, moving the cursor over the spaces, so only the characters keep their order.
std::string visibleCharacters(const std::string& screen) {
    std::string visible;
    for (std::size_t at = 0; at < screen.size(); ++at) {
        if (screen[at] == '\x1b' && at + 1 < screen.size() && screen[at + 1] == '[') {
            at += 2;
            while (at < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[at])))
                ++at;
        } else if (!std::isspace(static_cast<unsigned char>(screen[at]))) {
            visible += screen[at];
        }
    }
    return visible;
}

// Before anything is read: "- -" at a terminal ends at once rather than wait for a playlist, and
// not one byte of a recording reaches the screen. Under wine the terminal is the Windows program's
// console, which GetConsoleMode knows.
TEST_F(StandardOutputTest, ATerminalIsRefusedBeforeAnythingIsRead) {
    putJoinSet();
    const std::string refusal =
        "error: -: standard output is a terminal; name an output file or redirect it";
    const auto before = listing();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-", "-"}, std::vector<std::string>{"list.txt", "-"}}) {
        SCOPED_TRACE(args[0]);
        e2e::TerminalProcess terminal(e2e::brellixArgv(args), dir_);
        const e2e::RunResult result = terminal.finish(60s);
        ASSERT_FALSE(result.timedOut) << "it waited: " << e2e::escaped(result.out);
        EXPECT_EQ(result.exitStatus, 2) << e2e::escaped(result.out);
        if (e2e::windowsPlatform()) {
            EXPECT_EQ(visibleCharacters(result.out), visibleCharacters(refusal))
                << e2e::escaped(result.out);
        } else {
            EXPECT_EQ(result.out, refusal + "\r\n");
        }
        EXPECT_EQ(listing(), before);
    }
}

// ---- The reader stops early ----

bool isTemporaryName(const std::string& name) {
    return name.starts_with(".brellix-") && name.ends_with(".tmp");
}

// `| head -c 100`: the reader goes after 100 bytes while megabytes are still to come. The run
// ends without a line of its own (the entries' lines came before), leaves no file, and says it
// failed: on POSIX it dies of SIGPIPE as a pipeline's writer does, or, where SIGPIPE is ignored,
// ends with status 2; on Windows it ends with status 2.
TEST_F(StandardOutputTest, AReaderThatStopsEarlyEndsTheRunQuietly) {
    putJoinSet(4'000'000);
    const auto before = listing();
    const Bytes whole = joined();
    for (const bool ignored : {false, true}) {
        if (ignored && e2e::windowsPlatform())
            continue;  // Windows has no SIGPIPE
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
        e2e::StartOptions options;
        options.outputReadLimit = 100;
        options.ignorePipeSignal = ignored;
        const e2e::RunResult result = brellix({"list.txt", "-"}, options);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.out, textOf(Bytes(whole.begin(), whole.begin() + 100)));
        EXPECT_TRUE(e2e::printedLines(e2e::programsStandardError(result.err), bothAppended));
        if (e2e::windowsPlatform() || ignored) {
            EXPECT_EQ(result.exitStatus, 2) << "signal " << result.signal;
        } else {
            EXPECT_EQ(result.signal, SIGPIPE) << "exit status " << result.exitStatus;
        }
        EXPECT_EQ(listing(), before);
        for (const auto& name : listing(fs::temp_directory_path()))
            EXPECT_FALSE(isTemporaryName(name)) << name << " left in the temporary directory";
    }
}

// ---- A write that fails ----

// /dev/full takes no byte: the first write fails. The reason is the system's, after the entries'
// lines; a piped save cannot take back what it sent, so the manual warns of a truncated stream.
TEST_F(StandardOutputTest, AWriteThatFailsIsOneLineAndStatus2) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    putJoinSet();
    const auto before = listing();
    e2e::StartOptions options;
    options.outputTo = "/dev/full";
    const e2e::RunResult result = brellix({"list.txt", "-"}, options);
    std::vector<ExpectedLine> lines = bothAppended;
    lines.push_back(e2e::systemTextLine("error: -: cannot write: ", "No space left on device"));
    EXPECT_TRUE(ranWithLinesOnStandardError(result, 2, lines));
    EXPECT_EQ(listing(), before);
}

}  // namespace
