// End-to-end tests of the options for scripts (--strict, --dry-run, "--"), of the causes named
// where a playlist or an entry is not what the user meant (a WAV file as the playlist, classic Mac
// line ends, UTF-16 without its mark, names beside the playlist, the output as a later entry),
// and of names shown safely: whatever the playlist holds, nothing printed carries a control byte
// but the line ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using namespace std::chrono_literals;
using e2e::entrySystemTextLine;
using e2e::exactLine;
using e2e::ExpectedLine;
using e2e::systemTextLine;
using support::Bytes;
using support::concat;
using support::pcmWave;
using support::samples;

const std::string noSuchFile = "No such file or directory";
const std::string usage = "Usage: Brellix.exe playlist.txt outfile.wav";

class OptionsTest : public e2e::Workspace {
protected:
    void SetUp() override {
        makeDirectory("brellix-options");
        put("a.wav", pcmWave(a_));
        put("b.wav", pcmWave(b_));
        put("out.wav", old_);
    }

    e2e::RunResult brellix(const std::vector<std::string>& args) const {
        return e2e::runBrellix(args, dir_, 180s);
    }

    const Bytes a_ = samples(4000, 1);
    const Bytes b_ = samples(2400, 2);
    const Bytes old_ = support::asBytes("old contents");
};

// ---- --strict and --dry-run, to a file and to standard output ----

struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    std::string playlist;  // as list.txt
    int status;
    std::vector<ExpectedLine> lines;  // on standard output, or on standard error for "-"
    bool joined;                      // out.wav, or standard output, holds a and b joined
};
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionRunTest : public OptionsTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionRunTest, PrintsAndWritesWhatTheOptionsSay) {
    const OptionCase& c = GetParam();
    putText("list.txt", c.playlist);
    const std::set<std::string> before = listing();
    const e2e::RunResult result = brellix(c.args);
    const bool piped = c.args.back() == "-";
    if (piped) {
        EXPECT_TRUE(e2e::ranWithLinesOnStandardError(result, c.status, c.lines));
        const Bytes sent(result.out.begin(), result.out.end());
        EXPECT_TRUE(support::sameBytes(sent, c.joined ? pcmWave(concat({a_, b_})) : Bytes{}));
    } else {
        EXPECT_TRUE(e2e::ranWith(result, c.status, c.lines));
    }
    EXPECT_EQ(listing(), before) << "a file was made or left";
    EXPECT_EQ(contents("out.wav"), c.joined && !piped ? pcmWave(concat({a_, b_})) : old_);
}

const std::string refusing = "a.wav\nnone.wav\nb.wav\n";
const std::string joining = "a.wav\nb.wav\n";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionRunTest,
    testing::Values(
        OptionCase{"StrictRefusesALeftOutEntry",
                   {"--strict", "list.txt", "out.wav"},
                   refusing,
                   2,
                   {entrySystemTextLine("Concatting file none.wav: error: ", noSuchFile),
                    exactLine("Concatting file b.wav: ok."),
                    exactLine("error: out.wav: 1 entry refused; nothing was written (--strict)")},
                   false},
        OptionCase{"StrictSendsNothingToStandardOutput",
                   {"--strict", "list.txt", "-"},
                   refusing,
                   2,
                   {entrySystemTextLine("Concatting file none.wav: error: ", noSuchFile),
                    exactLine("Concatting file b.wav: ok."),
                    exactLine("error: -: 1 entry refused; nothing was written (--strict)")},
                   false},
        OptionCase{"StrictWritesACompleteJoin",
                   {"--strict", "list.txt", "out.wav"},
                   joining,
                   0,
                   {exactLine("Concatting file b.wav: ok.")},
                   true},
        OptionCase{"DryRunTouchesNoFile",
                   {"--dry-run", "list.txt", "out.wav"},
                   joining,
                   0,
                   {exactLine("Concatting file b.wav: ok.")},
                   false},
        OptionCase{"DryRunSendsNothing",
                   {"--dry-run", "list.txt", "-"},
                   joining,
                   0,
                   {exactLine("Concatting file b.wav: ok.")},
                   false},
        OptionCase{"DryRunUnderStrict",
                   {"--dry-run", "--strict", "list.txt", "out.wav"},
                   refusing,
                   2,
                   {entrySystemTextLine("Concatting file none.wav: error: ", noSuchFile),
                    exactLine("Concatting file b.wav: ok."),
                    exactLine("error: out.wav: 1 entry refused; nothing was written (--strict)")},
                   false},
        OptionCase{"DryRunOfANewOutput",
                   {"--dry-run", "list.txt", "new.wav"},
                   joining,
                   0,
                   {exactLine("Concatting file b.wav: ok.")},
                   false},
        // Options come before the names: after the first name, "--strict" is a name.
        OptionCase{"AnOptionAfterTheNames",
                   {"list.txt", "out.wav", "--strict"},
                   joining,
                   1,
                   {exactLine(usage)},
                   false},
        OptionCase{"AnUnknownOption",
                   {"--strikt", "list.txt", "out.wav"},
                   joining,
                   1,
                   {exactLine("error: unknown option --strikt"), exactLine(usage)},
                   false}),
    support::caseName<OptionCase>);

// --strict fails where a name or a sample is lost, the first entry's too: a playlist line cut at
// a NUL, a copy cut short; nothing is written. Without it the same run is written.
TEST_F(OptionsTest, StrictFailsWhereANameOrASampleIsLost) {
    put("cut.wav", support::WavBuilder().fmt({}).data(b_, 24000).bytes());
    put("list.txt", support::asBytes(std::string("cut.wav\nb.wav\0c.wav\n", 20)));
    const std::set<std::string> before = listing();
    EXPECT_TRUE(e2e::ranWithWarnings(
        brellix({"--strict", "list.txt", "out.wav"}), 2,
        {exactLine("Concatting file b.wav: ok."),
         exactLine("error: out.wav: 1 playlist line cut short, 1 copy cut short; nothing was "
                   "written (--strict)")},
        {"cut.wav: the data chunk declares 24000 bytes but the file holds 2400, a copy cut short; "
         "the 2400 bytes after its header are taken as its samples",
         "list.txt: line 2: a NUL byte ends the name; the rest of the line is ignored (one name "
         "per line, no NUL separators)"}));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(contents("out.wav"), old_);
    EXPECT_EQ(brellix({"list.txt", "out.wav"}).exitStatus, 0);
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({b_, b_})));
}

// The output's place is checked as the save would find it, with the save's line and status.
TEST_F(OptionsTest, DryRunRefusesAnOutputInAFolderThatIsNotThereAsTheSaveDoes) {
    putText("list.txt", joining);
    const std::set<std::string> before = listing();
    const e2e::RunResult dry = brellix({"--dry-run", "list.txt", "nowhere/out.wav"});
    const e2e::RunResult real = brellix({"list.txt", "nowhere/out.wav"});
    EXPECT_TRUE(e2e::ranWith(
        dry, 2,
        {exactLine("Concatting file b.wav: ok."),
         systemTextLine("error: nowhere/out.wav: cannot create a temporary file in nowhere: ",
                        noSuchFile)}));
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.exitStatus, real.exitStatus);
    EXPECT_EQ(listing(), before);
}

// "--" ends the options: a playlist whose name starts with "-".
TEST_F(OptionsTest, DoubleDashLetsANameStartWithADash) {
    putText("-list.txt", joining);
    EXPECT_TRUE(e2e::ranWith(brellix({"--", "-list.txt", "new.wav"}), 0,
                             {exactLine("Concatting file b.wav: ok.")}));
    EXPECT_EQ(contents("new.wav"), pcmWave(concat({a_, b_})));
}

// ---- Causes named ----

TEST_F(OptionsTest, AWavFileGivenAsThePlaylistIsRefusedAsOne) {
    const std::set<std::string> before = listing();
    EXPECT_TRUE(e2e::ranWith(brellix({"a.wav", "out.wav"}), 2,
                             {exactLine("error: a.wav: is a WAV file, not a playlist")}));
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(contents("out.wav"), old_);
}

TEST_F(OptionsTest, ClassicMacLineEndsAndUtf16WithoutAMarkAreNamed) {
    putText("mac.txt", "a.wav\rb.wav\r");
    EXPECT_TRUE(e2e::ranWithWarnings(
        brellix({"mac.txt", "new.wav"}), 2,
        {systemTextLine("error: a.wav\\x0Db.wav\\x0D: ", noSuchFile)},
        {"mac.txt: line 1: a carriage return without a line feed does not end a line (classic "
         "Mac line ends); the text around it is read as one line"}));

    put("utf16.txt",
        support::asBytes(std::string("a\0.\0w\0a\0v\0\r\0\n\0b\0.\0w\0a\0v\0\r\0\n\0", 28)));
    EXPECT_TRUE(e2e::ranWithWarnings(
        brellix({"utf16.txt", "new.wav"}), 2, {systemTextLine("error: a: ", noSuchFile)},
        {"utf16.txt: the playlist looks like UTF-16 without a byte-order mark; it is read as "
         "UTF-8, in which a NUL byte ends each name (save it as UTF-8, or as UTF-16 with a "
         "byte-order mark)"}));
    EXPECT_FALSE(exists("new.wav"));
}

// Names are read from the working directory; a file of the name beside the playlist is pointed
// to, for the first entry and for later ones.
TEST_F(OptionsTest, AnEntryBesideThePlaylistIsPointedTo) {
    std::filesystem::create_directory(at("gen"));
    put("gen/x1.wav", pcmWave(a_));
    put("gen/x2.wav", pcmWave(b_));
    putText("gen/first.txt", "x1.wav\nb.wav\n");
    putText("gen/later.txt", "a.wav\nx2.wav\nb.wav\n");
    const std::string hint =
        " (gen/x%.wav is beside the playlist; names are read from the working directory)";
    const auto hintFor = [&](char digit) {
        std::string text = hint;
        text[text.find('%')] = digit;
        return text;
    };
    const e2e::RunResult first = brellix({"gen/first.txt", "new.wav"});
    const e2e::RunResult later = brellix({"gen/later.txt", "new.wav"});
    if (e2e::windowsPlatform()) {
        // The system's text, then the hint, then the text's own line end kept.
        EXPECT_TRUE(e2e::ranWith(first, 2, {e2e::lineStartingWith("error: x1.wav: ")}));
        EXPECT_NE(first.out.find(hintFor('1') + "\r\n"), std::string::npos) << first;
        EXPECT_TRUE(e2e::ranWith(later, 0,
                                 {{"Concatting file x2.wav: error: ", true, true, "", true},
                                  exactLine("Concatting file b.wav: ok.")}));
        EXPECT_NE(later.out.find(hintFor('2') + "\r\n\r\n"), std::string::npos) << later;
    } else {
        EXPECT_TRUE(
            e2e::ranWith(first, 2, {exactLine("error: x1.wav: " + noSuchFile + hintFor('1'))}));
        EXPECT_TRUE(
            e2e::ranWith(later, 0,
                         {exactLine("Concatting file x2.wav: error: " + noSuchFile + hintFor('2')),
                          exactLine("Concatting file b.wav: ok.")}));
    }
    EXPECT_EQ(contents("new.wav"), pcmWave(concat({a_, b_})));
}

TEST_F(OptionsTest, TheOutputAsALaterEntryIsWarnedAbout) {
    put("take.wav", pcmWave(b_));
    putText("list.txt", "a.wav\ntake.wav\n");
    EXPECT_TRUE(e2e::ranWithWarnings(
        brellix({"list.txt", "take.wav"}), 0, {exactLine("Concatting file take.wav: ok.")},
        {"take.wav: is the output file too; its old contents are joined in before it is "
         "replaced"}));
    EXPECT_EQ(contents("take.wav"), pcmWave(concat({a_, b_})));
    // Named first, it is appended to in place: nothing to say.
    putText("list.txt", "take.wav\nb.wav\n");
    EXPECT_TRUE(e2e::ranWith(brellix({"list.txt", "take.wav"}), 0,
                             {exactLine("Concatting file b.wav: ok.")}));
    EXPECT_EQ(contents("take.wav"), pcmWave(concat({a_, b_, b_})));
}

// ---- Names shown safely ----

// Both streams as the program wrote them hold no control byte but the line ends (LF, and CR
// before LF on Windows).
testing::AssertionResult noControlBytes(const e2e::RunResult& result) {
    for (const std::string& text : {result.out, e2e::programsStandardError(result.err)}) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            const bool lineEnd = byte == '\n' || (byte == '\r' && e2e::windowsPlatform() &&
                                                  at + 1 < text.size() && text[at + 1] == '\n');
            if ((byte < 0x20 && !lineEnd) || byte == 0x7F) {
                return testing::AssertionFailure()
                       << "byte " << int{byte} << " at " << at << " of \""
                       << e2e::escaped(text.substr(at < 40 ? 0 : at - 40, 80)) << "\"";
            }
        }
    }
    return testing::AssertionSuccess();
}

struct BadInputCase {
    std::string name;
    std::string playlist;  // list.txt
    int status;
};
void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInputTest : public OptionsTest, public testing::WithParamInterface<BadInputCase> {};

// Every line is a clear line: an entry's line or an error line, each ended, and warnings.
TEST_P(BadInputTest, PrintsClearLinesWithoutAControlByte) {
    const BadInputCase& c = GetParam();
    put("list.txt", support::asBytes(c.playlist));
    const e2e::RunResult result = brellix({"list.txt", "new.wav"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0) << result;
    EXPECT_EQ(result.exitStatus, c.status) << e2e::escaped(result.out.substr(0, 400));
    EXPECT_TRUE(noControlBytes(result));
    const std::string end = e2e::lineEnd();
    EXPECT_TRUE(result.out.empty() || result.out.ends_with(end));
    for (std::size_t at = 0; at < result.out.size();) {
        std::size_t stop = result.out.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string line = result.out.substr(at, stop - at);
        EXPECT_TRUE(line.empty() || line.starts_with("Concatting file ") ||
                    line.starts_with("error: "))
            << e2e::escaped(line.substr(0, 100));
        at = stop + end.size();
    }
}

// Every byte but the line ends, NUL and Ctrl-Z, as a text of size bytes.
std::string controlBytes(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        const char c = static_cast<char>(1 + i % 31);
        if (c != '\n' && c != '\r' && c != '\x1A')
            text += c;
    }
    return text;
}

std::string utf16WithMark(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, BadInputTest,
    testing::Values(
        BadInputCase{"ControlNames", "a.wav\n" + controlBytes(4096) + "\n\x7F\x1B[2J\n", 0},
        BadInputCase{"ControlFirstName", controlBytes(4096) + "\n", 2},
        BadInputCase{"InvalidUtf8", "a.wav\n\xFF\xFE\xC3(\xED\xA0\x80.wav\n\xC0\xAF\xF5.wav\n", 0},
        BadInputCase{"OneMegabyteLine", "a.wav\n" + std::string(1 << 20, 'x'), 0},
        BadInputCase{"OneMegabyteLineOfUtf16", utf16WithMark("a.wav\n" + std::string(1 << 20, 'y')),
                     0},
        BadInputCase{"OneMegabyteOfControlBytes", controlBytes(1 << 20), 2}),
    support::caseName<BadInputCase>);

// Names given as arguments are shown so too.
TEST_F(OptionsTest, ControlBytesInTheNamesGivenAreEscaped) {
    const std::string name = "\x1B[31m" + controlBytes(4000);
    const e2e::RunResult result = brellix({name, "out.wav"});
    EXPECT_EQ(result.exitStatus, 2) << result;
    EXPECT_TRUE(noControlBytes(result));
    EXPECT_TRUE(result.out.starts_with("error: \\x1B[31m\\x01\\x02")) << result;
    const e2e::RunResult option = brellix({"--\x1B[2J", "list.txt", "out.wav"});
    EXPECT_TRUE(
        e2e::ranWith(option, 1, {exactLine("error: unknown option --\\x1B[2J"), exactLine(usage)}));
}

// A device named as an entry is refused as one (CON has no console to open under the tests).
TEST_F(OptionsTest, ADeviceAsAnEntryIsRefusedAsOne) {
    const std::string device = e2e::windowsPlatform() ? "CON" : "/dev/null";
    putText("list.txt", "a.wav\n" + device + "\nb.wav\n");
    EXPECT_TRUE(e2e::ranWith(
        brellix({"list.txt", "new.wav"}), 0,
        {exactLine("Concatting file " + device + ": error: is a device, not a WAV file"),
         exactLine("Concatting file b.wav: ok.")}));
}

}  // namespace
