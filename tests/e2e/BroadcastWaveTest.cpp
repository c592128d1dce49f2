// End-to-end: Broadcast WAV recorder splits made by real tools (tests/e2e/make_bwf.py: libsndfile
// through its API, sndfile-metadata-set, ffmpeg, and a field recorder's layout written byte by
// byte) are joined, and the output is read with ffprobe, with libsndfile and with a small reader
// of this file's own, independent of the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/WavBuilder.h"

#ifndef BRELLIX_MAKE_BWF
#error "BRELLIX_MAKE_BWF must name tests/e2e/make_bwf.py"
#endif

namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::getU32;

// ---- A reader of cue points and their adtl texts ----

struct Text {
    std::string kind;  // labl, note or ltxt
    Bytes body;        // the sub-chunk after its cue point id
    bool operator==(const Text&) const = default;
};

struct Marker {
    std::uint32_t position = 0;
    std::uint32_t sampleOffset = 0;
    std::vector<Text> texts;  // in list order
    bool operator==(const Marker&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Marker& marker) {
    os << "{" << marker.position << ", " << marker.sampleOffset;
    for (const Text& text : marker.texts)
        os << ", " << text.kind << " \""
           << e2e::escaped(std::string(text.body.begin(), text.body.end())) << "\"";
    return os << "}";
}

struct Recording {
    std::vector<std::string> chunkIds;
    std::uint16_t blockAlign = 0;
    Bytes samples;
    std::optional<Bytes> bext;
    std::optional<Bytes> ixml;
    std::vector<Marker> markers;  // in cue table order
};

// Reads the chunks of a well-formed RIFF file; every cue chunk and adtl list counts.
Recording readRecording(const Bytes& file) {
    Recording out;
    std::vector<std::pair<std::uint32_t, Marker>> points;
    std::vector<std::pair<std::uint32_t, Text>> texts;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id = e2e::idAt(file, at);
        const std::uint32_t size = getU32(file, at + 4);
        const std::size_t body = at + 8;
        if (size > file.size() - body)
            break;
        const Bytes bytes(file.begin() + static_cast<std::ptrdiff_t>(body),
                          file.begin() + static_cast<std::ptrdiff_t>(body + size));
        out.chunkIds.push_back(id);
        if (id == "fmt ") {
            out.blockAlign = static_cast<std::uint16_t>(bytes.at(12) | bytes.at(13) << 8);
        } else if (id == "data") {
            out.samples = bytes;
        } else if (id == "bext") {
            out.bext = bytes;
        } else if (id == "iXML") {
            out.ixml = bytes;
        } else if (id == "cue ") {
            for (std::uint32_t i = 0; i < getU32(bytes, 0); ++i) {
                const std::size_t p = 4 + 24 * std::size_t{i};
                points.push_back(
                    {getU32(bytes, p), {getU32(bytes, p + 4), getU32(bytes, p + 20), {}}});
            }
        } else if (id == "LIST" && e2e::idAt(bytes, 0) == "adtl") {
            for (std::size_t sub = 4; sub + 12 <= bytes.size();) {
                const std::uint32_t subSize = getU32(bytes, sub + 4);
                if (subSize < 4 || subSize > bytes.size() - sub - 8)
                    break;
                const auto text = bytes.begin() + static_cast<std::ptrdiff_t>(sub + 12);
                texts.push_back({getU32(bytes, sub + 8),
                                 {e2e::idAt(bytes, sub), Bytes(text, text + subSize - 4)}});
                sub += 8 + subSize + (subSize & 1);
            }
        }
        at = body + size + (size & 1);
    }
    for (auto& [id, marker] : points) {
        for (const auto& [textId, text] : texts) {
            if (textId == id)
                marker.texts.push_back(text);
        }
        out.markers.push_back(marker);
    }
    return out;
}

// A bext chunk as a join of several recordings writes it: the five loudness values of a version 2
// bext (bytes 412 to 421), measured on the first part alone, say 0x7FFF, "not used".
Bytes withLoudnessNotUsed(Bytes bext) {
    if (bext.size() >= 422 && (bext[346] | bext[347] << 8) >= 2) {
        for (std::size_t at = 412; at < 422; at += 2) {
            bext[at] = 0xFF;
            bext[at + 1] = 0x7F;
        }
    }
    return bext;
}

// ---- What the other readers say ----

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// ffprobe's time_reference tag of a file.
std::optional<std::uint64_t> ffprobeTimeReference(const fs::path& file) {
    const e2e::RunResult probe =
        e2e::run({"ffprobe", "-v", "error", "-show_entries", "format_tags=time_reference", "-of",
                  "default=noprint_wrappers=1:nokey=1", file.string()},
                 file.parent_path());
    if (probe.exitStatus != 0 || probe.out.empty())
        return std::nullopt;
    return std::stoull(firstLine(probe.out));
}

// libsndfile's frame count and cue points of a file, through make_bwf.py's reader. Its labels
// lose their spaces, and it loses the labels after a note in the list.
struct SndfileView {
    std::int64_t frames = -1;
    struct Point {
        std::uint32_t position;
        std::uint32_t sampleOffset;
        std::string label;
    };
    std::vector<Point> points;
};

// What libsndfile reads from each of files, in one run of Python.
std::vector<SndfileView> sndfileRead(const std::vector<fs::path>& files) {
    const std::string code =
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import make_bwf\n"
        "for name in sys.argv[2:]:\n"
        "    r = make_bwf.read(name)\n"
        "    print('file', r['frames'])\n"
        "    for c in r['cues']: print('cue', c['position'], c['sample_offset'], c['label'])\n";
    std::vector<std::string> argv = {"python3", "-c", code,
                                     fs::path(BRELLIX_MAKE_BWF).parent_path().string()};
    for (const fs::path& file : files) argv.push_back(file.string());
    const e2e::RunResult read = e2e::run(argv, files.front().parent_path());
    EXPECT_EQ(read.exitStatus, 0) << read;
    std::vector<SndfileView> views;
    std::istringstream lines(read.out);
    for (std::string word; lines >> word;) {
        if (word == "file") {
            views.emplace_back();
            lines >> views.back().frames;
        } else if (word == "cue" && !views.empty()) {
            SndfileView::Point point{};
            lines >> point.position >> point.sampleOffset;
            std::getline(lines, point.label);
            point.label.erase(0, point.label.find_first_not_of(' '));
            views.back().points.push_back(point);
        }
    }
    EXPECT_EQ(views.size(), files.size()) << read;
    views.resize(files.size());
    return views;
}

// ---- The joins ----

class BroadcastWave : public e2e::Workspace {
protected:
    void SetUp() override {
        for (const char* tool : {"python3", "ffmpeg", "ffprobe", "sndfile-metadata-set"}) {
            if (!e2e::onPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        makeDirectory("brellix-bwf");
        const e2e::RunResult sndfile =
            e2e::run({"python3", "-c",
                      "import ctypes, ctypes.util\n"
                      "ctypes.CDLL(ctypes.util.find_library('sndfile') or 'libsndfile.so.1')\n"},
                     dir_);
        if (sndfile.exitStatus != 0)
            GTEST_SKIP() << "libsndfile cannot be loaded: " << firstLine(sndfile.err);
        const e2e::RunResult made = e2e::run({"python3", BRELLIX_MAKE_BWF, "parts"}, dir_);
        ASSERT_EQ(made.exitStatus, 0) << made;
    }
};

TEST_F(BroadcastWave, SplitsKeepTheFirstPartsTimecodeAndEveryMarker) {
    for (const std::string maker : {"sf", "msset", "ff", "rec"}) {
        SCOPED_TRACE(maker + " parts");
        const std::string first = maker + "-part1.wav";
        const std::string second = maker + "-part2.wav";
        const std::string out = maker + "-out.wav";
        fs::copy_file(at("parts") / first, at(first));
        fs::copy_file(at("parts") / second, at(second));
        putText("list.txt", first + "\n" + second + "\n");
        ASSERT_TRUE(e2e::ranWith(e2e::runBrellix({"list.txt", out}, dir_), 0,
                                 {e2e::exactLine("Concatting file " + second + ": ok.")}));

        const Recording a = readRecording(contents(first));
        const Recording b = readRecording(contents(second));
        const Bytes outFile = contents(out);
        std::vector<e2e::ChunkInfo> chunks;
        ASSERT_TRUE(e2e::walkRiff(outFile, chunks));
        const Recording joined = readRecording(outFile);

        // The first part's bext and iXML before the samples, the markers after them.
        ASSERT_TRUE(a.bext.has_value());
        ASSERT_GT(a.blockAlign, 0);
        ASSERT_EQ(a.samples.size() % a.blockAlign, 0u);
        std::vector<Marker> expected = a.markers;
        const auto frames = static_cast<std::uint32_t>(a.samples.size() / a.blockAlign);
        for (Marker marker : b.markers) {
            marker.position += frames;
            marker.sampleOffset += frames;
            expected.push_back(marker);
        }
        std::vector<std::string> order = {"fmt ", "bext"};
        if (a.ixml)
            order.push_back("iXML");
        if (maker == "ff")
            order.push_back("LIST");  // ffmpeg's LIST/INFO, carried from the first part
        order.push_back("data");
        if (!expected.empty())
            order.push_back("cue ");
        const bool labelled =
            std::any_of(expected.begin(), expected.end(),
                        [](const Marker& marker) { return !marker.texts.empty(); });
        if (labelled)
            order.push_back("LIST");
        // The parts that carry markers: libsndfile's points, the recorder's labelled ones.
        EXPECT_EQ(expected.size(), maker == "sf" || maker == "rec" ? 4u : 0u);
        EXPECT_EQ(labelled, maker == "rec");
        EXPECT_EQ(joined.chunkIds, order);
        EXPECT_EQ(joined.bext, withLoudnessNotUsed(*a.bext));
        EXPECT_EQ(maker == "ff", joined.bext == a.bext) << "ffmpeg writes a version 1 bext";
        EXPECT_EQ(joined.ixml, a.ixml);
        EXPECT_EQ(joined.samples, support::concat({a.samples, b.samples}));
        EXPECT_EQ(joined.markers, expected);

        // What ffprobe and libsndfile make of it.
        const auto timeReference = ffprobeTimeReference(at(first));
        ASSERT_TRUE(timeReference.has_value());
        EXPECT_GT(*timeReference, 0u);
        EXPECT_EQ(ffprobeTimeReference(at(out)), timeReference);
        const std::vector<SndfileView> views = sndfileRead({at(first), at(second), at(out)});
        const SndfileView& sfFirst = views[0];
        const SndfileView& sfSecond = views[1];
        const SndfileView& sfOut = views[2];
        EXPECT_EQ(sfOut.frames, sfFirst.frames + sfSecond.frames);
        EXPECT_EQ(sfFirst.points.size(), a.markers.size());
        std::vector<SndfileView::Point> sfExpected = sfFirst.points;
        for (SndfileView::Point point : sfSecond.points) {
            point.position += frames;
            point.sampleOffset += frames;
            sfExpected.push_back(point);
        }
        ASSERT_EQ(sfOut.points.size(), sfExpected.size());
        for (std::size_t i = 0; i < sfExpected.size(); ++i) {
            EXPECT_EQ(sfOut.points[i].position, sfExpected[i].position) << "point " << i;
            EXPECT_EQ(sfOut.points[i].sampleOffset, sfExpected[i].sampleOffset) << "point " << i;
            // A label that libsndfile does read is the one it read from the part.
            if (!sfOut.points[i].label.empty()) {
                EXPECT_EQ(sfOut.points[i].label, sfExpected[i].label) << "point " << i;
            }
        }
    }
}

// Parts that do not follow each other (by the TimeReferences that sndfile-metadata-set and ffmpeg
// wrote): the lines on stdout and the status stay as they are, stderr says what is wrong, and a
// labelled cue point marks the seam, which libsndfile reads back at its place.
TEST_F(BroadcastWave, SeamsBetweenPartsAreReportedAndMarked) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::string warning;
        std::string label;  // the seam's label, as its labl chunk holds it
    };
    const Case cases[] = {
        {"APartMissing", "msset-part1.wav", "msset-part3.wav",
         "msset-part3.wav: starts 17000 samples (0.354 s) after the end of msset-part1.wav; a "
         "part may be missing; --timecode places the parts by their time",
         "gap of 17000 samples before msset-part3.wav"},
        {"PartsReversed", "msset-part2.wav", "msset-part1.wav",
         "msset-part1.wav: starts 47000 samples (0.979 s) before the end of msset-part2.wav; "
         "parts out of order or repeated? --timecode places the parts by their time",
         "overlap of 47000 samples before msset-part1.wav"},
        {"TheSamePartTwice", "ff-part1.wav", "ff-part1.wav",
         "ff-part1.wav: starts 48000 samples (1.000 s) before the end of ff-part1.wav; parts out "
         "of order or repeated? --timecode places the parts by their time",
         "overlap of 48000 samples before ff-part1.wav"},
        // msset's take is at 02:00:00, ffmpeg's at 03:00:00.
        {"AnotherTake", "msset-part3.wav", "ff-part1.wav",
         "ff-part1.wav: starts 172741000 samples (3598.771 s) after the end of msset-part3.wav; a "
         "part may be missing; --timecode places the parts by their time",
         "gap of 172741000 samples before ff-part1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : {c.first, c.second}) {
            if (!exists(name))
                fs::copy_file(at("parts") / name, at(name));
        }
        const std::string out = std::string(c.name) + ".wav";
        putText("list.txt", c.first + "\n" + c.second + "\n");
        ASSERT_TRUE(e2e::ranWithWarnings(e2e::runBrellix({"list.txt", out}, dir_), 0,
                                         {e2e::exactLine("Concatting file " + c.second + ": ok.")},
                                         {c.warning}));

        const Recording a = readRecording(contents(c.first));
        const Recording b = readRecording(contents(c.second));
        const Recording joined = readRecording(contents(out));
        ASSERT_GT(a.blockAlign, 0);
        const auto seam = static_cast<std::uint32_t>(a.samples.size() / a.blockAlign);
        EXPECT_EQ(joined.samples, support::concat({a.samples, b.samples}));
        const Bytes label(c.label.begin(), c.label.end() + 1);  // with its NUL
        EXPECT_EQ(joined.markers, (std::vector<Marker>{{seam, seam, {{"labl", label}}}}));

        // libsndfile: the output's frames, and the point at the seam with its label.
        const std::vector<SndfileView> views = sndfileRead({at(c.first), at(c.second), at(out)});
        EXPECT_EQ(views[2].frames, views[0].frames + views[1].frames);
        ASSERT_EQ(views[2].points.size(), 1u);
        EXPECT_EQ(views[2].points[0].position, seam);
        EXPECT_EQ(views[2].points[0].sampleOffset, seam);
        EXPECT_EQ(views[2].points[0].label, c.label);
    }
}

// Parts that libsndfile and sndfile-metadata-set wrote, listed out of order and one missing,
// joined by their TimeReferences: in time order, the gap filled with silence of exactly its
// frames and marked where libsndfile reads the point, the first part's bext carried.
TEST_F(BroadcastWave, ATakeIsPlacedByItsTimecode) {
    for (const char* name : {"msset-part1.wav", "msset-part2.wav", "msset-part3.wav"})
        fs::copy_file(at("parts") / name, at(name));
    const Recording a = readRecording(contents("msset-part1.wav"));
    const Recording b = readRecording(contents("msset-part2.wav"));
    const Recording c = readRecording(contents("msset-part3.wav"));
    ASSERT_TRUE(a.bext.has_value());
    ASSERT_GT(a.blockAlign, 0);
    const auto aFrames = static_cast<std::uint32_t>(a.samples.size() / a.blockAlign);

    putText("in-order.txt", "msset-part3.wav\nmsset-part1.wav\nmsset-part2.wav\n");
    ASSERT_TRUE(e2e::ranWith(e2e::runBrellix({"--timecode", "in-order.txt", "take.wav"}, dir_), 0,
                             {e2e::exactLine("Concatting file msset-part1.wav: ok."),
                              e2e::exactLine("Concatting file msset-part2.wav: ok.")}));
    const Recording take = readRecording(contents("take.wav"));
    EXPECT_EQ(take.samples, support::concat({a.samples, b.samples, c.samples}));
    EXPECT_EQ(take.bext, withLoudnessNotUsed(*a.bext));
    EXPECT_TRUE(take.markers.empty());

    putText("missing.txt", "msset-part3.wav\nmsset-part1.wav\n");
    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"--timecode", "missing.txt", "gap.wav"}, dir_), 0,
        {e2e::exactLine("Concatting file msset-part1.wav: ok.")},
        {"msset-part3.wav: starts 17000 samples (0.354 s) after the end of msset-part1.wav; the "
         "gap is filled with silence"}));
    const Recording gap = readRecording(contents("gap.wav"));
    EXPECT_EQ(gap.samples,
              support::concat({a.samples, Bytes(17000u * a.blockAlign, 0), c.samples}));
    const std::string label = "silence of 17000 samples before msset-part3.wav";
    EXPECT_EQ(gap.markers,
              (std::vector<Marker>{
                  {aFrames, aFrames, {{"labl", Bytes(label.begin(), label.end() + 1)}}}}));
    const std::vector<SndfileView> views = sndfileRead({at("gap.wav")});
    EXPECT_EQ(views[0].frames, aFrames + 17000u + c.samples.size() / a.blockAlign);
    ASSERT_EQ(views[0].points.size(), 1u);
    EXPECT_EQ(views[0].points[0].position, aFrames);
    EXPECT_EQ(views[0].points[0].label, label);
}

// A part whose recorder lost power: its header still says what it said when recording began (data
// size 0, the RIFF chunk ending at the data chunk's header), and its samples run to the end of the
// file, the last frame unfinished. It is joined as the first part, with a warning on stderr.
TEST_F(BroadcastWave, AnUnfinishedFirstPartIsReadToTheEndOfItsFile) {
    Bytes broken = support::readFile(at("parts") / "msset-part1.wav");
    std::vector<e2e::ChunkInfo> chunks;
    ASSERT_TRUE(e2e::walkRiff(broken, chunks));
    const auto data = std::find_if(chunks.begin(), chunks.end(),
                                   [](const e2e::ChunkInfo& chunk) { return chunk.id == "data"; });
    ASSERT_NE(data, chunks.end());
    ASSERT_EQ(data->payloadOffset + data->size, broken.size()) << "the samples end the file";
    const Bytes samples(broken.begin() + static_cast<std::ptrdiff_t>(data->payloadOffset),
                        broken.end());
    for (std::size_t i = 0; i < 4; ++i) {
        broken[data->payloadOffset - 4 + i] = 0;
        broken[4 + i] = static_cast<std::uint8_t>((data->payloadOffset - 8) >> (8 * i));
    }
    broken.insert(broken.end(), {0x12, 0x34, 0x56});  // three bytes of a frame never finished
    put("unfinished.wav", broken);
    fs::copy_file(at("parts") / "msset-part2.wav", at("msset-part2.wav"));
    putText("list.txt", "unfinished.wav\nmsset-part2.wav\n");

    ASSERT_TRUE(e2e::ranWithWarnings(
        e2e::runBrellix({"list.txt", "out.wav"}, dir_), 0,
        {e2e::exactLine("Concatting file msset-part2.wav: ok.")},
        {"unfinished.wav: unfinished recording (its header gives no size); the " +
         std::to_string(samples.size()) +
         " bytes after its header are taken as its samples, and the last 3 bytes (less than one "
         "sample frame) are left out"}));
    const Recording joined = readRecording(contents("out.wav"));
    const Recording second = readRecording(contents("msset-part2.wav"));
    EXPECT_EQ(joined.samples, support::concat({samples, second.samples}));
    const std::vector<SndfileView> views = sndfileRead({at("msset-part2.wav"), at("out.wav")});
    EXPECT_EQ(views[1].frames, views[0].frames + 30000);
    EXPECT_EQ(ffprobeTimeReference(at("out.wav")), 2 * 3600 * 48000);
}

}  // namespace
