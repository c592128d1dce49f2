// The fields the reader takes from a header. Where it finds the samples in damaged and unusual
// files, and the reasons it gives for refusing them, stand in MalformedTest's table.
#include <gtest/gtest.h>

#include "support/MemoryFileSystem.h"
#include "support/SaveInMemory.h"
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
    wave::MemorySource source(file);
    return wave::readLayout(source);
}

// The sample bytes the layout points at.
Bytes samplesOf(const Bytes& file) {
    const auto layout = layoutOf(file);
    return Bytes(
        file.begin() + static_cast<std::ptrdiff_t>(layout.samples.offset),
        file.begin() + static_cast<std::ptrdiff_t>(layout.samples.offset + layout.samples.length));
}

TEST(Reader, CanonicalPcm) {
    const Bytes samples = support::samples(400);
    const Bytes file = support::pcmWave(samples);
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.header.format.formatTag, 1);
    EXPECT_EQ(layout.header.format.channels, 2);
    EXPECT_EQ(layout.header.format.samplesPerSec, 44100u);
    EXPECT_EQ(layout.header.format.blockAlign, 4);
    EXPECT_EQ(layout.header.format.chunkSize, 16u);
    EXPECT_EQ(layout.header.extraFormatSize, 0);
    EXPECT_TRUE(layout.header.extraFormat.empty());
    EXPECT_EQ(layout.header.fact.chunkSize, wave::NoFactChunk);
    EXPECT_EQ(layout.samples.offset, 44u);
    EXPECT_EQ(layout.samples.length, 400u);
    EXPECT_EQ(layout.header.dataHeader.chunkSize, 400u);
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
    EXPECT_EQ(layout.header.format.chunkSize, 40u);
    EXPECT_EQ(layout.header.extraFormatSize, 22);
    EXPECT_EQ(layout.header.extraFormat, *format.extra);
    EXPECT_EQ(layout.header.fact.chunkSize, 4u);
    EXPECT_EQ(layout.header.fact.sampleLength, 250u);
    EXPECT_EQ(samplesOf(file), kEven);
}

TEST(Reader, OnlyTheFirstFmtAndFactCount) {
    Format other{.channels = 1};
    const Bytes file =
        WavBuilder().fmt({}).fact(7).fmt(other).fact(9).data(kEven).fmt(other).bytes();
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.header.format.channels, 2);
    EXPECT_EQ(layout.header.fact.sampleLength, 7u);
}

TEST(Reader, PcmIgnoresBytesAfterTheCommonFields) {
    const Bytes file = WavBuilder().fmt(withExtra({}, {1, 2, 3, 4})).data(kEven).bytes();
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.header.extraFormatSize, 0);
    EXPECT_TRUE(layout.header.extraFormat.empty());
    EXPECT_EQ(layout.header.format.chunkSize, 22u);
}

TEST(Reader, NonPcmWithoutExtraSizeHasNone) {
    const Bytes file = WavBuilder().fmt({.tag = 3, .bits = 32}).data(kEven).bytes();
    EXPECT_EQ(layoutOf(file).header.extraFormatSize, 0);
}

// ---- Recordings streamed to a pipe ----

// An RF64 file as ffmpeg writes it to a pipe: the 32-bit RIFF and data sizes are placeholders and
// every ds64 size is 0, since the writer cannot come back to fill them in.
Bytes ffmpegRf64Stream(const char* form, const Bytes& samples, std::uint64_t ds64RiffSize = 0) {
    Bytes ds64;
    support::putU64(ds64, ds64RiffSize);
    support::putU64(ds64, 0);
    support::putU64(ds64, 0);
    support::putU32(ds64, 0);
    return WavBuilder()
        .form(form)
        .riffSize(0xFFFFFFFF)
        .chunk("ds64", ds64)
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

    // Only that size: one byte either side is a truncated recording.
    for (std::uint32_t declared : {soxStreamSize - 1, soxStreamSize + 1}) {
        const Bytes file = WavBuilder().fmt({}).data(kEven, declared).bytes();
        EXPECT_THROW(layoutOf(file), wave::FormatError) << declared;
    }
}

// A header in memory followed by tailSize bytes of zeros that are never stored.
class HeaderAndZeros : public wave::ByteSource {
public:
    HeaderAndZeros(Bytes header, std::uint64_t tailSize)
        : header_(std::move(header)), tailSize_(tailSize) {}
    std::uint64_t size() const override { return header_.size() + tailSize_; }
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        for (std::size_t i = 0; i < into.size(); ++i) {
            into[i] = offset + i < header_.size() ? header_[offset + i] : 0;
        }
    }

private:
    Bytes header_;
    std::uint64_t tailSize_;
};

TEST(Reader, SoxStreamSizeIsAnOrdinarySizeWhenTheFileHoldsThatMuch) {
    const Bytes header = WavBuilder().fmt({}).data({}, soxStreamSize).bytes();
    for (std::uint64_t extra : {0, 100}) {
        HeaderAndZeros source(header, soxStreamSize + extra);
        const auto layout = wave::readLayout(source);
        EXPECT_EQ(layout.samples.offset, header.size());
        EXPECT_EQ(layout.samples.length, soxStreamSize) << extra << " bytes after the samples";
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
    ASSERT_TRUE(wave::firstBody(layout, wave::fourCC("bext")) &&
                wave::firstBody(layout, wave::fourCC("iXML")));
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("bext"))->offset, 12u + 36 + 8);
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("bext"))->length, 603u);
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("iXML"))->offset, 12u + 36 + 612 + 24 + 8);
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("iXML"))->length, 17u);
    EXPECT_EQ(samplesOf(file), kEven);
}

TEST(ReaderMetadata, ARecordingWithoutMetadataHasNone) {
    const auto layout = layoutOf(WavBuilder().fmt({}).data(kOddSamples).chunk("LIST", {}).bytes());
    EXPECT_FALSE(wave::firstBody(layout, wave::fourCC("bext")).has_value());
    EXPECT_FALSE(wave::firstBody(layout, wave::fourCC("iXML")).has_value());
    EXPECT_TRUE(layout.header.markers.empty());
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
    for (const auto& point : layout.header.markers.points) positions.push_back(point.position);
    EXPECT_EQ(positions, GetParam().positions);
    std::vector<std::pair<std::uint32_t, std::string>> texts;
    for (const auto& text : layout.header.markers.texts) texts.emplace_back(text.point, text.body);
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
        MarkerCase{"ZeroBytesEndTheWalk",
                   WavBuilder().fmt({}).data(kEven).raw(Bytes(64, 0)).chunk("cue ", kCue).bytes(),
                   {},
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
        ASSERT_TRUE(wave::firstBody(layout, wave::fourCC("bext")).has_value());
        EXPECT_EQ(wave::firstBody(layout, wave::fourCC("bext"))->offset, c.bextOffset);
        EXPECT_EQ(layout.header.timeReference, c.timeReference);
        EXPECT_EQ(layout.header.bextVersion, c.version);
        EXPECT_EQ(samplesOf(c.file), samples);
    }
}

TEST(ReaderMetadata, AnIxmlAfterTheSamplesIsTakenButNotAfterStreamedOnes) {
    const Bytes samples = support::samples(400);
    const Bytes after = WavBuilder().fmt({}).data(samples).chunk("iXML", Bytes(9, 'x')).bytes();
    const auto layout = layoutOf(after);
    ASSERT_TRUE(wave::firstBody(layout, wave::fourCC("iXML")).has_value());
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("iXML"))->offset, 44u + 400 + 8);
    EXPECT_EQ(wave::firstBody(layout, wave::fourCC("iXML"))->length, 9u);
    // Streamed samples run to the end of the file: nothing after them is read.
    const Bytes streamed = WavBuilder()
                               .fmt({})
                               .data(samples, 0xFFFFFFFF)
                               .chunk("iXML", Bytes(9, 'x'))
                               .chunk("bext", support::bextBody(1))
                               .bytes();
    EXPECT_FALSE(wave::firstBody(layoutOf(streamed), wave::fourCC("iXML")).has_value());
    EXPECT_FALSE(wave::firstBody(layoutOf(streamed), wave::fourCC("bext")).has_value());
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
    EXPECT_EQ(first.timeReference, 48000u);
    EXPECT_EQ(first.bextVersion, 2);
    EXPECT_EQ(files.recordingReads(), 1u);

    // Further in, it is read where it lies.
    files.put("late.wav", WavBuilder()
                              .chunk("JUNK", Bytes(4000, 0))
                              .chunk("bext", support::bextBody(96000, 2))
                              .fmt({})
                              .data(support::samples(400))
                              .bytes());
    EXPECT_EQ(support::load(files, "late.wav").timeReference, 96000u);
}

// A recorder that loses power leaves the sizes it wrote when it began: a data size of 0, and a
// RIFF size that ends before the samples, is the placeholder or one meant to be large enough.
TEST(Reader, ADataSizeOf0IsUnfinishedWhereTheRiffSizeGivesNoEnd) {
    const Bytes samples = support::samples(1002);  // 250 blocks of 4 and 2 bytes
    const Bytes whole(samples.begin(), samples.begin() + 1000);
    const std::uint32_t end = 36 + 1002;  // the RIFF size that ends with the file
    struct Case {
        const char* name;
        Bytes file;
        bool unfinished;
        Bytes read;
        std::uint64_t leftOut;
    };
    const auto withRiffSize = [&](std::uint32_t size) {
        return support::concat({WavBuilder().riffSize(size).fmt({}).data({}).bytes(), samples});
    };
    const Case cases[] = {
        {"RiffSizeEndsAtTheDataHeader",
         support::concat({WavBuilder().fmt({}).data({}).bytes(), samples}), true, whole, 2},
        {"RiffSizeOf8", withRiffSize(8), true, whole, 2},
        {"RiffSizeIsThePlaceholder", withRiffSize(0xFFFFFFFF), true, whole, 2},
        {"RiffSizeRunsPastTheEnd", withRiffSize(end + 1), true, whole, 2},
        {"WholeFrames",
         support::concat({WavBuilder().riffSize(0xFFFFFFFF).fmt({}).data({}).bytes(), whole}), true,
         whole, 0},
        // With metadata before the samples, as a recorder writes it when it starts.
        {"BextAndCueBefore",
         support::concat({WavBuilder()
                              .chunk("bext", support::bextBody(7))
                              .fmt({})
                              .chunk("cue ", support::cueBody({{.id = 1, .position = 9}}))
                              .data({})
                              .bytes(),
                          samples}),
         true, whole, 2},
        // Where the RIFF size reaches past the data chunk's header and ends in the file, a size
        // of 0 is an empty recording: chunks follow it, or the file ends there.
        {"RiffSizeReachesAChunk",
         WavBuilder().fmt({}).data({}).chunk("LIST", support::ffmpegInfoList()).bytes(),
         false,
         {},
         0},
        {"FileEndsAtTheDataHeader",
         WavBuilder().riffSize(0).fmt({}).data({}).bytes(),
         false,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = layoutOf(c.file);
        EXPECT_EQ(layout.header.unfinished, c.unfinished);
        EXPECT_EQ(layout.header.unfinishedLeftOut, c.leftOut);
        EXPECT_EQ(layout.header.dataHeader.chunkSize, 0u);
        EXPECT_EQ(samplesOf(c.file), c.read);
    }
    // The cue point before the samples counts as usual.
    EXPECT_EQ(layoutOf(cases[5].file).header.markers.points.size(), 1u);
    EXPECT_TRUE(layoutOf(cases[5].file).header.timeReference.has_value());
    // A RIFF size that ends with the file, or inside it, says that something follows the data
    // chunk: bytes that are no chunk are refused.
    for (const std::uint32_t size : {end, end - 2}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(layoutOf(withRiffSize(size)), wave::FormatError);
    }
}
