// Joining recordings and naming the result.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/FormatError.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace {

using support::Bytes;
using support::Format;
using support::WavBuilder;
using wave::WaveFile;

WaveFile recording(const Bytes& samples, const Format& format = {},
                   const std::string& name = "a.wav") {
    return WaveFile::fromBytes(name, support::pcmWave(samples, format));
}

// The sample bytes of a recording made from memory.
Bytes samplesOf(const WaveFile& wave) {
    Bytes out;
    for (const auto& range : wave.data.ranges()) {
        const auto begin = range.bytes->begin() + static_cast<std::ptrdiff_t>(range.offset);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(range.length));
    }
    return out;
}

TEST(Join, AppendsTheRightSamplesUnderTheRightHeaders) {
    const Bytes a = support::samples(400, 1);
    const Bytes b = support::samples(800, 2);
    const WaveFile left = recording(a, {.avgBytesPerSec = 1});
    const WaveFile right = recording(b, {.avgBytesPerSec = 2});
    const WaveFile joined = left.join(right);
    EXPECT_EQ(samplesOf(joined), support::concat({a, b}));
    EXPECT_EQ(joined.dataHeader.chunkSize, 1200u);
    EXPECT_EQ(joined.format.avgBytesPerSec, 2u);
    // Neither operand changes.
    EXPECT_EQ(samplesOf(left), a);
    EXPECT_EQ(samplesOf(right), b);
}

TEST(Join, ResultHasNoFactChunk) {
    Format format{.tag = 3, .bits = 32};
    format.extra = Bytes{};
    const WaveFile a = WaveFile::fromBytes(
        "a.wav", WavBuilder().fmt(format).fact(100).data(support::samples(800)).bytes());
    ASSERT_NE(a.fact.chunkSize, wave::NoFactChunk);
    EXPECT_EQ(a.join(a).fact.chunkSize, wave::NoFactChunk);
}

TEST(Join, EmptyLeftGivesTheRightSamples) {
    const Bytes b = support::samples(40);
    EXPECT_EQ(samplesOf(recording({}).join(recording(b))), b);
}

TEST(Join, RvalueJoinLeavesAnIndependentResult) {
    const Bytes a = support::samples(40, 1);
    const Bytes b = support::samples(40, 2);
    WaveFile running = recording(a);
    const WaveFile copy = running;
    running = std::move(running).join(recording(b));
    running = std::move(running).join(recording(b));
    EXPECT_EQ(samplesOf(running), support::concat({a, b, b}));
    EXPECT_EQ(samplesOf(copy), a);
}

struct MismatchCase {
    const char* name;
    Format right;
    const char* message;
};
void PrintTo(const MismatchCase& c, std::ostream* os) {
    *os << c.name;
}

class JoinMismatch : public testing::TestWithParam<MismatchCase> {};

TEST_P(JoinMismatch, IsRefusedWithItsReason) {
    const WaveFile left = recording(support::samples(40));
    const WaveFile right = recording(support::samples(40), GetParam().right);
    try {
        (void)left.join(right);
        FAIL() << "joined";
    } catch (const wave::JoinError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, JoinMismatch,
    testing::Values(
        MismatchCase{"Tag", {.tag = 3}, "Can't concatenate waves with different format tags"},
        MismatchCase{"Channels",
                     {.channels = 1, .blockAlign = 4},
                     "Can't concatenate waves with different channel counts"},
        MismatchCase{
            "Rate", {.rate = 48000}, "Can't concatenate waves with different sample rates"},
        MismatchCase{"Bits",
                     {.bits = 8, .blockAlign = 4},
                     "Can't concatenate waves with different sample sizes"},
        MismatchCase{"BlockAlign",
                     {.blockAlign = 8},
                     "Can't concatenate waves with different block alignments"},
        // The tag is compared first, whatever else differs.
        MismatchCase{"TagBeforeRate",
                     {.tag = 3, .rate = 8000},
                     "Can't concatenate waves with different format tags"}),
    support::caseName<MismatchCase>);

TEST(Join, ExtensibleComparesValidBitsAndSubFormatButNotTheChannelMask) {
    auto extensible = [](std::uint16_t validBits, std::uint32_t mask, std::uint16_t sub) {
        Format format{.tag = 0xFFFE, .bits = 24};
        format.extra = support::extensibleExtra(validBits, mask, sub);
        return recording(support::samples(60), format);
    };
    EXPECT_NO_THROW((void)extensible(24, 3, 1).join(extensible(24, 0x33, 1)));
    EXPECT_THROW((void)extensible(24, 3, 1).join(extensible(20, 3, 1)), wave::JoinError);
    EXPECT_THROW((void)extensible(24, 3, 1).join(extensible(24, 3, 3)), wave::JoinError);
}

TEST(Join, APartialTrailingBlockOfTheLeftIsDropped) {
    const Bytes a = support::samples(4001, 1);  // 1000 blocks of 4 and one stray byte
    const Bytes b = support::samples(4001, 2);
    const WaveFile joined = recording(a).join(recording(b));
    EXPECT_EQ(samplesOf(joined),
              support::concat({Bytes(a.begin(), a.begin() + 4000), b}));  // the right keeps all
}

TEST(Join, MpegFramesAreNotCutToBlocks) {
    for (std::uint16_t tag : {0x50, 0x55}) {
        Format mp3{.tag = tag, .channels = 2, .bits = 0, .blockAlign = 1044};
        mp3.extra = Bytes(12, 0);
        const Bytes a = support::samples(3001, 1);
        const Bytes b = support::samples(5, 2);
        const WaveFile left = WaveFile::fromBytes("a.wav", WavBuilder().fmt(mp3).data(a).bytes());
        const WaveFile right = WaveFile::fromBytes("b.wav", WavBuilder().fmt(mp3).data(b).bytes());
        EXPECT_EQ(samplesOf(left.join(right)), support::concat({a, b})) << "tag " << tag;
    }
}

TEST(Join, SizesPast32BitsAreCarried) {
    // Two ranges that together pass 4 GiB; no bytes are read to find that out.
    WaveFile big = recording(support::samples(8));
    big.data = wave::SampleData();
    auto bytes = std::make_shared<const Bytes>(8);
    big.data.append({nullptr, bytes, 0, std::uint64_t{0x80000000}});
    const WaveFile joined = big.join(big).join(big);
    EXPECT_EQ(joined.data.size(), 3 * std::uint64_t{0x80000000});
    EXPECT_EQ(joined.dataHeader.chunkSize, 0xFFFFFFFFu);
    const Bytes header = wave::encodeHeader(joined);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
}

struct NameCase {
    std::string name;
    std::string directory;
    std::string base;
};

TEST(Names, DirectoryPartAndBaseName) {
    const NameCase cases[] = {
        {"C:\\rec\\intro.wav", "C:\\rec\\", "intro"},
        {"a.wav", "", "a"},
        {"C:\\my.dir\\song.wav", "C:\\my.dir\\", "song"},
        {"song.take2.wav", "", "song.take2"},
        {"dir/sub/x.wav", "", "dir/sub/x"},  // only the backslash separates
        {"C:\\my.dir\\noext", "C:\\my.dir\\", "noext"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wave::directoryPart(c.name), c.directory) << c.name;
        EXPECT_EQ(wave::baseName(c.name), c.base) << c.name;
    }
}

TEST(Names, JoinedRecordingIsNamedAfterBoth) {
    const Bytes s = support::samples(8);
    const WaveFile first = recording(s, {}, "C:\\rec\\intro.wav");
    const WaveFile joined = first.join(recording(s, {}, "D:\\x\\part2.wav"));
    EXPECT_EQ(joined.getName(), "C:\\rec\\intropart2.wav");
    EXPECT_EQ(joined.join(recording(s, {}, "tail.wav")).getName(), "C:\\rec\\intropart2tail.wav");
    // The moving join names its result the same way.
    WaveFile running = recording(s, {}, "C:\\my.dir\\noext");
    running = std::move(running).join(recording(s, {}, "b.wav"));
    EXPECT_EQ(running.getName(), "C:\\my.dir\\noextb.wav");
    running = std::move(running).join(recording(s, {}, "x\\c.d.wav"));
    EXPECT_EQ(running.getName(), "C:\\my.dir\\noextbc.d.wav");
}

}  // namespace
