// The fields the reader takes from a header. Where it finds the samples in damaged and unusual
// files, and the reasons it gives for refusing them, stand in MalformedTest's table.
#include <gtest/gtest.h>

#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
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

}  // namespace
