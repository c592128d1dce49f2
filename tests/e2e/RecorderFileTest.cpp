// End-to-end tests with recordings as field recorders and editors leave them: parts whose recorder
// lost power before it wrote their sizes, channel files and takes told apart by their iXML, seams
// of one sample or of less than a millisecond, and labels in a lowercase "list" chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/PlaylistWorkspace.h"
#include "e2e/Runner.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using e2e::exactLine;
using e2e::format48k;
using support::Bytes;
using support::concat;
using support::Format;
using support::samples;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;  // format48k's
constexpr std::uint64_t hour = 3600 * rate;

class RecorderFile : public e2e::PlaylistWorkspace {
protected:
    RecorderFile() : PlaylistWorkspace("brellix-recorder") {}
};

// ---- Power cuts ----

// A recording whose recorder lost power: the RIFF size it wrote when it began, a data size of 0,
// and the samples after the data chunk's header to the end of the file.
Bytes powerCut(std::uint32_t riffSize, const Bytes& sampleBytes) {
    return concat({WavBuilder().riffSize(riffSize).fmt(format48k).data({}).bytes(), sampleBytes});
}

struct PowerCutCase {
    std::string name;
    std::uint32_t riffSize;
    std::size_t bytes;    // after the data chunk's header
    std::size_t leftOut;  // of a frame never finished
    std::string warning;
};

void PrintTo(const PowerCutCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerCutTest : public RecorderFile, public testing::WithParamInterface<PowerCutCase> {};

TEST_P(PowerCutTest, IsReadToTheEndOfItsFileAsTheFirstEntryOrALaterOne) {
    const PowerCutCase& c = GetParam();
    const Bytes cut = samples(c.bytes, 3);
    const Bytes kept(cut.begin(), cut.end() - static_cast<std::ptrdiff_t>(c.leftOut));
    put("cut.wav", powerCut(c.riffSize, cut));
    expectJoinedFirstAndLater("cut.wav", samples(4 * 600, 4), kept, {c.warning});
}

const std::string unfinished = "cut.wav: unfinished recording (its header gives no size); the ";

INSTANTIATE_TEST_SUITE_P(
    RiffSizes, PowerCutTest,
    testing::Values(
        PowerCutCase{"EndingAtTheDataHeader", 36, 4800, 0,
                     unfinished + "4800 bytes to the end of the file are taken as its samples"},
        PowerCutCase{"ZeroWithAPartialFrame", 0, 4803, 3,
                     unfinished +
                         "4800 bytes after its header are taken as its samples, and the last 3 "
                         "bytes (less than one sample frame) are left out"},
        PowerCutCase{"ThePlaceholder", 0xFFFFFFFF, 4800, 0,
                     unfinished + "4800 bytes to the end of the file are taken as its samples"},
        PowerCutCase{"ThePlaceholderWithAPartialFrame", 0xFFFFFFFF, 4801, 1,
                     unfinished +
                         "4800 bytes after its header are taken as its samples, and the last 1 "
                         "bytes (less than one sample frame) are left out"},
        PowerCutCase{"PastTheEndOfTheFile", 36 + (1 << 20), 4802, 2,
                     unfinished +
                         "4800 bytes after its header are taken as its samples, and the last 2 "
                         "bytes (less than one sample frame) are left out"}),
    support::caseName<PowerCutCase>);

// ---- Seams and what the parts' iXML says of them ----

// A recorder's part: its bext TimeReference, its iXML when it has one, and frames sample frames.
Bytes part(std::uint64_t start, const Bytes& ixml, const Bytes& sampleBytes) {
    WavBuilder builder;
    builder.fmt(format48k).chunk("bext", support::bextBody(start));
    if (!ixml.empty())
        builder.chunk("iXML", ixml);
    return builder.data(sampleBytes).bytes();
}

const Bytes firstIxml = support::ixmlBody("12A", "3", "SDV-7F3A", "1");

struct SeamCase {
    std::string name;
    std::uint64_t start;  // of the second part; the first starts at 10:00:00 with 4800 frames
    Bytes ixml;           // of the second part
    std::string warning;  // the second part is called next.wav
    std::string label;    // of the cue point at the seam
};

void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << c.name;
}

class SeamCauseTest : public RecorderFile, public testing::WithParamInterface<SeamCase> {};

TEST_P(SeamCauseTest, IsReportedWithItsCauseAndMarked) {
    const SeamCase& c = GetParam();
    const Bytes first = samples(4 * 4800, 5);
    const Bytes next = samples(4 * 1200, 6);
    put("T3_1.WAV", part(10 * hour, firstIxml, first));
    put("next.wav", part(c.start, c.ixml, next));

    ASSERT_TRUE(e2e::ranWithWarnings(brellix("T3_1.WAV\nnext.wav\n"), 0,
                                     {exactLine("Concatting file next.wav: ok.")}, {c.warning}));
    // The first part's bext and iXML, the samples of both, and the seam's labelled point.
    const Bytes expected =
        WavBuilder()
            .fmt(format48k)
            .chunk("bext", support::bextBody(10 * hour))
            .chunk("iXML", firstIxml)
            .data(concat({first, next}))
            .chunk("cue ", support::cueBody({{.id = 1, .position = 4800, .sampleOffset = 4800}}))
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 1, c.label)}))
            .bytes();
    EXPECT_TRUE(support::sameBytes(contents("out.wav"), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SeamCauseTest,
    testing::Values(
        SeamCase{"ChannelFilesOfOneTake", 10 * hour, support::ixmlBody("12A", "3", "SDV-7F3A", "2"),
                 "next.wav: starts together with T3_1.WAV: both are channel files of one take "
                 "(iXML FILE_SET), not parts of it in time",
                 "overlap of 4800 samples and another channel of the take before next.wav"},
        // Split channel files meet where a part of the other channel would.
        SeamCase{"AnotherChannelWhereTheTimesMeet", 10 * hour + 4800,
                 support::ixmlBody("12A", "3", "SDV-7F3A", "2", "2", "Lav 1"),
                 "next.wav: follows T3_1.WAV; another channel of the take: FILE_SET_INDEX 2 (Lav "
                 "1) after 1 (Boom)",
                 "another channel of the take before next.wav"},
        SeamCase{"AnotherTake", 10 * hour + 60 * rate,
                 support::ixmlBody("12A", "4", "SDV-8B20", "1"),
                 "next.wav: starts 2875200 samples (59.900 s) after the end of T3_1.WAV; another "
                 "take: scene 12A take 4 after scene 12A take 3",
                 "gap of 2875200 samples before next.wav"},
        SeamCase{"OneSample",
                 10 * hour + 4801,
                 {},
                 "next.wav: starts 1 sample (0.021 ms) after the end of T3_1.WAV; a part may be "
                 "missing; --timecode places the parts by their time",
                 "gap of 1 sample before next.wav"},
        SeamCase{"UnderAMillisecond", 10 * hour + 4770, support::ixmlBody("12A", "3"),
                 "next.wav: starts 30 samples (0.625 ms) before the end of T3_1.WAV; parts out of "
                 "order or repeated? --timecode places the parts by their time",
                 "overlap of 30 samples before next.wav"}),
    support::caseName<SeamCase>);

// ---- Labels in a lowercase list ----

// One editor writes its adtl list as "list": its labels are kept, first entry or later, and
// written in a "LIST".
TEST_F(RecorderFile, LabelsInALowercaseListAreKept) {
    const Bytes marked = samples(4 * 1000, 7);
    const Bytes plain = samples(4 * 250, 8);
    const auto points = [](std::uint32_t frames) {
        return support::cueBody(
            {{.id = 1, .position = frames + 10, .sampleOffset = frames + 10},
             {.id = 2, .position = frames + 900, .sampleOffset = frames + 900}});
    };
    const Bytes labels = support::adtlBody(
        {support::cueLabel("labl", 1, "Clap"), support::cueLabel("note", 2, "wind noise")});
    put("marked.wav", WavBuilder()
                          .fmt(format48k)
                          .data(marked)
                          .chunk("cue ", points(0))
                          .chunk("list", labels)
                          .bytes());
    put("plain.wav", support::pcmWave(plain, format48k));

    ASSERT_TRUE(e2e::ranWith(brellix("marked.wav\nplain.wav\n"), 0,
                             {exactLine("Concatting file plain.wav: ok.")}));
    EXPECT_TRUE(support::sameBytes(contents("out.wav"), WavBuilder()
                                                            .fmt(format48k)
                                                            .data(concat({marked, plain}))
                                                            .chunk("cue ", points(0))
                                                            .chunk("LIST", labels)
                                                            .bytes()));
    ASSERT_TRUE(e2e::ranWith(brellix("plain.wav\nmarked.wav\n"), 0,
                             {exactLine("Concatting file marked.wav: ok.")}));
    EXPECT_TRUE(support::sameBytes(contents("out.wav"), WavBuilder()
                                                            .fmt(format48k)
                                                            .data(concat({plain, marked}))
                                                            .chunk("cue ", points(250))
                                                            .chunk("LIST", labels)
                                                            .bytes()));
}

}  // namespace
