// The fields the reader takes from a header. Where it finds the samples in damaged and unusual
// files, and the reasons it gives for refusing them, stand in MalformedTest's table.
#include <gtest/gtest.h>

#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/FormatError.h"
#include "wave/WaveFile.h"
#include "wave/WaveReader.h"

namespace {

using support::Bytes;
using support::Format;
using support::WavBuilder;

wave::FileLayout layoutOf(const Bytes& file) {
    support::MemorySource source(file);
    return wave::readLayout(source);
}

// The sample bytes the layout points at.
Bytes samplesOf(const Bytes& file) {
    const auto layout = layoutOf(file);
    return Bytes(
        file.begin() + static_cast<std::ptrdiff_t>(layout.data.offset),
        file.begin() + static_cast<std::ptrdiff_t>(layout.data.offset + layout.data.length));
}

TEST(Reader, CanonicalPcm) {
    const Bytes samples = support::samples(400);
    const Bytes file = support::pcmWave(samples);
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.format.formatTag, 1);
    EXPECT_EQ(layout.format.channels, 2);
    EXPECT_EQ(layout.format.samplesPerSec, 44100u);
    EXPECT_EQ(layout.format.blockAlign, 4);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("fmt "))->length, 16u);
    EXPECT_TRUE(layout.format.extra.empty());
    EXPECT_EQ(layout.fact.chunkSize, wave::NoFactChunk);
    EXPECT_EQ(layout.data.offset, 44u);
    EXPECT_EQ(layout.data.length, 400u);
    EXPECT_EQ(layout.findings.data.declared, 400u);
}

const Bytes kEven = support::samples(1000, 8);

Format withExtra(Format format, Bytes extra) {
    format.extra = std::move(extra);
    return format;
}

TEST(Reader, ExtensibleWithFact) {
    Format format{.tag = 0xFFFE, .channels = 2, .rate = 48000, .bits = 24};
    format.extra = support::extensibleExtra(24, 3);
    const Bytes file = WavBuilder().fmt(format).fact(250).data(kEven).bytes();
    const auto layout = layoutOf(file);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("fmt "))->length, 40u);
    EXPECT_EQ(layout.format.extra.size(), 22u);
    EXPECT_EQ(layout.format.extra, *format.extra);
    EXPECT_EQ(layout.fact.chunkSize, 4u);
    EXPECT_EQ(layout.fact.sampleLength, 250u);
    EXPECT_EQ(samplesOf(file), kEven);
}

TEST(Reader, OnlyTheFirstFmtAndFactCount) {
    Format other{.channels = 1};
    const Bytes file =
        WavBuilder().fmt({}).fact(7).fmt(other).fact(9).data(kEven).fmt(other).bytes();
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.format.channels, 2);
    EXPECT_EQ(layout.fact.sampleLength, 7u);
}

TEST(Reader, PcmIgnoresBytesAfterTheCommonFields) {
    const Bytes file = WavBuilder().fmt(withExtra({}, {1, 2, 3, 4})).data(kEven).bytes();
    const auto layout = layoutOf(file);
    EXPECT_TRUE(layout.format.extra.empty());
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("fmt "))->length, 22u);
}

TEST(Reader, NonPcmWithoutExtraSizeHasNone) {
    const Bytes file = WavBuilder().fmt({.tag = 3, .bits = 32}).data(kEven).bytes();
    EXPECT_TRUE(layoutOf(file).format.extra.empty());
}

// ---- Recordings streamed to a pipe ----

// An RF64 file as ffmpeg writes it to a pipe: the 32-bit RIFF and data sizes are placeholders and
// every ds64 size is 0, since the writer cannot come back to fill them in.
Bytes ffmpegRf64Stream(const char* form, const Bytes& samples, std::uint64_t ds64RiffSize = 0) {
    return WavBuilder()
        .form(form)
        .riffSize(0xFFFFFFFF)
        .chunk("ds64", support::ds64Body(ds64RiffSize, 0, 0))
        .fmt({})
        .chunk("LIST", Bytes(26, 'i'))
        .data(samples, 0xFFFFFFFF)
        .bytes();
}

TEST(Reader, Rf64StreamWithoutDs64SizesRunsToTheEnd) {
    for (const char* form : {"RF64", "BW64"}) {
        EXPECT_EQ(samplesOf(ffmpegRf64Stream(form, kEven)), kEven) << form;
        // A ds64 RIFF size that ends inside the file bounds the samples.
        const Bytes whole = ffmpegRf64Stream(form, kEven);
        Bytes bounded = ffmpegRf64Stream(form, kEven, whole.size() - 8);
        const Bytes trailer = {'L', 'I', 'S', 'T', 0, 0, 0, 0};
        bounded.insert(bounded.end(), trailer.begin(), trailer.end());
        EXPECT_EQ(samplesOf(bounded), kEven) << form;
    }
}

constexpr std::uint32_t soxStreamSize = 0x7FFFF000;

TEST(Reader, SoxStreamSizeRunsToTheEndWhenTheFileEndsFirst) {
    // As sox writes 16-bit PCM and 32-bit float to a pipe: sizes for a data chunk of exactly
    // soxStreamSize bytes, and a float file's fact value counted from it.
    Format float32{.tag = 0xFFFE, .channels = 1, .rate = 48000, .bits = 32};
    float32.extra = support::extensibleExtra(32, 4, 3);
    const Bytes pcm =
        WavBuilder().riffSize(soxStreamSize + 36).fmt({}).data(kEven, soxStreamSize).bytes();
    const Bytes floats = WavBuilder()
                             .riffSize(soxStreamSize + 72)
                             .fmt(float32)
                             .fact(0x1FFFFC00)
                             .data(kEven, soxStreamSize)
                             .bytes();
    EXPECT_EQ(samplesOf(pcm), kEven);
    EXPECT_EQ(samplesOf(floats), kEven);

    EXPECT_EQ(layoutOf(pcm).findings.data.kind, wave::SampleExtent::Kind::declared);

    // Only that size: one byte either side is a copy cut short.
    for (std::uint32_t declared : {soxStreamSize - 1, soxStreamSize + 1}) {
        const Bytes file = WavBuilder().fmt({}).data(kEven, declared).bytes();
        EXPECT_EQ(layoutOf(file).findings.data.kind, wave::SampleExtent::Kind::cutShort)
            << declared;
    }
}

// A header in memory followed by tailSize bytes of zeros that are never stored, but for a few
// marked ranges.
class HeaderAndZeros : public wave::ByteSource {
public:
    HeaderAndZeros(Bytes header, std::uint64_t tailSize,
                   std::vector<std::pair<std::uint64_t, Bytes>> marks = {})
        : header_(std::move(header)), tailSize_(tailSize), marks_(std::move(marks)) {}
    std::uint64_t size() const override { return header_.size() + tailSize_; }
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        for (std::size_t i = 0; i < into.size(); ++i) {
            const std::uint64_t at = offset + i;
            into[i] = at < header_.size() ? header_[static_cast<std::size_t>(at)] : 0;
            for (const auto& [from, bytes] : marks_) {
                if (at >= from && at - from < bytes.size())
                    into[i] = bytes[static_cast<std::size_t>(at - from)];
            }
        }
    }

private:
    Bytes header_;
    std::uint64_t tailSize_;
    std::vector<std::pair<std::uint64_t, Bytes>> marks_;
};

TEST(Reader, SoxStreamSizeIsAnOrdinarySizeWhenTheFileHoldsThatMuch) {
    const Bytes header = WavBuilder().fmt({}).data({}, soxStreamSize).bytes();
    for (std::uint64_t extra : {0, 100}) {
        HeaderAndZeros source(header, soxStreamSize + extra);
        const auto layout = wave::readLayout(source);
        EXPECT_EQ(layout.data.offset, header.size());
        EXPECT_EQ(layout.data.length, soxStreamSize) << extra << " bytes after the samples";
    }
}

}  // namespace

// Recorder metadata: bext and iXML before the samples, cue points and labels anywhere.

using support::Cue;

// An odd number of sample bytes, so that a pad byte follows them.
const Bytes kOddSamples = support::samples(1001, 9);

TEST(ReaderMetadata, NotesTheFirstBextAndIxmlWithoutReadingThem) {
    const Bytes file = WavBuilder()
                           .chunk("JUNK", Bytes(28, 0))
                           .chunk("bext", Bytes(603, 0x20))  // odd: a pad byte follows
                           .fmt({})
                           .chunk("iXML", Bytes(17, 'x'))
                           .chunk("bext", Bytes(602, 0x21))
                           .chunk("iXML", Bytes(4, 'y'))
                           .data(kEven)
                           .bytes();
    const auto layout = layoutOf(file);
    ASSERT_TRUE(support::firstBody(layout, wave::fourCC("bext")) &&
                support::firstBody(layout, wave::fourCC("iXML")));
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("bext"))->offset, 12u + 36 + 8);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("bext"))->length, 603u);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("iXML"))->offset, 12u + 36 + 612 + 24 + 8);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("iXML"))->length, 17u);
    EXPECT_EQ(samplesOf(file), kEven);
}

TEST(ReaderMetadata, ARecordingWithoutMetadataHasNone) {
    const auto layout = layoutOf(WavBuilder().fmt({}).data(kOddSamples).chunk("LIST", {}).bytes());
    EXPECT_FALSE(support::firstBody(layout, wave::fourCC("bext")).has_value());
    EXPECT_FALSE(support::firstBody(layout, wave::fourCC("iXML")).has_value());
    EXPECT_TRUE(layout.markers.empty());
}

// What a file's markers read as: each point's position, and each text's point and body.
struct MarkerCase {
    const char* name;
    Bytes file;
    std::vector<std::uint32_t> positions;
    std::vector<std::pair<std::uint32_t, std::string>> texts;
};

class ReaderMarkers : public testing::TestWithParam<MarkerCase> {};

TEST_P(ReaderMarkers, ReadsWhatCanBeRead) {
    const Bytes& file = GetParam().file;
    const auto layout = layoutOf(file);
    EXPECT_TRUE(samplesOf(file) == kOddSamples || samplesOf(file) == kEven)
        << "sample bytes differ";
    std::vector<std::uint32_t> positions;
    for (const auto& point : layout.markers.points) positions.push_back(point.position);
    EXPECT_EQ(positions, GetParam().positions);
    std::vector<std::pair<std::uint32_t, std::string>> texts;
    for (const auto& text : layout.markers.texts) texts.emplace_back(text.point, text.body);
    EXPECT_EQ(texts, GetParam().texts);
}

const Bytes kCue = support::cueBody({{.id = 1, .position = 10}, {.id = 2, .position = 20}});
const Bytes kLabels =
    support::adtlBody({support::cueLabel("labl", 2, "two"), support::cueLabel("note", 1, "one!"),
                       support::cueRegion(1, 5, "r")});
const std::vector<std::pair<std::uint32_t, std::string>> kTexts = {
    {1, std::string("two\0", 4)},
    {0, std::string("one!\0", 5)},
    {0, std::string(kLabels.end() - 18, kLabels.end())}};  // the ltxt fields and "r\0"

// A chunk whose size runs past the end of the file.
Bytes pastTheEnd(const char* id) {
    return support::concat({Bytes(id, id + 4), Bytes{0xF0, 0xFF, 0, 0}, Bytes(8, 0)});
}

INSTANTIATE_TEST_SUITE_P(
    Walk, ReaderMarkers,
    testing::Values(
        MarkerCase{"AfterOddData",
                   WavBuilder()
                       .fmt({})
                       .data(kOddSamples)
                       .chunk("cue ", kCue)
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {10, 20},
                   kTexts},
        // libsndfile writes its cue chunk before the samples.
        MarkerCase{
            "CueBeforeDataLabelsAfter",
            WavBuilder().fmt({}).chunk("cue ", kCue).data(kEven).chunk("LIST", kLabels).bytes(),
            {10, 20},
            kTexts},
        MarkerCase{"OnlyTheFirstOfEachCounts",
                   WavBuilder()
                       .fmt({})
                       .chunk("LIST", kLabels)
                       .chunk("cue ", kCue)
                       .data(kEven)
                       .chunk("cue ", support::cueBody({{.id = 2, .position = 99}}))
                       .chunk("LIST", support::adtlBody({support::cueLabel("labl", 2, "x")}))
                       .bytes(),
                   {10, 20},
                   kTexts},
        // One editor writes the adtl list's identifier in lower case; the first list counts,
        // whichever way it is written.
        MarkerCase{"LowercaseListAfterData",
                   WavBuilder()
                       .fmt({})
                       .data(kOddSamples)
                       .chunk("cue ", kCue)
                       .chunk("list", kLabels)
                       .bytes(),
                   {10, 20},
                   kTexts},
        MarkerCase{"LowercaseListFirst",
                   WavBuilder()
                       .fmt({})
                       .chunk("list", kLabels)
                       .chunk("cue ", kCue)
                       .data(kEven)
                       .chunk("LIST", support::adtlBody({support::cueLabel("labl", 2, "x")}))
                       .bytes(),
                   {10, 20},
                   kTexts},
        MarkerCase{"LowercaseListOfAnotherForm",
                   WavBuilder()
                       .fmt({})
                       .data(kEven)
                       .chunk("list", support::ffmpegInfoList())
                       .chunk("cue ", kCue)
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {10, 20},
                   kTexts},
        MarkerCase{"OtherListsAreSkipped",
                   WavBuilder()
                       .fmt({})
                       .data(kEven)
                       .chunk("LIST", {'I', 'N', 'F', 'O'})
                       .chunk("LIST", {})
                       .chunk("cue ", kCue)
                       .bytes(),
                   {10, 20},
                   {}},
        // After the samples, what is malformed ends the walk; what came before it is kept.
        MarkerCase{"ChunkPastTheEndAfterData",
                   support::concat({WavBuilder().fmt({}).data(kEven).chunk("cue ", kCue).bytes(),
                                    pastTheEnd("LIST")}),
                   {10, 20},
                   {}},
        MarkerCase{"CuePastTheEndAfterData",
                   support::concat({WavBuilder().fmt({}).data(kEven).bytes(), pastTheEnd("cue ")}),
                   {},
                   {}},
        MarkerCase{"CueCountPastItsChunkEndsTheWalk",
                   WavBuilder()
                       .fmt({})
                       .data(kEven)
                       .chunk("cue ", support::cueBody({{.id = 1}}, 2))
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {},
                   {}},
        MarkerCase{"BadSubChunkDropsTheListAndEndsTheWalk",
                   WavBuilder()
                       .fmt({})
                       .data(kEven)
                       .chunk("cue ", kCue)
                       .chunk("LIST", support::concat({kLabels, support::chunkBytes("labl", {})}))
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {10, 20},
                   {}},
        // Bytes that are no chunk after a later chunk end the walk, and are left out.
        MarkerCase{"ZeroBytesEndTheWalk",
                   WavBuilder()
                       .fmt({})
                       .data(kEven)
                       .chunk("cue ", kCue)
                       .raw(Bytes(64, 0))
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {10, 20},
                   {}},
        // Before the samples a malformed cue chunk is dropped and the walk goes on.
        MarkerCase{"MalformedCueBeforeData",
                   WavBuilder()
                       .fmt({})
                       .chunk("cue ", Bytes{5, 0, 0, 0})
                       .data(kEven)
                       .chunk("cue ", kCue)
                       .bytes(),
                   {},
                   {}},
        // Larger than 1 MiB: dropped unread, and the walk goes on.
        MarkerCase{
            "LargeListIsDropped",
            WavBuilder()
                .fmt({})
                .data(kEven)
                .chunk("LIST",
                       support::concat({kLabels, support::chunkBytes("note", Bytes(1 << 20, 1))}))
                .chunk("cue ", kCue)
                .bytes(),
            {10, 20},
            {}},
        MarkerCase{"LargeCueIsDropped",
                   WavBuilder()
                       .fmt({})
                       .chunk("cue ", support::concat({kCue, Bytes(1 << 20, 0)}))
                       .data(kEven)
                       .chunk("LIST", kLabels)
                       .bytes(),
                   {},
                   {}},
        // A streamed data size runs to the end of the RIFF chunk: nothing after it is read.
        MarkerCase{"StreamedDataStopsTheWalk",
                   support::concat({WavBuilder().fmt({}).data(kEven, 0xFFFFFFFF).bytes(),
                                    support::chunkBytes("cue ", kCue)}),
                   {},
                   {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReaderMetadata, BeforeTheSamplesAMetadataChunkPastTheEndIsAnError) {
    for (const char* id : {"iXML", "cue "}) {
        const Bytes file = support::concat({WavBuilder().fmt({}).bytes(), pastTheEnd(id)});
        try {
            layoutOf(file);
            ADD_FAILURE() << id << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "\"" + std::string(id) +
                                        "\" chunk declares 65520 bytes but the file holds 8");
        }
    }
}

// ---- What a bext chunk says, wherever it lies, and unfinished recordings ----

TEST(ReaderMetadata, TheFirstBextGivesItsTimeReferenceAndVersionWhereItHoldsThem) {
    const std::uint64_t hour = 3600 * 48000;
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::uint64_t> timeReference;
        std::uint16_t version;
        std::uint64_t bextOffset;
    };
    const Bytes samples = support::samples(400);
    const std::uint64_t afterSamples = 44 + 400 + 8;
    const Case cases[] = {
        {"Version2BeforeFmt",
         WavBuilder().chunk("bext", support::bextBody(hour, 2)).fmt({}).data(samples).bytes(), hour,
         2, 20},
        {"VersionCutOff",
         WavBuilder().fmt({}).chunk("bext", support::bextBody(hour, 2, 347)).data(samples).bytes(),
         hour, 0, 44},
        {"TooShortForATimeReference",
         WavBuilder().fmt({}).chunk("bext", support::bextBody(hour, 2, 345)).data(samples).bytes(),
         std::nullopt, 0, 44},
        // Some recorders write their metadata after the samples; the first bext counts.
        {"AfterTheSamples",
         WavBuilder()
             .fmt({})
             .data(samples)
             .chunk("bext", support::bextBody(hour + 1, 1))
             .chunk("bext", support::bextBody(hour + 2, 2))
             .bytes(),
         hour + 1, 1, afterSamples},
        {"BeforeAndAfterTheSamples",
         WavBuilder()
             .fmt({})
             .chunk("bext", support::bextBody(hour + 3, 1))
             .data(samples)
             .chunk("bext", support::bextBody(hour + 4, 2))
             .bytes(),
         hour + 3, 1, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf(c.file);
        ASSERT_TRUE(support::firstBody(layout, wave::fourCC("bext")).has_value());
        EXPECT_EQ(support::firstBody(layout, wave::fourCC("bext"))->offset, c.bextOffset);
        EXPECT_EQ(layout.recorder.timeReference, c.timeReference);
        EXPECT_EQ(layout.recorder.bextVersion, c.version);
        EXPECT_EQ(samplesOf(c.file), samples);
    }
}

TEST(ReaderMetadata, AnIxmlAfterTheSamplesIsTakenButNotAfterStreamedOnes) {
    const Bytes samples = support::samples(400);
    const Bytes after = WavBuilder().fmt({}).data(samples).chunk("iXML", Bytes(9, 'x')).bytes();
    const auto layout = layoutOf(after);
    ASSERT_TRUE(support::firstBody(layout, wave::fourCC("iXML")).has_value());
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("iXML"))->offset, 44u + 400 + 8);
    EXPECT_EQ(support::firstBody(layout, wave::fourCC("iXML"))->length, 9u);
    // Streamed samples run to the end of the file: nothing after them is read.
    const Bytes streamed = WavBuilder()
                               .fmt({})
                               .data(samples, 0xFFFFFFFF)
                               .chunk("iXML", Bytes(9, 'x'))
                               .chunk("bext", support::bextBody(1))
                               .bytes();
    EXPECT_FALSE(support::firstBody(layoutOf(streamed), wave::fourCC("iXML")).has_value());
    EXPECT_FALSE(support::firstBody(layoutOf(streamed), wave::fourCC("bext")).has_value());
}

// A recorder puts its bext at the start: its TimeReference comes with the one read that the
// header costs.
TEST(ReaderMetadata, TheTimeReferenceComesWithTheHeaderRead) {
    support::MemoryFileSystem files;
    files.put("first.wav", WavBuilder()
                               .chunk("bext", support::bextBody(48000, 2))
                               .chunk("iXML", Bytes(1001, 'x'))
                               .fmt({})
                               .data(support::samples(20000))
                               .bytes());
    const wave::WaveFile first = support::load(files, "first.wav");
    EXPECT_EQ(first.lastPart.timeReference, 48000u);
    EXPECT_EQ(first.bextVersion, 2);
    EXPECT_EQ(files.recordingReads(), 1u);

    // Further in, it is read where it lies.
    files.put("late.wav", WavBuilder()
                              .chunk("JUNK", Bytes(4000, 0))
                              .chunk("bext", support::bextBody(96000, 2))
                              .fmt({})
                              .data(support::samples(400))
                              .bytes());
    EXPECT_EQ(support::load(files, "late.wav").lastPart.timeReference, 96000u);
}

// A recorder that loses power leaves the sizes it wrote when it began: a data size of 0, and a
// RIFF size that ends before the samples, is the placeholder or one meant to be large enough.
TEST(Reader, ADataSizeOf0IsUnfinishedWhereTheRiffSizeGivesNoEnd) {
    using Kind = wave::SampleExtent::Kind;
    const Bytes samples = support::samples(1002);  // 250 blocks of 4 and 2 bytes
    const Bytes whole(samples.begin(), samples.begin() + 1000);
    const std::uint32_t end = 36 + 1002;  // the RIFF size that ends with the file
    struct Case {
        const char* name;
        Bytes file;
        Kind kind;
        Bytes read;
        std::uint64_t partialFrame;
    };
    const auto withRiffSize = [&](std::uint32_t size) {
        return support::concat({WavBuilder().riffSize(size).fmt({}).data({}).bytes(), samples});
    };
    const Case cases[] = {
        {"RiffSizeEndsAtTheDataHeader",
         support::concat({WavBuilder().fmt({}).data({}).bytes(), samples}), Kind::unfinished, whole,
         2},
        {"RiffSizeOf8", withRiffSize(8), Kind::unfinished, whole, 2},
        {"RiffSizeIsThePlaceholder", withRiffSize(0xFFFFFFFF), Kind::unfinished, whole, 2},
        {"RiffSizeRunsPastTheEnd", withRiffSize(end + 1), Kind::unfinished, whole, 2},
        {"WholeFrames",
         support::concat({WavBuilder().riffSize(0xFFFFFFFF).fmt({}).data({}).bytes(), whole}),
         Kind::unfinished, whole, 0},
        // With metadata before the samples, as a recorder writes it when it starts.
        {"BextAndCueBefore",
         support::concat({WavBuilder()
                              .chunk("bext", support::bextBody(7))
                              .fmt({})
                              .chunk("cue ", support::cueBody({{.id = 1, .position = 9}}))
                              .data({})
                              .bytes(),
                          samples}),
         Kind::unfinished, whole, 2},
        // A RIFF size that ends with the file, or inside it: the bytes after the empty data chunk
        // are samples all the same when they are no chunk.
        {"RiffSizeEndsWithTheFile", withRiffSize(end), Kind::runsOn, whole, 2},
        {"RiffSizeEndsInTheSamples", withRiffSize(end - 2), Kind::runsOn, whole, 2},
        // Where the RIFF size reaches past the data chunk's header and ends in the file, a size
        // of 0 is an empty recording when chunks follow it, or the file ends there.
        {"RiffSizeReachesAChunk",
         WavBuilder().fmt({}).data({}).chunk("LIST", support::ffmpegInfoList()).bytes(),
         Kind::declared,
         {},
         0},
        {"FileEndsAtTheDataHeader",
         WavBuilder().riffSize(0).fmt({}).data({}).bytes(),
         Kind::declared,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf(c.file);
        const wave::SampleExtent& extent = layout.findings.data;
        EXPECT_EQ(extent.kind, c.kind);
        EXPECT_EQ(extent.declared, 0u);
        EXPECT_EQ(extent.taken, c.read.size());
        EXPECT_EQ(extent.partialFrame, c.partialFrame);
        EXPECT_EQ(samplesOf(c.file), c.read);
    }
    // The cue point before the samples counts as usual.
    EXPECT_EQ(layoutOf(cases[5].file).markers.points.size(), 1u);
    EXPECT_TRUE(layoutOf(cases[5].file).recorder.timeReference.has_value());
}

// ---- Every sample on the disk, and what is left out ----

namespace {

using Extent = wave::SampleExtent::Kind;
using LeftOut = wave::LeftOutBytes::Kind;

// What the reader takes of a file and what it leaves out, as its findings say.
struct ExtentCase {
    const char* name;
    Bytes file;
    Bytes samples;  // the bytes taken
    Extent extent = Extent::declared;
    std::uint64_t declared = 0;
    std::uint64_t partialFrame = 0;
    LeftOut leftOut = LeftOut::none;
    std::uint64_t leftOutCount = 0;
    bool id3v1Tag = false;
};
void PrintTo(const ExtentCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderExtent : public testing::TestWithParam<ExtentCase> {};

TEST_P(ReaderExtent, TakesEverySampleAndNotesWhatIsLeftOut) {
    const ExtentCase& c = GetParam();
    const auto layout = layoutOf(c.file);
    const wave::ReadFindings& found = layout.findings;
    EXPECT_EQ(samplesOf(c.file), c.samples);
    EXPECT_EQ(found.data.kind, c.extent);
    EXPECT_EQ(found.data.taken, c.samples.size());
    if (c.extent != Extent::declared) {
        EXPECT_EQ(found.data.declared, c.declared);
    }
    EXPECT_EQ(found.data.partialFrame, c.partialFrame);
    EXPECT_EQ(found.leftOut.kind, c.leftOut);
    EXPECT_EQ(found.leftOut.count, c.leftOutCount);
    EXPECT_EQ(found.leftOut.id3v1Tag, c.id3v1Tag);
}

const Bytes kDeclared = support::samples(300, 1);  // 75 frames of 16-bit stereo
const Bytes kMore = support::samples(120, 2);
// Bytes that are no chunk: their first four do not print.
const Bytes kJunk = support::concat({Bytes{1, 2, 3, 4}, support::samples(36, 3)});
const Bytes kTag = support::concat({support::asBytes("TAG"), Bytes(125, 'x')});
const Format kMono8{.channels = 1, .rate = 8000, .bits = 8};

Bytes declaring(const Bytes& samples) {
    return WavBuilder().fmt({}).data(samples).bytes();
}

Bytes firstOf(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// An RF64 file whose ds64 declares dataSize bytes for the data chunk's placeholder.
Bytes rf64Declaring(std::uint64_t dataSize, const Bytes& samples) {
    return WavBuilder()
        .form("RF64")
        .riffSize(0xFFFFFFFF)
        .chunk("ds64", support::ds64Body(0, dataSize, 0))
        .fmt({})
        .data(samples, 0xFFFFFFFF)
        .bytes();
}

const Bytes kAll = support::concat({kDeclared, kMore});

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderExtent,
    testing::Values(
        // Samples past the declared size: stale sizes, a size of 0 under a RIFF size that
        // covers them, a partial last frame.
        ExtentCase{"StaleSizes", support::concat({declaring(kDeclared), kMore}), kAll,
                   Extent::runsOn, 300},
        ExtentCase{"StaleSizesAndAPartialFrame",
                   support::concat({declaring(kDeclared), kMore, Bytes{9, 9, 9}}), kAll,
                   Extent::runsOn, 300, 3},
        ExtentCase{
            "SizeZeroUnderARiffSizeThatCoversThem",
            support::concat({WavBuilder().riffSize(36 + 420).fmt({}).data({}).bytes(), kAll}), kAll,
            Extent::runsOn, 0},
        ExtentCase{"FourKiBOfZeroBytesAreSamples",
                   support::concat({declaring(kDeclared), Bytes(4096, 0)}),
                   support::concat({kDeclared, Bytes(4096, 0)}), Extent::runsOn, 300},
        // Never samples, and no finding: zero bytes padding to a block, fewer than 8 bytes.
        ExtentCase{"ZeroBytesPaddingToABlock",
                   support::concat({declaring(kDeclared), Bytes(4095, 0)}), kDeclared},
        ExtentCase{"SevenBytes",
                   support::concat({declaring(kDeclared), Bytes{1, 2, 3, 4, 5, 6, 7}}), kDeclared},
        // A chunk there is a chunk; what is no chunk after it is left out, and so is a chunk
        // cut short.
        ExtentCase{"BytesAfterALaterChunk",
                   support::concat({WavBuilder()
                                        .fmt({})
                                        .data(kDeclared)
                                        .chunk("LIST", support::ffmpegInfoList())
                                        .bytes(),
                                    kJunk}),
                   kDeclared, Extent::declared, 0, 0, LeftOut::notAChunk, 40},
        ExtentCase{"AChunkCutShortAtTheDeclaredEnd",
                   WavBuilder().fmt({}).data(kDeclared).chunk("LIST", Bytes(20, 'i'), 900).bytes(),
                   kDeclared, Extent::declared, 0, 0, LeftOut::chunkCutShort, 28},
        ExtentCase{"AChunkCutShortAfterASizeOf0",
                   WavBuilder().fmt({}).data({}).chunk("LIST", Bytes(20), 900).bytes(),
                   {},
                   Extent::declared,
                   0,
                   0,
                   LeftOut::chunkCutShort,
                   28},
        // An ID3v1 tag is never samples, even right after them.
        ExtentCase{"AnId3v1TagAfterTheSamples", support::concat({declaring(kDeclared), kTag}),
                   kDeclared, Extent::declared, 0, 0, LeftOut::none, 0, true},
        ExtentCase{"AnId3v1TagAfterSamplesPastTheDeclaredSize",
                   support::concat({declaring(kDeclared), kMore, kTag}), kAll, Extent::runsOn, 300,
                   0, LeftOut::none, 0, true},
        // Bytes that a chunk holds are no tag, whatever they say.
        ExtentCase{"TagBytesInsideTheLastChunk",
                   WavBuilder().fmt({}).data(kDeclared).chunk("LIST", kTag).bytes(), kDeclared},
        ExtentCase{"BytesAfterALaterChunkThenAnId3v1Tag",
                   support::concat({WavBuilder().fmt({}).data(kDeclared).chunk("JUNK", {}).bytes(),
                                    kJunk, kTag}),
                   kDeclared, Extent::declared, 0, 0, LeftOut::notAChunk, 40, true},
        ExtentCase{"AnId3v1TagWithoutATitleAfterOddSamplesWithoutTheirPadByte",
                   support::concat(
                       {WavBuilder().fmt(kMono8).data(support::samples(101), {}, false).bytes(),
                        support::asBytes("TAG"), Bytes(125, 0)}),
                   support::samples(101), Extent::declared, 0, 0, LeftOut::none, 0, true},
        ExtentCase{"OddSamplesWithoutTheirPadByteThenAChunk",
                   WavBuilder()
                       .fmt(kMono8)
                       .data(support::samples(101), {}, false)
                       .chunk("LIST", support::ffmpegInfoList())
                       .bytes(),
                   support::samples(101)},
        // A streamed recording: to the end of the RIFF chunk, or of the file less an ID3v1 tag.
        ExtentCase{
            "StreamedBytesPastTheRiffEnd",
            support::concat({WavBuilder().fmt({}).data(kDeclared, 0xFFFFFFFF).bytes(), kJunk}),
            kDeclared, Extent::declared, 0, 0, LeftOut::pastRiffEnd, 40},
        ExtentCase{
            "StreamedToTheEndThenAnId3v1Tag",
            support::concat(
                {WavBuilder().riffSize(0xFFFFFFFF).fmt({}).data(kDeclared, 0xFFFFFFFF).bytes(),
                 kTag}),
            kDeclared, Extent::declared, 0, 0, LeftOut::none, 0, true},
        // A RIFF end that falls inside an ID3v1 tag bounds nothing: the samples stop at the tag.
        ExtentCase{
            "StreamedWithItsRiffEndInsideAnId3v1Tag",
            support::concat({WavBuilder().riffSize(400).fmt({}).data(kDeclared, 0xFFFFFFFF).bytes(),
                             kTag}),
            kDeclared, Extent::declared, 0, 0, LeftOut::none, 0, true},
        ExtentCase{"UnfinishedThenAnId3v1Tag",
                   support::concat({WavBuilder().fmt({}).data({}).bytes(), kAll, kTag}), kAll,
                   Extent::unfinished, 0, 0, LeftOut::none, 0, true},
        // A copy cut short: its whole frames, in RIFF and through a ds64 size.
        ExtentCase{"ACopyCutShort", WavBuilder().fmt({}).data(firstOf(kAll, 398), 600).bytes(),
                   firstOf(kAll, 396), Extent::cutShort, 600, 2},
        ExtentCase{"AnRf64CopyCutShort", rf64Declaring(10000, kAll), kAll, Extent::cutShort, 10000},
        ExtentCase{"ASizeOneBelowThePlaceholder",
                   WavBuilder().fmt({}).data(kDeclared, 0xFFFFFFFE).bytes(), kDeclared,
                   Extent::cutShort, 0xFFFFFFFE}),
    support::caseName<ExtentCase>);

// A file that ends before its RIFF chunk, though its samples and the chunks after them are
// whole: the chunks past the end are missing. A RIFF size that counts its own header, or the pad
// bytes its writer left out, misses nothing; nor does a streamed one, and a file whose samples or
// last chunk are cut short says so itself.
TEST(Reader, NotesAFileThatEndsBeforeItsRiffChunk) {
    const auto withRiffSize = [](Bytes file, std::uint32_t size) {
        for (int i = 0; i < 4; ++i)
            file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        return file;
    };
    const Bytes whole =
        WavBuilder().fmt({}).data(kDeclared).chunk("LIST", support::ffmpegInfoList()).bytes();
    const auto held = [](const Bytes& file) { return std::uint64_t{file.size() - 8}; };
    const Bytes oddWithoutPad =
        WavBuilder().fmt(kMono8).data(support::samples(101), {}, false).bytes();
    const Bytes rf64 = WavBuilder()
                           .form("RF64")
                           .riffSize(0xFFFFFFFF)
                           .chunk("ds64", support::ds64Body(5000, 300, 75))
                           .fmt({})
                           .data(kDeclared, 0xFFFFFFFF)
                           .bytes();
    const Bytes cutSamples = WavBuilder().fmt({}).data(firstOf(kAll, 398), 600).bytes();
    const Bytes cutChunk =
        WavBuilder().fmt({}).data(kDeclared).chunk("LIST", Bytes(20, 'i'), 900).bytes();
    struct Case {
        std::string name;
        Bytes file;
        std::optional<wave::RiffCutShort> found;
    };
    const std::vector<Case> cases = {
        {"Whole", whole, std::nullopt},
        {"CutAfterTheSamples", firstOf(whole, 344), wave::RiffCutShort{370, 336}},
        {"CutInsideAChunkHeader", firstOf(whole, 348), wave::RiffCutShort{370, 340}},
        {"ARiffSizeThatCountsItsHeader", withRiffSize(whole, 378), std::nullopt},
        {"OneByteMore", withRiffSize(whole, 379), wave::RiffCutShort{379, 370}},
        {"ThePadByteLeftOutAndTheHeaderCounted",
         withRiffSize(oddWithoutPad, static_cast<std::uint32_t>(held(oddWithoutPad) + 9)),
         std::nullopt},
        {"OneByteMoreThanThat",
         withRiffSize(oddWithoutPad, static_cast<std::uint32_t>(held(oddWithoutPad) + 10)),
         wave::RiffCutShort{held(oddWithoutPad) + 10, held(oddWithoutPad)}},
        {"AStreamedRiffSize", withRiffSize(firstOf(whole, 344), 0xFFFFFFFF), std::nullopt},
        {"TheDs64RiffSize", rf64, wave::RiffCutShort{5000, held(rf64)}},
        {"SamplesCutShort", withRiffSize(cutSamples, 4 + 24 + 8 + 600), std::nullopt},
        {"AChunkCutShort", withRiffSize(cutChunk, 4 + 24 + 8 + 300 + 8 + 900), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layoutOf(c.file).findings.riffCutShort, c.found);
    }
}

constexpr std::uint64_t fourGiB = std::uint64_t{1} << 32;
constexpr std::uint64_t twoMiB = std::uint64_t{2} << 20;

// Sizes past the 32-bit limit, over files of zeros that are never stored: a size wrapped past
// 4 GiB, whatever the bytes at the declared end look like, and sox's guess outgrown.
TEST(Reader, SizesPastTheirLimitTakeEverySample) {
    const Bytes chunkLike = support::chunkBytes("LIST", Bytes(8, 'i'));
    struct Case {
        const char* name;
        std::uint32_t declared;
        std::uint64_t held;                                  // bytes after the data chunk's header
        std::vector<std::pair<std::uint64_t, Bytes>> marks;  // offsets after the header
        Extent extent;
        std::uint64_t taken;
        std::uint64_t partialFrame;
        LeftOut leftOut;
        bool id3v1Tag;
    };
    const Case cases[] = {
        {"Wrapped",
         twoMiB,
         fourGiB + twoMiB,
         {{twoMiB, chunkLike}},
         Extent::wrapped,
         fourGiB + twoMiB,
         0,
         LeftOut::none,
         false},
        {"WrappedTwice",
         twoMiB,
         2 * fourGiB + twoMiB,
         {},
         Extent::wrapped,
         2 * fourGiB + twoMiB,
         0,
         LeftOut::none,
         false},
        {"WrappedWithAPartialFrame",
         twoMiB,
         fourGiB + twoMiB + 3,
         {{twoMiB, chunkLike}},
         Extent::wrapped,
         fourGiB + twoMiB,
         3,
         LeftOut::none,
         false},
        {"WrappedToAnId3v1Tag",
         twoMiB,
         fourGiB + twoMiB + 128,
         {{twoMiB, chunkLike}, {fourGiB + twoMiB, kTag}},
         Extent::wrapped,
         fourGiB + twoMiB,
         0,
         LeftOut::none,
         true},
        {"WrappedFromZero", 0, fourGiB, {}, Extent::wrapped, fourGiB, 0, LeftOut::none, false},
        // A frame more than a wrapped size: the chunk at the declared end is a chunk, and the
        // zero bytes after it (4 GiB of them) are no chunk, left out.
        {"NotWrapped",
         twoMiB,
         fourGiB + twoMiB + 4,
         {{twoMiB, chunkLike}},
         Extent::declared,
         twoMiB,
         0,
         LeftOut::notAChunk,
         false},
        // A writer that clamps its sizes at the 32-bit limit (in whole frames).
        {"ClampedAtTheLimit",
         0xFFFFFFFC,
         0xFFFFFFFC + (std::uint64_t{64} << 20),
         {},
         Extent::runsOn,
         0xFFFFFFFC + (std::uint64_t{64} << 20),
         0,
         LeftOut::none,
         false},
        {"SoxGuessOutgrown",
         soxStreamSize,
         soxStreamSize + (3 << 20),
         {},
         Extent::runsOn,
         soxStreamSize + (3 << 20),
         0,
         LeftOut::none,
         false},
        {"SoxGuessOutgrownToAnId3v1Tag",
         soxStreamSize,
         soxStreamSize + 8192 + 128,
         {{soxStreamSize + 8192, kTag}},
         Extent::runsOn,
         soxStreamSize + 8192,
         0,
         LeftOut::none,
         true},
        // Its real size ends in a partial frame of 2 bytes.
        {"ASizeOneBelowThePlaceholderWrapped",
         0xFFFFFFFE,
         0xFFFFFFFE + fourGiB,
         {},
         Extent::wrapped,
         0xFFFFFFFC + fourGiB,
         2,
         LeftOut::none,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes header = WavBuilder().fmt({}).data({}, c.declared).bytes();
        std::vector<std::pair<std::uint64_t, Bytes>> marks;
        for (const auto& [at, bytes] : c.marks) marks.emplace_back(header.size() + at, bytes);
        HeaderAndZeros source(header, c.held, marks);
        const auto layout = wave::readLayout(source);
        const wave::ReadFindings& found = layout.findings;
        EXPECT_EQ(layout.data.offset, header.size());
        EXPECT_EQ(layout.data.length, c.taken);
        EXPECT_EQ(found.data.kind, c.extent);
        EXPECT_EQ(found.data.declared, c.declared);
        EXPECT_EQ(found.data.taken, c.taken);
        EXPECT_EQ(found.data.partialFrame, c.partialFrame);
        EXPECT_EQ(found.leftOut.kind, c.leftOut);
        EXPECT_EQ(found.leftOut.id3v1Tag, c.id3v1Tag);
    }
}

}  // namespace
