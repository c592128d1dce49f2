// Recordings shaped like those of the public test sets (Pro Tools ADM and umid exports, Sound
// Devices and Nuendo takes, Sound Grinder's ID3 tag, sampler files with loops, float, A-law,
// mu-law and IMA ADPCM), made here from their chunk layouts: each joined alone and with itself.
// The output keeps the chunks that stay true, says which it leaves out, gets a fact chunk where
// its format needs one, and ffprobe and sndfile-info read it without a complaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/WavBuilder.h"

namespace {

using e2e::exactLine;
using support::Bytes;
using support::Format;
using support::WavBuilder;

Bytes text(const std::string& s) {
    return support::asBytes(s);
}

// A LIST/INFO chunk body with one sub-chunk per (id, text) pair, each padded.
Bytes infoList(const std::vector<std::pair<std::string, std::string>>& fields) {
    Bytes body = text("INFO");
    for (const auto& [id, value] : fields) {
        const Bytes field = text(value + '\0');
        body.insert(body.end(), id.begin(), id.end());
        support::putU32(body, static_cast<std::uint32_t>(field.size()));
        body.insert(body.end(), field.begin(), field.end());
        if (field.size() % 2 != 0)
            body.push_back(0);
    }
    return body;
}

struct FixtureCase {
    std::string name;
    Format format;
    std::uint64_t frames;  // of one recording
    std::function<Bytes(const Format&, const Bytes& sampleBytes)> build;
    std::vector<std::string> joinedChunks;    // the output's, joined with itself
    std::vector<std::string> joinedWarnings;  // joined with itself
};
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

const Format pcm24{.channels = 2, .rate = 48000, .bits = 24};

const FixtureCase fixtures[] = {
    {"ProToolsAdm",
     pcm24,
     1000,
     [](const Format& f, const Bytes& s) {
         return WavBuilder()
             .fmt(f)
             .chunk("JUNK", Bytes(28, 0))
             .chunk("bext", support::bextBody(48000 * 3600, 2))
             .chunk("umid", Bytes(24, 0x06))
             .chunk("chna", Bytes(44, 1))
             .chunk("axml", text("<ebuCoreMain><audioProgramme start=\"00:00:00\"/></ebuCoreMain>"))
             .chunk("dbmd", Bytes(21, 2))
             .data(s)
             .chunk("regn", Bytes(92, 3))
             .chunk("minf", Bytes(16, 4))
             .chunk("elm1", Bytes(7, 5))
             .chunk("DGDA", Bytes(30, 6))
             .bytes();
     },
     {"fmt ", "bext", "umid", "data", "cue ", "LIST"},  // the seam marked
     {"a.wav: starts 1000 samples (0.021 s) before the end of a.wav; parts out of order or "
      "repeated? --timecode places the parts by their time",
      "a.wav: its \"chna\", \"axml\", \"dbmd\", \"regn\", \"minf\", \"elm1\" and \"DGDA\" chunks "
      "are left out (they would not hold for the joined recording)"}},
    {"SoundDevices",
     Format{.channels = 2, .rate = 48000, .bits = 24},
     801,
     [](const Format& f, const Bytes& s) {
         return WavBuilder()
             .fmt(f)
             .chunk("bext", support::bextBody(48000 * 7200, 1, 603))
             .chunk("iXML", text("<BWFXML><SCENE>12</SCENE><TAKE>3</TAKE></BWFXML>"))
             .data(s)
             .bytes();
     },
     {"fmt ", "bext", "iXML", "data", "cue ", "LIST"},
     {"a.wav: starts 801 samples (0.017 s) before the end of a.wav; parts out of order or "
      "repeated? --timecode places the parts by their time"}},
    {"Nuendo",
     Format{.channels = 1, .rate = 44100, .bits = 16},
     999,
     [](const Format& f, const Bytes& s) {
         return WavBuilder()
             .chunk("JUNK", Bytes(36, 0))
             .fmt(f)
             .chunk("bext", support::bextBody(44100 * 60))
             .chunk("LIST", infoList({{"INAM", "Cue 4"}, {"ISFT", "Nuendo"}}))
             .chunk("PAD ", Bytes(402, 0))
             .data(s)
             .bytes();
     },
     {"fmt ", "bext", "LIST", "data", "cue ", "LIST"},
     {"a.wav: starts 999 samples (0.023 s) before the end of a.wav; parts out of order or "
      "repeated? --timecode places the parts by their time"}},
    {"SoundGrinderId3",
     Format{.channels = 2, .rate = 44100, .bits = 16},
     500,
     [](const Format& f, const Bytes& s) {
         Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 11, 'T', 'I', 'T', '2', 0, 0, 0, 1, 0, 0, 0};
         return WavBuilder().fmt(f).data(s).chunk("id3 ", id3).bytes();
     },
     {"fmt ", "data", "id3 "}},
    {"SamplerLoops",
     Format{.channels = 1, .rate = 44100, .bits = 16},
     700,
     [](const Format& f, const Bytes& s) {
         // The header: manufacturer, product, period, MIDI note and fraction, SMPTE format and
         // offset, the loop count (at 28) and the sampler data size; then one loop: id, type,
         // start, end, fraction, play count.
         Bytes smpl(36, 0);
         smpl[12] = 60;
         smpl[28] = 1;
         Bytes loop(24, 0);
         loop[8] = 100;
         loop[12] = 0xBB, loop[13] = 2;  // 699, the last frame
         smpl.insert(smpl.end(), loop.begin(), loop.end());
         return WavBuilder()
             .fmt(f)
             .data(s)
             .chunk("smpl", smpl)
             .chunk("inst", Bytes{60, 0, 0, 0, 127, 0, 127})
             .chunk("acid", Bytes(24, 1))
             .bytes();
     },
     {"fmt ", "data", "smpl", "inst"},
     {"a.wav: its \"acid\" chunk is left out (it would not hold for the joined recording)"}},
    {"FloatWithPeak",
     Format{.tag = 3, .channels = 2, .rate = 44100, .bits = 32, .extra = Bytes{}},
     300,
     [](const Format& f, const Bytes& s) {
         Bytes peak = {1, 0, 0, 0};  // version 1, a time stamp, then a value and place a channel
         peak.resize(24, 0);
         return WavBuilder().fmt(f).fact(300).chunk("PEAK", peak).data(s).bytes();
     },
     {"fmt ", "fact", "data"},
     {"a.wav: its \"PEAK\" chunk is left out (it would not hold for the joined recording)"}},
    {"ALaw",
     Format{.tag = 6, .channels = 1, .rate = 8000, .bits = 8, .extra = Bytes{}},
     800,
     [](const Format& f, const Bytes& s) { return WavBuilder().fmt(f).fact(800).data(s).bytes(); },
     {"fmt ", "fact", "data"}},
    {"MuLawWithoutFact",
     Format{.tag = 7, .channels = 1, .rate = 8000, .bits = 8, .extra = Bytes{}},
     640,
     [](const Format& f, const Bytes& s) { return WavBuilder().fmt(f).data(s).bytes(); },
     {"fmt ", "fact", "data"}},
    {"ImaAdpcm",
     Format{.tag = 0x11,
            .channels = 1,
            .rate = 22050,
            .bits = 4,
            .blockAlign = 256,
            .avgBytesPerSec = 11177,
            .extra = Bytes{0xF9, 1}},
     2 * 505,
     [](const Format& f, const Bytes& s) {
         return WavBuilder().fmt(f).fact(2 * 505).data(s).bytes();
     },
     {"fmt ", "fact", "data"}},
};

class ChunkFixtures : public e2e::Workspace, public testing::WithParamInterface<FixtureCase> {
protected:
    void SetUp() override { makeDirectory("brellix-chunks"); }

    // The frames that sndfile-info reports for file, after checking that it reports no error and
    // no complaint about the layout (a missing fact chunk aside, where the input has none); 0
    // where it cannot.
    std::uint64_t sndfileFrames(const std::string& file, bool factMayLack) {
        const e2e::RunResult result = e2e::run({"sndfile-info", file}, dir_);
        EXPECT_EQ(result.exitStatus, 0) << result;
        std::vector<std::string> complaints = {"rror", "No '"};
        if (!factMayLack)
            complaints.push_back("should");
        for (const std::string& complaint : complaints) {
            EXPECT_EQ(result.out.find(complaint), std::string::npos)
                << "sndfile-info on " << file << ":\n"
                << result.out;
        }
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Frames", 0) == 0)
                return std::stoull(line.substr(line.find(':') + 1));
        }
        return 0;
    }

    // The sample frames that ffprobe reports for file, after checking that it says nothing at the
    // level of errors.
    std::uint64_t ffprobeFrames(const std::string& file) {
        const e2e::RunResult result =
            e2e::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                      "stream=duration_ts", "-of", "default=nw=1:nk=1", file},
                     dir_);
        EXPECT_EQ(result.exitStatus, 0) << result;
        EXPECT_EQ(result.err, "") << "ffprobe on " << file;
        try {
            return std::stoull(result.out);
        } catch (const std::exception&) {
            return 0;
        }
    }
};

TEST_P(ChunkFixtures, AloneAndJoinedWithItselfTheOutputKeepsWhatHoldsAndReadsCleanly) {
    const FixtureCase& c = GetParam();
    const Format& f = c.format;
    Bytes samples = support::samples(
        static_cast<std::size_t>(c.frames / (f.tag == 0x11 ? 505 : 1) * f.align()), 21);
    if (f.tag == 0x11) {
        // Each IMA block starts with the first sample and a step index of 0 per channel.
        for (std::size_t block = 0; block < samples.size(); block += f.align())
            std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(block), 4 * f.channels, 0);
    }
    const Bytes input = c.build(f, samples);
    put("a.wav", input);
    putText("alone.txt", "a.wav\n");
    putText("twice.txt", "a.wav\na.wav\n");

    // Alone: every chunk but padding, and nothing said.
    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"alone.txt", "alone.wav"}, dir_), 0, {}, {}));
    std::vector<e2e::ChunkInfo> inChunks;
    std::vector<e2e::ChunkInfo> aloneChunks;
    ASSERT_TRUE(e2e::walkRiff(input, inChunks));
    ASSERT_TRUE(e2e::walkRiff(contents("alone.wav"), aloneChunks));
    std::vector<std::string> kept;
    for (const e2e::ChunkInfo& chunk : inChunks) {
        if (chunk.id != "JUNK" && chunk.id != "PAD ")
            kept.push_back(chunk.id);
    }
    std::vector<std::string> aloneIds;
    for (const e2e::ChunkInfo& chunk : aloneChunks) aloneIds.push_back(chunk.id);
    EXPECT_EQ(aloneIds, kept) << "in these files bext already stands first after fmt";

    // Joined with itself: the table decides.
    ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"twice.txt", "twice.wav"}, dir_), 0,
                                     {exactLine("Concatting file a.wav: ok.")}, c.joinedWarnings));
    const Bytes twice = contents("twice.wav");
    std::vector<e2e::ChunkInfo> twiceChunks;
    ASSERT_TRUE(e2e::walkRiff(twice, twiceChunks));
    std::vector<std::string> twiceIds;
    for (const e2e::ChunkInfo& chunk : twiceChunks) {
        twiceIds.push_back(chunk.id);
        if (chunk.id == "fact") {
            EXPECT_EQ(support::getU32(twice, chunk.payloadOffset), 2 * c.frames);
        }
    }
    EXPECT_EQ(twiceIds, c.joinedChunks);
    EXPECT_TRUE(e2e::holdsSamples(twice, f, support::concat({samples, samples})));

    if (!e2e::onPath("ffprobe") || !e2e::onPath("sndfile-info"))
        GTEST_SKIP() << "ffprobe or sndfile-info is not installed";
    for (const auto& [file, frames] : {std::pair{std::string("alone.wav"), c.frames},
                                       std::pair{std::string("twice.wav"), 2 * c.frames}}) {
        SCOPED_TRACE(file);
        const bool inputLacksFact =
            f.tag != 1 && std::find(kept.begin(), kept.end(), "fact") == kept.end();
        EXPECT_EQ(sndfileFrames(file, inputLacksFact && file == "alone.wav"), frames);
        EXPECT_EQ(ffprobeFrames(file), frames);
    }
}

INSTANTIATE_TEST_SUITE_P(PublicSetShapes, ChunkFixtures, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<FixtureCase>& param) {
                             return param.param.name;
                         });

}  // namespace
