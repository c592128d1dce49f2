// Reading the layouts that real tools write.
#include <gtest/gtest.h>

#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/FormatError.h"
#include "wave/WaveReader.h"

namespace {

using support::Bytes;
using support::Format;
using support::WavBuilder;
using wave::fourCC;

wave::WaveLayout layoutOf(const Bytes& file) {
    wave::MemorySource source(file);
    return wave::readLayout(source);
}

// The sample bytes the layout points at.
Bytes samplesOf(const Bytes& file) {
    const auto layout = layoutOf(file);
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(layout.dataOffset),
                 file.begin() + static_cast<std::ptrdiff_t>(layout.dataOffset + layout.dataSize));
}

TEST(Reader, CanonicalPcm) {
    const Bytes samples = support::samples(400);
    const Bytes file = support::pcmWave(samples);
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.format.formatTag, 1);
    EXPECT_EQ(layout.format.channels, 2);
    EXPECT_EQ(layout.format.samplesPerSec, 44100u);
    EXPECT_EQ(layout.format.blockAlign, 4);
    EXPECT_EQ(layout.format.chunkSize, 16u);
    EXPECT_EQ(layout.extraFormatSize, 0);
    EXPECT_TRUE(layout.extraFormat.empty());
    EXPECT_EQ(layout.fact.chunkSize, wave::NoFactChunk);
    EXPECT_EQ(layout.dataOffset, 44u);
    EXPECT_EQ(layout.dataSize, 400u);
    EXPECT_EQ(layout.dataHeader.chunkSize, 400u);
}

// Layouts written by real tools, each of which a positional reader turns into garbage.
struct LayoutCase {
    const char* name;
    Bytes file;
};

class ReaderLayouts : public testing::TestWithParam<LayoutCase> {};

const Bytes kSamples = support::samples(1001, 7);
const Bytes kEven = support::samples(1000, 8);

Format withExtra(Format format, Bytes extra) {
    format.extra = std::move(extra);
    return format;
}

TEST_P(ReaderLayouts, FindsTheSamples) {
    const Bytes& file = GetParam().file;
    const auto layout = layoutOf(file);
    const Bytes found = samplesOf(file);
    EXPECT_TRUE(found == kSamples || found == kEven) << "sample bytes differ";
    EXPECT_EQ(layout.format.channels, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ReaderLayouts,
    testing::Values(
        LayoutCase{"ListBeforeData", WavBuilder()
                                         .fmt({})
                                         .chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F',
                                                              'T', 3, 0, 0, 0, 'a', 'b', 'c', 0})
                                         .data(kEven)
                                         .bytes()},
        LayoutCase{"OddChunkWithPad",
                   WavBuilder().fmt({}).chunk("junk", Bytes(5, 0xAA)).data(kSamples).bytes()},
        LayoutCase{"SoxStylePcmFmt18", WavBuilder().fmt(withExtra({}, {})).data(kEven).bytes()},
        LayoutCase{"BextAndJunkBeforeFmt", WavBuilder()
                                               .chunk("JUNK", Bytes(28, 0))
                                               .chunk("bext", Bytes(602, 0x20))
                                               .fmt({})
                                               .chunk("iXML", Bytes(17, 'x'))
                                               .data(kEven)
                                               .bytes()},
        LayoutCase{"ChunksAfterData",
                   WavBuilder().fmt({}).data(kSamples).chunk("LIST", Bytes(9, 1)).bytes()},
        LayoutCase{"ZeroSizeChunkBeforeData",
                   WavBuilder().fmt({}).chunk("zero", {}).data(kEven).bytes()},
        LayoutCase{"RiffSizeTooSmall", WavBuilder().riffSize(4).fmt({}).data(kEven).bytes()},
        LayoutCase{"RiffSizeTooLarge",
                   WavBuilder().riffSize(0x7FFFFFFF).fmt({}).data(kEven).bytes()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Reader, ExtensibleWithFact) {
    Format format{.tag = 0xFFFE, .channels = 2, .rate = 48000, .bits = 24};
    format.extra = support::extensibleExtra(24, 3);
    const Bytes file = WavBuilder().fmt(format).fact(250).data(kEven).bytes();
    const auto layout = layoutOf(file);
    EXPECT_EQ(layout.format.chunkSize, 40u);
    EXPECT_EQ(layout.extraFormatSize, 22);
    EXPECT_EQ(layout.extraFormat, *format.extra);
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
    EXPECT_EQ(layout.extraFormatSize, 0);
    EXPECT_TRUE(layout.extraFormat.empty());
    EXPECT_EQ(layout.format.chunkSize, 22u);
}

TEST(Reader, NonPcmWithoutExtraSizeHasNone) {
    const Bytes file = WavBuilder().fmt({.tag = 3, .bits = 32}).data(kEven).bytes();
    EXPECT_EQ(layoutOf(file).extraFormatSize, 0);
}

TEST(Reader, FactBodyUnderFourBytesCountsAsNoFact) {
    const Bytes file = WavBuilder().fmt({}).chunk("fact", {1, 2}).data(kEven).bytes();
    EXPECT_EQ(layoutOf(file).fact.chunkSize, wave::NoFactChunk);
}

TEST(Reader, StreamedSizeRunsToTheEndOfTheFile) {
    const Bytes file = WavBuilder().riffSize(0xFFFFFFFF).fmt({}).data(kEven, 0xFFFFFFFF).bytes();
    EXPECT_EQ(samplesOf(file), kEven);
    // A RIFF size that ends inside the file bounds the samples: what follows is not audio.
    Bytes bounded = WavBuilder().fmt({}).data(kEven, 0xFFFFFFFF).bytes();
    const Bytes trailer = {'L', 'I', 'S', 'T', 0, 0, 0, 0};
    bounded.insert(bounded.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(samplesOf(bounded), kEven);
}

struct ErrorCase {
    const char* name;
    Bytes file;
    const char* message;
};

Bytes aviHeader() {
    Bytes file = support::pcmWave(kEven);
    const char avi[] = "AVI ";
    std::copy(avi, avi + 4, file.begin() + 8);
    return file;
}

// An RF64 file whose ds64 declares dataSize sample bytes, with 8 real ones.
Bytes rf64Claiming(std::uint64_t dataSize, const char* firstChunk = "ds64") {
    Bytes ds64;
    support::putU64(ds64, 0);
    support::putU64(ds64, dataSize);
    support::putU64(ds64, 0);
    support::putU32(ds64, 0);
    return WavBuilder()
        .form("RF64")
        .riffSize(0xFFFFFFFF)
        .chunk(firstChunk, ds64)
        .fmt({})
        .data(Bytes(8, 1), 0xFFFFFFFF)
        .bytes();
}

class ReaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, NamesWhatIsWrong) {
    try {
        layoutOf(GetParam().file);
        FAIL() << "accepted";
    } catch (const wave::FormatError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NotWave, ReaderErrors,
    testing::Values(
        ErrorCase{"Empty", {}, "not a WAV file: it is empty"},
        ErrorCase{"Short", Bytes{'R', 'I', 'F', 'F', 0}, "not a WAV file: it holds only 5 bytes"},
        ErrorCase{"Text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
                  "not a WAV file: it starts with \"hell\", not \"RIFF\""},
        ErrorCase{"Avi", aviHeader(), "not a WAV file: its form type is \"AVI \", not \"WAVE\""},
        ErrorCase{"Ds64PastTheFile", rf64Claiming(std::uint64_t{1} << 40),
                  "data chunk declares 1099511627776 bytes but the file holds 8"},
        ErrorCase{"Rf64WithoutDs64", rf64Claiming(8, "JUNK"),
                  "\"RF64\" file starts with a \"JUNK\" chunk, not \"ds64\""},
        ErrorCase{"BinaryId", WavBuilder().form(std::string("\x01\xFFGG", 4)).bytes(),
                  "not a WAV file: it starts with \"\\x01\\xFFGG\", not \"RIFF\""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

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
    void read(std::uint64_t offset, std::span<std::uint8_t> into) override {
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
        EXPECT_EQ(layout.dataOffset, header.size());
        EXPECT_EQ(layout.dataSize, soxStreamSize) << extra << " bytes after the samples";
    }
}

}  // namespace
