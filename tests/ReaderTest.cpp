// The fields the reader takes from a header. Where it finds the samples in damaged and unusual
// files, and the reasons it gives for refusing them, stand in MalformedTest's table.
#include <gtest/gtest.h>

#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/FormatError.h"
#include "wave/WaveReader.h"

namespace {

using support::Bytes;
using support::Format;
using support::WavBuilder;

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
        EXPECT_EQ(layout.dataOffset, header.size());
        EXPECT_EQ(layout.dataSize, soxStreamSize) << extra << " bytes after the samples";
    }
}

}  // namespace
