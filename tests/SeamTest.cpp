// Recorder splits joined by the driver: where a part does not start where the one before it ends
// (by their bext TimeReferences) the run warns on standard error and marks the seam with a
// labelled cue point, and an unfinished recording is read to the end of its file; the lines on
// standard output and the exit status stay as they are. Below that, the seam arithmetic on the
// values that must not fool it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/Messages.h"
#include "driver/Run.h"
#include "support/CuePoints.h"
#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/Seam.h"
#include "wave/WaveFile.h"

namespace {

using support::Bytes;
using support::Format;
using support::Marked;
using support::markedIn;
using support::WavBuilder;
using wave::PartTiming;
using wave::Seam;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t hour = 3600 * rate;
constexpr std::uint64_t day = 24 * hour;
const Format format48k{.rate = rate};  // 16-bit stereo: 4 bytes a frame

// A recorder's part: a bext whose TimeReference is start, an iXML chunk when one is given, then
// frames sample frames.
Bytes part(std::uint64_t start, std::size_t frames, std::uint32_t seed, const Bytes& ixml = {}) {
    WavBuilder builder;
    builder.chunk("bext", support::bextBody(start));
    if (!ixml.empty())
        builder.chunk("iXML", ixml);
    return builder.fmt(format48k).data(support::samples(4 * frames, seed)).bytes();
}

// The same as a recorder leaves it when it loses power: the data and RIFF sizes it wrote when it
// began, and extra bytes of a frame it did not finish.
Bytes unfinished(std::uint64_t start, std::size_t frames, std::uint32_t seed,
                 std::size_t extra = 0) {
    return support::concat(
        {WavBuilder().chunk("bext", support::bextBody(start)).fmt(format48k).data({}).bytes(),
         support::samples(4 * frames + extra, seed)});
}

// The iXML of a channel file of take 7 (family F7): its file set index and its track.
Bytes channelIxml(const std::string& index, const std::string& channelIndex,
                  const std::string& name) {
    return support::ixmlBody("7", "1", "F7", index, channelIndex, name);
}

// Parts of one take at 10:00:00, and others.
const std::map<std::string, Bytes>& recordings() {
    static const std::map<std::string, Bytes> files = {
        {"p1.wav", part(10 * hour, 4800, 1)},
        {"p2.wav", part(10 * hour + 4800, 2400, 2)},
        {"p3.wav", part(10 * hour + 7200, 1200, 3)},
        {"p4.wav", part(10 * hour + 8425, 600, 4)},  // 25 samples after p3 ends
        {"other-take.wav", part(13 * hour, 1200, 5)},
        // A take across midnight, its parts' TimeReferences wrapped at midnight or not.
        {"m1.wav", part(day - 2400, 4800, 6)},
        {"m2.wav", part(2400, 1200, 7)},
        {"m3.wav", part(day + 3600, 1200, 8)},
        {"plain.wav", support::pcmWave(support::samples(4 * 240, 9), format48k)},
        {"u1.wav", unfinished(10 * hour, 4800, 1)},
        {"u2.wav", unfinished(10 * hour + 4800, 2400, 2, 3)},
        {"mono.wav", support::pcmWave(support::samples(480, 10), {.channels = 1, .rate = rate})},
        // A sample late, and 30 samples early: less than a millisecond at 48 kHz.
        {"one-late.wav", part(10 * hour + 4801, 1200, 13)},
        {"early.wav", part(10 * hour + 4770, 1200, 14)},
        // Channel files of one take (one mono file per microphone, a stereo pair here), and
        // the parts of two more takes of the scene, their iXML written as a recorder writes it.
        {"T3_1.wav", part(10 * hour, 4800, 15, support::ixmlBody("12A", "3", "SDV-7F3A", "1"))},
        {"T3_2.wav", part(10 * hour, 4800, 16, support::ixmlBody("12A", "3", "SDV-7F3A", "2"))},
        {"T3b.wav", part(10 * hour + 4800, 2400, 17, support::ixmlBody("12A", "3"))},
        {"T4.wav", part(10 * hour + 60 * rate, 2400, 18, support::ixmlBody("12A", "4"))},
        {"S13T4.wav", part(10 * hour + 4800, 2400, 19, support::ixmlBody(" 13 ", "4"))},
        // Split channel files of take 7 (one family, a file set index and a track each): parts 1
        // and 2 of Boom and of Lav Ben, and part 3 of Boom; and a take without a file set whose
        // channels only their tracks tell apart; and channel files without a bext.
        {"B_1.wav", part(10 * hour, 4800, 20, channelIxml("A", "1", "Boom"))},
        {"B_2.wav", part(10 * hour + 4800, 4800, 21, channelIxml("A", "1", "Boom"))},
        {"B_3.wav", part(10 * hour + 9600, 4800, 22, channelIxml("A", "1", "Boom"))},
        {"L_1.wav", part(10 * hour, 4800, 23, channelIxml("C", "3", "Lav Ben"))},
        {"L_2.wav", part(10 * hour + 4800, 4800, 24, channelIxml("C", "3", "Lav Ben"))},
        {"TB.wav", part(11 * hour, 4800, 25, support::ixmlBody("8", "2", "", "", "1", "Boom"))},
        {"TL.wav",
         part(11 * hour + 4800, 4800, 26, support::ixmlBody("8", "2", "", "", "3", "Lav Ben"))},
        {"nb-B.wav", WavBuilder()
                         .chunk("iXML", channelIxml("A", "1", "Boom"))
                         .fmt(format48k)
                         .data(support::samples(4 * 100, 27))
                         .bytes()},
        {"nb-L.wav", WavBuilder()
                         .chunk("iXML", channelIxml("C", "3", "Lav Ben"))
                         .fmt(format48k)
                         .data(support::samples(4 * 100, 28))
                         .bytes()},
    };
    return files;
}

// The output that joining the named parts gives, each with the frames it brings: the first
// part's bext and the samples of all, which each part holds at its end.
Bytes joined(std::initializer_list<std::pair<const char*, std::size_t>> partsAndFrames) {
    Bytes samples;
    for (const auto& [name, frames] : partsAndFrames) {
        const Bytes& file = recordings().at(name);
        samples.insert(samples.end(), file.end() - static_cast<std::ptrdiff_t>(4 * frames),
                       file.end());
    }
    const Bytes& first = recordings().at(partsAndFrames.begin()->first);
    return WavBuilder()
        .fmt(format48k)
        .chunk("bext", Bytes(first.begin() + 20, first.begin() + 20 + 602))
        .data(samples)
        .bytes();
}

struct SplitCase {
    std::string name;
    std::string playlist;
    std::string printed;
    std::string warnings;
    std::vector<Marked> marked;
    std::optional<Bytes> output;  // the whole output, where it is checked byte for byte
    std::string lineEnd = "\n";
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class RecorderSplits : public testing::TestWithParam<SplitCase> {};

TEST_P(RecorderSplits, WarnOnStandardErrorAndMarkTheSeam) {
    const SplitCase& c = GetParam();
    support::MemoryFileSystem files;
    for (const auto& [name, bytes] : recordings()) files.put(name, bytes);
    files.put("list.txt", c.playlist);
    support::CapturingConsole console(c.lineEnd);

    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0) << console.printed;
    EXPECT_EQ(console.printed, c.printed);
    EXPECT_EQ(console.warnings, c.warnings);
    const auto output = files.contents("out.wav");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(markedIn(*output), c.marked);
    if (c.output) {
        EXPECT_TRUE(support::sameBytes(*output, *c.output));
    }
}

const std::string nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Driver, RecorderSplits,
    testing::Values(
        // Parts that follow each other: nothing said, nothing added, the output as before.
        SplitCase{"InOrder",
                  "p1.wav\np2.wav\np3.wav\n",
                  "Concatting file p2.wav: ok.\nConcatting file p3.wav: ok.\n",
                  "",
                  {},
                  joined({{"p1.wav", 4800}, {"p2.wav", 2400}, {"p3.wav", 1200}})},
        SplitCase{"APartMissing",
                  "p1.wav\np3.wav\n",
                  "Concatting file p3.wav: ok.\n",
                  "warning: p3.wav: starts 2400 samples (0.050 s) after the end of p1.wav; a part "
                  "may be missing; --timecode places the parts by their time\n",
                  {{4800, "gap of 2400 samples before p3.wav" + nul}}},
        SplitCase{"TheSamePartTwice",
                  "p1.wav\np1.wav\n",
                  "Concatting file p1.wav: ok.\n",
                  "warning: p1.wav: starts 4800 samples (0.100 s) before the end of p1.wav; parts "
                  "out of order or repeated? --timecode places the parts by their time\n",
                  {{4800, "overlap of 4800 samples before p1.wav" + nul}}},
        SplitCase{"PartsReversed",
                  "p2.wav\np1.wav\n",
                  "Concatting file p1.wav: ok.\n",
                  "warning: p1.wav: starts 7200 samples (0.150 s) before the end of p2.wav; parts "
                  "out of order or repeated? --timecode places the parts by their time\n",
                  {{2400, "overlap of 7200 samples before p1.wav" + nul}}},
        // Three hours later, less p1's 0.1 s.
        SplitCase{"AnotherTakeHoursAway",
                  "p1.wav\nother-take.wav\n",
                  "Concatting file other-take.wav: ok.\n",
                  "warning: other-take.wav: starts 518395200 samples (10799.900 s) after the end "
                  "of p1.wav; a part may be missing; --timecode places the parts by their time\n",
                  {{4800, "gap of 518395200 samples before other-take.wav" + nul}}},
        // Under a millisecond the time is given in milliseconds, to the microsecond.
        SplitCase{"ASmallGap",
                  "p3.wav\np4.wav\n",
                  "Concatting file p4.wav: ok.\n",
                  "warning: p4.wav: starts 25 samples (0.521 ms) after the end of p3.wav; a part "
                  "may be missing; --timecode places the parts by their time\n",
                  {{1200, "gap of 25 samples before p4.wav" + nul}}},
        SplitCase{"OneSampleLate",
                  "p1.wav\none-late.wav\n",
                  "Concatting file one-late.wav: ok.\n",
                  "warning: one-late.wav: starts 1 sample (0.021 ms) after the end of p1.wav; a "
                  "part may be missing; --timecode places the parts by their time\n",
                  {{4800, "gap of 1 sample before one-late.wav" + nul}}},
        SplitCase{"LessThanAMillisecondEarly",
                  "p1.wav\nearly.wav\n",
                  "Concatting file early.wav: ok.\n",
                  "warning: early.wav: starts 30 samples (0.625 ms) before the end of p1.wav; "
                  "parts out of order or repeated? --timecode places the parts by their time\n",
                  {{4800, "overlap of 30 samples before early.wav" + nul}}},
        // What the parts' iXML says replaces the hint; the marker stays as it is.
        SplitCase{"ChannelFilesOfOneTake",
                  "T3_1.wav\nT3_2.wav\n",
                  "Concatting file T3_2.wav: ok.\n",
                  "warning: T3_2.wav: starts together with T3_1.wav: both are channel files of "
                  "one take (iXML FILE_SET), not parts of it in time\n",
                  {{4800,
                    "overlap of 4800 samples and another channel of the take before "
                    "T3_2.wav" +
                        nul}}},
        SplitCase{"AnotherTakeAfterAGap",
                  "T3_1.wav\nT4.wav\n",
                  "Concatting file T4.wav: ok.\n",
                  "warning: T4.wav: starts 2875200 samples (59.900 s) after the end of T3_1.wav; "
                  "another take: scene 12A take 4 after scene 12A take 3\n",
                  {{4800, "gap of 2875200 samples before T4.wav" + nul}}},
        SplitCase{"AnotherTakeBefore",
                  "T4.wav\nT3b.wav\n",
                  "Concatting file T3b.wav: ok.\n",
                  "warning: T3b.wav: starts 2877600 samples (59.950 s) before the end of T4.wav; "
                  "another take: scene 12A take 3 after scene 12A take 4\n",
                  {{2400, "overlap of 2877600 samples before T3b.wav" + nul}}},
        // The scene is read trimmed; the take's parts that follow each other say nothing.
        SplitCase{"AnotherSceneWhereThePartShouldBe",
                  "T3_1.wav\nS13T4.wav\nT3b.wav\n",
                  "Concatting file S13T4.wav: ok.\nConcatting file T3b.wav: ok.\n",
                  "warning: T3b.wav: starts 2400 samples (0.050 s) before the end of S13T4.wav; "
                  "another take: scene 12A take 3 after scene 13 take 4\n",
                  {{7200, "overlap of 2400 samples before T3b.wav" + nul}}},
        // The same channel file twice is one file set index: listed twice, as without iXML.
        SplitCase{"AChannelFileTwice",
                  "T3_2.wav\nT3_2.wav\n",
                  "Concatting file T3_2.wav: ok.\n",
                  "warning: T3_2.wav: starts 4800 samples (0.100 s) before the end of T3_2.wav; "
                  "parts out of order or repeated? --timecode places the parts by their time\n",
                  {{4800, "overlap of 4800 samples before T3_2.wav" + nul}}},
        // Another channel of the take after a part: said and marked where the times meet, as
        // split channel files meet, and with the seam in time where there is one; splits of one
        // channel say nothing.
        SplitCase{"AnotherChannelWhereTheTimesMeet",
                  "L_1.wav\nB_2.wav\n",
                  "Concatting file B_2.wav: ok.\n",
                  "warning: B_2.wav: follows L_1.wav; another channel of the take: FILE_SET_INDEX "
                  "A (Boom) after C (Lav Ben)\n",
                  {{4800, "another channel of the take before B_2.wav" + nul}}},
        SplitCase{
            "AnotherChannelAfterAGap",
            "B_1.wav\nB_2.wav\nL_1.wav\nB_3.wav\n",
            "Concatting file B_2.wav: ok.\nConcatting file L_1.wav: ok.\nConcatting file "
            "B_3.wav: ok.\n",
            "warning: L_1.wav: starts 9600 samples (0.200 s) before the end of B_2.wav; "
            "another channel of the take: FILE_SET_INDEX C (Lav Ben) after A (Boom)\n"
            "warning: B_3.wav: starts 4800 samples (0.100 s) after the end of L_1.wav; "
            "another channel of the take: FILE_SET_INDEX A (Boom) after C (Lav Ben)\n",
            {{9600,
              "overlap of 9600 samples and another channel of the take before "
              "L_1.wav" +
                  nul},
             {14400, "gap of 4800 samples and another channel of the take before B_3.wav" + nul}}},
        SplitCase{
            "OneChannelsSplits", "L_1.wav\nL_2.wav\n", "Concatting file L_2.wav: ok.\n", "", {}},
        SplitCase{"AnotherChannelByItsTracks",
                  "TB.wav\nTL.wav\n",
                  "Concatting file TL.wav: ok.\n",
                  "warning: TL.wav: follows TB.wav; another channel of the take: CHANNEL_INDEX 3 "
                  "(Lav Ben) after 1 (Boom)\n",
                  {{4800, "another channel of the take before TL.wav" + nul}}},
        // Without a time to compare, the iXML still tells the channels apart.
        SplitCase{"AnotherChannelWithoutABext",
                  "nb-L.wav\nnb-B.wav\n",
                  "Concatting file nb-B.wav: ok.\n",
                  "warning: nb-B.wav: follows nb-L.wav; another channel of the take: "
                  "FILE_SET_INDEX A (Boom) after C (Lav Ben)\n",
                  {{100, "another channel of the take before nb-B.wav" + nul}}},
        SplitCase{"ATakeAcrossMidnight",
                  "m1.wav\nm2.wav\nm3.wav\n",
                  "Concatting file m2.wav: ok.\nConcatting file m3.wav: ok.\n",
                  "",
                  {}},
        // A part without bext (either side) leaves its seams unchecked.
        SplitCase{"OneSideWithoutBext",
                  "p1.wav\nplain.wav\np3.wav\n",
                  "Concatting file plain.wav: ok.\nConcatting file p3.wav: ok.\n",
                  "",
                  {}},
        // An entry that failed is no part: the next is compared with the part before it.
        SplitCase{"AFailedEntryBetweenTwoParts",
                  "p1.wav\nmono.wav\np2.wav\nmissing.wav\np4.wav\n",
                  "Concatting file mono.wav: error: Can't concatenate waves with different "
                  "channel counts (1 channel; the first has 2 channels)\nConcatting file p2.wav: "
                  "ok.\nConcatting file missing.wav: "
                  "error: No such file or directory\nConcatting file p4.wav: ok.\n",
                  "warning: p4.wav: starts 1225 samples (0.026 s) after the end of p2.wav; a part "
                  "may be missing; --timecode places the parts by their time\n",
                  {{7200, "gap of 1225 samples before p4.wav" + nul}}},
        // Unfinished recordings are read to the end of their files, less a partial frame.
        SplitCase{"AnUnfinishedFirstPart",
                  "u1.wav\np2.wav\n",
                  "Concatting file p2.wav: ok.\n",
                  "warning: u1.wav: unfinished recording (its header gives no size); the 19200 "
                  "bytes to the end of the file are taken as its samples\n",
                  {},
                  joined({{"p1.wav", 4800}, {"p2.wav", 2400}})},
        SplitCase{"AnUnfinishedLaterPartThenAGap",
                  "p1.wav\nu2.wav\np4.wav\n",
                  "Concatting file u2.wav: ok.\r\nConcatting file p4.wav: ok.\r\n",
                  "warning: u2.wav: unfinished recording (its header gives no size); the 9600 "
                  "bytes after its header are taken as its samples, and the last 3 bytes (less "
                  "than one sample frame) are left out\r\n"
                  "warning: p4.wav: starts 1225 samples (0.026 s) after the end of u2.wav; a part "
                  "may be missing; --timecode places the parts by their time\r\n",
                  {{7200, "gap of 1225 samples before p4.wav" + nul}},
                  std::nullopt,
                  "\r\n"}),
    support::caseName<SplitCase>);

// The joined marker table stops growing at the size that reads back whole, and the run says so
// once, at the entry whose points were the first to be left out.
TEST(RecorderSplitsMarkers, AFullMarkerTableIsReportedOnce) {
    const std::uint32_t room = (wave::maxMarkerChunkSize - 4) / 24;
    std::vector<support::Cue> many(room - 1);
    for (std::uint32_t i = 0; i < many.size(); ++i) many[i] = {.id = i + 1, .position = i % 1000};
    const Bytes samples = support::samples(4 * 1000);
    const auto withPoints = [&samples](const std::vector<support::Cue>& points) {
        return WavBuilder()
            .fmt(format48k)
            .data(samples)
            .chunk("cue ", support::cueBody(points))
            .bytes();
    };
    support::MemoryFileSystem files;
    files.put("full.wav", withPoints(many));
    files.put("three.wav", withPoints({{.id = 1}, {.id = 2, .position = 1}, {.id = 3}}));
    files.put("list.txt", "full.wav\nthree.wav\nthree.wav\n");
    support::CapturingConsole console;

    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0);
    EXPECT_EQ(console.printed, "Concatting file three.wav: ok.\nConcatting file three.wav: ok.\n");
    EXPECT_EQ(console.warnings,
              "warning: three.wav: 2 cue points were left out: the marker table is full\n");
    const wave::WaveFile out = support::fromBytes("out.wav", *files.contents("out.wav"));
    ASSERT_EQ(out.markers.points.size(), room);
    EXPECT_EQ(out.markers.points.back().position, 1000u);
}

// ---- The seam arithmetic ----

struct SeamCase {
    const char* name;
    PartTiming previous;
    std::uint64_t nextStart;
    std::uint32_t samplesPerSec;
    std::optional<Seam> seam;
};

void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << c.name;
}

class SeamArithmetic : public testing::TestWithParam<SeamCase> {};

TEST_P(SeamArithmetic, FindsTheSeamOrNone) {
    const SeamCase& c = GetParam();
    const std::optional<Seam> seam = wave::findSeam(c.previous, c.nextStart, c.samplesPerSec);
    ASSERT_EQ(seam.has_value(), c.seam.has_value());
    if (seam) {
        EXPECT_EQ(seam->kind, c.seam->kind);
        EXPECT_EQ(seam->frames, c.seam->frames);
        EXPECT_EQ(seam->samplesPerSec, c.samplesPerSec);
    }
}

constexpr auto gap = Seam::Kind::gap;
constexpr auto overlap = Seam::Kind::overlap;
constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Values, SeamArithmetic,
    testing::Values(
        // A difference of half a day is a gap; a little more is an overlap the other way round.
        SeamCase{"HalfADayIsAGap", {hour, 0}, hour + day / 2, rate, Seam{gap, day / 2}},
        SeamCase{"MoreThanHalfADayIsAnOverlap",
                 {hour, 0},
                 hour + day / 2 + 1,
                 rate,
                 Seam{overlap, day / 2 - 1}},
        // Parts longer than a day are taken modulo the day.
        SeamCase{"APartOfMoreThanADay", {hour, day + 10}, hour + 10, rate, std::nullopt},
        // TimeReference 0 is what writers leave when they know no time: no check.
        SeamCase{"StartOfZero", {0, 100}, 100, rate, std::nullopt},
        SeamCase{"NextStartOfZero", {day - 100, 100}, 0, rate, std::nullopt},
        SeamCase{"JustUnderTwoDays", {2 * day - 1, 1}, day, rate, std::nullopt},
        SeamCase{"TwoDaysIsNoTimeOfDay", {2 * day, 0}, 5, rate, std::nullopt},
        SeamCase{"NearTwoToThe64", {maxU64 - 5, 10}, maxU64, rate, std::nullopt},
        SeamCase{"FramesNearTwoToThe64", {hour, maxU64}, hour, rate, Seam{gap, day - maxU64 % day}},
        SeamCase{"RateZero", {1, 1}, 2, 0, std::nullopt},
        SeamCase{"HugestRate", {1, 1}, 5, 0xFFFFFFFF, Seam{gap, 3}},
        SeamCase{"HugestRateJustUnderTwoDays",
                 {2 * 86400 * std::uint64_t{0xFFFFFFFF} - 1, 1},
                 1,
                 0xFFFFFFFF,
                 Seam{gap, 1}}),
    [](const testing::TestParamInfo<SeamCase>& param) { return std::string(param.param.name); });

// ---- What the parts' iXML says about a seam ----

struct CauseCase {
    const char* name;
    wave::IxmlTake previous;
    std::uint64_t nextStart;  // previous starts at 10:00:00 and brings 4800 frames
    wave::IxmlTake next;
    wave::SeamCause::Kind kind;
    // For another channel: the FILE_SET_INDEX values that name the two (empty where the tracks
    // do).
    std::string previousIndex = {};
    std::string index = {};
};

void PrintTo(const CauseCase& c, std::ostream* os) {
    *os << c.name;
}

class SeamCauses : public testing::TestWithParam<CauseCase> {};

TEST_P(SeamCauses, AreCheckedInTheirOrder) {
    const CauseCase& c = GetParam();
    const wave::SeamCause cause =
        wave::seamCause({10 * hour, 4800}, c.previous, c.nextStart, c.next, rate);
    EXPECT_EQ(cause.kind, c.kind);
    if (c.kind == wave::SeamCause::Kind::anotherTake) {
        EXPECT_EQ(cause.previousScene, c.previous.scene);
        EXPECT_EQ(cause.previousTake, c.previous.take);
        EXPECT_EQ(cause.scene, c.next.scene);
        EXPECT_EQ(cause.take, c.next.take);
    }
    if (c.kind == wave::SeamCause::Kind::anotherChannel) {
        EXPECT_EQ(cause.previousChannel.fileSetIndex, c.previousIndex);
        EXPECT_EQ(cause.channel.fileSetIndex, c.index);
        EXPECT_EQ(cause.previousChannel.tracks, c.previous.tracks);
        EXPECT_EQ(cause.channel.tracks, c.next.tracks);
    }
}

constexpr auto channelFiles = wave::SeamCause::Kind::channelFiles;
constexpr auto anotherChannel = wave::SeamCause::Kind::anotherChannel;
constexpr auto anotherTake = wave::SeamCause::Kind::anotherTake;
constexpr auto unknown = wave::SeamCause::Kind::unknown;

const std::vector<wave::TrackIdentity> boom = {{"1", "Boom"}};
const std::vector<wave::TrackIdentity> lav = {{"3", "Lav Ben"}};

INSTANTIATE_TEST_SUITE_P(
    Fields, SeamCauses,
    testing::Values(
        CauseCase{
            "ChannelFiles", {"1", "1", "F", "1"}, 10 * hour, {"1", "1", "F", "2"}, channelFiles},
        // Channel files of another take of the same file set (a recorder reusing its ids) are
        // channel files first.
        CauseCase{"ChannelFilesComeFirst",
                  {"1", "1", "F", "1"},
                  10 * hour,
                  {"2", "1", "F", "2"},
                  channelFiles},
        // The same start modulo a day: one recorder counts on past midnight, the other not.
        CauseCase{"ChannelFilesAcrossMidnight",
                  {"", "", "F", "A"},
                  10 * hour + day,
                  {"", "", "F", "B"},
                  channelFiles},
        // Split channel files: another channel wherever it starts, before another take.
        CauseCase{"ChannelFilesThatDoNotStartTogether",
                  {"1", "1", "F", "1", boom},
                  10 * hour + 1,
                  {"1", "1", "F", "2", lav},
                  anotherChannel,
                  "1",
                  "2"},
        CauseCase{"AnotherChannelComesBeforeAnotherTake",
                  {"1", "1", "F", "A"},
                  10 * hour + 9600,
                  {"2", "1", "F", "B"},
                  anotherChannel,
                  "A",
                  "B"},
        // Without a file set the tracks tell the channels apart.
        CauseCase{"AnotherChannelByItsTracks",
                  {"7", "1", "", "", boom},
                  10 * hour - 1,
                  {"7", "1", "", "", lav},
                  anotherChannel},
        // Two families: their indexes name no channel of one take, their tracks do.
        CauseCase{"AnotherChannelOfTwoFamilies",
                  {"7", "1", "F", "A", boom},
                  10 * hour + 9600,
                  {"7", "1", "G", "A", lav},
                  anotherChannel},
        // One channel whose splits name its track differently is one channel.
        CauseCase{"OneChannelRenamed",
                  {"7", "1", "F", "A", boom},
                  10 * hour + 9600,
                  {"7", "1", "F", "A", lav},
                  unknown},
        CauseCase{
            "OneFileSetIndex", {"1", "1", "F", "1"}, 10 * hour, {"1", "1", "F", "1"}, unknown},
        CauseCase{"NoFileSetIndex", {"1", "1", "F", "1"}, 10 * hour, {"1", "1", "F", ""}, unknown},
        CauseCase{"NoFamily", {"1", "1", "", "1"}, 10 * hour, {"1", "1", "", "2"}, unknown},
        CauseCase{
            "TwoFamilies", {"1", "1", "F", "1"}, 10 * hour, {"1", "2", "G", "2"}, anotherTake},
        CauseCase{
            "AnotherScene", {"1", "1", "", ""}, 10 * hour + 9600, {"2", "1", "", ""}, anotherTake},
        CauseCase{
            "AnotherTake", {"1", "1", "", ""}, 10 * hour - 1, {"1", "2", "", ""}, anotherTake},
        CauseCase{
            "NoTakeOnOneSide", {"1", "1", "", ""}, 10 * hour + 9600, {"2", "", "", ""}, unknown},
        CauseCase{
            "NoSceneOnEither", {"", "1", "", ""}, 10 * hour + 9600, {"", "2", "", ""}, unknown},
        CauseCase{
            "TheSameTake", {"1", "1", "", ""}, 10 * hour + 9600, {"1", "1", "", ""}, unknown}),
    support::caseName<CauseCase>);

// ---- What a join finds between two parts ----

struct FindingCase {
    const char* name;
    std::optional<PartTiming> previous;
    wave::IxmlTake previousIxml;
    std::optional<std::uint64_t> nextStart;
    wave::IxmlTake nextIxml;
    bool found;
    std::optional<Seam::Kind> seam;
    wave::SeamCause::Kind cause = wave::SeamCause::Kind::unknown;
};

void PrintTo(const FindingCase& c, std::ostream* os) {
    *os << c.name;
}

class SeamFindings : public testing::TestWithParam<FindingCase> {};

TEST_P(SeamFindings, AreASeamInTimeOrAChannelSeam) {
    const FindingCase& c = GetParam();
    const std::optional<wave::SeamFinding> found =
        wave::findSeamBetween(c.previous, c.previousIxml, c.nextStart, c.nextIxml, rate);
    ASSERT_EQ(found.has_value(), c.found);
    if (!found)
        return;
    ASSERT_EQ(found->seam.has_value(), c.seam.has_value());
    if (c.seam) {
        EXPECT_EQ(found->seam->kind, *c.seam);
    }
    EXPECT_EQ(found->cause.kind, c.cause);
    EXPECT_EQ(found->channelSeam(), c.cause == channelFiles || c.cause == anotherChannel);
}

// Part 1 of Boom, and another channel and another take, as a recorder writes them.
const wave::IxmlTake boomA{"7", "1", "F7", "A", boom};
const wave::IxmlTake lavC{"7", "1", "F7", "C", lav};
const wave::IxmlTake take8{"7", "8", "F8", "A", boom};
constexpr auto gapKind = Seam::Kind::gap;

INSTANTIATE_TEST_SUITE_P(
    Parts, SeamFindings,
    testing::Values(FindingCase{"OneChannelFollowing", PartTiming{10 * hour, 4800}, boomA,
                                10 * hour + 4800, boomA, false, std::nullopt},
                    // Split channel files meet exactly: the channel seam is found all the same.
                    FindingCase{"AnotherChannelFollowing", PartTiming{10 * hour, 4800}, boomA,
                                10 * hour + 4800, lavC, true, std::nullopt, anotherChannel},
                    FindingCase{"AnotherChannelAfterAGap", PartTiming{10 * hour, 4800}, lavC,
                                10 * hour + 9600, boomA, true, gapKind, anotherChannel},
                    FindingCase{"AnotherChannelWithoutTimes", std::nullopt, boomA, std::nullopt,
                                lavC, true, std::nullopt, anotherChannel},
                    // TimeReferences of 0 are no times: the two are not found to start together.
                    FindingCase{"AnotherChannelWithoutATimeOfDay", PartTiming{0, 4800}, boomA, 0,
                                lavC, true, std::nullopt, anotherChannel},
                    FindingCase{"ChannelFilesOfNoLength", PartTiming{10 * hour, 0}, boomA,
                                10 * hour, lavC, true, std::nullopt, channelFiles},
                    // A recorder may number a take's continuation as a new take: where the times
                    // meet it is no seam.
                    FindingCase{"AnotherTakeFollowing", PartTiming{10 * hour, 4800}, boomA,
                                10 * hour + 4800, take8, false, std::nullopt},
                    FindingCase{"AnotherTakeAfterAGap", PartTiming{10 * hour, 4800}, boomA,
                                10 * hour + 9600, take8, true, gapKind, anotherTake},
                    FindingCase{"ATimeSeamAlone",
                                PartTiming{10 * hour, 4800},
                                {},
                                10 * hour + 9600,
                                {},
                                true,
                                gapKind,
                                unknown},
                    FindingCase{
                        "Nothing", std::nullopt, {}, std::nullopt, {}, false, std::nullopt}),
    support::caseName<FindingCase>);

// ---- Which channel of a take a recording holds ----

struct ChannelCase {
    const char* name;
    wave::IxmlTake a;
    wave::IxmlTake b;
    bool otherChannel;
    bool sameChannel;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelsOfATake : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelsOfATake, AreToldApartByFileSetAndTrackList) {
    const ChannelCase& c = GetParam();
    EXPECT_EQ(wave::otherChannelOfTake(c.a, c.b), c.otherChannel);
    EXPECT_EQ(wave::otherChannelOfTake(c.b, c.a), c.otherChannel);
    EXPECT_EQ(wave::sameChannelOfTake(c.a, c.b), c.sameChannel);
    EXPECT_EQ(wave::sameChannelOfTake(c.b, c.a), c.sameChannel);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ChannelsOfATake,
    testing::Values(
        ChannelCase{"OneFamilyTwoIndexes",
                    {"7", "1", "F", "A", boom},
                    {"7", "1", "F", "C", lav},
                    true,
                    false},
        ChannelCase{"OneFamilyOneIndex",
                    {"7", "1", "F", "A", boom},
                    {"7", "1", "F", "A", boom},
                    false,
                    true},
        // A family's file set index decides even where the scenes differ.
        ChannelCase{"OneFamilyTwoIndexesOfTwoScenes",
                    {"7", "1", "F", "A"},
                    {"8", "1", "F", "B"},
                    true,
                    false},
        // The file set decides over the tracks: splits of one channel may name it differently.
        ChannelCase{"OneFamilyOneIndexOtherTracks",
                    {"7", "1", "F", "A", boom},
                    {"7", "1", "F", "A", lav},
                    false,
                    true},
        ChannelCase{"TwoFamilies", {"7", "1", "F", "A"}, {"7", "1", "G", "B"}, false, false},
        // A session's exports share a family and give no index (Nuendo): not channel files.
        ChannelCase{"AFamilyWithoutIndexes",
                    {"", "", "F", "", boom},
                    {"", "", "F", "", boom},
                    false,
                    false},
        ChannelCase{
            "TracksOfOneSlate", {"7", "1", "", "", boom}, {"7", "1", "", "", lav}, true, false},
        ChannelCase{
            "TracksWithoutASlate", {"", "", "", "", boom}, {"", "", "", "", lav}, true, false},
        ChannelCase{
            "TracksOfTwoTakes", {"7", "1", "", "", boom}, {"7", "2", "", "", lav}, false, false},
        ChannelCase{"TracksWithASlateOnOneSide",
                    {"7", "1", "", "", boom},
                    {"", "", "", "", lav},
                    false,
                    false},
        ChannelCase{
            "TheSameTracks", {"7", "1", "", "", boom}, {"7", "1", "", "", boom}, false, false},
        ChannelCase{"ATrackListOnOneSide", {"7", "1", "", "", boom}, {"7", "1"}, false, false},
        ChannelCase{"Nothing", {}, {}, false, false}),
    support::caseName<ChannelCase>);

// ---- How a channel of a take is named ----

struct NamingCase {
    const char* name;
    wave::ChannelName channel;
    wave::ChannelName previous;
    std::string text;  // after "another channel of the take: "
};

void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelNames : public testing::TestWithParam<NamingCase> {};

TEST_P(ChannelNames, GiveTheFileSetIndexOrTheTracks) {
    const NamingCase& c = GetParam();
    wave::SeamCause cause{wave::SeamCause::Kind::anotherChannel};
    cause.channel = c.channel;
    cause.previousChannel = c.previous;
    EXPECT_EQ(driver::text::anotherChannel(cause), "another channel of the take: " + c.text);
}

std::vector<wave::TrackIdentity> tenTracks() {
    std::vector<wave::TrackIdentity> tracks;
    for (int i = 1; i <= 10; ++i) tracks.push_back({std::to_string(i), ""});
    return tracks;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ChannelNames,
    testing::Values(
        NamingCase{
            "ByTheFileSet", {"A", boom}, {"C", lav}, "FILE_SET_INDEX A (Boom) after C (Lav Ben)"},
        NamingCase{
            "ByTheFileSetWithoutNames", {"A", {{"1", ""}}}, {"C", {}}, "FILE_SET_INDEX A after C"},
        // Tracks of a file of two, one without an index, one without a name.
        NamingCase{"ByTheTracks",
                   {"", {{"1", "Boom"}, {"2", "Lav Anna"}}},
                   {"", {{"3", "Lav Ben"}, {"", "Plant"}}},
                   "CHANNEL_INDEX 1, 2 (Boom, Lav Anna) after 3, ? (Lav Ben, Plant)"},
        NamingCase{"ANameMissing",
                   {"", {{"1", ""}, {"2", "Lav"}}},
                   {"", lav},
                   "CHANNEL_INDEX 1, 2 (?, Lav) after 3 (Lav Ben)"},
        NamingCase{"ManyTracks",
                   {"", tenTracks()},
                   {"", boom},
                   "CHANNEL_INDEX 1, 2, 3, 4, 5, 6, 7, 8, ... after 1 (Boom)"},
        // Names from a file are shown as names are.
        NamingCase{"Escaped",
                   {"\x1B", {{"1", "Lav\x1B[2J\xFF"}}},
                   {"C", lav},
                   "FILE_SET_INDEX \\x1B (Lav\\x1B[2J\\xFF) after C (Lav Ben)"}),
    support::caseName<NamingCase>);

// The reasons under --timecode name the first entry's side after the part's.
TEST(ChannelNames, TheFirstEntrysSideComesSecond) {
    EXPECT_EQ(driver::text::notTheFirstsChannel({"", lav}, {"", boom}),
              "another channel of the take: CHANNEL_INDEX 3 (Lav Ben); the first entry's is 1 "
              "(Boom)");
    EXPECT_EQ(driver::text::notTheFirstsTake({"12A", "3"}, {"12A", "4"}),
              "another take: scene 12A take 3 (the first entry's is scene 12A take 4)");
    EXPECT_EQ(
        driver::text::anotherRecording("G\x01", "b.wav", "F"),
        "another recording of the same time: iXML FAMILY_UID G\\x01 (it overlaps b.wav, whose "
        "FAMILY_UID is F)");
}

// A channel seam says so, with the seam in time where there is one.
TEST(SeamLabel, NamesTheSeamAndTheEntrysLastPathComponent) {
    const wave::SeamCause take{wave::SeamCause::Kind::anotherTake, "1", "1", "1", "2"};
    const wave::SeamCause channel{wave::SeamCause::Kind::anotherChannel};
    const wave::SeamCause together{wave::SeamCause::Kind::channelFiles};
    EXPECT_EQ(wave::seamLabel({Seam{gap, 2400, rate}, take}, "takes/day 2/p3.wav"),
              "gap of 2400 samples before p3.wav");
    EXPECT_EQ(wave::seamLabel({Seam{overlap, 1, rate}, {}}, "p1.wav"),
              "overlap of 1 sample before p1.wav");
    EXPECT_EQ(wave::seamLabel({Seam{gap, 2400, rate}, channel}, "T07_1_03.WAV"),
              "gap of 2400 samples and another channel of the take before T07_1_03.WAV");
    EXPECT_EQ(wave::seamLabel({Seam{overlap, 4800, rate}, together}, "T3_2.wav"),
              "overlap of 4800 samples and another channel of the take before T3_2.wav");
    EXPECT_EQ(wave::seamLabel({std::nullopt, channel}, "card/T07_1_02.WAV"),
              "another channel of the take before T07_1_02.WAV");
}

// The seam's warning names both parts as every line does: control bytes and bytes that are not
// UTF-8 escaped.
TEST(SeamWarning, ShowsBothNamesEscaped) {
    support::MemoryFileSystem files;
    files.put("take\x1B[1A\xFF.wav", recordings().at("p1.wav"));
    files.put("take\t3.wav", recordings().at("p3.wav"));
    files.put("list.txt", "take\x1B[1A\xFF.wav\ntake\t3.wav\n");
    support::CapturingConsole console;
    ASSERT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0) << console.printed;
    EXPECT_EQ(console.printed, "Concatting file take\\x093.wav: ok.\n");
    EXPECT_EQ(console.warnings,
              "warning: take\\x093.wav: starts 2400 samples (0.050 s) after the end of "
              "take\\x1B[1A\\xFF.wav; a part may be missing; --timecode places the parts by their "
              "time\n");
}

}  // namespace
