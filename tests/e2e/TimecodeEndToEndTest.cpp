// End-to-end: a take placed by its parts' bext TimeReferences with cue points at every start
// (--timecode --mark), from the binary, to a file and to standard output: the lines in playlist
// order, the warnings, silence of the part's format, the trimmed overlap and the cue points, and
// the same bytes on standard output as in the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using namespace std::chrono_literals;
using support::Bytes;
using support::Format;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t tenOClock = std::uint64_t{10} * 3600 * rate;

Bytes part(std::uint64_t start, std::size_t frames, std::uint32_t seed, const Format& format) {
    return WavBuilder()
        .chunk("bext", support::bextBody(start))
        .fmt(format)
        .data(support::samples(format.align() * frames, seed))
        .bytes();
}

struct TakeCase {
    const char* name;
    Format format;
    std::uint8_t silence;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << c.name;
}

using e2e::chunkOf;
using e2e::labelledPoints;

class TimecodeEndToEnd : public e2e::Workspace, public testing::WithParamInterface<TakeCase> {
protected:
    void SetUp() override { makeDirectory("brellix-timecode"); }
};

TEST_P(TimecodeEndToEnd, PlacesTheTakeInAFileAndOnStandardOutput) {
    const TakeCase& c = GetParam();
    const std::uint16_t align = c.format.align();
    // Listed late first: b starts 100 frames after a ends, c 40 frames before b ends; plain.wav
    // has no time.
    const Bytes a = part(tenOClock, 1000, 1, c.format);
    const Bytes b = part(tenOClock + 1100, 500, 2, c.format);
    const Bytes cPart = part(tenOClock + 1560, 300, 3, c.format);
    put("a.wav", a);
    put("b.wav", b);
    put("c.wav", cPart);
    put("plain.wav", support::pcmWave(support::samples(align * 100, 4), c.format));
    putText("list.txt", "c.wav\nplain.wav\na.wav\nb.wav\n");

    const std::vector<e2e::ExpectedLine> lines = {
        e2e::exactLine("Concatting file plain.wav: error: no bext TimeReference to place it by"),
        e2e::exactLine("Concatting file a.wav: ok."),
        e2e::exactLine("Concatting file b.wav: ok."),
    };
    const std::vector<std::string> warnings = {
        "c.wav: starts 40 samples (0.833 ms) before the end of b.wav; its first 40 samples are "
        "left out",
        "b.wav: starts 100 samples (0.002 s) after the end of a.wav; the gap is filled with "
        "silence",
    };
    const e2e::RunResult toFile =
        e2e::runBrellix({"--timecode", "--mark", "list.txt", "out.wav"}, dir_, 120s);
    ASSERT_TRUE(e2e::ranWithWarnings(toFile, 0, lines, warnings));
    const Bytes file = contents("out.wav");

    // Standard output: the same bytes, the lines and warnings on standard error.
    const e2e::RunResult piped =
        e2e::runBrellix({"--timecode", "--mark", "list.txt", "-"}, dir_, 120s);
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_TRUE(support::sameBytes(Bytes(piped.out.begin(), piped.out.end()), file));
    const std::string err = e2e::programsStandardError(piped.err);
    EXPECT_NE(err.find("Concatting file b.wav: ok."), std::string::npos) << err;
    EXPECT_NE(err.find("warning: " + warnings[1]), std::string::npos) << err;

    const auto tail = [](const Bytes& wav, std::size_t bytes) {
        return Bytes(wav.end() - static_cast<std::ptrdiff_t>(bytes), wav.end());
    };
    const Bytes expected = support::concat({tail(a, align * 1000u), Bytes(align * 100u, c.silence),
                                            tail(b, align * 500u), tail(cPart, align * 260u)});
    EXPECT_TRUE(support::sameBytes(chunkOf(file, "data"), expected));
    EXPECT_EQ(chunkOf(file, "bext"), chunkOf(a, "bext"));
    const std::vector<std::pair<std::uint32_t, std::string>> want = {
        {0, "a.wav"},
        {1000, "silence of 100 samples before b.wav"},
        {1100, "b.wav"},
        {1600, "overlap of 40 samples trimmed from c.wav; c.wav"},
    };
    EXPECT_EQ(labelledPoints(file), want);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TimecodeEndToEnd,
    testing::Values(
        TakeCase{"Pcm24Stereo", Format{.rate = rate, .bits = 24}, 0x00},
        TakeCase{"Pcm8Mono", Format{.channels = 1, .rate = rate, .bits = 8}, 0x80},
        TakeCase{"MuLaw",
                 Format{.tag = 7, .channels = 1, .rate = rate, .bits = 8, .extra = Bytes{}}, 0xFF}),
    support::caseName<TakeCase>);

}  // namespace

namespace {

// Two parts of one take whose first has its scene in a comment as well, before the real one: a
// tag in a comment is no field, so neither a join by time nor a plain join takes them for parts of
// two takes.
class CommentedScene : public e2e::Workspace {
protected:
    void SetUp() override { makeDirectory("brellix-commented-scene"); }

    // A part at start whose iXML is document.
    Bytes slatedPart(std::uint64_t start, std::size_t frames, std::uint32_t seed,
                     const std::string& document) {
        const Format format{.channels = 1, .rate = rate, .bits = 16};
        return WavBuilder()
            .chunk("bext", support::bextBody(start))
            .fmt(format)
            .chunk("iXML", support::asBytes(document))
            .data(support::samples(format.align() * frames, seed))
            .bytes();
    }
};

TEST_F(CommentedScene, JoinsAsOneTake) {
    const std::string head = "<?xml version=\"1.0\"?>\r\n<BWFXML>\r\n";
    const std::string take = "<SCENE>12</SCENE>\r\n<TAKE>3</TAKE>\r\n</BWFXML>\r\n";
    put("a.wav", slatedPart(tenOClock, 1000, 1, head + "<!-- <SCENE>99</SCENE> -->\r\n" + take));
    put("b.wav", slatedPart(tenOClock + 1000, 500, 2, head + take));
    put("late.wav", slatedPart(tenOClock + 1100, 500, 3, head + take));
    putText("timed.txt", "a.wav\nb.wav\n");
    putText("plain.txt", "a.wav\nlate.wav\n");

    const e2e::RunResult timed = e2e::runBrellix({"--timecode", "timed.txt", "t.wav"}, dir_, 120s);
    EXPECT_TRUE(e2e::ranWithWarnings(timed, 0, {e2e::exactLine("Concatting file b.wav: ok.")}, {}));

    // In a plain join the gap before late.wav is only a gap: no other take is named.
    const e2e::RunResult plain = e2e::runBrellix({"plain.txt", "p.wav"}, dir_, 120s);
    EXPECT_EQ(plain.exitStatus, 0) << plain;
    const std::string err = e2e::programsStandardError(plain.err);
    EXPECT_NE(err.find("late.wav: starts 100 samples (0.002 s) after the end of a.wav; a part may "
                       "be missing"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("another take"), std::string::npos) << err;
}

}  // namespace
