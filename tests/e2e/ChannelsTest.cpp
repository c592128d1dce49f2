// End-to-end tests of --channels on channel sets shaped as recorders write them (one mono file per
// microphone, and a stereo mix beside them), read back by sox and ffmpeg with every channel equal
// to its source; a link to an entry, a thousand entries under a low descriptor limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RealRecordings.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using e2e::exactLine;
using support::Bytes;
using support::entryName;
using support::Format;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t timeReference = 10 * 3600 * std::uint64_t{rate};

// One file of a channel set: its name, its channels and the names its TRACK_LIST gives them
// (CHANNEL_INDEX, NAME).
struct ChannelFile {
    std::string name;
    std::vector<std::pair<std::string, std::string>> tracks;
};

// How a recorder writes its files: the line end and indent of its iXML, whether the iXML stands
// after the samples, the chunks it adds before and after them, and whether it leaves out the last
// chunk's pad byte.
struct Recorder {
    std::string lineEnd = "\r\n";
    std::string indent;
    bool ixmlAfterData = false;
    std::vector<std::pair<std::string, Bytes>> extraChunks;
    bool lastPadMissing = false;
    std::vector<std::pair<std::string, Bytes>> chunksAfterData = {};
};

std::string ixmlOf(const Recorder& recorder, const ChannelFile& file, std::size_t index,
                   std::size_t files) {
    const std::string& le = recorder.lineEnd;
    const std::string& in = recorder.indent;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + le + "<BWFXML>" + le + in +
                      "<IXML_VERSION>2.10</IXML_VERSION>" + le + in + "<SCENE>12</SCENE>" + le +
                      in + "<TAKE>3</TAKE>" + le + in + "<FILE_SET>" + le + in + in +
                      "<TOTAL_FILES>" + std::to_string(files) + "</TOTAL_FILES>" + le + in + in +
                      "<FAMILY_UID>ABCDEF0123456789</FAMILY_UID>" + le + in + in +
                      "<FILE_SET_INDEX>" + std::string(1, static_cast<char>('A' + index)) +
                      "</FILE_SET_INDEX>" + le + in + "</FILE_SET>" + le + in + "<TRACK_LIST>" +
                      le + in + in + "<TRACK_COUNT>" + std::to_string(file.tracks.size()) +
                      "</TRACK_COUNT>" + le;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        xml += in + in + "<TRACK>" + le + in + in + in + "<CHANNEL_INDEX>" + file.tracks[t].first +
               "</CHANNEL_INDEX>" + le + in + in + in + "<INTERLEAVE_INDEX>" +
               std::to_string(t + 1) + "</INTERLEAVE_INDEX>" + le + in + in + in + "<NAME>" +
               file.tracks[t].second + "</NAME>" + le + in + in + "</TRACK>" + le;
    }
    return xml + in + "</TRACK_LIST>" + le + "</BWFXML>" + le;
}

// The file's sample bytes: 24-bit frames of its channels, different in every file.
Bytes samplesOf(const ChannelFile& file, std::size_t frames, std::size_t index) {
    return support::samples(frames * 3 * file.tracks.size(), static_cast<std::uint32_t>(index + 7));
}

Bytes recorderFile(const Recorder& recorder, const ChannelFile& file, std::size_t frames,
                   std::size_t index, std::size_t files) {
    const Format format{
        .channels = static_cast<std::uint16_t>(file.tracks.size()), .rate = rate, .bits = 24};
    const Bytes ixml = support::asBytes(ixmlOf(recorder, file, index, files));
    WavBuilder builder;
    builder.fmt(format).chunk("bext", support::bextBody(timeReference, 1));
    for (const auto& [id, body] : recorder.extraChunks) builder.chunk(id, body);
    if (!recorder.ixmlAfterData)
        builder.chunk("iXML", ixml);
    builder.data(samplesOf(file, frames, index));
    for (const auto& [id, body] : recorder.chunksAfterData) builder.chunk(id, body);
    if (recorder.ixmlAfterData)
        builder.chunk("iXML", ixml, std::nullopt, !recorder.lastPadMissing);
    return builder.bytes();
}

// A channel set, with the recorder's added chunks that the output leaves out and the warning that
// says so (the others are carried from the first file).
struct SetCase {
    std::string name;
    Recorder recorder;
    std::vector<ChannelFile> files;
    std::vector<std::string> leftOut = {};
    std::vector<std::string> warnings = {};
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelSetTest : public e2e::Workspace, public testing::WithParamInterface<SetCase> {
protected:
    void SetUp() override { makeDirectory("brellix-channels"); }

    // What tool reads of file as raw interleaved 24-bit samples: sox, or ffmpeg decoding them.
    Bytes rawSamples(const std::string& tool, const std::string& file) const {
        const std::string raw = file + "." + tool + ".raw";
        std::vector<std::string> argv;
        if (tool == "sox") {
            argv = {"sox", file, "-t", "raw", "-e", "signed-integer", "-b", "24", raw};
        } else {
            argv = {"ffmpeg", "-v",        "error", "-y",    "-i", file,
                    "-c:a",   "pcm_s24le", "-f",    "s24le", raw};
        }
        const e2e::RunResult result = e2e::run(argv, dir_);
        EXPECT_EQ(result.exitStatus, 0) << result;
        return exists(raw) ? contents(raw) : Bytes{};
    }
};

TEST_P(ChannelSetTest, CombinesTheTakeAndEveryChannelReadsBackAsItsSource) {
    const SetCase& c = GetParam();
    for (const char* tool : {"sox", "ffmpeg", "ffprobe"}) {
        if (!e2e::onPath(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    constexpr std::size_t frames = 4801;
    std::string playlist;
    std::vector<e2e::ExpectedLine> lines;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        put(c.files[i].name, recorderFile(c.recorder, c.files[i], frames, i, c.files.size()));
        playlist += c.files[i].name + "\n";
        if (i > 0)
            lines.push_back(exactLine("Concatting file " + c.files[i].name + ": ok."));
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_),
                                     0, lines, c.warnings));

    // The first file's added chunks: each carried once with its bytes on its side of the samples,
    // or left out.
    {
        const Bytes bytes = contents("out.wav");
        std::vector<e2e::ChunkInfo> chunks;
        ASSERT_TRUE(e2e::walkRiff(bytes, chunks));
        std::size_t dataAt = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].id == "data")
                dataAt = i;
        }
        for (const bool after : {false, true}) {
            const auto& added = after ? c.recorder.chunksAfterData : c.recorder.extraChunks;
            for (const auto& [id, body] : added) {
                SCOPED_TRACE(id);
                const auto at =
                    std::find_if(chunks.begin(), chunks.end(),
                                 [&](const e2e::ChunkInfo& chunk) { return chunk.id == id; });
                if (std::find(c.leftOut.begin(), c.leftOut.end(), id) != c.leftOut.end()) {
                    EXPECT_EQ(at, chunks.end());
                    continue;
                }
                EXPECT_EQ(e2e::onlyChunk(bytes, chunks, id), body);
                ASSERT_NE(at, chunks.end());
                EXPECT_EQ(at - chunks.begin() > static_cast<std::ptrdiff_t>(dataAt), after);
            }
        }
    }

    // Every channel as sox and ffmpeg read it is the channel of its source as they read that.
    std::size_t channels = 0;
    for (const ChannelFile& file : c.files) channels += file.tracks.size();
    for (const std::string tool : {"sox", "ffmpeg"}) {
        SCOPED_TRACE(tool);
        const Bytes out = rawSamples(tool, "out.wav");
        ASSERT_EQ(out.size(), frames * 3 * channels);
        std::size_t column = 0;
        for (const ChannelFile& file : c.files) {
            const Bytes source = rawSamples(tool, file.name);
            const std::size_t width = 3 * file.tracks.size();
            ASSERT_EQ(source.size(), frames * width);
            for (std::size_t f = 0; f < frames; ++f) {
                const Bytes got(
                    out.begin() + static_cast<std::ptrdiff_t>(f * 3 * channels + column),
                    out.begin() + static_cast<std::ptrdiff_t>(f * 3 * channels + column + width));
                const Bytes want(source.begin() + static_cast<std::ptrdiff_t>(f * width),
                                 source.begin() + static_cast<std::ptrdiff_t>((f + 1) * width));
                ASSERT_EQ(got, want) << file.name << " frame " << f;
            }
            column += width;
        }
    }

    // ffprobe: the stream, and the take's time of day from the first file's bext.
    const e2e::RunResult probe = e2e::run(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_name,channels,sample_rate,bits_per_sample:format_tags=time_reference", "-of",
         "default=noprint_wrappers=1", "out.wav"},
        dir_);
    EXPECT_EQ(probe.exitStatus, 0) << probe;
    EXPECT_NE(probe.out.find("codec_name=pcm_s24le"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("channels=" + std::to_string(channels)), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("sample_rate=48000"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("TAG:time_reference=" + std::to_string(timeReference)),
              std::string::npos)
        << probe.out;

    // The output's iXML lists every channel in order, with its recorder input and name, and has
    // no file set.
    const Bytes bytes = contents("out.wav");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("<FILE_SET>"), std::string::npos);
    EXPECT_NE(text.find("<TRACK_COUNT>" + std::to_string(channels) + "</TRACK_COUNT>"),
              std::string::npos);
    std::string expectedTracks;
    std::size_t interleave = 0;
    for (const ChannelFile& file : c.files) {
        for (const auto& [channelIndex, name] : file.tracks) {
            expectedTracks += channelIndex + "/" + std::to_string(++interleave) + "/" + name + ";";
        }
    }
    std::string tracks;
    const std::regex track(
        "<CHANNEL_INDEX>([^<]*)</CHANNEL_INDEX>\\s*<INTERLEAVE_INDEX>([^<]*)</INTERLEAVE_INDEX>\\s*"
        "<NAME>([^<]*)</NAME>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), track);
         it != std::sregex_iterator(); ++it) {
        tracks += (*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[3].str() + ";";
    }
    EXPECT_EQ(tracks, expectedTracks);
}

Bytes iXtc() {
    return support::asBytes("00:10:00:00.00 25ND");
}

// A cart chunk's start (version, title) and a PEAK chunk of one channel (version, time stamp, its
// peak value and frame).
Bytes cart() {
    Bytes body = support::asBytes("0101");
    const std::string title = "Scene 12 take 3";
    body.insert(body.end(), title.begin(), title.end());
    body.resize(4 + 64, 0);
    return body;
}

Bytes peak() {
    Bytes body;
    support::putU32(body, 1);
    support::putU32(body, 0);
    support::putU32(body, 0x3F000000);  // 0.5
    support::putU32(body, 10);
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Recorders, ChannelSetTest,
    testing::Values(SetCase{"Metacorder",
                            Recorder{"\r\n", "", false, {{"iXTC", iXtc()}}, false},
                            {{"T03_Boom.wav", {{"1", "Boom"}}},
                             {"T03_Lav1.wav", {{"2", "Lav Georgie"}}},
                             {"T03_Lav2.wav", {{"3", "Lav Ann"}}},
                             {"T03_Plant.wav", {{"4", "Plant"}}}}},
                    SetCase{"ZoomF8WithItsStereoMix",
                            Recorder{"\r\n", "\t", false, {}, false},
                            {{"12_3_Tr1.wav", {{"1", "Tr1"}}},
                             {"12_3_Tr2.wav", {{"2", "Tr2"}}},
                             {"12_3_Tr3.wav", {{"3", "Tr3"}}},
                             {"12_3_LR.wav", {{"9", "MIX L"}, {"10", "MIX R"}}}}},
                    SetCase{"SoundDevices",
                            Recorder{"\n", "\t", true, {}, true},
                            {{"120-3_1.wav", {{"1", "BOOM"}}}, {"120-3_2.wav", {{"2", "LAV"}}}}},
                    // A recorder's set after an editor has tagged and measured it.
                    SetCase{"WithInfoCartAndPeak",
                            Recorder{"\r\n",
                                     "",
                                     false,
                                     {{"LIST", support::ffmpegInfoList()}},
                                     false,
                                     {{"cart", cart()}, {"PEAK", peak()}}},
                            {{"S12T3_1.wav", {{"1", "Boom"}}}, {"S12T3_2.wav", {{"2", "Lav"}}}},
                            {"PEAK"},
                            {"S12T3_1.wav: its \"PEAK\" chunk is left out (it would not "
                             "hold for the joined recording)"}}));

class ChannelsBadInput : public e2e::Workspace {
protected:
    void SetUp() override { makeDirectory("brellix-channels-bad"); }
};

Bytes mono16(std::size_t frames, std::uint32_t seed) {
    return support::pcmWave(support::samples(2 * frames, seed),
                            Format{.channels = 1, .rate = rate, .bits = 16});
}

// A link to an entry is that entry's file: refused on its line, the rest combined.
TEST_F(ChannelsBadInput, ALinkToAnEntryIsRefused) {
    if (e2e::windowsPlatform())
        GTEST_SKIP() << "symbolic links are a POSIX test";
    put("a.wav", mono16(100, 1));
    put("b.wav", mono16(100, 2));
    std::filesystem::create_symlink("a.wav", at("link.wav"));
    putText("list.txt", "a.wav\nlink.wav\nb.wav\n");
    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_), 0,
        {exactLine("Concatting file link.wav: error: Can't combine channels of one file twice: it "
                   "is the file of a.wav"),
         exactLine("Concatting file b.wav: ok.")},
        {}));
    const Bytes out = contents("out.wav");
    EXPECT_EQ(support::getU32(out, 20) & 0xFFFF0000u, 2u << 16) << "two channels";
}

// --channels never replaces an entry: an output that is one, by its name or by a hard link,
// fails the run as soon as that entry is opened, and every file stays as it was (--dry-run too).
TEST_F(ChannelsBadInput, AnOutputThatIsAnEntryFailsTheRunAndChangesNothing) {
    put("T08_1.wav", mono16(100, 1));
    put("T08_2.wav", mono16(100, 2));
    put("T08_3.wav", mono16(100, 3));
    std::filesystem::create_hard_link(at("T08_1.wav"), at("T08.wav"));
    putText("first.txt", "T08_1.wav\nT08_2.wav\n");
    putText("later.txt", "T08_2.wav\nT08_3.wav\nT08_1.wav\nmissing.wav\n");
    const std::string reason =
        ": the output would overwrite the entry T08_1.wav; --channels never replaces a recording "
        "it combines";
    const std::set<std::string> before = listing();
    const Bytes original = contents("T08_1.wav");
    EXPECT_TRUE(e2e::ranWith(e2e::runBrellix({"--channels", "first.txt", "T08_1.wav"}, dir_), 2,
                             {exactLine("error: T08_1.wav" + reason)}));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--channels"}, {"--dry-run", "--strict", "--channels"}}) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"later.txt", "T08.wav"});
        EXPECT_TRUE(e2e::ranWith(
            e2e::runBrellix(arguments, dir_), 2,
            {exactLine("Concatting file T08_3.wav: ok."), exactLine("error: T08.wav" + reason)}))
            << options.front();
    }
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(contents("T08_1.wav"), original);
    EXPECT_EQ(contents("T08.wav"), original);
}

// A thousand mono entries, on POSIX with 64 descriptors: most are opened again for every block
// read. The output is whole, and a zero-length entry is padded with silence.
TEST_F(ChannelsBadInput, AThousandEntriesUnderALowDescriptorLimit) {
    constexpr std::size_t entries = 1000;
    constexpr std::size_t frames = 50;
    std::string playlist;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = entryName(i);
        put(name, mono16(i == 500 ? 0 : frames, static_cast<std::uint32_t>(i + 1)));
        playlist += name + "\n";
    }
    putText("list.txt", playlist);
    e2e::StartOptions options;
    if (!e2e::windowsPlatform())
        options.descriptorLimit = 64;
    const e2e::RunResult result = e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_,
                                                  std::chrono::seconds(180), options);
    ASSERT_EQ(result.exitStatus, 0) << result;
    EXPECT_EQ(result.err,
              "warning: e500.wav: its 0 frames are padded with 50 frames of silence to the 50 "
              "frames of the longest entry" +
                  e2e::lineEnd());
    const Bytes out = contents("out.wav");
    std::vector<e2e::ChunkInfo> chunks;
    ASSERT_TRUE(e2e::walkRiff(out, chunks));
    // fmt (40 bytes), fact, the iXML that lists the channels, then the samples.
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[2].id, "iXML");
    ASSERT_EQ(chunks[3].id, "data");
    const std::size_t dataAt = chunks[3].payloadOffset;
    ASSERT_EQ(out.size(), dataAt + frames * 2 * entries);
    const Bytes ixml = *e2e::onlyChunk(out, chunks, "iXML");
    const std::string listed(ixml.begin(), ixml.end());
    EXPECT_NE(listed.find("<TRACK_COUNT>1000</TRACK_COUNT>"), std::string::npos);
    EXPECT_NE(listed.find("<CHANNEL_INDEX>1000</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>1000"
                          "</INTERLEAVE_INDEX>\n<NAME>e999</NAME>"),
              std::string::npos);
    for (std::size_t i = 0; i < entries; ++i) {
        const Bytes own = support::samples(2 * frames, static_cast<std::uint32_t>(i + 1));
        for (std::size_t f = 0; f < frames; f += 7) {
            for (std::size_t b = 0; b < 2; ++b) {
                ASSERT_EQ(out[dataAt + f * 2 * entries + 2 * i + b], i == 500 ? 0 : own[2 * f + b])
                    << "entry " << i << " frame " << f;
            }
        }
    }
}

std::uint16_t u16At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(support::getU32(bytes, at) & 0xFFFF);
}

// The chunks of an input file, walked leniently (a recorder may leave out the last pad byte): each
// chunk's identifier and its body, cut at the end of the file.
std::vector<std::pair<std::string, Bytes>> chunksOf(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint64_t size = support::getU32(file, at + 4);
        const std::size_t end =
            static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), at + 8 + size));
        chunks.emplace_back(e2e::idAt(file, at),
                            Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  file.begin() + static_cast<std::ptrdiff_t>(end)));
        at = end + (size & 1);
    }
    return chunks;
}

Bytes chunkOf(const Bytes& file, const std::string& id) {
    for (auto& [chunkId, body] : chunksOf(file)) {
        if (chunkId == id)
            return body;
    }
    return {};
}

// The iXML's tracks in order: "CHANNEL_INDEX/NAME;" each.
std::string tracksOf(const std::string& ixml) {
    const std::regex track(
        "<CHANNEL_INDEX>([^<]*)</CHANNEL_INDEX>\\s*<INTERLEAVE_INDEX>[^<]*</INTERLEAVE_INDEX>\\s*"
        "<NAME>([^<]*)</NAME>");
    std::string tracks;
    for (auto it = std::sregex_iterator(ixml.begin(), ixml.end(), track);
         it != std::sregex_iterator(); ++it) {
        tracks += (*it)[1].str() + "/" + (*it)[2].str() + ";";
    }
    return tracks;
}

// Checks out (well formed) against inputs, each the channel file of that name in dir: every
// channel its source's samples byte for byte, the bext the first's (its loudness aside) and the
// iXML's tracks those of the inputs, in their order.
void expectChannelsOf(const Bytes& out, const std::vector<Bytes>& inputs) {
    std::vector<e2e::ChunkInfo> chunks;
    ASSERT_TRUE(e2e::walkRiff(out, chunks));
    const Bytes data = *e2e::onlyChunk(out, chunks, "data");
    const Bytes fmt = *e2e::onlyChunk(out, chunks, "fmt ");
    const std::size_t frameBytes = u16At(fmt, 12);
    std::size_t column = 0;
    std::string tracks;
    for (const Bytes& input : inputs) {
        const Bytes own = chunkOf(input, "data");
        const std::size_t width = u16At(chunkOf(input, "fmt "), 12);
        ASSERT_EQ(data.size() / frameBytes, own.size() / width);
        for (std::size_t f = 0; f < own.size() / width; ++f) {
            ASSERT_TRUE(
                std::equal(own.begin() + static_cast<std::ptrdiff_t>(f * width),
                           own.begin() + static_cast<std::ptrdiff_t>((f + 1) * width),
                           data.begin() + static_cast<std::ptrdiff_t>(f * frameBytes + column)))
                << "frame " << f << " of the input at byte " << column;
        }
        column += width;
        const Bytes ixml = chunkOf(input, "iXML");
        tracks += tracksOf(std::string(ixml.begin(), ixml.end()));
    }
    EXPECT_EQ(column, frameBytes);
    const Bytes bext = *e2e::onlyChunk(out, chunks, "bext");
    const Bytes firstBext = chunkOf(inputs.front(), "bext");
    ASSERT_EQ(bext.size(), firstBext.size());
    EXPECT_TRUE(std::equal(bext.begin(), bext.begin() + 412, firstBext.begin()));
    EXPECT_TRUE(std::equal(bext.begin() + 422, bext.end(), firstBext.begin() + 422));
    const Bytes ixml = *e2e::onlyChunk(out, chunks, "iXML");
    EXPECT_EQ(tracksOf(std::string(ixml.begin(), ixml.end())), tracks);
}

// The real channel files of a Sound Devices, a Zoom F8 and a Metacorder take: no new warning
// where they are listed in the recorder's order, the channel-order warning where they are not.
struct RealSetCase {
    std::string name;
    std::string folder;  // in ../shared/real-wav/wavinfo
    std::vector<std::string> files;
    std::vector<std::string> warnings;
};

void PrintTo(const RealSetCase& c, std::ostream* os) {
    *os << c.name;
}

class RealChannelSetTest : public e2e::Workspace, public testing::WithParamInterface<RealSetCase> {
protected:
    void SetUp() override { makeDirectory("brellix-real-channels"); }
};

TEST_P(RealChannelSetTest, CombinesTheRecordersFilesAndSaysWhereTheOrderIsNotTheRecorders) {
    const RealSetCase& c = GetParam();
    const std::filesystem::path folder = e2e::realWavFolder() / c.folder;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << folder << " is absent: the real recordings are not beside the project";
    std::string playlist;
    std::vector<e2e::ExpectedLine> lines;
    std::vector<Bytes> inputs;
    for (const std::string& file : c.files) {
        inputs.push_back(support::readFile(folder / file));
        put(file, inputs.back());
        playlist += file + "\n";
        if (&file != &c.files.front())
            lines.push_back(exactLine("Concatting file " + file + ": ok."));
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_),
                                     0, lines, c.warnings));
    expectChannelsOf(contents("out.wav"), inputs);
}

const std::string zoomTake = "zoom_F8/DISCRETE/Scene_1_2AG-T001.TAKE";

std::vector<std::string> zoomFiles(const std::vector<std::string>& tracks) {
    std::vector<std::string> files;
    for (const std::string& track : tracks) files.push_back("Scene_1_2AG-T001_" + track + ".WAV");
    return files;
}

std::vector<std::string> metacorderFiles(const std::vector<int>& channels) {
    std::vector<std::string> files;
    for (int channel : channels)
        files.push_back("Sr001-001-06_0" + std::to_string(channel) + ".WAV");
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Recorders, RealChannelSetTest,
    testing::Values(
        RealSetCase{"SoundDevices", "sounddevices", {"A101_1_1.WAV", "A101_1_2.WAV"}, {}},
        RealSetCase{"Metacorder", "metacorder", metacorderFiles({1, 2, 3, 4, 5}), {}},
        RealSetCase{"MetacorderReversed",
                    "metacorder",
                    metacorderFiles({5, 4, 3, 2, 1}),
                    {"Sr001-001-06_04.WAV: channels listed out of the recorder's order: "
                     "CHANNEL_INDEX 5, 4, 3, 2, 1; the recorder's is 1, 2, 3, 4, 5 (the channels "
                     "stay in playlist order)"}},
        RealSetCase{
            "ZoomF8InTheRecordersOrder",
            zoomTake,
            zoomFiles({"TrL_R", "Tr1", "Tr2", "Tr3", "Tr4", "Tr1_D", "Tr2_D", "Tr7", "Tr8"}),
            {}},
        // As ls (and ls -v) lists them.
        RealSetCase{
            "ZoomF8ByName",
            zoomTake,
            zoomFiles({"Tr1", "Tr1_D", "Tr2", "Tr2_D", "Tr3", "Tr4", "Tr7", "Tr8", "TrL_R"}),
            {"Scene_1_2AG-T001_Tr2.WAV: channels listed out of the recorder's order: "
             "CHANNEL_INDEX 3, 7, 4, 8, 5, 6, 9, 10, 1, 2; the recorder's is 1, 2, 3, 4, 5, 6, 7, "
             "8, 9, 10 (the channels stay in playlist order)"}}));

// An editor's export listed first, with neither bext nor iXML: the output takes the take's bext
// (its TimeReference, which ffprobe shows) and iXML from the first recorder file, and says so.
TEST_F(ChannelsBadInput, TheTakesMetadataComesFromTheFirstEntryThatHasIt) {
    const Recorder recorder;
    const std::vector<ChannelFile> files = {{"T03_1.WAV", {{"1", "Boom"}}},
                                            {"T03_2.WAV", {{"2", "Lav Ann"}}}};
    constexpr std::size_t frames = 480;
    put("mix.wav", support::pcmWave(support::samples(frames * 3, 3),
                                    Format{.channels = 1, .rate = rate, .bits = 24}));
    for (std::size_t i = 0; i < files.size(); ++i)
        put(files[i].name, recorderFile(recorder, files[i], frames, i, files.size()));
    putText("list.txt", "mix.wav\nT03_1.WAV\nT03_2.WAV\n");
    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_), 0,
        {exactLine("Concatting file T03_1.WAV: ok."), exactLine("Concatting file T03_2.WAV: ok.")},
        {"out.wav: its bext chunk is T03_1.WAV's: no entry before it has one",
         "out.wav: its iXML chunk is built on T03_1.WAV's: no entry before it has one that can "
         "be rewritten"}));
    const Bytes out = contents("out.wav");
    const Bytes ixml = chunkOf(out, "iXML");
    const std::string text(ixml.begin(), ixml.end());
    EXPECT_EQ(tracksOf(text), "1/mix;1/Boom;2/Lav Ann;");
    EXPECT_NE(text.find("<SCENE>12</SCENE>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<FILE_SET>"), std::string::npos) << text;
    const Bytes bext = chunkOf(out, "bext");
    ASSERT_GE(bext.size(), 346u);
    EXPECT_EQ(support::getU64(bext, 338), timeReference);
    if (e2e::onPath("ffprobe")) {
        const e2e::RunResult probe = e2e::run({"ffprobe", "-v", "error", "-show_entries",
                                               "stream=channels:format_tags=time_reference", "-of",
                                               "default=noprint_wrappers=1", "out.wav"},
                                              dir_);
        EXPECT_EQ(probe.exitStatus, 0) << probe;
        EXPECT_NE(probe.out.find("channels=3"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("TAG:time_reference=" + std::to_string(timeReference)),
                  std::string::npos)
            << probe.out;
    }
}

// A take's channel files split in time, listed as ls gives them: each channel's later splits are
// refused on their lines, naming the way to join them; the first splits are combined. --strict
// fails the run.
TEST_F(ChannelsBadInput, SplitChannelFilesAreRefusedAsSplits) {
    const Recorder recorder;
    constexpr std::size_t frames = 300;
    std::string playlist;
    std::vector<e2e::ExpectedLine> lines;
    for (int channel = 1; channel <= 3; ++channel) {
        const ChannelFile file{"", {{std::to_string(channel), "Mic " + std::to_string(channel)}}};
        for (int split = 1; split <= 2; ++split) {
            const std::string name =
                "T07_" + std::to_string(channel) + "_0" + std::to_string(split) + ".WAV";
            Bytes bytes =
                recorderFile(recorder, file, frames, static_cast<std::size_t>(channel - 1), 3);
            // The second split starts where the first ends: its TimeReference on by the frames.
            if (split == 2) {
                const std::size_t bextAt = 12 + 8 + 16 + 8;
                ASSERT_EQ(e2e::idAt(bytes, bextAt - 8), "bext");
                const std::uint64_t later = timeReference + frames;
                for (int b = 0; b < 8; ++b)
                    bytes[bextAt + 338 + static_cast<std::size_t>(b)] =
                        static_cast<std::uint8_t>(later >> (8 * b));
            }
            put(name, bytes);
            playlist += name + "\n";
            if (channel == 1 && split == 1)
                continue;
            if (split == 1) {
                lines.push_back(exactLine("Concatting file " + name + ": ok."));
            } else {
                lines.push_back(exactLine(
                    "Concatting file " + name + ": error: the next split of T07_" +
                    std::to_string(channel) +
                    "_01.WAV's channel (it starts where that one ends), not another channel: join "
                    "each channel's splits with --timecode first, then the channels with "
                    "--channels"));
            }
        }
    }
    putText("list.txt", playlist);
    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"--channels", "list.txt", "out.wav"}, dir_),
                                     0, lines, {}));
    const Bytes out = contents("out.wav");
    EXPECT_EQ(u16At(out, 22), 3u) << "three channels";
    lines.push_back(
        exactLine("error: strict.wav: 3 entries refused; nothing was written (--strict)"));
    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"--strict", "--channels", "list.txt", "strict.wav"}, dir_), 2, lines, {}));
    EXPECT_FALSE(exists("strict.wav"));
}

}  // namespace
