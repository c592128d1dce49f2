// The driver run over files in memory: what it prints, its exit status and what it writes, on the
// paths that end in a written output and on every failure that stops it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/Playlist.h"
#include "driver/Run.h"
#include "driver/StrictRule.h"
#include "support/MemoryFileSystem.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/SampleData.h"

namespace {

using support::Bytes;
using support::concat;
using support::MemoryFileSystem;
using support::pcmWave;
using support::samples;

const Bytes aSamples = samples(400, 1);
const Bytes bSamples = samples(240, 2);
const Bytes cSamples = samples(120, 3);
const Bytes oldOutput = {'o', 'l', 'd'};

struct RunCase {
    std::string name;
    std::string playlist;
    // Faults and other changes to the files a.wav, b.wav, c.wav, list.txt and out.wav (holding
    // oldOutput) before the run.
    std::function<void(MemoryFileSystem&)> arrange;
    std::string printed;
    int status;
    // What the output named in the arguments holds afterwards (none: no such file).
    std::optional<Bytes> output;
    std::vector<std::string> arguments = {"list.txt", "out.wav"};
    std::string lineEnd = "\n";
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

void noChange(MemoryFileSystem&) {}

// Runs action at the second open of name (the one that copies its samples when the entry was not
// held open).
std::function<void()> atSecondOpen(std::function<void()> action) {
    auto opens = std::make_shared<int>(0);
    return [opens, action] {
        if (++*opens == 2)
            action();
    };
}

class RunTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunTest, PrintsExitsAndWritesAsExpected) {
    const RunCase& c = GetParam();
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("b.wav", pcmWave(bSamples));
    files.put("c.wav", pcmWave(cSamples));
    files.put("out.wav", oldOutput);
    files.put("list.txt", c.playlist);
    c.arrange(files);
    const std::vector<std::string> namesBefore = files.names();
    support::CapturingConsole console(c.lineEnd);

    EXPECT_EQ(driver::run(c.arguments, files, console), c.status);
    EXPECT_EQ(console.printed, c.printed);
    EXPECT_EQ(files.contents(c.arguments.back()), c.output);
    EXPECT_EQ(files.names(), namesBefore) << "a file was left or removed";
}

INSTANTIATE_TEST_SUITE_P(
    Driver, RunTest,
    testing::Values(
        RunCase{"JoinsEveryEntry", "a.wav\nb.wav\nc.wav\n", noChange,
                "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n", 0,
                pcmWave(concat({aSamples, bSamples, cSamples}))},
        RunCase{"OneEntryIsWrittenAsItIsAndNothingIsPrinted", "a.wav", noChange, "", 0,
                pcmWave(aSamples)},
        RunCase{"BlankLinesAreSkippedAndCrLfEndsALine", "a.wav\r\n\r\n\nc.wav\r\n\r\n", noChange,
                "Concatting file c.wav: ok.\n", 0, pcmWave(concat({aSamples, cSamples}))},
        RunCase{"TheOutputMayNameAnEntry",
                "a.wav\nb.wav\n",
                noChange,
                "Concatting file b.wav: ok.\n",
                0,
                pcmWave(concat({aSamples, bSamples})),
                {"list.txt", "a.wav"}},
        // An entry that fails is reported with the system's text as it is, and left out.
        RunCase{"AnEntryThatCannotBeOpenedIsLeftOut", "a.wav\nmissing.wav\nb.wav\n", noChange,
                "Concatting file missing.wav: error: No such file or directory\n"
                "Concatting file b.wav: ok.\n",
                0, pcmWave(concat({aSamples, bSamples}))},
        RunCase{"AnEntrysSystemTextKeepsItsOwnLineEnd",
                "a.wav\nb.wav\n",
                [](MemoryFileSystem& files) {
                    files.beforeOpen["b.wav"] = [] { throw os::IoError("Access is denied.\r\n"); };
                },
                "Concatting file b.wav: error: Access is denied.\r\n\r\n",
                0,
                pcmWave(aSamples),
                {"list.txt", "out.wav"},
                "\r\n"},
        RunCase{"AnEntryInAnotherFormatIsLeftOut", "a.wav\nmono.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.put("mono.wav", pcmWave(bSamples, {.channels = 1}));
                },
                "Concatting file mono.wav: error: Can't concatenate waves with different channel "
                "counts (1 channel; the first has 2 channels)\nConcatting file c.wav: ok.\n",
                0, pcmWave(concat({aSamples, cSamples}))},
        // --strict: every entry is tried and has its line; a refusal fails the run before
        // anything is written. An entry taken with a warning is joined.
        RunCase{"StrictRefusesARunThatLeftEntriesOut",
                "a.wav\nmissing.wav\nb.wav\nmono.wav\n",
                [](MemoryFileSystem& files) {
                    files.put("mono.wav", pcmWave(bSamples, {.channels = 1}));
                },
                "Concatting file missing.wav: error: No such file or directory\n"
                "Concatting file b.wav: ok.\n"
                "Concatting file mono.wav: error: Can't concatenate waves with different channel "
                "counts (1 channel; the first has 2 channels)\n"
                "error: out.wav: 2 entries refused; nothing was written (--strict)\n",
                2,
                oldOutput,
                {"--strict", "list.txt", "out.wav"}},
        // A copy cut short is joined, whole frames of it, and said; --strict fails the run once
        // every entry has its line.
        RunCase{"StrictFailsOnACopyCutShort",
                "a.wav\ncut.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.put("cut.wav",
                              support::WavBuilder().fmt({}).data(bSamples, 4000).bytes());
                },
                "Concatting file cut.wav: ok.\nConcatting file c.wav: ok.\n"
                "error: out.wav: 1 copy cut short; nothing was written (--strict)\n",
                2,
                oldOutput,
                {"--strict", "list.txt", "out.wav"}},
        // Another channel of the take after a part, in a plain join: said, and --strict fails.
        RunCase{"StrictFailsOnAChannelSeam",
                "ch1.wav\nch2.wav\n",
                [](MemoryFileSystem& files) {
                    for (const auto& [name, index] : {std::pair{"ch1.wav", "A"}, {"ch2.wav", "B"}})
                        files.put(name, support::WavBuilder()
                                            .fmt({})
                                            .chunk("iXML", support::ixmlBody("7", "1", "F", index))
                                            .data(bSamples)
                                            .bytes());
                },
                "Concatting file ch2.wav: ok.\n"
                "error: out.wav: 1 channel seam; nothing was written (--strict)\n",
                2,
                oldOutput,
                {"--strict", "list.txt", "out.wav"}},
        RunCase{"StrictCountsOneEntry",
                "a.wav\nmissing.wav\n",
                noChange,
                "Concatting file missing.wav: error: No such file or directory\n"
                "error: new.wav: 1 entry refused; nothing was written (--strict)\n",
                2,
                std::nullopt,
                {"--strict", "list.txt", "new.wav"}},
        RunCase{"StrictWritesAJoinOfEveryEntry",
                "a.wav\nb.wav\n",
                noChange,
                "Concatting file b.wav: ok.\n",
                0,
                pcmWave(concat({aSamples, bSamples})),
                {"--strict", "list.txt", "out.wav"}},
        // An entry missing where a file of its name stands beside the playlist: the reason says
        // so, for the first entry and for later ones, before a system text's own line end.
        RunCase{"AFirstEntryBesideThePlaylist",
                "",
                [](MemoryFileSystem& files) {
                    files.put("gen/list.txt", "x1.wav\na.wav\n");
                    files.put("gen/x1.wav", pcmWave(aSamples));
                },
                "error: x1.wav: No such file or directory (gen/x1.wav is beside the playlist; "
                "names are read from the working directory)\n",
                2,
                oldOutput,
                {"gen/list.txt", "out.wav"}},
        RunCase{"ALaterEntryBesideThePlaylist",
                "",
                [](MemoryFileSystem& files) {
                    files.put("gen/list.txt", "a.wav\nx1.wav\nb.wav\nx2.wav\n");
                    files.put("gen/x1.wav", pcmWave(aSamples));
                    files.put("gen/x2.wav", pcmWave(aSamples));
                    files.beforeOpen["x2.wav"] = [] {
                        throw os::IoError("The system cannot find the file specified.\r\n");
                    };
                },
                "Concatting file x1.wav: error: No such file or directory (gen/x1.wav is beside "
                "the playlist; names are read from the working directory)\r\n"
                "Concatting file b.wav: ok.\r\n"
                "Concatting file x2.wav: error: The system cannot find the file specified. "
                "(gen/x2.wav is beside the playlist; names are read from the working "
                "directory)\r\n\r\n",
                0,
                pcmWave(concat({aSamples, bSamples})),
                {"gen/list.txt", "out.wav"},
                "\r\n"},
        // No hint for an absolute name, for a name found but not readable as a recording, or
        // with nothing beside the playlist (a playlist in the working directory or on standard
        // input has no folder to name: the cases above).
        RunCase{"NoHintWhereNoFileBesideThePlaylistIsMeant",
                "",
                [](MemoryFileSystem& files) {
                    files.put("gen/list.txt", "a.wav\n/x1.wav\nbad.wav\nx3.wav\n");
                    files.put("gen//x1.wav", pcmWave(aSamples));
                    files.put("bad.wav", "not a recording");
                    files.put("gen/bad.wav", pcmWave(aSamples));
                },
                "Concatting file /x1.wav: error: No such file or directory\n"
                "Concatting file bad.wav: error: not a WAV file: it starts with \"not \", not "
                "\"RIFF\"\n"
                "Concatting file x3.wav: error: No such file or directory\n",
                0,
                pcmWave(aSamples),
                {"gen/list.txt", "out.wav"}},
        // "-" is standard input; "./-" a file of that name.
        RunCase{"StandardInputIsThePlaylist",
                "c.wav\n",
                [](MemoryFileSystem& files) {
                    files.standardInput = support::asBytes("a.wav\r\nb.wav\r\n");
                    files.put("-", "c.wav\n");
                },
                "Concatting file b.wav: ok.\n",
                0,
                pcmWave(concat({aSamples, bSamples})),
                {"-", "out.wav"}},
        RunCase{"AFileNamedDashIsReadAsDotSlashDash",
                "",
                [](MemoryFileSystem& files) {
                    files.standardInput = support::asBytes("b.wav\n");
                    files.put("./-", "a.wav\nc.wav\n");
                },
                "Concatting file c.wav: ok.\n",
                0,
                pcmWave(concat({aSamples, cSamples})),
                {"./-", "out.wav"}},
        RunCase{"AnOutputNamedDotSlashDashIsAFile",
                "a.wav\nc.wav\n",
                [](MemoryFileSystem& files) { files.put("./-", oldOutput); },
                "Concatting file c.wav: ok.\n",
                0,
                pcmWave(concat({aSamples, cSamples})),
                {"list.txt", "./-"}},
        // No file is the playlist, so any file may be the output.
        RunCase{"StandardInputsOutputMayBeAnyFile",
                "",
                [](MemoryFileSystem& files) { files.standardInput = support::asBytes("a.wav"); },
                "",
                0,
                pcmWave(aSamples),
                {"-", "list.txt"}},
        RunCase{"AnEmptyStandardInput",
                "",
                [](MemoryFileSystem& files) { files.standardInput = Bytes{}; },
                "error: -: the playlist is empty\n",
                2,
                oldOutput,
                {"-", "out.wav"}},
        RunCase{"AClosedStandardInput",
                "a.wav\n",
                noChange,
                "error: -: Bad file descriptor\n",
                2,
                oldOutput,
                {"-", "out.wav"}},
        // Failures before anything is joined.
        RunCase{"AMissingPlaylist", "", [](MemoryFileSystem& files) { files.remove("list.txt"); },
                "error: list.txt: No such file or directory\n", 2, oldOutput},
        RunCase{"AnEmptyPlaylist", "", noChange, "error: list.txt: the playlist is empty\n", 2,
                oldOutput},
        RunCase{"AnEmptyFirstLine", "\na.wav\n", noChange,
                "error: list.txt: the first line of the playlist is empty\n", 2, oldOutput},
        RunCase{"AFirstEntryThatCannotBeOpened", "missing.wav\na.wav\n", noChange,
                "error: missing.wav: No such file or directory\n", 2, oldOutput},
        RunCase{"TheOutputNamingThePlaylist",
                "a.wav\n",
                noChange,
                "error: list.txt: the output would overwrite the playlist\n",
                2,
                Bytes{'a', '.', 'w', 'a', 'v', '\n'},
                {"list.txt", "list.txt"}},
        // The system text's own line end is dropped from a one-line error.
        RunCase{"APlaylistWhoseIdentityCannotBeTold",
                "a.wav\n",
                [](MemoryFileSystem& files) { files.identityFault = "Invalid function.\r\n"; },
                "error: list.txt: Invalid function.\r\n",
                2,
                oldOutput,
                {"list.txt", "out.wav"},
                "\r\n"},
        RunCase{"APlaylistReadThatFailsPartOfTheWay", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.readFault = MemoryFileSystem::Fault{12, "Input/output error"};
                },
                "Concatting file b.wav: ok.\nerror: list.txt: Input/output error\n", 2, oldOutput},
        // Failures while saving: reported after the entries' lines, the old output untouched.
        RunCase{"ASaveThatFailsHalfWay", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.writeFault = MemoryFileSystem::Fault{300, "No space left on device"};
                },
                "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
                "error: out.wav: cannot write: No space left on device\n",
                2, oldOutput},
        // An entry is held open from load to copy: one changed in place since its header was
        // read fails the save; one replaced or removed is copied as it was loaded.
        RunCase{"ASourceChangedInPlaceBetweenLoadAndSave", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.beforeOpen["c.wav"] = [&files] { files.put("b.wav", pcmWave(bSamples)); };
                },
                "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
                "error: out.wav: b.wav changed after it was read\n",
                2, oldOutput},
        RunCase{"ASourceReplacedWhileHeldIsCopiedAsLoaded", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.beforeOpen["c.wav"] = [&files] {
                        files.replace("b.wav", pcmWave(cSamples));
                    };
                },
                "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n", 0,
                pcmWave(concat({aSamples, bSamples, cSamples}))},
        // With no descriptor to spare an entry is closed after loading and opened again to be
        // copied: then a replaced or removed one fails the save too.
        RunCase{"ASourceReplacedBeforeItIsOpenedAgain", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.openLimit = wave::descriptorReserve;
                    files.beforeOpen["b.wav"] =
                        atSecondOpen([&files] { files.replace("b.wav", pcmWave(bSamples)); });
                },
                "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
                "error: out.wav: b.wav changed after it was read\n",
                2, oldOutput},
        RunCase{"ASourceGoneBeforeItIsOpenedAgain", "a.wav\nb.wav\n",
                [](MemoryFileSystem& files) {
                    files.openLimit = wave::descriptorReserve;
                    files.beforeOpen["b.wav"] =
                        atSecondOpen([] { throw os::IoError("No such file or directory"); });
                },
                "Concatting file b.wav: ok.\n"
                "error: out.wav: cannot read b.wav: No such file or directory\n",
                2, oldOutput},
        RunCase{"OutOfMemoryWritesNothing", "a.wav\nb.wav\nc.wav\n",
                [](MemoryFileSystem& files) {
                    files.beforeOpen["b.wav"] = [] { throw std::bad_alloc(); };
                },
                "Concatting file b.wav: error: out.wav: out of memory; nothing was written\n", 2,
                oldOutput}),
    [](const testing::TestParamInfo<RunCase>& param) { return param.param.name; });

// ---- Playlist bytes that the line rules leave out ----

struct PlaylistWarningCase {
    std::string name;
    std::string playlist;  // given as list.txt, or on standard input
    bool onStandardInput;
    // Both streams as a console shows them, in order: the entries' lines and the warnings.
    std::string screen;
    std::optional<Bytes> output;  // none: no output written
    int status = 0;
};
void PrintTo(const PlaylistWarningCase& c, std::ostream* out) {
    *out << c.name;
}

class PlaylistWarningRunTest : public testing::TestWithParam<PlaylistWarningCase> {};

// The entries and their lines stay as a run without the warnings has them; a line's warning comes
// before the line's last entry is loaded.
TEST_P(PlaylistWarningRunTest, WarnsBeforeTheEntryAndChangesNothingElse) {
    const PlaylistWarningCase& c = GetParam();
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("b.wav", pcmWave(bSamples));
    files.put("c.wav", pcmWave(cSamples));
    if (c.onStandardInput) {
        files.standardInput = support::asBytes(c.playlist);
    } else {
        files.put("list.txt", c.playlist);
    }
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({c.onStandardInput ? "-" : "list.txt", "out.wav"}, files, console),
              c.status);
    EXPECT_EQ(console.screen, c.screen);
    // Standard output is the screen less the warnings.
    std::string printed;
    for (std::size_t at = 0; at < c.screen.size();) {
        const std::size_t end = c.screen.find('\n', at) + 1;
        if (!c.screen.substr(at).starts_with("warning: "))
            printed += c.screen.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(console.printed, printed);
    EXPECT_EQ(files.contents("out.wav"), c.output);
}

const std::string long511(511, 'x');

INSTANTIATE_TEST_SUITE_P(
    Driver, PlaylistWarningRunTest,
    testing::Values(
        PlaylistWarningCase{"APlainPlaylistWarnsNothing", "a.wav\r\n\nb.wav\nc.wav", false,
                            "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n",
                            pcmWave(concat({aSamples, bSamples, cSamples}))},
        // find -print0 | brellix - out.wav
        PlaylistWarningCase{
            "NamesSeparatedByNuls", std::string("a.wav\0b.wav\0c.wav\0", 18), true,
            "warning: -: line 1: a NUL byte ends the name; the rest of the line is ignored (one "
            "name per line, no NUL separators)\n",
            pcmWave(aSamples)},
        PlaylistWarningCase{
            "ANulInALaterLine", std::string("a.wav\nb.wav\0c.wav\nc.wav\n", 24), false,
            "warning: list.txt: line 2: a NUL byte ends the name; the rest of the line is ignored "
            "(one name per line, no NUL separators)\nConcatting file b.wav: ok.\n"
            "Concatting file c.wav: ok.\n",
            pcmWave(concat({aSamples, bSamples, cSamples}))},
        PlaylistWarningCase{"ACtrlZ", "a.wav\nb.wav\x1A\r\nc.wav\r\n", false,
                            "warning: list.txt: line 2: reading stops at a Ctrl-Z (0x1A) byte; the "
                            "9 bytes after it are ignored\nConcatting file b.wav: ok.\n",
                            pcmWave(concat({aSamples, bSamples}))},
        PlaylistWarningCase{"ACtrlZOnStandardInputBeforeLineEndsOnly", "a.wav\nb.wav\r\n\x1A\r\n",
                            true, "Concatting file b.wav: ok.\n",
                            pcmWave(concat({aSamples, bSamples}))},
        // Causes named: the names stay as the line rules read them, and are shown escaped.
        PlaylistWarningCase{"ClassicMacLineEnds", "a.wav\rb.wav\rc.wav\r", false,
                            "warning: list.txt: line 1: a carriage return without a line feed does "
                            "not end a line (classic Mac line ends); the text around it is read as "
                            "one line\nerror: a.wav\\x0Db.wav\\x0Dc.wav\\x0D: No such file or "
                            "directory\n",
                            std::nullopt, 2},
        PlaylistWarningCase{"ClassicMacLineEndsOnALaterLine", "a.wav\nb.wav\rc.wav\r", true,
                            "warning: -: line 2: a carriage return without a line feed does not "
                            "end a line (classic Mac line ends); the text around it is read as one "
                            "line\nConcatting file b.wav\\x0Dc.wav\\x0D: error: No such file or "
                            "directory\n",
                            pcmWave(aSamples)},
        PlaylistWarningCase{"CrCrLfLineEnds", "a.wav\r\nb.wav\r\r\n", false,
                            "Concatting file b.wav\\x0D: error: No such file or directory\n",
                            pcmWave(aSamples)},
        PlaylistWarningCase{"Utf16WithoutAByteOrderMark",
                            std::string("a\0.\0w\0a\0v\0\r\0\n\0b\0.\0w\0a\0v\0\r\0\n\0", 28),
                            false,
                            "warning: list.txt: the playlist looks like UTF-16 without a "
                            "byte-order mark; it is read as UTF-8, in which a NUL byte ends each "
                            "name (save it as UTF-8, or as UTF-16 with a byte-order mark)\n"
                            "error: a: No such file or directory\n",
                            std::nullopt, 2},
        PlaylistWarningCase{"Utf16BigEndianWithoutAByteOrderMark",
                            std::string("\0a\0.\0w\0a\0v\0\n", 12), true,
                            "warning: -: the playlist looks like UTF-16 without a byte-order "
                            "mark; it is read as UTF-8, in which a NUL byte ends each name (save "
                            "it as UTF-8, or as UTF-16 with a byte-order mark)\n"
                            "error: -: the first line of the playlist is empty\n",
                            std::nullopt, 2},
        PlaylistWarningCase{"ALongLine", "a.wav\n" + long511 + "\nb.wav\n", false,
                            "Concatting file " + long511.substr(1) +
                                ": error: No such file or directory\n"
                                "warning: list.txt: line 2 is longer than 510 characters; it is "
                                "read as 2 names\n"
                                "Concatting file x: error: No such file or directory\n"
                                "Concatting file b.wav: ok.\n",
                            pcmWave(concat({aSamples, bSamples}))}),
    [](const testing::TestParamInfo<PlaylistWarningCase>& param) { return param.param.name; });

// ---- Causes named ----

// A recording given as the playlist is refused before any of it is read as a name.
TEST(RunCauses, ARiffFileAsThePlaylistIsRefusedBeforeAnEntryIsOpened) {
    struct Case {
        std::string playlist;  // a file, or "-"
        Bytes bytes;
        std::string printed;
    };
    const Bytes avi = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
    const std::vector<Case> cases = {
        {"take.wav", pcmWave(aSamples), "error: take.wav: is a WAV file, not a playlist\n"},
        {"-", pcmWave(aSamples), "error: -: is a WAV file, not a playlist\n"},
        {"clip.avi", avi, "error: clip.avi: is a RIFF file, not a playlist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlist);
        MemoryFileSystem files;
        files.anyOtherRecording = pcmWave(bSamples);
        files.put("out.wav", oldOutput);
        if (c.playlist == "-") {
            files.standardInput = c.bytes;
        } else {
            files.put(c.playlist, c.bytes);
        }
        support::CapturingConsole console;
        EXPECT_EQ(driver::run({c.playlist, "out.wav"}, files, console), 2);
        EXPECT_EQ(console.printed, c.printed);
        EXPECT_EQ(console.warnings, "");
        EXPECT_TRUE(files.openedRecordings.empty());
        EXPECT_EQ(files.contents("out.wav"), oldOutput);
    }
}

// A later entry that is the output: its old contents are joined in, which is said once, after
// its line. As the first entry it is appended to in place, which is said nowhere.
TEST(RunCauses, ALaterEntryThatIsTheOutputIsWarnedAboutOnce) {
    struct Case {
        std::string name;
        std::string playlist;
        std::string screen;
        Bytes output;
    };
    const std::string warning =
        "warning: out.wav: is the output file too; its old contents are joined in before it is "
        "replaced\n";
    const std::vector<Case> cases = {
        {"Later", "a.wav\nout.wav\nb.wav\nout.wav\n",
         "Concatting file out.wav: ok.\n" + warning +
             "Concatting file b.wav: ok.\nConcatting file out.wav: ok.\n",
         pcmWave(concat({aSamples, cSamples, bSamples, cSamples}))},
        {"First", "out.wav\nb.wav\n", "Concatting file b.wav: ok.\n",
         pcmWave(concat({cSamples, bSamples}))},
        // Left out for its format: nothing of it is joined.
        {"Refused", "a.wav\nmono.wav\n",
         "Concatting file mono.wav: error: Can't concatenate waves with different channel "
         "counts (1 channel; the first has 2 channels)\n",
         pcmWave(aSamples)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("b.wav", pcmWave(bSamples));
        files.put("out.wav", pcmWave(cSamples));
        files.put("list.txt", c.playlist);
        const std::string output = c.name == "Refused" ? "mono.wav" : "out.wav";
        files.put("mono.wav", pcmWave(bSamples, {.channels = 1}));
        support::CapturingConsole console;
        EXPECT_EQ(driver::run({"list.txt", output}, files, console), 0);
        EXPECT_EQ(console.screen, c.screen);
        EXPECT_EQ(files.contents(output), c.output);
    }
}

// --channels writes a new file: an output that is one of its entries (by its name, a link or a
// hard link) fails the run once that entry is opened, before any of it or any later entry is
// read, and every file stays as it was; --dry-run finds it the same way.
TEST(RunCauses, ChannelsFailWhereTheOutputIsAnEntry) {
    struct Case {
        std::string name;
        std::string playlist;
        std::vector<std::string> options;
        std::string printed;
        std::vector<std::string> opened;  // the recordings opened, in order
    };
    const std::string reason = "error: out.wav: the output would overwrite the entry ";
    const std::string tail = "; --channels never replaces a recording it combines\n";
    const std::vector<Case> cases = {
        {"First", "out.wav\na.wav\n", {}, reason + "out.wav" + tail, {"out.wav"}},
        {"FirstByAHardLink", "hard.wav\na.wav\n", {}, reason + "hard.wav" + tail, {"hard.wav"}},
        {"Later",
         "a.wav\nb.wav\nout.wav\nc.wav\n",
         {},
         "Concatting file b.wav: ok.\n" + reason + "out.wav" + tail,
         {"a.wav", "b.wav", "out.wav"}},
        {"LaterByALink",
         "a.wav\nlink.wav\nc.wav\n",
         {},
         reason + "link.wav" + tail,
         {"a.wav", "link.wav"}},
        {"LaterUnderDryRunAndStrict",
         "a.wav\nlink.wav\nc.wav\n",
         {"--dry-run", "--strict"},
         reason + "link.wav" + tail,
         {"a.wav", "link.wav"}},
        // The output's file is no recording: it is an entry all the same.
        {"LaterThatIsNoRecording",
         "a.wav\nold.txt\n",
         {},
         reason + "old.txt" + tail,
         {"a.wav", "old.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        const support::Format mono{.channels = 1};
        files.put("a.wav", pcmWave(aSamples, mono));
        files.put("b.wav", pcmWave(bSamples, mono));
        files.put("c.wav", pcmWave(cSamples, mono));
        files.put("out.wav",
                  c.name == "LaterThatIsNoRecording" ? oldOutput : pcmWave(cSamples, mono));
        files.link("out.wav", "link.wav");
        files.link("out.wav", "hard.wav");
        files.link("out.wav", "old.txt");
        files.put("list.txt", c.playlist);
        const Bytes before = *files.contents("out.wav");
        const std::vector<std::string> namesBefore = files.names();
        std::vector<std::string> arguments = c.options;
        for (const char* argument : {"--channels", "list.txt", "out.wav"})
            arguments.push_back(argument);
        support::CapturingConsole console;
        EXPECT_EQ(driver::run(arguments, files, console), 2);
        EXPECT_EQ(console.printed, c.printed);
        EXPECT_EQ(console.warnings, "");
        EXPECT_EQ(files.openedRecordings, c.opened);
        EXPECT_EQ(files.contents("out.wav"), before);
        EXPECT_EQ(files.names(), namesBefore);
        EXPECT_TRUE(files.checkedOutputs.empty());
    }
    // A plain join of the same playlist appends to its output in place, as ever.
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("out.wav", pcmWave(cSamples));
    files.put("list.txt", "out.wav\na.wav\n");
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0);
    EXPECT_EQ(files.contents("out.wav"), pcmWave(concat({cSamples, aSamples})));
}

// ---- What --strict fails on ----

// A file of a.wav's format as an entry, whose reading --strict fails on (cause: the failure's
// words) or not (cause empty).
struct StrictFileCase {
    std::string name;
    Bytes file;
    std::string cause;
};
void PrintTo(const StrictFileCase& c, std::ostream* out) {
    *out << c.name;
}

// The file's sizes as it has them, then a RIFF size of riffSize.
Bytes withRiffSize(Bytes file, std::uint32_t riffSize) {
    for (std::size_t i = 0; i < 4; ++i)
        file[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

Bytes rf64(std::uint64_t riffSize, std::uint64_t dataSize, const Bytes& sampleBytes) {
    return support::WavBuilder()
        .form("RF64")
        .riffSize(0xFFFFFFFF)
        .chunk("ds64", support::ds64Body(riffSize, dataSize, sampleBytes.size() / 4))
        .fmt({})
        .data(sampleBytes, 0xFFFFFFFF)
        .bytes();
}

class StrictFileTest : public testing::TestWithParam<StrictFileCase> {};

// As the first entry and as a later one: --strict fails the run where the file is a copy cut
// short, once every entry has its line, and writes nothing; elsewhere it writes what the run
// without it writes. Without --strict the run is written either way.
TEST_P(StrictFileTest, FailsOnACopyCutShortAsFirstAndAsLaterEntry) {
    const StrictFileCase& c = GetParam();
    for (const std::string playlist : {"x.wav\nb.wav\n", "a.wav\nx.wav\nb.wav\n"}) {
        SCOPED_TRACE(playlist);
        const auto runOnce = [&](bool strict) {
            auto files = std::make_unique<MemoryFileSystem>();
            files->put("a.wav", pcmWave(aSamples));
            files->put("b.wav", pcmWave(bSamples));
            files->put("x.wav", c.file);
            files->put("out.wav", oldOutput);
            files->put("list.txt", playlist);
            std::vector<std::string> arguments = {"list.txt", "out.wav"};
            if (strict)
                arguments.insert(arguments.begin(), "--strict");
            support::CapturingConsole console;
            const int status = driver::run(arguments, *files, console);
            return std::make_tuple(status, console.printed, console.warnings,
                                   files->contents("out.wav"));
        };
        const auto [status, printed, warnings, output] = runOnce(false);
        ASSERT_EQ(status, 0) << printed;
        if (!c.cause.empty()) {
            EXPECT_NE(warnings.find("cut short"), std::string::npos) << "said: " << warnings;
        }
        const auto [strictStatus, strictPrinted, strictWarnings, strictOutput] = runOnce(true);
        EXPECT_EQ(strictWarnings, warnings);
        if (c.cause.empty()) {
            EXPECT_EQ(strictStatus, 0);
            EXPECT_EQ(strictPrinted, printed);
            EXPECT_EQ(strictOutput, output);
        } else {
            EXPECT_EQ(strictStatus, 2);
            EXPECT_EQ(strictPrinted, printed + "error: out.wav: " + c.cause +
                                         "; nothing was written (--strict)\n");
            EXPECT_EQ(strictOutput, oldOutput);
        }
    }
}

const Bytes kTag = concat({support::asBytes("TAG"), Bytes(125, 'x')});
const Bytes kNoChunk = concat({Bytes{1, 2, 3, 4}, samples(36, 5)});
const std::string kCut = "1 copy cut short";

INSTANTIATE_TEST_SUITE_P(
    Strict, StrictFileTest,
    testing::Values(
        // A file shorter than a size it declares: its data chunk's, its ds64's, a chunk's after
        // the samples, its RIFF chunk's (chunks missing after whole samples), its ds64 RIFF size.
        StrictFileCase{"DataCutShort", support::WavBuilder().fmt({}).data(bSamples, 4000).bytes(),
                       kCut},
        StrictFileCase{"Ds64DataCutShort", rf64(100000, 4000, bSamples), kCut},
        StrictFileCase{
            "AChunkAfterTheSamplesCutShort",
            support::WavBuilder().fmt({}).data(bSamples).chunk("LIST", Bytes(20, 'i'), 900).bytes(),
            kCut},
        StrictFileCase{"ChunksMissingAfterTheSamples", withRiffSize(pcmWave(bSamples), 4000), kCut},
        StrictFileCase{"Ds64RiffSizePastTheEnd", rf64(100000, bSamples.size(), bSamples), kCut},
        // No sample lost: a last odd chunk without the pad byte its RIFF size counts, a RIFF
        // size that counts its own header, a partial last frame, an ID3v1 tag, bytes after the
        // RIFF end of a stream, a padding chunk cut short and zero bytes after the last chunk.
        StrictFileCase{"TheLastPadByteLeftOut",
                       withRiffSize(support::WavBuilder()
                                        .fmt({})
                                        .data(bSamples)
                                        .chunk("LIST", Bytes(25, 'i'), {}, false)
                                        .bytes(),
                                    4 + 24 + 248 + 8 + 26),
                       ""},
        StrictFileCase{"ARiffSizeThatCountsItsHeader",
                       withRiffSize(pcmWave(bSamples), 8 + 4 + 24 + 248), ""},
        StrictFileCase{"APartialLastFrame",
                       support::WavBuilder().fmt({}).data(concat({bSamples, Bytes{9}})).bytes(),
                       ""},
        StrictFileCase{"AnId3v1Tag", concat({pcmWave(bSamples), kTag}), ""},
        StrictFileCase{
            "BytesAfterTheRiffEndOfAStream",
            concat({support::WavBuilder().fmt({}).data(bSamples, 0xFFFFFFFF).bytes(), kNoChunk}),
            ""},
        StrictFileCase{
            "APaddingChunkCutShort",
            support::WavBuilder().fmt({}).data(bSamples).chunk("JUNK", Bytes(20), 900).bytes(), ""},
        StrictFileCase{"ZeroBytesAfterTheLastChunk", concat({pcmWave(bSamples), Bytes(100, 0)}),
                       ""},
        StrictFileCase{"BytesThatAreNoChunk",
                       concat({support::WavBuilder()
                                   .fmt({})
                                   .data(bSamples)
                                   .chunk("LIST", support::ffmpegInfoList())
                                   .bytes(),
                               kNoChunk}),
                       ""},
        // Streamed sizes read to the end, samples past a declared size, an unfinished recording:
        // every sample is taken.
        StrictFileCase{
            "AStreamedSize",
            support::WavBuilder().riffSize(0xFFFFFFFF).fmt({}).data(bSamples, 0xFFFFFFFF).bytes(),
            ""},
        StrictFileCase{
            "SoxsStreamedSize",
            support::WavBuilder().riffSize(0x7FFFF024).fmt({}).data(bSamples, 0x7FFFF000).bytes(),
            ""},
        StrictFileCase{"SamplesPastTheDeclaredSize", concat({pcmWave(aSamples), bSamples}), ""},
        StrictFileCase{"AnUnfinishedRecording",
                       concat({support::WavBuilder().fmt({}).data({}).bytes(), bSamples}), ""}),
    support::caseName<StrictFileCase>);

// A size wrapped past 4 GiB takes every sample (the large tests join such files).
TEST(StrictRule, AWrappedSizeIsNoCopyCutShort) {
    wave::ReadFindings read;
    read.data.kind = wave::SampleExtent::Kind::wrapped;
    EXPECT_FALSE(driver::isCopyCutShort(read));
    read.data.kind = wave::SampleExtent::Kind::cutShort;
    EXPECT_TRUE(driver::isCopyCutShort(read));
}

// Under --channels and --timecode as in a plain join, as the first entry and as a later one; an
// entry refused counts as refused alone, whatever its copy.
TEST(StrictRule, ACopyCutShortFailsEveryMode) {
    const support::Format mono{.channels = 1, .rate = 48000};
    constexpr std::uint64_t start = 10 * 3600 * 48000;
    const auto part = [&](std::uint64_t at, const Bytes& bytes, std::optional<std::uint32_t> size) {
        return support::WavBuilder()
            .fmt(mono)
            .chunk("bext", support::bextBody(at))
            .data(bytes, size)
            .bytes();
    };
    struct Case {
        std::vector<std::string> options;
        std::string playlist;
        std::string failure;
    };
    const std::string cut = "error: out.wav: 1 copy cut short; nothing was written (--strict)\n";
    const std::string refused = "error: out.wav: 1 entry refused; nothing was written (--strict)\n";
    const std::vector<Case> cases = {
        {{}, "p1.wav\ncut.wav\n", cut},
        {{}, "cut.wav\np1.wav\n", cut},
        {{"--channels"}, "p1.wav\ncut.wav\n", cut},
        {{"--channels"}, "cut.wav\np1.wav\n", cut},
        {{"--timecode"}, "p1.wav\ncut.wav\n", cut},
        {{"--timecode"}, "cut.wav\np1.wav\n", cut},
        {{}, "p1.wav\nstereo-cut.wav\n", refused},
        {{"--timecode"}, "p1.wav\nuntimed-cut.wav\n", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.options.empty() ? "" : c.options.front() + " ") + c.playlist);
        MemoryFileSystem files;
        files.put("p1.wav", part(start, aSamples, std::nullopt));
        // Its first 200 frames follow p1's; it declares 2000 bytes.
        files.put("cut.wav", part(start + 200, aSamples, 2000));
        files.put("stereo-cut.wav", support::WavBuilder().fmt({}).data(aSamples, 2000).bytes());
        files.put("untimed-cut.wav", support::WavBuilder().fmt(mono).data(aSamples, 2000).bytes());
        files.put("out.wav", oldOutput);
        files.put("list.txt", c.playlist);
        std::vector<std::string> arguments = c.options;
        for (const char* argument : {"--strict", "list.txt", "out.wav"})
            arguments.push_back(argument);
        support::CapturingConsole console;
        EXPECT_EQ(driver::run(arguments, files, console), 2);
        EXPECT_TRUE(console.printed.ends_with(c.failure)) << console.printed;
        EXPECT_EQ(files.contents("out.wav"), oldOutput);
    }
}

struct StrictPlaylistCase {
    std::string name;
    std::string playlist;
    std::string printed;  // of the run under --strict
    int status;
};
void PrintTo(const StrictPlaylistCase& c, std::ostream* out) {
    *out << c.name;
}

class StrictPlaylistTest : public testing::TestWithParam<StrictPlaylistCase> {};

// A playlist line whose reading left text out, or split it into names, fails --strict (the first
// line too); a NUL or a Ctrl-Z with only line ends after it loses nothing. Each cause is counted,
// in one line.
TEST_P(StrictPlaylistTest, FailsWhereANameIsLost) {
    const StrictPlaylistCase& c = GetParam();
    MemoryFileSystem files;
    const std::string longName(driver::maxPlaylistReadChars, 'x');
    for (const std::string name : {"a.wav", "b.wav", "c.wav", "a", longName.c_str(), "x"})
        files.put(name, pcmWave(aSamples));
    files.put("cut.wav", support::WavBuilder().fmt({}).data(bSamples, 4000).bytes());
    files.put("out.wav", oldOutput);
    files.put("list.txt", c.playlist);
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({"--strict", "list.txt", "out.wav"}, files, console), c.status);
    EXPECT_EQ(console.printed, c.printed);
    EXPECT_EQ(files.contents("out.wav") == oldOutput, c.status == 2);
}

const std::string strictEnd = "; nothing was written (--strict)\n";

INSTANTIATE_TEST_SUITE_P(
    Strict, StrictPlaylistTest,
    testing::Values(
        StrictPlaylistCase{"ANulOnTheFirstLine", std::string("a.wav\0b.wav\nc.wav\n", 18),
                           "Concatting file c.wav: ok.\n"
                           "error: out.wav: 1 playlist line cut short" +
                               strictEnd,
                           2},
        StrictPlaylistCase{"NulsOnLaterLines", std::string("a.wav\nb.wav\0x\nc.wav\0y\n", 22),
                           "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
                           "error: out.wav: 2 playlist lines cut short" +
                               strictEnd,
                           2},
        StrictPlaylistCase{"ACtrlZBeforeMoreText", "a.wav\nb.wav\x1A\r\nc.wav\r\n",
                           "Concatting file b.wav: ok.\n"
                           "error: out.wav: 1 playlist line cut short" +
                               strictEnd,
                           2},
        StrictPlaylistCase{"ACtrlZOnTheFirstLine",
                           "a.wav\x1A"
                           "b.wav\n",
                           "error: out.wav: 1 playlist line cut short" + strictEnd, 2},
        StrictPlaylistCase{"ALongFirstLine",
                           std::string(driver::maxPlaylistReadChars + 1, 'x') + "\nb.wav\n",
                           "Concatting file x: ok.\nConcatting file b.wav: ok.\n"
                           "error: out.wav: 1 playlist line too long" +
                               strictEnd,
                           2},
        StrictPlaylistCase{"ALongLaterLine",
                           "a.wav\n" + std::string(driver::maxPlaylistReadChars + 1, 'x') + "\n",
                           "Concatting file " + std::string(driver::maxPlaylistReadChars, 'x') +
                               ": ok.\nConcatting file x: ok.\n"
                               "error: out.wav: 1 playlist line too long" +
                               strictEnd,
                           2},
        // UTF-16 without its mark: the NUL after each character ends the name.
        StrictPlaylistCase{"Utf16WithoutAMark", std::string("a\0b\0\n", 5),
                           "error: out.wav: 1 playlist line cut short" + strictEnd, 2},
        StrictPlaylistCase{"NothingButLineEndsAfterANulOrACtrlZ",
                           std::string("a.wav\0\nb.wav\r\n\x1A\r\n", 16),
                           "Concatting file b.wav: ok.\n", 0},
        // Every cause, in the line's order.
        StrictPlaylistCase{"EveryCauseCounted",
                           std::string("a.wav\0x\nmissing.wav\ncut.wav\nb.wav\0y\n", 36),
                           "Concatting file missing.wav: error: No such file or directory\n"
                           "Concatting file cut.wav: ok.\nConcatting file b.wav: ok.\n"
                           "error: out.wav: 1 entry refused, 2 playlist lines cut short, 1 copy "
                           "cut short" +
                               strictEnd,
                           2}),
    support::caseName<StrictPlaylistCase>);

// ---- Names shown safely ----

// A name with a control sequence, a line end, DEL and bytes that are not UTF-8, in every place a
// name is printed; backslashes, quotes and UTF-8 stay as they are.
TEST(RunNames, EveryNamePrintedHasItsControlAndNonUtf8BytesEscaped) {
    const std::string raw = "\x1B]0;x\x07 a\t\x7F\xFF\\\"\xC3\xA9";
    const std::string shown = "\\x1B]0;x\\x07 a\\x09\\x7F\\xFF\\\"\xC3\xA9";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::function<void(MemoryFileSystem&)> arrange;
        std::string screen;
        int status;
    };
    const std::vector<Case> cases = {
        {"ALaterEntry",
         {"list.txt", "out.wav"},
         [&](MemoryFileSystem& f) { f.put("list.txt", "a.wav\n" + raw + "\n"); },
         "Concatting file " + shown + ": error: No such file or directory\n",
         0},
        {"TheFirstEntry",
         {"list.txt", "out.wav"},
         [&](MemoryFileSystem& f) { f.put("list.txt", raw + "\n"); },
         "error: " + shown + ": No such file or directory\n",
         2},
        {"ThePlaylist",
         {raw + "\n", "out.wav"},
         [](MemoryFileSystem&) {},
         "error: " + shown + "\\x0A: No such file or directory\n",
         2},
        {"ThePlaylistInAWarning",
         {raw, "out.wav"},
         [&](MemoryFileSystem& f) { f.put(raw, std::string("a.wav\0x\n", 8)); },
         "warning: " + shown +
             ": line 1: a NUL byte ends the name; the rest of the line is ignored (one name per "
             "line, no NUL separators)\n",
         0},
        {"TheOutput",
         {"list.txt", raw},
         [](MemoryFileSystem& f) {
             f.put("list.txt", "a.wav\n");
             f.createFault = "Permission denied";
         },
         "error: " + shown + ": Permission denied\n",
         2},
        {"AnEntryInAWarning",
         {"list.txt", "out.wav"},
         [&](MemoryFileSystem& f) {
             f.put("list.txt", "a.wav\n" + raw + "\n");
             // A data size of 0 with samples after it: an unfinished recording, said so.
             Bytes unfinished = pcmWave(bSamples);
             for (std::size_t at : {4, 5, 6, 7, 40, 41, 42, 43}) unfinished[at] = 0;
             f.put(raw, unfinished);
         },
         "Concatting file " + shown + ": ok.\nwarning: " + shown +
             ": unfinished recording (its header gives no size); the " +
             std::to_string(bSamples.size()) +
             " bytes to the end of the file are taken as its samples\n",
         0},
        {"TheFirstEntryInAChunkWarning",
         {"list.txt", "out.wav"},
         [&](MemoryFileSystem& f) {
             f.put("list.txt", raw + "\nb.wav\n");
             f.put(
                 raw,
                 support::WavBuilder().fmt({}).chunk("MD5 ", Bytes(16, 1)).data(aSamples).bytes());
         },
         "Concatting file b.wav: ok.\nwarning: " + shown +
             ": its \"MD5 \" chunk is left out (it would not hold for the joined recording)\n",
         0},
        {"AnEntryChangedBeforeTheSave",
         {"list.txt", "out.wav"},
         [&](MemoryFileSystem& f) {
             f.put("list.txt", "a.wav\n" + raw + "\nb.wav\n");
             f.put(raw, pcmWave(cSamples));
             f.beforeOpen["b.wav"] = [&f, &raw] { f.put(raw, pcmWave(cSamples)); };
         },
         "Concatting file " + shown + ": ok.\nConcatting file b.wav: ok.\nerror: out.wav: " +
             shown + " changed after it was read\n",
         2},
        {"AnUnknownOption",
         {"--" + raw, "list.txt", "out.wav"},
         [](MemoryFileSystem&) {},
         "error: unknown option --" + shown + "\nUsage: Brellix.exe playlist.txt outfile.wav\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("b.wav", pcmWave(bSamples));
        c.arrange(files);
        support::CapturingConsole console;
        EXPECT_EQ(driver::run(c.arguments, files, console), c.status);
        EXPECT_EQ(console.screen, c.screen);
    }
    MemoryFileSystem files;
    support::CapturingConsole console;
    driver::run({"list.txt", raw}, files, console);
    EXPECT_EQ(console.interruptedLine, "error: " + shown + ": interrupted; nothing was written");
}

// ---- --strict and --dry-run ----

// --dry-run gives the lines, warnings and status of the same run without it (--strict too), and
// changes nothing: no file made, changed or removed, nothing on standard output, no flush. Only a
// failure of the save itself, which needs the save, is not foreseen; one the output's place gives
// is, with the line the save gives.
TEST(RunDryRun, SaysWhatTheRunWouldAndWritesNothing) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;  // without --dry-run
        std::function<void(MemoryFileSystem&)> arrange;
        int status;
        bool checked;  // whether the output's place was checked
    };
    const auto none = [](MemoryFileSystem&) {};
    const std::vector<Case> cases = {
        {"AJoin", {"list.txt", "out.wav"}, none, 0, true},
        {"ANewOutput", {"list.txt", "new.wav"}, none, 0, true},
        {"AnEntryRefused",
         {"list.txt", "out.wav"},
         [](MemoryFileSystem& f) { f.put("list.txt", "a.wav\nnone.wav\nb.wav\n"); },
         0,
         true},
        {"AnEntryRefusedUnderStrict",
         {"--strict", "list.txt", "out.wav"},
         [](MemoryFileSystem& f) { f.put("list.txt", "a.wav\nnone.wav\nb.wav\n"); },
         2,
         false},
        {"AWarning",
         {"list.txt", "out.wav"},
         [](MemoryFileSystem& f) { f.put("list.txt", std::string("a.wav\nb.wav\0x\n", 14)); },
         0,
         true},
        {"TheOutputIsALaterEntry", {"list.txt", "b.wav"}, none, 0, true},
        {"AnOutputThatCannotBeCreated",
         {"list.txt", "out.wav"},
         [](MemoryFileSystem& f) {
             f.createFault = "cannot create a temporary file in .: Permission denied";
         },
         2,
         true},
        {"TheOutputIsThePlaylist", {"list.txt", "list.txt"}, none, 2, false},
        {"AMissingFirstEntry",
         {"list.txt", "out.wav"},
         [](MemoryFileSystem& f) { f.put("list.txt", "none.wav\n"); },
         2,
         false},
        {"StandardOutput", {"list.txt", "-"}, none, 0, false},
        {"StandardOutputUnderStrict",
         {"--strict", "list.txt", "-"},
         [](MemoryFileSystem& f) { f.put("list.txt", "a.wav\nnone.wav\n"); },
         2,
         false},
        {"StandardOutputIsATerminal",
         {"list.txt", "-"},
         [](MemoryFileSystem& f) { f.standardOutputIsTerminal = true; },
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrange = [&](MemoryFileSystem& files) {
            files.put("a.wav", pcmWave(aSamples));
            files.put("b.wav", pcmWave(bSamples));
            files.put("out.wav", oldOutput);
            files.put("list.txt", "a.wav\nb.wav\n");
            c.arrange(files);
        };
        MemoryFileSystem real;
        arrange(real);
        support::CapturingConsole realConsole;
        EXPECT_EQ(driver::run(c.arguments, real, realConsole), c.status) << realConsole.screen;

        MemoryFileSystem dry;
        arrange(dry);
        std::map<std::string, std::optional<Bytes>> before;
        for (const std::string& name : dry.names()) before[name] = dry.contents(name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--dry-run");
        support::CapturingConsole dryConsole;
        EXPECT_EQ(driver::run(arguments, dry, dryConsole), c.status);
        EXPECT_EQ(dryConsole.printed, realConsole.printed);
        EXPECT_EQ(dryConsole.warnings, realConsole.warnings);
        std::map<std::string, std::optional<Bytes>> after;
        for (const std::string& name : dry.names()) after[name] = dry.contents(name);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(dry.standardOutput.empty());
        EXPECT_TRUE(dry.durableCommits.empty());
        EXPECT_EQ(dry.checkedOutputs, c.checked ? std::vector<std::string>{c.arguments.back()}
                                                : std::vector<std::string>{});
    }
}

// ---- Interrupted ----

// What an interruption would say is the output's name as given, from the start of the run; a run
// that writes nothing has nothing to say.
TEST(RunInterrupted, TheLineNamesTheOutputAsGiven) {
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("list.txt", "a.wav\n");
    support::CapturingConsole console;
    driver::run({"list.txt", "./sub/../out.wav"}, files, console);
    EXPECT_EQ(console.interruptedLine, "error: ./sub/../out.wav: interrupted; nothing was written");

    support::CapturingConsole missing;
    EXPECT_EQ(driver::run({"missing.txt", "out.wav"}, files, missing), 2);
    EXPECT_EQ(missing.interruptedLine, "error: out.wav: interrupted; nothing was written");

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"list.txt"}}) {
        support::CapturingConsole answered;
        driver::run(arguments, files, answered);
        EXPECT_EQ(answered.interruptedLine, "") << arguments[0];
    }
}

// A replaced entry must survive a crash: its output is committed durably, and no other output is.
TEST(RunDurability, OnlyAnOutputThatReplacesALoadedEntryIsFlushed) {
    struct Case {
        std::string output;
        bool durable;
    };
    for (const Case& c : {Case{"a.wav", true}, Case{"c.wav", true},
                          Case{"mono.wav", true},  // loaded, then left out for its format
                          Case{"out.wav", false}, Case{"new.wav", false}}) {
        SCOPED_TRACE(c.output);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("mono.wav", pcmWave(bSamples, {.channels = 1}));
        files.put("c.wav", pcmWave(cSamples));
        files.put("out.wav", oldOutput);
        files.put("list.txt", "a.wav\nmono.wav\nc.wav\n");
        support::CapturingConsole console;

        ASSERT_EQ(driver::run({"list.txt", c.output}, files, console), 0) << console.printed;
        EXPECT_EQ(files.contents(c.output), pcmWave(concat({aSamples, cSamples})));
        EXPECT_EQ(files.durableCommits,
                  c.durable ? std::vector<std::string>{c.output} : std::vector<std::string>{});
    }
}

// Which file the output names is noted before the first entry is opened. An output that names
// another file, or any file where it named none, by the time it is written might replace an
// entry: it is flushed too.
TEST(RunDurability, AnOutputThatChangedDuringTheRunIsFlushed) {
    struct Case {
        std::string name;
        std::string output;
        std::function<void(MemoryFileSystem&)> change;  // made as c.wav is opened
        bool durable;
    };
    const std::vector<Case> cases = {
        {"Created", "new.wav", [](MemoryFileSystem& f) { f.put("new.wav", oldOutput); }, true},
        {"Replaced", "out.wav", [](MemoryFileSystem& f) { f.replace("out.wav", oldOutput); }, true},
        {"RewrittenInPlace", "out.wav", [](MemoryFileSystem& f) { f.put("out.wav", Bytes{1}); },
         false},
        {"Removed", "a.wav", [](MemoryFileSystem& f) { f.remove("a.wav"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("c.wav", pcmWave(cSamples));
        files.put("out.wav", oldOutput);
        files.put("list.txt", "a.wav\nc.wav\n");
        files.beforeOpen["c.wav"] = [&files, &c] { c.change(files); };
        support::CapturingConsole console;

        ASSERT_EQ(driver::run({"list.txt", c.output}, files, console), 0) << console.printed;
        EXPECT_EQ(files.contents(c.output), pcmWave(concat({aSamples, cSamples})));
        EXPECT_EQ(files.durableCommits,
                  c.durable ? std::vector<std::string>{c.output} : std::vector<std::string>{});
    }
}

TEST(RunArguments, AnyCountOfNamesButTwoPrintsOnlyTheUsage) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"list.txt"},
                                                      {"list.txt", "out.wav", "more"},
                                                      {"-"},
                                                      {"--strict", "list.txt"},
                                                      {"--version", "extra"},
                                                      {"--help", "--version"},
                                                      {"list.txt", "out.wav", "--strict"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        MemoryFileSystem files;
        support::CapturingConsole console("\r\n");
        EXPECT_EQ(driver::run(arguments, files, console), 1);
        EXPECT_EQ(console.printed, "Usage: Brellix.exe playlist.txt outfile.wav\r\n");
        EXPECT_EQ(console.warnings, "");
        EXPECT_TRUE(files.names().empty());
    }
}

TEST(RunArguments, AnUnknownOptionIsNamedBeforeTheUsage) {
    for (const std::string option : {"-h", "--HELP", "--version=1", "--bogus", "-x"}) {
        SCOPED_TRACE(option);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("list.txt", "a.wav\n");
        support::CapturingConsole console("\r\n");
        EXPECT_EQ(driver::run({option, "list.txt", "out.wav"}, files, console), 1);
        EXPECT_EQ(console.printed, "error: unknown option " + option +
                                       "\r\nUsage: Brellix.exe playlist.txt outfile.wav\r\n");
        EXPECT_FALSE(files.contents("out.wav"));
    }
}

// Options come first: after the first name, "--strict" is the output's name, and "--" lets a
// playlist's name begin with "-".
TEST(RunArguments, AnArgumentAfterTheFirstNameOrAfterDoubleDashIsAName) {
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("b.wav", pcmWave(bSamples));
    files.put("-list.txt", "a.wav\nb.wav\n");
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({"--", "-list.txt", "--strict"}, files, console), 0);
    EXPECT_EQ(console.printed, "Concatting file b.wav: ok.\n");
    EXPECT_EQ(files.contents("--strict"), pcmWave(concat({aSamples, bSamples})));
}

// main's last resort prints its line on standard error when the recording goes to standard output.
TEST(RunArguments, WritesToStandardOutputOnlyForARunWhoseOutputIsDash) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"list.txt", "-"}, true},
        {{"--strict", "--dry-run", "-", "-"}, true},
        {{"--", "list.txt", "-"}, true},
        {{"list.txt", "out.wav"}, false},
        {{"-", "out.wav"}, false},
        {{"list.txt", "./-"}, false},
        {{"list.txt", "-", "x"}, false},
        {{"--bogus", "list.txt", "-"}, false},
        {{"--help"}, false},
    };
    for (const auto& [arguments, piped] : cases)
        EXPECT_EQ(driver::writesToStandardOutput(arguments), piped)
            << testing::PrintToString(arguments);
}

TEST(RunArguments, VersionAndHelpAloneAnswerWithStatus0) {
    MemoryFileSystem files;
    support::CapturingConsole version("\r\n");
    EXPECT_EQ(driver::run({"--version"}, files, version), 0);
    EXPECT_EQ(version.printed, "Brellix " BRELLIX_VERSION "\r\n");

    support::CapturingConsole help("\r\n");
    EXPECT_EQ(driver::run({"--help"}, files, help), 0);
    EXPECT_TRUE(help.printed.starts_with("Usage: Brellix.exe playlist.txt outfile.wav\r\n"))
        << help.printed;
    EXPECT_NE(help.printed.find("man brellix"), std::string::npos) << "where the manual is";
    for (const char* option : {"\r\n  --strict ", "\r\n  --help ", "\r\n  --version "})
        EXPECT_NE(help.printed.find(option), std::string::npos) << option;
    // Lines of a console's width, each with the line end.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < help.printed.size(); ++lines) {
        const std::size_t end = help.printed.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its line end";
        EXPECT_LE(end - at, 79u) << help.printed.substr(at, end - at);
        EXPECT_EQ(help.printed.substr(at, end - at).find_first_of("\r\n"), std::string::npos);
        at = end + 2;
    }
    EXPECT_GE(lines, 4u);
    EXPECT_TRUE(files.names().empty());
}

// Entries stay open from load to copy until descriptors run short; the later ones are opened
// once to load and once more to copy. Either way every entry is joined.
TEST(RunDescriptors, EntriesPastTheLastSpareDescriptorsAreOpenedAgainToBeCopied) {
    struct Case {
        std::string name;
        std::function<void(MemoryFileSystem&)> arrange;
        std::string printed;
        Bytes output;
        std::vector<std::string> opened;
    };
    const std::string joined =
        "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
        "Concatting file d.wav: ok.\n";
    const Bytes all = pcmWave(concat({aSamples, bSamples, cSamples, aSamples}));
    const std::vector<Case> cases = {
        {"EnoughForAll",
         [](MemoryFileSystem&) {},
         joined,
         all,
         {"a.wav", "b.wav", "c.wav", "d.wav"}},
        // The third open takes one of the reserved descriptors: it and every later entry are
        // closed once loaded.
        {"TwoHeld",
         [](MemoryFileSystem& files) { files.openLimit = wave::descriptorReserve + 2; },
         joined,
         all,
         {"a.wav", "b.wav", "c.wav", "d.wav", "c.wav", "d.wav"}},
        {"NoneHeld",
         [](MemoryFileSystem& files) { files.openLimit = wave::descriptorReserve; },
         joined,
         all,
         {"a.wav", "b.wav", "c.wav", "d.wav", "a.wav", "b.wav", "c.wav", "d.wav"}},
        // An open that finds no descriptor fails its entry, and no later entry is held.
        {"AnOpenFindsNone",
         [](MemoryFileSystem& files) {
             files.beforeOpen["c.wav"] = [] { throw os::TooManyOpenFiles("Too many open files"); };
         },
         "Concatting file b.wav: ok.\nConcatting file c.wav: error: Too many open files\n"
         "Concatting file d.wav: ok.\n",
         pcmWave(concat({aSamples, bSamples, aSamples})),
         {"a.wav", "b.wav", "c.wav", "d.wav", "d.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        files.put("a.wav", pcmWave(aSamples));
        files.put("b.wav", pcmWave(bSamples));
        files.put("c.wav", pcmWave(cSamples));
        files.put("d.wav", pcmWave(aSamples));
        files.put("list.txt", "a.wav\nb.wav\nc.wav\nd.wav\n");
        c.arrange(files);
        support::CapturingConsole console;
        EXPECT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0);
        EXPECT_EQ(console.printed, c.printed);
        EXPECT_EQ(files.contents("out.wav"), c.output);
        EXPECT_EQ(files.openedRecordings, c.opened);
    }
}

// ---- The output on standard output ----

struct PipedCase {
    std::string name;
    std::vector<std::string> arguments;
    // Faults and other changes to the files a.wav, b.wav, c.wav and list.txt (naming the three)
    // before the run.
    std::function<void(MemoryFileSystem&)> arrange;
    int status;
    // Standard error: the entries' lines and the error line, as standard output has them
    // otherwise.
    std::string errorText;
    // What standard output received.
    Bytes piped;
};

void PrintTo(const PipedCase& c, std::ostream* out) {
    *out << c.name;
}

const Bytes allThree = pcmWave(concat({aSamples, bSamples, cSamples}));
const std::string bothLines = "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n";

Bytes firstOf(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

class PipedRunTest : public testing::TestWithParam<PipedCase> {};

// Standard output carries the recording alone, written whatever happens to it; no file is made,
// changed or left, and a file called "-" is not touched.
TEST_P(PipedRunTest, WritesTheRecordingToStandardOutputAndTheLinesToStandardError) {
    const PipedCase& c = GetParam();
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples));
    files.put("b.wav", pcmWave(bSamples));
    files.put("c.wav", pcmWave(cSamples));
    files.put("list.txt", "a.wav\nb.wav\nc.wav\n");
    files.put("-", oldOutput);
    c.arrange(files);
    const std::vector<std::string> namesBefore = files.names();
    support::CapturingConsole console;

    EXPECT_EQ(driver::run(c.arguments, files, console), c.status);
    EXPECT_EQ(console.printed, "");
    EXPECT_EQ(console.warnings, c.errorText);
    EXPECT_EQ(files.standardOutput, c.piped);
    EXPECT_EQ(files.contents("-"), oldOutput);
    EXPECT_EQ(files.names(), namesBefore) << "a file was left or removed";
    EXPECT_TRUE(files.durableCommits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Driver, PipedRunTest,
    testing::Values(
        PipedCase{"JoinsEveryEntry", {"list.txt", "-"}, noChange, 0, bothLines, allThree},
        PipedCase{"ThePlaylistFromStandardInput",
                  {"-", "-"},
                  [](MemoryFileSystem& files) {
                      files.standardInput = support::asBytes("a.wav\nc.wav\n");
                  },
                  0,
                  "Concatting file c.wav: ok.\n",
                  pcmWave(concat({aSamples, cSamples}))},
        // Refused before the playlist is opened: "- -" at a terminal does not wait for a list.
        PipedCase{"ATerminalIsRefusedBeforeAnythingIsRead",
                  {"-", "-"},
                  [](MemoryFileSystem& files) {
                      files.standardOutputIsTerminal = true;
                      files.standardInput = support::asBytes("a.wav\n");
                      files.beforeOpen["a.wav"] = [] { FAIL() << "a.wav was opened"; };
                  },
                  2,
                  "error: -: standard output is a terminal; name an output file or redirect it\n",
                  {}},
        PipedCase{"AFailureBeforeTheSaveWritesNothing",
                  {"missing.txt", "-"},
                  noChange,
                  2,
                  "error: missing.txt: No such file or directory\n",
                  {}},
        PipedCase{
            "AnEntryLeftOutIsReportedAsEver",
            {"list.txt", "-"},
            [](MemoryFileSystem& files) { files.put("list.txt", "a.wav\nnone.wav\nc.wav\n"); },
            0,
            "Concatting file none.wav: error: No such file or directory\n"
            "Concatting file c.wav: ok.\n",
            pcmWave(concat({aSamples, cSamples}))},
        PipedCase{
            "StrictSendsNothingWhenAnEntryIsRefused",
            {"--strict", "list.txt", "-"},
            [](MemoryFileSystem& files) { files.put("list.txt", "a.wav\nnone.wav\nc.wav\n"); },
            2,
            "Concatting file none.wav: error: No such file or directory\n"
            "Concatting file c.wav: ok.\n"
            "error: -: 1 entry refused; nothing was written (--strict)\n",
            {}},
        // What was sent stays sent: the reader is left a truncated stream.
        PipedCase{"AWriteThatFailsMidStreamIsOneLine",
                  {"list.txt", "-"},
                  [](MemoryFileSystem& files) {
                      files.writeFault = MemoryFileSystem::Fault{300, "No space left on device"};
                  },
                  2,
                  bothLines + "error: -: cannot write: No space left on device\n",
                  firstOf(allThree, 300)},
        PipedCase{"AReaderThatGoesEndsTheRunWithoutALine",
                  {"list.txt", "-"},
                  [](MemoryFileSystem& files) { files.standardOutputReaderGoneAfter = 100; },
                  2,
                  bothLines,
                  firstOf(allThree, 100)},
        PipedCase{"ASourceChangedBeforeItsCopyStopsTheStream",
                  {"list.txt", "-"},
                  [](MemoryFileSystem& files) {
                      files.beforeOpen["c.wav"] = [&files] {
                          files.put("b.wav", pcmWave(bSamples));
                      };
                  },
                  2,
                  bothLines + "error: -: b.wav changed after it was read\n",
                  firstOf(allThree, 44 + aSamples.size())}),
    [](const testing::TestParamInfo<PipedCase>& param) { return param.param.name; });

// The same join through a file and through standard output: byte for byte the same, with the
// unfinished recording's warning on standard error either way.
TEST(PipedRun, TheBytesAreTheFilesAndWarningsStayOnStandardError) {
    Bytes unfinished = pcmWave(bSamples);
    // A data size of 0 with samples after it: the recorder stopped before it wrote the size.
    unfinished[40] = unfinished[41] = unfinished[42] = unfinished[43] = 0;
    unfinished[4] = unfinished[5] = unfinished[6] = unfinished[7] = 0;
    const auto arrange = [&](MemoryFileSystem& files) {
        files.put("a.wav", pcmWave(aSamples));
        files.put("b.wav", unfinished);
        files.put("list.txt", "a.wav\nb.wav\n");
    };
    MemoryFileSystem toFile;
    arrange(toFile);
    support::CapturingConsole fileConsole;
    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, toFile, fileConsole), 0) << fileConsole.printed;
    MemoryFileSystem piped;
    arrange(piped);
    support::CapturingConsole pipedConsole;
    ASSERT_EQ(driver::run({"list.txt", "-"}, piped, pipedConsole), 0) << pipedConsole.warnings;

    EXPECT_EQ(piped.standardOutput, toFile.contents("out.wav"));
    ASSERT_NE(fileConsole.warnings, "") << "b.wav is no unfinished recording";
    EXPECT_EQ(pipedConsole.warnings, fileConsole.printed + fileConsole.warnings);
    EXPECT_EQ(pipedConsole.printed, "");
}

// What reading each entry found is said on standard error: the first entry's before any line,
// a later one's after its own line, its samples first, then what was left out after them.
TEST(Run, WhatTheReaderTookAndLeftOutIsSaidAfterTheEntrysLine) {
    const Bytes tag = concat({support::asBytes("TAG"), Bytes(125, 0)});
    const Bytes junk = concat({Bytes{1, 2, 3, 4}, samples(36, 5)});
    MemoryFileSystem files;
    // A header that counts 400 of 640 sample bytes, then an ID3v1 tag.
    files.put("a.wav", concat({pcmWave(aSamples), bSamples, tag}));
    // A copy cut short: 240 of the 400 bytes it declares, less a partial frame.
    files.put("b.wav",
              support::WavBuilder().fmt({}).data(concat({bSamples, Bytes{9}}), 400, false).bytes());
    files.put("c.wav", concat({support::WavBuilder()
                                   .fmt({})
                                   .data(cSamples)
                                   .chunk("LIST", support::ffmpegInfoList())
                                   .bytes(),
                               junk}));
    files.put("list.txt", "a.wav\nb.wav\nc.wav\n");
    support::CapturingConsole console;
    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0) << console.screen;
    EXPECT_EQ(
        console.screen,
        "warning: a.wav: the data chunk declares 400 bytes but more samples follow; the 640 "
        "bytes after its header are taken as its samples\n"
        "warning: a.wav: the last 128 bytes of the file are left out: an ID3v1 tag\n"
        "Concatting file b.wav: ok.\n"
        "warning: b.wav: the data chunk declares 400 bytes but the file holds 241, a copy cut "
        "short; the 240 bytes after its header are taken as its samples, and the last 1 "
        "bytes (less than one sample frame) are left out\n"
        "Concatting file c.wav: ok.\n"
        "warning: c.wav: the last 40 bytes of the file are left out: bytes that are no "
        "chunk\n");
    EXPECT_EQ(files.contents("out.wav"), pcmWave(concat({aSamples, bSamples, bSamples, cSamples})));
}

}  // namespace

namespace {

// With --channels too, what reading an entry found is said after its line.
TEST(Run, WhatTheReaderTookIsSaidForChannelFilesToo) {
    const support::Format mono{.channels = 1};
    MemoryFileSystem files;
    files.put("a.wav", pcmWave(aSamples, mono));
    // A copy cut short: 240 of the 4000 bytes it declares.
    files.put("b.wav", support::WavBuilder().fmt(mono).data(bSamples, 4000).bytes());
    files.put("list.txt", "a.wav\nb.wav\n");
    support::CapturingConsole console;
    ASSERT_EQ(driver::run({"--channels", "list.txt", "out.wav"}, files, console), 0)
        << console.screen;
    EXPECT_EQ(console.screen,
              "Concatting file b.wav: ok.\n"
              "warning: b.wav: the data chunk declares 4000 bytes but the file holds 240, a copy "
              "cut short; the 240 bytes after its header are taken as its samples\n"
              "warning: b.wav: its 120 frames are padded with 80 frames of silence to the 200 "
              "frames of the longest entry\n");
}

}  // namespace
