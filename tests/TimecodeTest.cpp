// A take placed by its parts' bext TimeReferences (--timecode), and cue points at the start of
// every recording (--mark): the lines, the warnings, the samples with their silence and trimmed
// overlaps, and the cue points of the output. Below that, the timeline of the parts on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "support/CuePoints.h"
#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/Timeline.h"
#include "wave/WaveFile.h"

namespace {

using support::Bytes;
using support::Format;
using support::Marked;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t hour = 3600 * rate;
constexpr std::uint64_t day = 24 * hour;
const Format stereo16{.rate = rate};  // 4 bytes a frame

// A recorder's part: a bext whose TimeReference is start, an iXML chunk and cue points when
// given, then frames sample frames of format.
Bytes part(std::uint64_t start, std::size_t frames, std::uint32_t seed,
           const Format& format = stereo16, const Bytes& ixml = {},
           const std::vector<support::Cue>& cues = {}) {
    WavBuilder builder;
    builder.chunk("bext", support::bextBody(start));
    if (!ixml.empty())
        builder.chunk("iXML", ixml);
    builder.fmt(format).data(support::samples(format.align() * frames, seed));
    if (!cues.empty())
        builder.chunk("cue ", support::cueBody(cues));
    return builder.bytes();
}

const Format eightBit{.channels = 1, .rate = rate, .bits = 8};
const Format aLaw{.tag = 6, .channels = 1, .rate = rate, .bits = 8, .extra = Bytes{}};
const Format adpcm{.tag = 2,
                   .channels = 1,
                   .rate = rate,
                   .bits = 4,
                   .blockAlign = 256,
                   .extra = Bytes{0xF4, 0x01}};

// An MS ADPCM part: its length in frames is in its fact chunk.
Bytes adpcmPart(std::uint64_t start, std::uint32_t frames, std::uint32_t seed) {
    return WavBuilder()
        .chunk("bext", support::bextBody(start))
        .fmt(adpcm)
        .fact(frames)
        .data(support::samples(256 * ((frames + 499) / 500), seed))
        .bytes();
}

// The iXML of a part of scene 12A's take, of the recorder's family, with its file set index
// where it is one of the take's channel files, and its track.
Bytes takeIxml(const std::string& take, const std::string& family, const std::string& index = "",
               const std::string& channelIndex = "1", const std::string& trackName = "Boom") {
    return support::ixmlBody("12A", take, family, index, channelIndex, trackName);
}

const std::map<std::string, Bytes>& recordings() {
    static const std::map<std::string, Bytes> files = {
        {"p1.wav", part(10 * hour, 4800, 1)},
        {"p2.wav", part(10 * hour + 4800, 2400, 2)},
        {"p3.wav", part(10 * hour + 7200, 1200, 3)},
        {"inside.wav", part(10 * hour + 100, 200, 4)},  // wholly under p1
        // 30 frames under p1's end, with cue points in and after them.
        {"early.wav", part(10 * hour + 4770, 1200, 5, stereo16, {},
                           {{.id = 1, .position = 10, .sampleOffset = 10},
                            {.id = 2, .position = 100, .sampleOffset = 100}})},
        {"late.wav", part(10 * hour + 7200 + 600 * rate + 1, 100, 6)},  // 10 min + 1 after p2
        {"last.wav", part(10 * hour + 4800 + 600 * rate, 100, 7)},      // exactly 10 min after
        {"plain.wav", support::pcmWave(support::samples(4 * 240, 8), stereo16)},
        {"zero.wav", part(0, 100, 9)},
        {"huge.wav", part(std::numeric_limits<std::uint64_t>::max() - 3, 100, 9)},
        {"44k.wav", part(10 * hour + 4800, 100, 10, Format{.rate = 44100})},
        {"m1.wav", part(day - 2400, 4800, 11)},
        {"m2.wav", part(2400, 1200, 12)},
        {"m3.wav", part(day + 3600, 1200, 13)},
        {"T3_1.wav",
         part(10 * hour, 4800, 14, stereo16, support::ixmlBody("12A", "3", "SDV-7F3A", "1"))},
        {"T3_2.wav",
         part(10 * hour, 4800, 15, stereo16, support::ixmlBody("12A", "3", "SDV-7F3A", "2"))},
        {"T3b.wav", part(10 * hour + 4800, 2400, 16, stereo16, support::ixmlBody("12A", "3"))},
        {"T4.wav", part(10 * hour + 4800, 2400, 17, stereo16, support::ixmlBody("12A", "4"))},
        {"u8a.wav", part(10 * hour, 480, 18, eightBit)},
        {"u8b.wav", part(10 * hour + 500, 480, 19, eightBit)},
        {"alaw-a.wav", part(10 * hour, 480, 20, aLaw)},
        {"alaw-b.wav", part(10 * hour + 490, 480, 21, aLaw)},
        {"adpcm-a.wav", adpcmPart(10 * hour, 1000, 22)},
        {"adpcm-b.wav", adpcmPart(10 * hour + 1000, 1000, 23)},
        {"adpcm-c.wav", adpcmPart(10 * hour + 2500, 1000, 24)},
        {"empty.wav", part(10 * hour + 4800, 0, 25)},
        // Takes 3 and 4 of scene 12A, each its recorder's family (F3, F4), a minute apart.
        {"T03_01.wav", part(12 * hour, 4800, 26, stereo16, takeIxml("3", "F3"))},
        {"T03_02.wav", part(12 * hour + 4800, 4800, 27, stereo16, takeIxml("3", "F3"))},
        {"T03_03.wav", part(12 * hour + 9600, 4800, 28, stereo16, takeIxml("3", "F3"))},
        {"T04_01.wav", part(12 * hour + 60 * rate, 4800, 29, stereo16, takeIxml("4", "F4"))},
        {"T04_44k.wav",
         part(12 * hour + 60 * rate + 4800, 100, 30, Format{.rate = 44100}, takeIxml("4", "F4"))},
        // Take 5 as one recorder numbers the continuation of take 4: from where T04_01 ends,
        // with its track; and parts of take 5 that start a sample later, or with another track.
        {"T05_01.wav", part(12 * hour + 60 * rate + 4800, 2400, 31, stereo16, takeIxml("5", "F5"))},
        {"T05_02.wav", part(12 * hour + 60 * rate + 7200, 2400, 32, stereo16, takeIxml("5", "F5"))},
        {"T05_late.wav",
         part(12 * hour + 60 * rate + 4801, 2400, 33, stereo16, takeIxml("5", "F5"))},
        {"T05_lav.wav", part(12 * hour + 60 * rate + 4800, 2400, 34, stereo16,
                             takeIxml("5", "F5", "C", "3", "Lav Ben"))},
        // A second recorder (family G) on take 3's timecode: overlapping T03_01 and T03_02, and
        // started where T03_02 starts.
        {"R_1.wav", part(12 * hour + 2400, 4800, 35, stereo16, takeIxml("3", "G"))},
        {"R_2.wav", part(12 * hour + 4800, 4800, 36, stereo16, takeIxml("3", "G"))},
        // Split channel files of take 3: Boom (F3's file set index A) and Lav Ben (C), and Lav
        // Ben's file of take 4, one of 44.1 kHz, and a second recorder's Lav Ben track.
        {"B_1.wav", part(14 * hour, 4800, 37, stereo16, takeIxml("3", "F3", "A"))},
        {"B_2.wav", part(14 * hour + 4800, 4800, 38, stereo16, takeIxml("3", "F3", "A"))},
        {"L_1.wav", part(14 * hour, 4800, 39, stereo16, takeIxml("3", "F3", "C", "3", "Lav Ben"))},
        {"L_2.wav",
         part(14 * hour + 4800, 4800, 40, stereo16, takeIxml("3", "F3", "C", "3", "Lav Ben"))},
        {"L_44k.wav", part(14 * hour + 4800, 100, 41, Format{.rate = 44100},
                           takeIxml("3", "F3", "C", "3", "Lav Ben"))},
        {"L_take4.wav",
         part(14 * hour + 4800, 100, 42, stereo16, takeIxml("4", "F3", "C", "3", "Lav Ben"))},
        {"R_lav.wav",
         part(14 * hour + 2400, 100, 43, stereo16, takeIxml("3", "G", "A", "3", "Lav Ben"))},
    };
    return files;
}

// The sample bytes of an output: a part's frames from first (its bytes as its file holds them),
// or silence of a byte code.
struct Piece {
    std::string file;  // empty for silence
    std::size_t first = 0;
    std::size_t frames = 0;
    std::uint8_t code = 0;
    std::uint16_t align = 4;
};

Piece whole(const std::string& file, std::size_t frames) {
    return Piece{file, 0, frames};
}

Piece silence(std::size_t frames, std::uint8_t code = 0, std::uint16_t align = 4) {
    return Piece{"", 0, frames, code, align};
}

// The body of the first chunk id of a WAV file image; empty when there is none.
Bytes chunkBody(const Bytes& file, const std::string& id) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = support::getU32(file, at + 4);
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at + 4)) == id) {
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

Bytes samplesOf(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const Piece& piece : pieces) {
        if (piece.file.empty()) {
            out.insert(out.end(), piece.frames * piece.align, piece.code);
            continue;
        }
        const Bytes data = chunkBody(recordings().at(piece.file), "data");
        const std::size_t frameBytes = piece.align;
        out.insert(
            out.end(), data.begin() + static_cast<std::ptrdiff_t>(piece.first * frameBytes),
            data.begin() + static_cast<std::ptrdiff_t>((piece.first + piece.frames) * frameBytes));
    }
    return out;
}

// The cue points of the output, each label up to its NUL.
std::vector<Marked> labelledIn(const Bytes& file) {
    std::vector<Marked> marked = support::markedIn(file);
    for (Marked& point : marked) point.label = point.label.substr(0, point.label.find('\0'));
    return marked;
}

struct TimecodeCase {
    std::string name;
    std::vector<std::string> options;
    std::string playlist;
    std::string printed;
    std::string warnings;
    Bytes samples;
    std::vector<Marked> marked;
    std::string bextOf;  // the part whose bext the output carries
    int status = 0;
};

void PrintTo(const TimecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacedByTime : public testing::TestWithParam<TimecodeCase> {};

TEST_P(PlacedByTime, PrintsWarnsAndLaysOutTheTake) {
    const TimecodeCase& c = GetParam();
    support::MemoryFileSystem files;
    for (const auto& [name, bytes] : recordings()) files.put(name, bytes);
    files.put("list.txt", c.playlist);
    support::CapturingConsole console;
    std::vector<std::string> arguments = c.options;
    arguments.push_back("list.txt");
    arguments.push_back("out.wav");

    ASSERT_EQ(driver::run(arguments, files, console), c.status) << console.printed;
    EXPECT_EQ(console.printed, c.printed);
    EXPECT_EQ(console.warnings, c.warnings);
    const auto output = files.contents("out.wav");
    if (c.status != 0) {
        EXPECT_FALSE(output.has_value());
        return;
    }
    ASSERT_TRUE(output.has_value());
    EXPECT_TRUE(support::sameBytes(chunkBody(*output, "data"), c.samples));
    EXPECT_EQ(labelledIn(*output), c.marked);
    if (!c.bextOf.empty()) {
        EXPECT_EQ(chunkBody(*output, "bext"), chunkBody(recordings().at(c.bextOf), "bext"));
    }
}

const std::vector<std::string> timecode = {"--timecode"};
const std::string notTake4 =
    "another take: scene 12A take 3 (the first entry's is scene 12A take 4)\n";
const std::string notTake4For5 =
    "another take: scene 12A take 5 (the first entry's is scene 12A take 4)\n";
const std::string notBoom =
    "another channel of the take: FILE_SET_INDEX C (Lav Ben); the first entry's is A (Boom)\n";
const std::string notLav =
    "another channel of the take: FILE_SET_INDEX A (Boom); the first entry's is C (Lav Ben)\n";
const std::vector<std::string> mark = {"--mark"};
const std::vector<std::string> both = {"--timecode", "--mark"};

INSTANTIATE_TEST_SUITE_P(
    Driver, PlacedByTime,
    testing::Values(
        // Joined in time order, the lines in playlist order; the bext is the earliest part's.
        TimecodeCase{
            "TimeOrder",
            timecode,
            "p3.wav\np1.wav\np2.wav\n",
            "Concatting file p1.wav: ok.\nConcatting file p2.wav: ok.\n",
            "",
            samplesOf({whole("p1.wav", 4800), whole("p2.wav", 2400), whole("p3.wav", 1200)}),
            {},
            "p1.wav"},
        TimecodeCase{"AGapFilledWithSilence",
                     timecode,
                     "p1.wav\np3.wav\n",
                     "Concatting file p3.wav: ok.\n",
                     "warning: p3.wav: starts 2400 samples (0.050 s) after the end of p1.wav; the "
                     "gap is filled with silence\n",
                     samplesOf({whole("p1.wav", 4800), silence(2400), whole("p3.wav", 1200)}),
                     {{4800, "silence of 2400 samples before p3.wav"}},
                     "p1.wav"},
        // The 30 frames under p1 are left out with the cue point among them; the other moves.
        TimecodeCase{"AnOverlapTrimmed",
                     timecode,
                     "early.wav\np1.wav\n",
                     "Concatting file p1.wav: ok.\n",
                     "warning: early.wav: starts 30 samples (0.625 ms) before the end of p1.wav; "
                     "its first 30 samples are left out, with 1 cue point among them\n",
                     samplesOf({whole("p1.wav", 4800), Piece{"early.wav", 30, 1170}}),
                     {{4870, ""}, {4800, "overlap of 30 samples trimmed from early.wav"}},
                     "p1.wav"},
        TimecodeCase{
            "ATakeAcrossMidnight",
            timecode,
            "m3.wav\nm2.wav\nm1.wav\n",
            "Concatting file m2.wav: ok.\nConcatting file m1.wav: ok.\n",
            "",
            samplesOf({whole("m1.wav", 4800), whole("m2.wav", 1200), whole("m3.wav", 1200)}),
            {},
            "m1.wav"},
        // Each refusal is the entry's verdict; the run goes on with the rest.
        TimecodeCase{"Refusals",
                     timecode,
                     "p1.wav\nplain.wav\nzero.wav\nhuge.wav\n44k.wav\ninside.wav\np1.wav\nlate."
                     "wav\np2.wav\n",
                     "Concatting file plain.wav: error: no bext TimeReference to place it by\n"
                     "Concatting file zero.wav: error: no bext TimeReference to place it by\n"
                     "Concatting file huge.wav: error: its bext TimeReference "
                     "(18446744073709551612) is no time of day\n"
                     "Concatting file 44k.wav: error: Can't concatenate waves with different "
                     "sample rates (44100 Hz; the first has 48000 Hz)\n"
                     "Concatting file inside.wav: error: lies wholly within what is already "
                     "placed (it starts 4700 samples (0.098 s) before the end of p1.wav); a "
                     "repeated part?\n"
                     "Concatting file p1.wav: error: the same file as line 1\n"
                     "Concatting file late.wav: error: starts 28800001 samples (600.000 s) after "
                     "the end of p2.wav, more than 10 minutes: another take?\n"
                     "Concatting file p2.wav: ok.\n",
                     "",
                     samplesOf({whole("p1.wav", 4800), whole("p2.wav", 2400)}),
                     {},
                     "p1.wav"},
        TimecodeCase{
            "TenMinutesIsStillAGap",
            timecode,
            "p1.wav\nlast.wav\n",
            "Concatting file last.wav: ok.\n",
            "warning: last.wav: starts 28800000 samples (600.000 s) after the end of "
            "p1.wav; the gap is filled with silence\n",
            samplesOf({whole("p1.wav", 4800), silence(600 * rate), whole("last.wav", 100)}),
            {{4800, "silence of 28800000 samples before last.wav"}},
            "p1.wav"},
        TimecodeCase{"ChannelFilesAndAnotherTake",
                     timecode,
                     "T3_1.wav\nT3_2.wav\nT4.wav\nT3b.wav\n",
                     "Concatting file T3_2.wav: error: another channel of the take: "
                     "FILE_SET_INDEX 2 (Boom); the first entry's is 1 (Boom)\n"
                     "Concatting file T4.wav: error: another take: scene 12A take 4 (the first "
                     "entry's is scene 12A take 3)\n"
                     "Concatting file T3b.wav: ok.\n",
                     "",
                     samplesOf({whole("T3_1.wav", 4800), whole("T3b.wav", 2400)}),
                     {},
                     "T3_1.wav"},
        // The first entry names the take, wherever its parts are listed or lie in time.
        TimecodeCase{"TheFirstEntryNamesTheTake",
                     timecode,
                     "T04_01.wav\nT03_01.wav\nT03_02.wav\nT03_03.wav\n",
                     "Concatting file T03_01.wav: error: " + notTake4 +
                         "Concatting file T03_02.wav: error: " + notTake4 +
                         "Concatting file T03_03.wav: error: " + notTake4,
                     "",
                     samplesOf({whole("T04_01.wav", 4800)}),
                     {},
                     "T04_01.wav"},
        TimecodeCase{"AnotherTakeListedLast",
                     timecode,
                     "T03_01.wav\nT03_02.wav\nT03_03.wav\nT04_01.wav\n",
                     "Concatting file T03_02.wav: ok.\nConcatting file T03_03.wav: ok.\n"
                     "Concatting file T04_01.wav: error: another take: scene 12A take 4 (the first "
                     "entry's is scene 12A take 3)\n",
                     "",
                     samplesOf({whole("T03_01.wav", 4800), whole("T03_02.wav", 4800),
                                whole("T03_03.wav", 4800)}),
                     {},
                     "T03_01.wav"},
        // The earliest part of the first entry's take starts the output.
        TimecodeCase{"ALaterPartFirst",
                     timecode,
                     "T03_02.wav\nT04_01.wav\nT03_03.wav\nT03_01.wav\n",
                     "Concatting file T04_01.wav: error: another take: scene 12A take 4 (the first "
                     "entry's is scene 12A take 3)\n"
                     "Concatting file T03_03.wav: ok.\nConcatting file T03_01.wav: ok.\n",
                     "",
                     samplesOf({whole("T03_01.wav", 4800), whole("T03_02.wav", 4800),
                                whole("T03_03.wav", 4800)}),
                     {},
                     "T03_01.wav"},
        // A take's continuation numbered as a new take goes on with it where it starts exactly
        // at its end with its track; a sample later, or with another track, it is another take.
        TimecodeCase{"AContinuationNumberedAsANewTake",
                     timecode,
                     "T04_01.wav\nT05_02.wav\nT05_01.wav\n",
                     "Concatting file T05_02.wav: ok.\nConcatting file T05_01.wav: ok.\n",
                     "",
                     samplesOf({whole("T04_01.wav", 4800), whole("T05_01.wav", 2400),
                                whole("T05_02.wav", 2400)}),
                     {},
                     "T04_01.wav"},
        TimecodeCase{"NoContinuationALaterStartOrAnotherTrack",
                     timecode,
                     "T04_01.wav\nT05_late.wav\nT05_lav.wav\n",
                     "Concatting file T05_late.wav: error: " + notTake4For5 +
                         "Concatting file T05_lav.wav: error: " + notTake4For5,
                     "",
                     samplesOf({whole("T04_01.wav", 4800)}),
                     {},
                     "T04_01.wav"},
        // The first entry names the channel: from its later part its own channel's parts are
        // joined, the other channel's refused.
        TimecodeCase{"AnotherChannelOfTheTake",
                     timecode,
                     "B_1.wav\nL_1.wav\nB_2.wav\nL_2.wav\n",
                     "Concatting file L_1.wav: error: " + notBoom +
                         "Concatting file B_2.wav: ok.\nConcatting file L_2.wav: error: " + notBoom,
                     "",
                     samplesOf({whole("B_1.wav", 4800), whole("B_2.wav", 4800)}),
                     {},
                     "B_1.wav"},
        TimecodeCase{"TheChannelOfALaterPart",
                     timecode,
                     "L_2.wav\nB_1.wav\nL_1.wav\nB_2.wav\n",
                     "Concatting file B_1.wav: error: " + notLav +
                         "Concatting file L_1.wav: ok.\nConcatting file B_2.wav: error: " + notLav,
                     "",
                     samplesOf({whole("L_1.wav", 4800), whole("L_2.wav", 4800)}),
                     {},
                     "L_1.wav"},
        // A second recorder on the same timecode: refused where it overlaps a part placed, or
        // the first entry before that is placed; at a start shared with the take's part, the
        // first entry's recorder is placed.
        TimecodeCase{"AnotherRecordingOfTheSameTime",
                     timecode,
                     "T03_01.wav\nR_1.wav\nT03_02.wav\n",
                     "Concatting file R_1.wav: error: another recording of the same time: iXML "
                     "FAMILY_UID G (it overlaps T03_01.wav, whose FAMILY_UID is F3)\n"
                     "Concatting file T03_02.wav: ok.\n",
                     "",
                     samplesOf({whole("T03_01.wav", 4800), whole("T03_02.wav", 4800)}),
                     {},
                     "T03_01.wav"},
        TimecodeCase{"AnotherRecordingBeforeTheFirstEntry",
                     timecode,
                     "T03_02.wav\nR_1.wav\n",
                     "Concatting file R_1.wav: error: another recording of the same time: iXML "
                     "FAMILY_UID G (it overlaps T03_02.wav, whose FAMILY_UID is F3)\n",
                     "",
                     samplesOf({whole("T03_02.wav", 4800)}),
                     {},
                     "T03_02.wav"},
        TimecodeCase{"ASecondRecorderStartedTogether",
                     timecode,
                     "T03_01.wav\nR_2.wav\nT03_02.wav\n",
                     "Concatting file R_2.wav: error: another recording of the same time: iXML "
                     "FAMILY_UID G (it overlaps T03_02.wav, whose FAMILY_UID is F3)\n"
                     "Concatting file T03_02.wav: ok.\n",
                     "",
                     samplesOf({whole("T03_01.wav", 4800), whole("T03_02.wav", 4800)}),
                     {},
                     "T03_01.wav"},
        // The format first, then another take, another channel, another recording.
        TimecodeCase{"TheOrderOfTheReasons",
                     timecode,
                     "B_1.wav\nL_44k.wav\nT04_44k.wav\nL_take4.wav\nR_lav.wav\n",
                     "Concatting file L_44k.wav: error: Can't concatenate waves with different "
                     "sample rates (44100 Hz; the first has 48000 Hz)\n"
                     "Concatting file T04_44k.wav: error: Can't concatenate waves with different "
                     "sample rates (44100 Hz; the first has 48000 Hz)\n"
                     "Concatting file L_take4.wav: error: another take: scene 12A take 4 (the "
                     "first entry's is scene 12A take 3)\n"
                     "Concatting file R_lav.wav: error: another channel of the take: "
                     "CHANNEL_INDEX 3 (Lav Ben); the first entry's is 1 (Boom)\n",
                     "",
                     samplesOf({whole("B_1.wav", 4800)}),
                     {},
                     "B_1.wav"},
        // A file listed again is refused as the file of the first line that gave it, empty lines
        // counted.
        TimecodeCase{"AFileListedAgain",
                     timecode,
                     "p1.wav\n\np2.wav\n\np2.wav\np1.wav\n",
                     "Concatting file p2.wav: ok.\nConcatting file p2.wav: error: the same file as "
                     "line 3\nConcatting file p1.wav: error: the same file as line 1\n",
                     "",
                     samplesOf({whole("p1.wav", 4800), whole("p2.wav", 2400)}),
                     {},
                     "p1.wav"},
        // Under --strict another channel is a refusal like any other.
        TimecodeCase{"StrictFailsOnAnotherChannel",
                     {"--timecode", "--strict"},
                     "B_1.wav\nL_1.wav\nB_2.wav\n",
                     "Concatting file L_1.wav: error: " + notBoom +
                         "Concatting file B_2.wav: ok.\n"
                         "error: out.wav: 1 entry refused; nothing was written (--strict)\n",
                     "",
                     {},
                     {},
                     "",
                     2},
        TimecodeCase{"EightBitSilence",
                     timecode,
                     "u8a.wav\nu8b.wav\n",
                     "Concatting file u8b.wav: ok.\n",
                     "warning: u8b.wav: starts 20 samples (0.417 ms) after the end of u8a.wav; the "
                     "gap is filled with silence\n",
                     samplesOf({Piece{"u8a.wav", 0, 480, 0, 1}, silence(20, 0x80, 1),
                                Piece{"u8b.wav", 0, 480, 0, 1}}),
                     {{480, "silence of 20 samples before u8b.wav"}},
                     "u8a.wav"},
        TimecodeCase{"ALawSilence",
                     timecode,
                     "alaw-a.wav\nalaw-b.wav\n",
                     "Concatting file alaw-b.wav: ok.\n",
                     "warning: alaw-b.wav: starts 10 samples (0.208 ms) after the end of "
                     "alaw-a.wav; the gap is filled with silence\n",
                     samplesOf({Piece{"alaw-a.wav", 0, 480, 0, 1}, silence(10, 0xD5, 1),
                                Piece{"alaw-b.wav", 0, 480, 0, 1}}),
                     {{480, "silence of 10 samples before alaw-b.wav"}},
                     "alaw-a.wav"},
        // ADPCM parts that follow each other are joined; one after a gap is refused.
        TimecodeCase{
            "AdpcmHasNoSilence",
            timecode,
            "adpcm-a.wav\nadpcm-c.wav\nadpcm-b.wav\n",
            "Concatting file adpcm-c.wav: error: starts 500 samples (0.010 s) after the "
            "end of adpcm-b.wav, and this format has no silence that can be written "
            "without encoding\nConcatting file adpcm-b.wav: ok.\n",
            "",
            samplesOf({Piece{"adpcm-a.wav", 0, 2, 0, 256}, Piece{"adpcm-b.wav", 0, 2, 0, 256}}),
            {},
            "adpcm-a.wav"},
        // Under --strict a refusal fails the run once every line is printed.
        TimecodeCase{"StrictFailsOnARefusal",
                     {"--strict", "--timecode"},
                     "p1.wav\nplain.wav\np3.wav\n",
                     "Concatting file plain.wav: error: no bext TimeReference to place it by\n"
                     "Concatting file p3.wav: ok.\n"
                     "error: out.wav: 1 entry refused; nothing was written (--strict)\n",
                     "warning: p3.wav: starts 2400 samples (0.050 s) after the end of p1.wav; the "
                     "gap is filled with silence\n",
                     {},
                     {},
                     "",
                     2},
        // Side by side is not end to end: the options are refused together.
        TimecodeCase{"NotWithChannels",
                     {"--channels", "--mark"},
                     "p1.wav\np2.wav\n",
                     "error: --mark joins recordings end to end; --channels puts them side by "
                     "side\nUsage: Brellix.exe playlist.txt outfile.wav\n",
                     "",
                     {},
                     {},
                     "",
                     1},
        // A first entry that cannot be placed ends the run.
        TimecodeCase{"AFirstEntryWithoutTime",
                     timecode,
                     "plain.wav\np1.wav\n",
                     "error: plain.wav: no bext TimeReference to place it by\n",
                     "",
                     {},
                     {},
                     "",
                     2},
        TimecodeCase{"AFirstEntryUnderAnother",
                     timecode,
                     "inside.wav\np1.wav\n",
                     "error: inside.wav: lies wholly within what is already placed (it starts "
                     "4700 samples (0.098 s) before the end of p1.wav); a repeated part?\n",
                     "",
                     {},
                     {},
                     "",
                     2},
        TimecodeCase{
            "MarkAlone",
            mark,
            "p1.wav\np2.wav\np3.wav\n",
            "Concatting file p2.wav: ok.\nConcatting file p3.wav: ok.\n",
            "",
            samplesOf({whole("p1.wav", 4800), whole("p2.wav", 2400), whole("p3.wav", 1200)}),
            {{0, "p1.wav"}, {4800, "p2.wav"}, {7200, "p3.wav"}},
            "p1.wav"},
        // Without --timecode a seam's marker and the start's are one point.
        TimecodeCase{"MarkAtASeam",
                     mark,
                     "p1.wav\np3.wav\n",
                     "Concatting file p3.wav: ok.\n",
                     "warning: p3.wav: starts 2400 samples (0.050 s) after the end of p1.wav; a "
                     "part may be missing; --timecode places the parts by their time\n",
                     samplesOf({whole("p1.wav", 4800), whole("p3.wav", 1200)}),
                     {{0, "p1.wav"}, {4800, "gap of 2400 samples before p3.wav; p3.wav"}},
                     "p1.wav"},
        // The carried cue points come first, then those of the places, one per place.
        TimecodeCase{"MarkWithTimecode",
                     both,
                     "early.wav\np3.wav\np1.wav\n",
                     "Concatting file p3.wav: ok.\nConcatting file p1.wav: ok.\n",
                     "warning: early.wav: starts 30 samples (0.625 ms) before the end of p1.wav; "
                     "its first 30 samples are left out, with 1 cue point among them\n"
                     "warning: p3.wav: starts 1230 samples (0.026 s) after the end of early.wav; "
                     "the gap is filled with silence\n",
                     samplesOf({whole("p1.wav", 4800), Piece{"early.wav", 30, 1170}, silence(1230),
                                whole("p3.wav", 1200)}),
                     {{4870, ""},
                      {0, "p1.wav"},
                      {4800, "overlap of 30 samples trimmed from early.wav; early.wav"},
                      {5970, "silence of 1230 samples before p3.wav"},
                      {7200, "p3.wav"}},
                     "p1.wav"},
        // A part of no length has its place where the next one starts: one point for both.
        TimecodeCase{"AZeroLengthPart",
                     both,
                     "p1.wav\nempty.wav\np2.wav\n",
                     "Concatting file empty.wav: ok.\nConcatting file p2.wav: ok.\n",
                     "",
                     samplesOf({whole("p1.wav", 4800), whole("p2.wav", 2400)}),
                     {{0, "p1.wav"}, {4800, "empty.wav; p2.wav"}},
                     "p1.wav"}),
    support::caseName<TimecodeCase>);

// Parts that follow each other come out as the plain join writes them, byte for byte.
TEST(PlacedByTimeOutput, PartsThatFollowEachOtherAreThePlainJoin) {
    const auto runWith = [](std::vector<std::string> arguments) {
        support::MemoryFileSystem files;
        for (const auto& [name, bytes] : recordings()) files.put(name, bytes);
        files.put("list.txt", "m1.wav\nm2.wav\nm3.wav\n");
        support::CapturingConsole console;
        arguments.push_back("list.txt");
        arguments.push_back("out.wav");
        EXPECT_EQ(driver::run(arguments, files, console), 0);
        return *files.contents("out.wav");
    };
    EXPECT_TRUE(support::sameBytes(runWith({"--timecode"}), runWith({})));
}

// Thousands of one-frame parts listed last first, then a thousand copies of the first of them and
// that file itself a thousand times more: each placed in time order, each copy refused as a
// repeat (placed right after the part it repeats, which starts with it), and each listing of the
// file again as the file of its first line.
TEST(PlacedByTimeOutput, ThousandsOfPartsAndOnePartAThousandTimes) {
    constexpr std::size_t count = 3000;
    support::MemoryFileSystem files;
    std::string playlist;
    Bytes expected;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wav";
        const Bytes file = part(10 * hour + i, 1, static_cast<std::uint32_t>(i));
        files.put(name, file);
        const Bytes data = chunkBody(file, "data");
        expected.insert(expected.end(), data.begin(), data.end());
    }
    for (std::size_t i = count; i-- > 0;) playlist += "f" + std::to_string(i) + ".wav\n";
    std::string printed;
    for (std::size_t i = count - 1; i-- > 0;)
        printed += "Concatting file f" + std::to_string(i) + ".wav: ok.\n";
    for (int i = 0; i < 1000; ++i) {
        const std::string copy = "f0-" + std::to_string(i) + ".wav";
        files.put(copy, *files.contents("f0.wav"));
        playlist += copy + "\n";
        printed += "Concatting file " + copy +
                   ": error: lies wholly within what is already placed (it starts 1 sample "
                   "(0.021 ms) before the end of f0.wav); a repeated part?\n";
    }
    for (int i = 0; i < 1000; ++i) {
        playlist += "f0.wav\n";
        printed += "Concatting file f0.wav: error: the same file as line 3000\n";
    }
    files.put("list.txt", playlist);
    support::CapturingConsole console;

    ASSERT_EQ(driver::run({"--timecode", "list.txt", "out.wav"}, files, console), 0);
    EXPECT_EQ(console.printed, printed);
    EXPECT_EQ(console.warnings, "");
    EXPECT_TRUE(support::sameBytes(chunkBody(*files.contents("out.wav"), "data"), expected));
}

// --dry-run: the same lines and warnings as the run without it, and nothing written.
TEST(PlacedByTimeOutput, ADryRunSaysTheSameAndWritesNothing) {
    const auto runWith = [](std::vector<std::string> arguments, bool& written) {
        support::MemoryFileSystem files;
        for (const auto& [name, bytes] : recordings()) files.put(name, bytes);
        files.put("list.txt", "early.wav\np3.wav\nplain.wav\np1.wav\n");
        support::CapturingConsole console;
        arguments.push_back("list.txt");
        arguments.push_back("out.wav");
        EXPECT_EQ(driver::run(arguments, files, console), 0);
        written = files.contents("out.wav").has_value();
        return console.printed + console.warnings;
    };
    bool dryWritten = true;
    bool written = false;
    const std::string dry = runWith({"--timecode", "--mark", "--dry-run"}, dryWritten);
    EXPECT_EQ(dry, runWith({"--timecode", "--mark"}, written));
    EXPECT_NE(dry.find("the gap is filled with silence"), std::string::npos) << dry;
    EXPECT_FALSE(dryWritten);
    EXPECT_TRUE(written);
}

// The output carries the chunks of its earliest part, not those of the first entry listed.
TEST(PlacedByTimeOutput, TheEarliestPartsChunksAreCarried) {
    const Bytes early =
        part(10 * hour, 100, 1, stereo16, support::ixmlBody("12A", "3", "UID-A", "1"));
    const Bytes later =
        part(10 * hour + 100, 100, 2, stereo16, support::ixmlBody("12A", "3", "UID-B", "1"));
    support::MemoryFileSystem files;
    files.put("early.wav", early);
    files.put("later.wav", later);
    files.put("list.txt", "later.wav\nearly.wav\n");
    support::CapturingConsole console;

    ASSERT_EQ(driver::run({"--timecode", "list.txt", "out.wav"}, files, console), 0);
    const Bytes out = *files.contents("out.wav");
    EXPECT_EQ(chunkBody(out, "iXML"), chunkBody(early, "iXML"));
    EXPECT_EQ(chunkBody(out, "bext"), chunkBody(early, "bext"));
}

// A full marker table is said once, at the first part in time whose points are left out.
TEST(PlacedByTimeOutput, AFullMarkerTableIsReportedOnce) {
    const std::uint32_t room = (wave::maxMarkerChunkSize - 4) / 24;
    std::vector<support::Cue> many(room - 1);
    for (std::uint32_t i = 0; i < many.size(); ++i) many[i] = {.id = i + 1, .position = i % 1000};
    const std::vector<support::Cue> three = {{.id = 1}, {.id = 2, .position = 1}, {.id = 3}};
    support::MemoryFileSystem files;
    files.put("full.wav", part(10 * hour, 1000, 1, stereo16, {}, many));
    files.put("three-a.wav", part(10 * hour + 1000, 1000, 2, stereo16, {}, three));
    files.put("three-b.wav", part(10 * hour + 2000, 1000, 3, stereo16, {}, three));
    files.put("list.txt", "three-b.wav\nfull.wav\nthree-a.wav\n");
    support::CapturingConsole console;

    ASSERT_EQ(driver::run({"--timecode", "list.txt", "out.wav"}, files, console), 0);
    EXPECT_EQ(console.printed, "Concatting file full.wav: ok.\nConcatting file three-a.wav: ok.\n");
    EXPECT_EQ(console.warnings,
              "warning: three-a.wav: 2 cue points were left out: the marker table is full\n");
    const wave::WaveFile out = support::fromBytes("out.wav", *files.contents("out.wav"));
    EXPECT_EQ(out.markers.points.size(), room);
}

// ---- The timeline on its own ----

using wave::Fit;
using wave::TimedPart;

struct TimelineCase {
    const char* name;
    std::vector<TimedPart> parts;  // in time order
    std::vector<Fit> fits;
    std::vector<std::uint64_t> places;  // where each kept part's first frame goes (repeats: end)
    std::uint64_t frames;
};

void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

class TimelineFits : public testing::TestWithParam<TimelineCase> {};

TEST_P(TimelineFits, EachPartWhereItsStartPutsIt) {
    const TimelineCase& c = GetParam();
    wave::Timeline timeline;
    ASSERT_EQ(c.parts.size(), c.fits.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        const Fit fit = timeline.fit(c.parts[i]);
        EXPECT_EQ(fit.kind, c.fits[i].kind) << "part " << i;
        EXPECT_EQ(fit.frames, c.fits[i].frames) << "part " << i;
        EXPECT_EQ(timeline.place(c.parts[i], fit), c.places[i]) << "part " << i;
    }
    EXPECT_EQ(timeline.frames(), c.frames);
}

constexpr auto follows = Fit::Kind::follows;
constexpr auto gap = Fit::Kind::gap;
constexpr auto overlap = Fit::Kind::overlap;
constexpr auto repeat = Fit::Kind::repeat;
constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Values, TimelineFits,
    testing::Values(
        // The first part is the origin, wherever it starts.
        TimelineCase{
            "FollowGapOverlapRepeat",
            {{-50, 100}, {50, 10}, {70, 30}, {90, 20}, {95, 5}, {110, 0}},
            {{follows, 0}, {follows, 0}, {gap, 10}, {overlap, 10}, {repeat, 15}, {follows, 0}},
            {0, 100, 120, 150, 160, 160},
            160},
        // A part of no length after a gap moves the end to its start.
        TimelineCase{"ZeroLengthParts",
                     {{0, 0}, {0, 0}, {5, 0}, {5, 3}},
                     {{follows, 0}, {follows, 0}, {gap, 5}, {follows, 0}},
                     {0, 0, 5, 5},
                     8},
        TimelineCase{"TheSamePartAgain",
                     {{7, 4}, {7, 4}, {7, 4}},
                     {{follows, 0}, {repeat, 4}, {repeat, 4}},
                     {0, 4, 4},
                     4},
        // Lengths near 2^64 are placed as long as the sum fits.
        TimelineCase{"ALengthNearTwoToThe64",
                     {{0, maxU64 - 10}, {5, maxU64 - 14}, {6, 20}},
                     {{follows, 0}, {overlap, maxU64 - 15}, {repeat, maxU64 - 15}},
                     {0, maxU64 - 10, maxU64 - 9},
                     maxU64 - 9}),
    [](const testing::TestParamInfo<TimelineCase>& param) {
        return std::string(param.param.name);
    });

TEST(TimelineBounds, ATakeThatWouldPassTwoToThe64FramesIsRefused) {
    wave::Timeline timeline;
    timeline.place({0, maxU64 - 1}, timeline.fit({0, maxU64 - 1}));
    const TimedPart next{10, maxU64};
    EXPECT_THROW(timeline.place(next, timeline.fit(next)), std::overflow_error);
}

TEST(TimelineOrder, PartsThatStartTogetherKeepTheirOrder) {
    const std::vector<TimedPart> parts = {{5, 1}, {-3, 1}, {5, 2}, {0, 0}, {-3, 9}};
    EXPECT_EQ(wave::inTimeOrder(parts), (std::vector<std::uint32_t>{1, 4, 3, 0, 2}));
}

struct StartCase {
    const char* name;
    std::uint64_t origin;
    std::uint64_t timeReference;
    std::int64_t start;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartsOnTheClock : public testing::TestWithParam<StartCase> {};

TEST_P(StartsOnTheClock, AreReadWithinHalfADay) {
    const StartCase& c = GetParam();
    EXPECT_EQ(wave::startFrom(c.origin, c.timeReference, rate), c.start);
}

constexpr auto signedFrames = [](std::uint64_t frames) {
    return static_cast<std::int64_t>(frames);
};

INSTANTIATE_TEST_SUITE_P(
    Values, StartsOnTheClock,
    testing::Values(StartCase{"Later", 10 * hour, 10 * hour + 5, 5},
                    StartCase{"Earlier", 10 * hour, 10 * hour - 5, -5},
                    StartCase{"AfterMidnight", day - 100, 50, 150},
                    StartCase{"AfterMidnightCountedOn", day - 100, day + 50, 150},
                    StartCase{"BeforeMidnight", 50, day - 100, -150},
                    StartCase{"JustUnderHalfADayLater", hour, hour + day / 2 - 1,
                              signedFrames(day / 2 - 1)},
                    StartCase{"HalfADayIsEarlier", hour, hour + day / 2, -signedFrames(day / 2)},
                    // Any 64-bit value is read modulo the day: nothing wraps.
                    StartCase{"NearTwoToThe64", maxU64, maxU64 - 1, -1},
                    StartCase{"OriginNearTwoToThe64", maxU64,
                              maxU64 % day + 1 == day ? 0 : maxU64 % day + 1, 1},
                    StartCase{"ADayApart", hour, hour + day, 0}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

}  // namespace
