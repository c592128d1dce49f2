// End-to-end: the channels of a take kept apart. Eight split channel files of one take spliced in
// several orders: in a plain join each channel seam is said and marked, under --timecode the first
// entry's channel alone is joined and the others refused on their lines, and --strict fails on
// those refusals. A file listed again under --timecode, by another name. Then the real recorder
// sets beside the project, where nothing is spliced: no warning about channels, and none new.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RealRecordings.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using namespace std::chrono_literals;
using e2e::exactLine;
using support::Bytes;
using support::Format;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t tenOClock = std::uint64_t{10} * 3600 * rate;
const Format mono16{.channels = 1, .rate = rate};

// Take 7's eight microphones (FILE_SET_INDEX A to H, CHANNEL_INDEX 1 to 8), each split in three
// parts by time: 4800, 4800 and 2400 frames from 10:00:00.
const std::vector<std::string> microphones = {"Boom",    "Lav Anna", "Lav Ben", "Lav Cara",
                                              "Plant L", "Plant R",  "Room L",  "Room R"};
constexpr std::size_t partFrames[] = {4800, 4800, 2400};
constexpr std::uint64_t partStarts[] = {0, 4800, 9600};

// "T07_3_01.WAV": part 1 of channel 3 (Lav Ben); both from 1.
std::string fileOf(std::size_t channel, std::size_t part) {
    return "T07_" + std::to_string(channel) + "_0" + std::to_string(part) + ".WAV";
}

// The iXML of channel (from 1) as the recorder writes it into each of its parts.
Bytes channelIxml(std::size_t channel) {
    return support::ixmlBody("7", "1", "USRDR7F0700", std::string(1, char('A' + channel - 1)),
                             std::to_string(channel), microphones[channel - 1]);
}

Bytes samplesOf(std::size_t channel, std::size_t part) {
    return support::samples(mono16.align() * partFrames[part - 1],
                            static_cast<std::uint32_t>(channel * 10 + part));
}

// The refusal of channel under --timecode whose first entry is of channel first.
std::string notTheChannel(std::size_t channel, std::size_t first) {
    const auto index = [](std::size_t c) { return std::string(1, char('A' + c - 1)); };
    return "another channel of the take: FILE_SET_INDEX " + index(channel) + " (" +
           microphones[channel - 1] + "); the first entry's is " + index(first) + " (" +
           microphones[first - 1] + ")";
}

struct SpliceCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::size_t, std::size_t>> playlist;  // channel and part of each entry
    std::vector<e2e::ExpectedLine> lines;
    std::vector<std::string> warnings;
    int status = 0;
    std::vector<std::pair<std::size_t, std::size_t>> joined;  // the output's parts, in order
    std::vector<std::pair<std::uint32_t, std::string>> labels;
};

void PrintTo(const SpliceCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitChannelFiles : public e2e::Workspace, public testing::WithParamInterface<SpliceCase> {
protected:
    void SetUp() override {
        makeDirectory("brellix-split-channels");
        for (std::size_t channel = 1; channel <= microphones.size(); ++channel) {
            for (std::size_t part = 1; part <= 3; ++part) {
                put(fileOf(channel, part),
                    WavBuilder()
                        .chunk("bext", support::bextBody(tenOClock + partStarts[part - 1]))
                        .chunk("iXML", channelIxml(channel))
                        .fmt(mono16)
                        .data(samplesOf(channel, part))
                        .bytes());
            }
        }
    }
};

TEST_P(SplitChannelFiles, AreSplicedOnlyWithAWordOrNotAtAll) {
    const SpliceCase& c = GetParam();
    std::string playlist;
    for (const auto& [channel, part] : c.playlist) playlist += fileOf(channel, part) + "\n";
    putText("list.txt", playlist);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"list.txt", "out.wav"});

    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix(arguments, dir_, 120s), c.status, c.lines,
                                     c.warnings));
    if (c.status != 0) {
        EXPECT_FALSE(exists("out.wav"));
        return;
    }
    Bytes samples;
    for (const auto& [channel, part] : c.joined) {
        const Bytes more = samplesOf(channel, part);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    const Bytes out = contents("out.wav");
    EXPECT_TRUE(e2e::holdsSamples(out, mono16, samples));
    EXPECT_EQ(e2e::labelledPoints(out), c.labels);
    // The output describes its first part: that part's channel.
    const auto [firstChannel, firstPart] = c.joined.front();
    EXPECT_EQ(e2e::chunkOf(out, "iXML"), channelIxml(firstChannel));
}

// "Concatting file T07_1_02.WAV: " and the end given.
e2e::ExpectedLine lineOf(std::size_t channel, std::size_t part, const std::string& end) {
    return exactLine("Concatting file " + fileOf(channel, part) + ": " + end);
}

const std::vector<std::string> plain = {};
const std::vector<std::string> timecode = {"--timecode"};
const std::vector<std::string> strictTimecode = {"--timecode", "--strict"};

// Every part of the card in the order ls gives, channel by channel.
std::vector<std::pair<std::size_t, std::size_t>> theCard(
    std::pair<std::size_t, std::size_t> first) {
    std::vector<std::pair<std::size_t, std::size_t>> card = {first};
    for (std::size_t channel = 1; channel <= microphones.size(); ++channel) {
        for (std::size_t part = 1; part <= 3; ++part) {
            if (std::pair(channel, part) != first)
                card.emplace_back(channel, part);
        }
    }
    return card;
}

// The lines of theCard(first) under --timecode: the first entry's channel taken, the rest refused.
std::vector<e2e::ExpectedLine> cardLines(std::pair<std::size_t, std::size_t> first) {
    std::vector<e2e::ExpectedLine> lines;
    const std::vector<std::pair<std::size_t, std::size_t>> card = theCard(first);
    for (auto entry = card.begin() + 1; entry != card.end(); ++entry) {
        lines.push_back(lineOf(entry->first, entry->second,
                               entry->first == first.first
                                   ? "ok."
                                   : "error: " + notTheChannel(entry->first, first.first)));
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SplitChannelFiles,
    testing::Values(
        // Part 1 of Lav Ben, part 2 of Boom, part 3 of Plant L: their times meet, their
        // microphones do not.
        SpliceCase{"ThreeMicrophonesInAPlainJoin",
                   plain,
                   {{3, 1}, {1, 2}, {5, 3}},
                   {lineOf(1, 2, "ok."), lineOf(5, 3, "ok.")},
                   {"T07_1_02.WAV: follows T07_3_01.WAV; another channel of the take: "
                    "FILE_SET_INDEX A (Boom) after C (Lav Ben)",
                    "T07_5_03.WAV: follows T07_1_02.WAV; another channel of the take: "
                    "FILE_SET_INDEX E (Plant L) after A (Boom)"},
                   0,
                   {{3, 1}, {1, 2}, {5, 3}},
                   {{4800, "another channel of the take before T07_1_02.WAV"},
                    {9600, "another channel of the take before T07_5_03.WAV"}}},
        SpliceCase{"AnotherMicrophoneAfterAGap",
                   plain,
                   {{2, 1}, {4, 3}},
                   {lineOf(4, 3, "ok.")},
                   {"T07_4_03.WAV: starts 4800 samples (0.100 s) after the end of T07_2_01.WAV; "
                    "another channel of the take: FILE_SET_INDEX D (Lav Cara) after B (Lav "
                    "Anna)"},
                   0,
                   {{2, 1}, {4, 3}},
                   {{4800,
                     "gap of 4800 samples and another channel of the take before "
                     "T07_4_03.WAV"}}},
        SpliceCase{"OneMicrophoneInAPlainJoin",
                   plain,
                   {{3, 1}, {3, 2}, {3, 3}},
                   {lineOf(3, 2, "ok."), lineOf(3, 3, "ok.")},
                   {},
                   0,
                   {{3, 1}, {3, 2}, {3, 3}},
                   {}},
        // Under --timecode the first entry names the channel.
        SpliceCase{"ThreeMicrophonesByTimecode",
                   timecode,
                   {{3, 1}, {1, 2}, {5, 3}},
                   {lineOf(1, 2, "error: " + notTheChannel(1, 3)),
                    lineOf(5, 3, "error: " + notTheChannel(5, 3))},
                   {},
                   0,
                   {{3, 1}},
                   {}},
        SpliceCase{"TheCardByTimecode",
                   timecode,
                   theCard({1, 1}),
                   cardLines({1, 1}),
                   {},
                   0,
                   {{1, 1}, {1, 2}, {1, 3}},
                   {}},
        // From a later part of Lav Ben: its first part starts the output.
        SpliceCase{"TheCardByTimecodeFromALaterPart",
                   timecode,
                   theCard({3, 2}),
                   cardLines({3, 2}),
                   {},
                   0,
                   {{3, 1}, {3, 2}, {3, 3}},
                   {}},
        SpliceCase{"ThreeMicrophonesByTimecodeStrictly",
                   strictTimecode,
                   {{3, 1}, {1, 2}, {5, 3}},
                   {lineOf(1, 2, "error: " + notTheChannel(1, 3)),
                    lineOf(5, 3, "error: " + notTheChannel(5, 3)),
                    exactLine("error: out.wav: 2 entries refused; nothing was written (--strict)")},
                   {},
                   2},
        SpliceCase{"OneMicrophoneByTimecodeStrictly",
                   strictTimecode,
                   {{3, 3}, {3, 1}, {3, 2}},
                   {lineOf(3, 1, "ok."), lineOf(3, 2, "ok.")},
                   {},
                   0,
                   {{3, 1}, {3, 2}, {3, 3}},
                   {}}),
    support::caseName<SpliceCase>);

// A plain join under --strict says each channel seam as without it (what --strict then does with
// them is the rule of --strict, tested with it).
TEST_F(SplitChannelFiles, AStrictPlainJoinSaysTheChannelSeams) {
    putText("list.txt", fileOf(3, 1) + "\n" + fileOf(1, 2) + "\n");
    const e2e::RunResult run = e2e::runBrellix({"--strict", "list.txt", "out.wav"}, dir_, 120s);
    const std::string err = e2e::programsStandardError(run.err);
    EXPECT_NE(err.find("warning: T07_1_02.WAV: follows T07_3_01.WAV; another channel of the take: "
                       "FILE_SET_INDEX A (Boom) after C (Lav Ben)"),
              std::string::npos)
        << run;
    EXPECT_EQ(run.exitStatus, 2) << run;
    EXPECT_NE(run.out.find("error: out.wav: 1 channel seam; nothing was written (--strict)"),
              std::string::npos)
        << run;
    EXPECT_FALSE(std::filesystem::exists(at("out.wav")));
}

// Under --timecode a file listed again, by a hard link or (on POSIX) a symbolic link, is the file
// of its first line.
TEST_F(SplitChannelFiles, AFileListedAgainByAnotherNameIsRefused) {
    std::filesystem::create_hard_link(at(fileOf(1, 1)), at("hard.WAV"));
    std::string playlist = fileOf(1, 1) + "\n" + fileOf(1, 2) + "\nhard.WAV\n";
    std::vector<e2e::ExpectedLine> lines = {
        lineOf(1, 2, "ok."), exactLine("Concatting file hard.WAV: error: the same file as line 1")};
    if (!e2e::windowsPlatform()) {
        std::filesystem::create_symlink(fileOf(1, 2), at("again.WAV"));
        playlist += "again.WAV\n";
        lines.push_back(exactLine("Concatting file again.WAV: error: the same file as line 2"));
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"--timecode", "list.txt", "out.wav"}, dir_, 120s), 0, lines, {}));
    Bytes samples = samplesOf(1, 1);
    const Bytes second = samplesOf(1, 2);
    samples.insert(samples.end(), second.begin(), second.end());
    EXPECT_TRUE(e2e::holdsSamples(contents("out.wav"), mono16, samples));
}

// ---- The real recorder sets ----

class RealRecorderSets : public e2e::Workspace {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(e2e::realWavFolder()))
            GTEST_SKIP() << e2e::realWavFolder()
                         << " is absent: the real recordings are not beside the project";
        makeDirectory("brellix-real-sets");
    }

    // Copies the files of folder (under wavinfo) here by their names, and writes them, in the
    // order given, as list.txt.
    void copy(const std::string& folder, const std::vector<std::string>& names) {
        std::string playlist;
        for (const std::string& name : names) {
            std::filesystem::copy_file(e2e::realWavFolder() / folder / name, at(name),
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(at(name), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
            playlist += name + "\n";
        }
        putText("list.txt", playlist);
    }

    e2e::RunResult run(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"list.txt", "out.wav"});
        return e2e::runBrellix(arguments, dir_, 120s);
    }
};

const std::string zoomTake = "zoom_F8/DISCRETE/Scene_1_2AG-T001.TAKE";
const std::string zoom = "Scene_1_2AG-T001_";
const std::vector<std::string> metacorderTake = {"Sr001-001-06_01.WAV", "Sr001-001-06_02.WAV",
                                                 "Sr001-001-06_03.WAV", "Sr001-001-06_04.WAV",
                                                 "Sr001-001-06_05.WAV"};

// Sound Devices' poly takes joined end to end: the same tracks of takes one after another, no
// channel seam; only each take's own seam is said.
TEST_F(RealRecorderSets, TakesOfTheSameTracksAreNoOtherChannels) {
    copy("sounddevices", {"A101_1.WAV", "A101_2.WAV", "A101_3.WAV", "A101_4.WAV"});
    const e2e::RunResult result = run({});
    ASSERT_EQ(result.exitStatus, 0) << result;
    EXPECT_TRUE(e2e::printedLines(result.out, {exactLine("Concatting file A101_2.WAV: ok."),
                                               exactLine("Concatting file A101_3.WAV: ok."),
                                               exactLine("Concatting file A101_4.WAV: ok.")}));
    std::vector<std::string> warnings;
    const std::string err = e2e::programsStandardError(result.err);
    for (std::size_t at = 0; (at = err.find("warning: ", at)) != std::string::npos; ++at)
        warnings.push_back(err.substr(at, err.find('\n', at) - at));
    ASSERT_EQ(warnings.size(), 3u) << err;
    for (std::size_t take = 2; take <= 4; ++take) {
        const std::string previous = std::to_string(take - 1);
        EXPECT_EQ(warnings[take - 2].rfind("warning: A101_" + std::to_string(take) +
                                               ".WAV: starts 4 samples (0.083 ms) "
                                               "after the end of A101_" +
                                               previous + ".WAV; another take: scene A101 take " +
                                               std::to_string(take) + " after scene A101 take " +
                                               previous,
                                           0),
                  0u)
            << warnings[take - 2];
    }
}

// A card by its timecode: the first entry's take and channel, every other file refused on its
// line, no warning.
TEST_F(RealRecorderSets, ACardByTimecodeKeepsTheFirstEntrysChannel) {
    copy("sounddevices",
         {"A101_1.WAV", "A101_1_1.WAV", "A101_1_2.WAV", "A101_2.WAV", "A101_3.WAV", "A101_4.WAV"});
    const std::string mono =
        ": error: Can't concatenate waves with different channel counts (1 channel; the first has "
        "2 channels)";
    const auto take = [](const std::string& number) {
        return "Concatting file A101_" + number + ".WAV: error: another take: scene A101 take " +
               number + " (the first entry's is scene A101 take 1)";
    };
    EXPECT_TRUE(
        e2e::ranWithWarnings(run({"--timecode"}), 0,
                             {exactLine("Concatting file A101_1_1.WAV" + mono),
                              exactLine("Concatting file A101_1_2.WAV" + mono),
                              exactLine(take("2")), exactLine(take("3")), exactLine(take("4"))},
                             {}));

    copy("metacorder", metacorderTake);
    const std::vector<std::string> tracks = {"Boom", "Lav Georgie", "Lav Beverly", "Car Plant Fr",
                                             "Car Plant Rr"};
    std::vector<e2e::ExpectedLine> lines;
    for (std::size_t i = 1; i < metacorderTake.size(); ++i) {
        lines.push_back(exactLine("Concatting file " + metacorderTake[i] +
                                  ": error: another channel of the take: FILE_SET_INDEX 0" +
                                  std::to_string(i + 1) + " (" + tracks[i] +
                                  "); the first entry's is 01 (Boom)"));
    }
    EXPECT_TRUE(e2e::ranWithWarnings(run({"--timecode"}), 0, lines, {}));

    copy(zoomTake, {zoom + "Tr1.WAV", zoom + "Tr1_D.WAV", zoom + "TrL_R.WAV"});
    EXPECT_TRUE(e2e::ranWithWarnings(
        run({"--timecode"}), 0,
        {exactLine("Concatting file " + zoom +
                   "Tr1_D.WAV: error: another channel of the take: FILE_SET_INDEX 7 (BOOM_D); "
                   "the first entry's is 3 (BOOM)"),
         exactLine("Concatting file " + zoom +
                   "TrL_R.WAV: error: Can't concatenate waves with different channel counts (2 "
                   "channels; the first has 1 channel)")},
        {}));
}

// Nuendo's exports of one project share a FAMILY_UID and a start and give no FILE_SET_INDEX:
// never taken for channel files or other channels, joined end to end or by their timecode.
TEST_F(RealRecorderSets, ExportsOfOneProjectAreNoChannelFiles) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(e2e::realWavFolder() / "nuendo"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 32u);
    copy("nuendo", names);
    // The exports of the first one's layout (1OA, LRCS and Quad have four channels) are parts
    // that start together: joined end to end, repeats by their timecode.
    const std::string project = "Concatting file wavinfo Test Project - Audio - ";
    const std::string repeated = ": error: lies wholly within what is already placed";
    for (const auto& [options, lrcs] :
         {std::pair{std::vector<std::string>{}, project + "LRCS.wav: ok."},
          std::pair{std::vector<std::string>{"--timecode"}, project + "LRCS.wav" + repeated}}) {
        const e2e::RunResult result = run(options);
        ASSERT_EQ(result.exitStatus, 0) << result;
        EXPECT_NE(result.out.find(lrcs), std::string::npos) << result;
        const std::string text = result.out + e2e::programsStandardError(result.err);
        EXPECT_EQ(text.find("channel of the take"), std::string::npos) << text;
        EXPECT_EQ(text.find("channel files"), std::string::npos) << text;
        EXPECT_EQ(text.find("another recording"), std::string::npos) << text;
    }
}

}  // namespace
