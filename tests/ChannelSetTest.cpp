// Recordings put side by side as channels: every sample byte in its place, the silence that pads a
// shorter entry, the format and metadata of the result, and the entries refused with their reason;
// then the driver's lines and warnings for --channels over files in memory.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/Messages.h"
#include "driver/Run.h"
#include "e2e/RiffCheck.h"
#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/ChannelSet.h"
#include "wave/FormatError.h"
#include "wave/WaveWriter.h"

namespace {

using support::Bytes;
using support::entryName;
using support::Format;
using support::WavBuilder;
using wave::ChannelSet;
using wave::WaveFile;

Format extensible(std::uint16_t channels, std::uint16_t bits, std::uint16_t validBits,
                  std::uint16_t subFormat = 1) {
    Format format{.tag = 0xFFFE, .channels = channels, .rate = 48000, .bits = bits};
    format.extra = support::extensibleExtra(validBits, channels == 1 ? 4 : 3, subFormat);
    return format;
}

Format plain(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
    Format format{.tag = tag, .channels = channels, .rate = 48000, .bits = bits};
    if (tag != 1)
        format.extra = Bytes{};
    return format;
}

// An entry: its format and its sample frames (seeded by its place, so that no two are alike).
struct Entry {
    Format format;
    std::size_t frames = 0;
};

Bytes samplesOf(const Entry& entry, std::uint32_t seed) {
    return support::samples(entry.frames * entry.format.align(), seed);
}

WaveFile recording(const Entry& entry, std::uint32_t seed, const std::string& name) {
    return support::fromBytes(name,
                              WavBuilder().fmt(entry.format).data(samplesOf(entry, seed)).bytes());
}

// The whole file that saving set writes.
Bytes saved(const ChannelSet& set, std::uint64_t riffLimit = wave::maxRiffSize) {
    support::MemoryFileSystem files;
    {
        const auto out = files.createOutput("out.wav");
        wave::writeOutput(set.plan(riffLimit), *out);
    }
    return *files.contents("out.wav");
}

// The frames of every entry side by side, as a byte-at-a-time reference: frame f of the output is
// frame f of each entry in turn, or silence once an entry has ended.
Bytes sideBySide(const std::vector<Entry>& entries, std::uint8_t silence) {
    std::size_t frames = 0;
    for (const Entry& entry : entries) frames = std::max(frames, entry.frames);
    std::vector<Bytes> sources;
    for (std::size_t i = 0; i < entries.size(); ++i)
        sources.push_back(samplesOf(entries[i], static_cast<std::uint32_t>(i + 1)));
    Bytes out;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t width = entries[i].format.align();
            for (std::size_t b = 0; b < width; ++b)
                out.push_back(f < entries[i].frames ? sources[i][f * width + b] : silence);
        }
    }
    return out;
}

struct ChannelCase {
    std::string name;
    std::vector<Entry> entries;
    std::uint16_t tag;        // of the output
    std::uint16_t bits;       // its container bits
    std::uint16_t validBits;  // where it is EXTENSIBLE
    std::uint16_t subFormat;  // where it is EXTENSIBLE
    std::uint8_t silence;
};

void PrintTo(const ChannelCase& c, std::ostream* out) {
    *out << c.name;
}

class ChannelCopyTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelCopyTest, PutsEverySampleInItsChannelAndPadsWithSilence) {
    const ChannelCase& c = GetParam();
    ChannelSet set;
    std::uint16_t channels = 0;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        set.add(recording(c.entries[i], static_cast<std::uint32_t>(i + 1), entryName(i)));
        channels = static_cast<std::uint16_t>(channels + c.entries[i].format.channels);
    }
    const WaveFile out = support::fromBytes("out.wav", saved(set));
    const Bytes expected = sideBySide(c.entries, c.silence);
    EXPECT_EQ(support::memoryBytes(out, out.data.ranges()), expected);

    const std::uint16_t frameBytes = static_cast<std::uint16_t>(expected.size() / set.frames());
    EXPECT_EQ(out.format.formatTag, c.tag);
    EXPECT_EQ(out.format.channels, channels);
    EXPECT_EQ(out.format.samplesPerSec, 48000u);
    EXPECT_EQ(out.format.blockAlign, frameBytes);
    EXPECT_EQ(out.format.avgBytesPerSec, 48000u * frameBytes);
    EXPECT_EQ(out.format.bitsPerSample, c.bits);
    if (c.tag == 0xFFFE) {
        ASSERT_EQ(out.format.extra.size(), 22u);
        EXPECT_EQ(out.format.extra[0] | out.format.extra[1] << 8, c.validBits);
        EXPECT_EQ(support::getU32(out.format.extra, 2), 0u) << "a channel mask";
        EXPECT_EQ(out.format.extra[6] | out.format.extra[7] << 8, c.subFormat);
    }
    // A fact chunk for every tag but PCM's, counting the frames.
    if (c.tag == 1) {
        EXPECT_EQ(out.fact.chunkSize, wave::NoFactChunk);
    } else {
        EXPECT_EQ(out.fact.chunkSize, 4u);
        EXPECT_EQ(out.fact.sampleLength, set.frames());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelCopyTest,
    testing::Values(
        ChannelCase{"TwoMono16", {{plain(1, 1, 16), 500}, {plain(1, 1, 16), 500}}, 1, 16, 0, 0, 0},
        ChannelCase{"OneEntryAlone", {{plain(1, 2, 16), 300}}, 1, 16, 0, 0, 0},
        ChannelCase{"ThreeMono8PaddedWith0x80",
                    {{plain(1, 1, 8), 400}, {plain(1, 1, 8), 250}, {plain(1, 1, 8), 0}},
                    0xFFFE,
                    8,
                    8,
                    1,
                    0x80},
        ChannelCase{"Stereo24AndMono24",
                    {{plain(1, 2, 24), 301}, {plain(1, 1, 24), 300}},
                    0xFFFE,
                    24,
                    24,
                    1,
                    0},
        ChannelCase{"Mono32AndStereo32",
                    {{plain(1, 1, 32), 100}, {plain(1, 2, 32), 120}},
                    0xFFFE,
                    32,
                    32,
                    1,
                    0},
        ChannelCase{"TagOneAndExtensible24Alike",
                    {{plain(1, 1, 24), 200}, {extensible(1, 24, 24), 200}},
                    0xFFFE,
                    24,
                    24,
                    1,
                    0},
        ChannelCase{"Float32",
                    {{plain(3, 1, 32), 90}, {extensible(2, 32, 32, 3), 100}},
                    0xFFFE,
                    32,
                    32,
                    3,
                    0},
        ChannelCase{
            "Float64", {{plain(3, 1, 64), 50}, {plain(3, 1, 64), 40}}, 0xFFFE, 64, 64, 3, 0},
        ChannelCase{
            "ALawPaddedWith0xD5", {{plain(6, 1, 8), 100}, {plain(6, 1, 8), 60}}, 6, 8, 0, 0, 0xD5},
        ChannelCase{
            "MuLawPaddedWith0xFF", {{plain(7, 1, 8), 10}, {plain(7, 1, 8), 70}}, 7, 8, 0, 0, 0xFF},
        ChannelCase{"MuLawFourChannelsIsExtensible",
                    {{plain(7, 2, 8), 10}, {plain(7, 2, 8), 10}},
                    0xFFFE,
                    8,
                    8,
                    7,
                    0xFF},
        // Past a block of the interleaver (2 MiB of output frames), a shorter entry ending in a
        // later block.
        ChannelCase{"AcrossBlocks",
                    {{plain(1, 1, 16), 1'300'000}, {plain(1, 1, 16), 1'100'000}},
                    1,
                    16,
                    0,
                    0,
                    0},
        ChannelCase{"OddWidthAcrossBlocks",
                    {{plain(1, 5, 8), 300'000}, {plain(1, 1, 8), 290'000}},
                    0xFFFE,
                    8,
                    8,
                    1,
                    0x80}));

TEST(ChannelCopy, LeavesOutAPartialLastFrameAndSaysSo) {
    ChannelSet set;
    const Format mono24 = plain(1, 1, 24);
    const Bytes a = support::samples(30, 1);
    EXPECT_EQ(
        set.add(support::fromBytes("a.wav", WavBuilder().fmt(mono24).data(a).bytes())).bytesLeftOut,
        0u);
    const Bytes b = support::samples(32, 2);
    EXPECT_EQ(
        set.add(support::fromBytes("b.wav", WavBuilder().fmt(mono24).data(b).bytes())).bytesLeftOut,
        2u);
    const WaveFile out = support::fromBytes("out.wav", saved(set));
    Bytes expected;
    for (std::size_t f = 0; f < 10; ++f) {
        expected.insert(expected.end(), a.begin() + 3 * f, a.begin() + 3 * f + 3);
        expected.insert(expected.end(), b.begin() + 3 * f, b.begin() + 3 * f + 3);
    }
    EXPECT_EQ(support::memoryBytes(out, out.data.ranges()), expected);
}

// Past the limit: RF64 with the sizes and the frame count in ds64, and the odd-sized chunks after
// the samples (libsndfile finds no samples behind one before them): the cart, and the iXML where
// its rewritten document is odd, whatever the size of the one read; below it, both before them.
TEST(ChannelCopy, WritesRf64PastTheLimitWithTheFrameCount) {
    const std::string document = "<BWFXML><TAKE>1</TAKE></BWFXML>";  // odd-sized
    const Bytes cart = support::asBytes("0101cut");
    const Bytes first = WavBuilder()
                            .fmt(plain(3, 1, 32))
                            .chunk("iXML", support::asBytes(document))
                            .chunk("cart", cart)
                            .data(samplesOf({plain(3, 1, 32), 100}, 1))
                            .bytes();
    const auto idAt = [](const Bytes& bytes, const std::string& id) {
        return std::search(bytes.begin(), bytes.end(), id.begin(), id.end()) - bytes.begin();
    };
    std::set<std::size_t> ixmlParities;
    // The second entry's name is its track's name: one letter more makes the document one byte
    // longer.
    for (const std::string second : {"b.wav", "bc.wav"}) {
        SCOPED_TRACE(second);
        ChannelSet set;
        set.add(support::fromBytes("a.wav", first));
        set.add(recording({plain(3, 1, 32), 100}, 2, second));
        const bool oddIxml = set.ixml()->size() % 2 == 1;
        ixmlParities.insert(set.ixml()->size() % 2);
        const Bytes plainFile = saved(set);
        EXPECT_LT(idAt(plainFile, "iXML"), idAt(plainFile, "cart"));
        EXPECT_LT(idAt(plainFile, "cart"), idAt(plainFile, "data"));

        const Bytes bytes = saved(set, 100);
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
        EXPECT_EQ(support::getU64(bytes, 20), bytes.size() - 8) << "ds64 RIFF size";
        EXPECT_EQ(support::getU64(bytes, 20 + 8), 800u) << "ds64 data size";
        EXPECT_EQ(support::getU64(bytes, 20 + 16), 100u) << "ds64 sample count";
        EXPECT_EQ(idAt(bytes, "iXML") > idAt(bytes, "data"), oddIxml);
        EXPECT_GT(idAt(bytes, "cart"), idAt(bytes, "data"));
        const WaveFile out = support::fromBytes("out.wav", bytes);
        EXPECT_EQ(support::memoryBytes(out, out.data.ranges()),
                  support::memoryBytes(support::fromBytes("p.wav", plainFile),
                                       support::fromBytes("p.wav", plainFile).data.ranges()));
        EXPECT_EQ(support::memoryBytes(out, support::bodyOf(out, "iXML")),
                  support::asBytes(*set.ixml()));
        EXPECT_EQ(support::memoryBytes(out, support::bodyOf(out, "cart")), cart);
        EXPECT_EQ(out.fact.sampleLength, 100u);
    }
    EXPECT_EQ(ixmlParities.size(), 2u) << "an odd and an even rewritten iXML";
}

// Refusals: the entry named and what differs, the set as it was.
struct RefusalCase {
    std::string name;
    Bytes first;
    Bytes entry;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes fileOf(const Format& format, std::size_t frames = 4) {
    return WavBuilder().fmt(format).data(support::samples(frames * format.align())).bytes();
}

Format withRate(Format format, std::uint32_t rate) {
    format.rate = rate;
    return format;
}

class ChannelRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ChannelRefusalTest, RefusesTheEntryWithTheReason) {
    const RefusalCase& c = GetParam();
    ChannelSet set;
    set.add(support::fromBytes("first.wav", c.first));
    const Bytes before = saved(set);
    try {
        set.add(support::fromBytes("entry.wav", c.entry));
        FAIL() << "not refused";
    } catch (const wave::JoinError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(set.parts().size(), 1u);
    EXPECT_EQ(saved(set), before);
}

const Bytes mono24 = fileOf(plain(1, 1, 24));

Format adpcm() {
    Format format{.tag = 0x11, .channels = 1, .rate = 48000, .bits = 4, .blockAlign = 256};
    format.extra = Bytes{0xF9, 0x01};
    return format;
}

Format wideFrame() {
    // 21845 channels of 3 bytes: a frame of 65535 bytes, the most a header holds.
    Format format = plain(1, 1, 24);
    format.channels = 21845;
    return format;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ChannelRefusalTest,
    testing::Values(
        RefusalCase{"BlockCodec", mono24, fileOf(adpcm(), 1),
                    "Can't combine channels of format tag 0x0011: only PCM, float, A-law and "
                    "mu-law samples can be put side by side"},
        RefusalCase{"OtherSubFormat", mono24, fileOf(extensible(1, 24, 24, 0x55)),
                    "Can't combine channels of EXTENSIBLE sub-format 0x0055: only PCM, float, "
                    "A-law and mu-law samples can be put side by side"},
        RefusalCase{"SampleRate", mono24, fileOf(withRate(plain(1, 1, 24), 44100)),
                    "Can't combine channels of different sample rates (44100 Hz; the first has "
                    "48000 Hz)"},
        RefusalCase{"SampleSize", mono24, fileOf(plain(1, 1, 16)),
                    "Can't combine channels of different sample sizes (16 bits; the first has 24 "
                    "bits)"},
        RefusalCase{"ValidBits", mono24, fileOf(extensible(1, 24, 20)),
                    "Can't combine channels of different valid bits (20 bits; the first has 24 "
                    "bits)"},
        RefusalCase{"MoreValidBitsThanTheSampleHolds", mono24, fileOf(extensible(1, 16, 20)),
                    "Can't combine channels of 20 valid bits in samples of 16"},
        RefusalCase{"FloatAndPcm", fileOf(plain(1, 1, 32)), fileOf(plain(3, 1, 32)),
                    "Can't combine channels of different sample formats (float; the first has "
                    "PCM)"},
        RefusalCase{
            "BlockAlignment", mono24,
            fileOf(Format{.tag = 1, .channels = 2, .rate = 48000, .bits = 24, .blockAlign = 8}),
            "Can't combine channels whose block alignment (8 bytes) is not 2 channels of "
            "3 bytes"},
        RefusalCase{"FramePastTheField", fileOf(wideFrame(), 0), mono24,
                    "Can't combine channels past a WAV header's fields: a frame of 65538 bytes (at "
                    "most 65535)"},
        RefusalCase{"ByteRatePastTheField", fileOf(withRate(plain(3, 4, 64), 100'000'000), 0),
                    fileOf(withRate(plain(3, 2, 64), 100'000'000), 0),
                    "Can't combine channels past a WAV header's fields: 4800000000 bytes a second "
                    "(at most 4294967295)"}));

TEST(ChannelRefusal, AFirstEntryOfABlockCodecIsRefusedToo) {
    ChannelSet set;
    EXPECT_THROW(set.add(support::fromBytes("a.wav", fileOf(adpcm(), 1))), wave::JoinError);
    EXPECT_TRUE(set.parts().empty());
}

// The metadata: bext from the first entry, loudness "not used" once others' channels are in;
// its cue points; the take's identity compared.
TEST(ChannelMetadata, KeepsTheFirstEntrysBextAndCuePointsAndComparesTheTake) {
    const Format mono = plain(1, 1, 16);
    const Bytes bext = support::bextBody(1000, 2);
    const Bytes cue = support::cueBody({{1, 5, 5}});
    const Bytes first = WavBuilder()
                            .fmt(mono)
                            .chunk("bext", bext)
                            .chunk("iXML", support::ixmlBody("1", "2", "FAMILY-A", "A"))
                            .data(support::samples(20))
                            .chunk("cue ", cue)
                            .bytes();
    ChannelSet set;
    set.add(support::fromBytes("a.wav", first));
    const WaveFile alone = support::fromBytes("out.wav", saved(set));
    EXPECT_EQ(support::memoryBytes(alone, support::bodyOf(alone, "bext")), bext)
        << "one entry's loudness holds";

    const ChannelSet::AddFindings sameTake = set.add(
        support::fromBytes("b.wav", WavBuilder()
                                        .fmt(mono)
                                        .chunk("bext", support::bextBody(1000, 2))
                                        .chunk("iXML", support::ixmlBody("1", "2", "FAMILY-A", "B"))
                                        .data(support::samples(20, 2))
                                        .bytes()));
    EXPECT_FALSE(sameTake.otherFamily);
    EXPECT_FALSE(sameTake.otherTimeReference);
    const ChannelSet::AddFindings otherTake = set.add(
        support::fromBytes("c.wav", WavBuilder()
                                        .fmt(mono)
                                        .chunk("bext", support::bextBody(2000, 2))
                                        .chunk("iXML", support::ixmlBody("1", "3", "FAMILY-B", "A"))
                                        .data(support::samples(20, 3))
                                        .chunk("cue ", cue)
                                        .bytes()));
    EXPECT_EQ(otherTake.otherFamily,
              std::make_pair(std::string("FAMILY-B"), std::string("FAMILY-A")));
    EXPECT_EQ(otherTake.otherTimeReference,
              std::make_pair(std::uint64_t{2000}, std::uint64_t{1000}));
    EXPECT_EQ(otherTake.markersLeftOut, 1u);

    const WaveFile out = support::fromBytes("out.wav", saved(set));
    Bytes expectedBext = bext;
    for (std::size_t i = 412; i < 422; i += 2) {
        expectedBext[i] = 0xFF;
        expectedBext[i + 1] = 0x7F;
    }
    EXPECT_EQ(support::memoryBytes(out, support::bodyOf(out, "bext")), expectedBext);
    ASSERT_EQ(out.markers.points.size(), 1u);
    EXPECT_EQ(out.markers.points[0].position, 5u);
    EXPECT_EQ(out.lastPart.timeReference, 1000u);
}

// The iXML: the first entry's document with every output channel listed, named from each
// entry's own list or its file's name, and no file set.
TEST(ChannelMetadata, ListsEveryChannelInTheFirstEntrysIxml) {
    const std::string document =
        "<BWFXML>\n<TAKE>2</TAKE>\n<FILE_SET><FAMILY_UID>F</FAMILY_UID></FILE_SET>\n"
        "<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX>"
        "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>BOOM</NAME><FUNCTION>M</FUNCTION></TRACK>"
        "</TRACK_LIST>\n</BWFXML>\n";
    // A stereo entry whose list gives its tracks out of order, the right one without a name.
    const std::string stereoDocument =
        "<BWFXML><TRACK_LIST><TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
        "<CHANNEL_INDEX>8</CHANNEL_INDEX></TRACK><TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
        "<CHANNEL_INDEX>7</CHANNEL_INDEX><NAME>MIX L</NAME></TRACK></TRACK_LIST></BWFXML>";
    ChannelSet set;
    const ChannelSet::AddFindings first =
        set.add(support::fromBytes("a.wav", WavBuilder()
                                                .fmt(plain(1, 1, 24))
                                                .chunk("iXML", support::asBytes(document))
                                                .data(support::samples(6))
                                                .bytes()));
    set.add(support::fromBytes("dir/MIX & more.wav",
                               WavBuilder()
                                   .fmt(plain(1, 2, 24))
                                   .chunk("iXML", support::asBytes(stereoDocument))
                                   .data(support::samples(12))
                                   .bytes()));
    set.add(support::fromBytes("lav.take.wav", fileOf(plain(1, 1, 24), 2)));
    EXPECT_FALSE(first.ixmlLeftOut);
    const std::string expected =
        "<BWFXML>\n<TAKE>2</TAKE>\n<TRACK_LIST>\n<TRACK_COUNT>4</TRACK_COUNT>\n"
        "<TRACK>\n<CHANNEL_INDEX>3</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>\n"
        "<NAME>BOOM</NAME>\n<FUNCTION>M</FUNCTION>\n</TRACK>\n"
        "<TRACK>\n<CHANNEL_INDEX>7</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>\n"
        "<NAME>MIX L</NAME>\n</TRACK>\n"
        "<TRACK>\n<CHANNEL_INDEX>8</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX>\n"
        "<NAME>MIX &amp; more</NAME>\n</TRACK>\n"
        "<TRACK>\n<CHANNEL_INDEX>4</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX>\n"
        "<NAME>lav.take</NAME>\n</TRACK>\n</TRACK_LIST>\n</BWFXML>\n";
    EXPECT_EQ(set.ixml(), expected);
    const WaveFile out = support::fromBytes("out.wav", saved(set));
    EXPECT_EQ(support::memoryBytes(out, support::bodyOf(out, "iXML")), support::asBytes(expected));
}

TEST(ChannelMetadata, LeavesOutAnIxmlThatCannotBeRewrittenAndSaysWhy) {
    ChannelSet set;
    const ChannelSet::AddFindings found =
        set.add(support::fromBytes("a.wav", WavBuilder()
                                                .fmt(plain(1, 1, 16))
                                                .chunk("iXML", support::asBytes("<BWFXML><!-- x"))
                                                .data(support::samples(6))
                                                .bytes()));
    ASSERT_TRUE(found.ixmlLeftOut);
    EXPECT_EQ(driver::text::ixmlLeftOutReason(*found.ixmlLeftOut),
              "it cannot be rewritten (a comment is not closed at byte 8)");
    EXPECT_FALSE(set.ixml());
    EXPECT_TRUE(support::bodyOf(support::fromBytes("out.wav", saved(set)), "iXML").empty());
}

TEST(ChannelMetadata, LeavesOutAnIxmlTooLargeToRewrite) {
    std::string document =
        "<BWFXML><NOTE>" + std::string(wave::ixmlScanLimit, 'x') + "</NOTE></BWFXML>";
    ChannelSet set;
    const ChannelSet::AddFindings found =
        set.add(support::fromBytes("a.wav", WavBuilder()
                                                .fmt(plain(1, 1, 16))
                                                .chunk("iXML", support::asBytes(document))
                                                .data(support::samples(6))
                                                .bytes()));
    ASSERT_TRUE(found.ixmlLeftOut);
    EXPECT_EQ(driver::text::ixmlLeftOutReason(*found.ixmlLeftOut),
              "its 1048606 bytes are more than the 1048576 that are rewritten");
    EXPECT_FALSE(set.ixml());
}

TEST(ScatterFrames, CopiesEachWidthIntoItsColumn) {
    for (std::size_t width : {1, 2, 3, 4, 5, 6, 8, 12}) {
        const std::size_t frames = 7;
        const std::size_t stride = width + 3;
        const Bytes in = support::samples(frames * width, static_cast<std::uint32_t>(width));
        Bytes out(frames * stride, 0xEE);
        wave::scatterFrames(out.data() + 1, stride, in.data(), frames, width);
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t b = 0; b < stride; ++b) {
                const bool inColumn = b >= 1 && b < 1 + width;
                EXPECT_EQ(out[f * stride + b], inColumn ? in[f * width + b - 1] : 0xEE)
                    << "width " << width << " frame " << f << " byte " << b;
            }
        }
    }
}

// The driver with --channels, over files in memory.
struct RunResult {
    int status;
    std::string printed;
    std::string warnings;
    std::optional<Bytes> output;
};

RunResult runChannels(support::MemoryFileSystem& files, const std::string& playlist,
                      std::vector<std::string> options = {"--channels"}) {
    files.put("list.txt", playlist);
    support::CapturingConsole console;
    options.push_back("list.txt");
    options.push_back("out.wav");
    const int status = driver::run(options, files, console);
    return {status, console.printed, console.warnings, files.contents("out.wav")};
}

const Format mono16 = plain(1, 1, 16);

void putMono(support::MemoryFileSystem& files, const std::string& name, std::size_t frames,
             std::uint32_t seed) {
    files.put(name, WavBuilder().fmt(mono16).data(support::samples(2 * frames, seed)).bytes());
}

TEST(ChannelsRun, PrintsALinePerEntryAndWarnsOfPaddingAtTheEnd) {
    support::MemoryFileSystem files;
    putMono(files, "a.wav", 10, 1);
    putMono(files, "b.wav", 6, 2);
    files.put("x.wav", fileOf(plain(1, 1, 24)));
    putMono(files, "c.wav", 10, 3);
    const RunResult run = runChannels(files, "a.wav\nb.wav\nx.wav\nc.wav\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed,
              "Concatting file b.wav: ok.\n"
              "Concatting file x.wav: error: Can't combine channels of different sample sizes (24 "
              "bits; the first has 16 bits)\n"
              "Concatting file c.wav: ok.\n");
    EXPECT_EQ(run.warnings,
              "warning: b.wav: its 6 frames are padded with 4 frames of silence to the 10 frames "
              "of the longest entry\n");
    ASSERT_TRUE(run.output);
    EXPECT_EQ(support::fromBytes("out.wav", *run.output).format.channels, 3u);
}

TEST(ChannelsRun, WritesTheSameBytesToStandardOutputWithTheLinesOnStandardError) {
    support::MemoryFileSystem files;
    putMono(files, "a.wav", 10, 1);
    putMono(files, "b.wav", 7, 2);
    const RunResult toFile = runChannels(files, "a.wav\nb.wav\n");
    ASSERT_EQ(toFile.status, 0);
    files.put("list.txt", "a.wav\nb.wav\n");
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({"--channels", "list.txt", "-"}, files, console), 0);
    EXPECT_EQ(files.standardOutput, toFile.output);
    EXPECT_EQ(console.printed, "");
    EXPECT_EQ(console.warnings,
              "Concatting file b.wav: ok.\n"
              "warning: b.wav: its 7 frames are padded with 3 frames of silence to the 10 frames "
              "of the longest entry\n");
}

// The names in the lines and the padding warning are shown escaped; --dry-run says the same and
// writes nothing.
TEST(ChannelsRun, ShowsNamesEscapedAndADryRunWritesNothing) {
    support::MemoryFileSystem files;
    putMono(files, "a\x1B[2J.wav", 10, 1);
    putMono(files, "b\x7F\xFF.wav", 6, 2);
    const std::string playlist = "a\x1B[2J.wav\nb\x7F\xFF.wav\n";
    const std::string printed = "Concatting file b\\x7F\\xFF.wav: ok.\n";
    const std::string warnings =
        "warning: b\\x7F\\xFF.wav: its 6 frames are padded with 4 frames of silence to the 10 "
        "frames of the longest entry\n";
    const RunResult dry = runChannels(files, playlist, {"--dry-run", "--channels"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.printed, printed);
    EXPECT_EQ(dry.warnings, warnings);
    EXPECT_FALSE(dry.output);
    const RunResult run = runChannels(files, playlist);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, printed);
    EXPECT_EQ(run.warnings, warnings);
    EXPECT_TRUE(run.output);
}

TEST(ChannelsRun, StrictFailsARunThatRefusedAnEntry) {
    support::MemoryFileSystem files;
    putMono(files, "a.wav", 10, 1);
    files.put("x.wav", fileOf(plain(1, 1, 24)));
    files.put("out.wav", Bytes{'o', 'l', 'd'});
    const RunResult run = runChannels(files, "a.wav\nx.wav\n", {"--strict", "--channels"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.printed,
              "Concatting file x.wav: error: Can't combine channels of different sample sizes (24 "
              "bits; the first has 16 bits)\n"
              "error: out.wav: 1 entry refused; nothing was written (--strict)\n");
    EXPECT_EQ(run.output, (Bytes{'o', 'l', 'd'}));
}

TEST(ChannelsRun, AFirstEntryThatCannotBeAChannelFileFailsTheRun) {
    support::MemoryFileSystem files;
    files.put("a.wav", fileOf(adpcm(), 1));
    putMono(files, "b.wav", 10, 1);
    const RunResult run = runChannels(files, "a.wav\nb.wav\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.printed,
              "error: a.wav: Can't combine channels of format tag 0x0011: only PCM, float, A-law "
              "and mu-law samples can be put side by side\n");
    EXPECT_FALSE(run.output);
}

TEST(ChannelsRun, RefusesAFileGivenTwiceAndSaysWhatIsNotOfTheTake) {
    support::MemoryFileSystem files;
    const Bytes iA = support::ixmlBody("1", "2", "FAMILY-A", "A");
    files.put("a.wav", WavBuilder()
                           .fmt(mono16)
                           .chunk("bext", support::bextBody(48000))
                           .chunk("iXML", iA)
                           .data(support::samples(20, 1))
                           .bytes());
    files.put("b.wav", WavBuilder()
                           .fmt(mono16)
                           .chunk("bext", support::bextBody(96000))
                           .chunk("iXML", support::ixmlBody("1", "3", "FAMILY-B", "A"))
                           .data(support::samples(20, 2))
                           .bytes());
    const RunResult run = runChannels(files, "a.wav\nb.wav\na.wav\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed,
              "Concatting file b.wav: ok.\n"
              "Concatting file a.wav: error: Can't combine channels of one file twice: it is the "
              "file of a.wav\n");
    EXPECT_EQ(run.warnings,
              "warning: b.wav: not a channel file of the first entry's take (its iXML FAMILY_UID "
              "is FAMILY-B, the first's FAMILY-A; its bext TimeReference is 96000, the first's "
              "48000); its channels are combined as given\n");
}

// The first entry's other chunks as a join treats them: with later channels beside its own, those
// that stay true (LIST/INFO, cart) are carried with their bytes on their side of the samples, and
// those that describe its samples alone (PEAK, chna) are left out with one warning naming it
// escaped; padding goes unsaid, its cue points and labels stay but those past its end. Its channels
// alone keep every chunk but the padding, unless a partial frame of it is cut. A later entry's
// chunks are never carried.
TEST(ChannelsRun, TreatsTheFirstEntrysOtherChunksAsAJoinDoes) {
    const Bytes info = support::ffmpegInfoList();
    const Bytes cart = support::asBytes("0101radio cut");  // odd-sized: its pad byte is checked
    const Bytes peak(24, 3);
    const Bytes chna(44, 5);
    // Its second cue point lies past its 10 frames: a join leaves it out.
    const Bytes cue = support::cueBody({{1, 5, 5}, {2, 50, 50}});
    const Bytes keptCue = support::cueBody({{1, 5, 5}});
    const Bytes adtl = support::adtlBody({support::cueLabel("labl", 1, "take start")});
    Bytes otherInfo = support::asBytes("INFOINAM");
    support::putU32(otherInfo, 4);
    otherInfo.insert(otherInfo.end(), {'b', 'e', 'e', 0});
    support::MemoryFileSystem files;
    files.put("a\x1B[2J.wav", WavBuilder()
                                  .fmt(mono16)
                                  .chunk("JUNK", Bytes(12))
                                  .chunk("LIST", info)
                                  .chunk("PEAK", peak)
                                  .chunk("bext", support::bextBody(1000))
                                  .data(support::samples(20, 1))
                                  .chunk("cart", cart)
                                  .chunk("chna", chna)
                                  .chunk("cue ", cue)
                                  .chunk("LIST", adtl)
                                  .bytes());
    files.put("b.wav", WavBuilder()
                           .fmt(mono16)
                           .chunk("LIST", otherInfo)
                           .chunk("umid", Bytes(32, 7))
                           .data(support::samples(20, 2))
                           .chunk("cart", support::asBytes("0101other"))
                           .bytes());
    files.put("x.wav", fileOf(plain(1, 1, 24)));
    // Alone, but its samples cut to whole frames: its peaks no longer hold.
    files.put("cut.wav", WavBuilder()
                             .fmt(mono16)
                             .chunk("PEAK", peak)
                             .data(support::samples(21, 3))
                             .chunk("cart", cart)
                             .bytes());
    struct Row {
        std::string playlist;
        std::string printed;
        std::string warnings;
        std::vector<std::pair<std::string, Bytes>> chunks;  // fmt and data as their ids alone
    };
    // With no iXML in any entry, one of its own lists the two channels after the bext.
    const Bytes trackList = support::asBytes(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n"
        "<TRACK_LIST>\n<TRACK_COUNT>2</TRACK_COUNT>\n<TRACK>\n<CHANNEL_INDEX>1</CHANNEL_INDEX>\n"
        "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>\n<NAME>a?[2J</NAME>\n</TRACK>\n<TRACK>\n"
        "<CHANNEL_INDEX>2</CHANNEL_INDEX>\n<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>\n<NAME>b</NAME>\n"
        "</TRACK>\n</TRACK_LIST>\n</BWFXML>\n");
    const std::vector<std::pair<std::string, Bytes>> joined = {
        {"fmt ", {}},        {"bext", support::bextBody(1000)},
        {"iXML", trackList}, {"LIST", info},
        {"data", {}},        {"cart", cart},
        {"cue ", keptCue},   {"LIST", adtl}};
    const std::vector<std::pair<std::string, Bytes>> alone = {
        {"fmt ", {}},   {"bext", support::bextBody(1000)},
        {"LIST", info}, {"PEAK", peak},
        {"data", {}},   {"cart", cart},
        {"chna", chna}, {"cue ", cue},
        {"LIST", adtl}};
    const Row rows[] = {
        {"a\x1B[2J.wav\nb.wav\n", "Concatting file b.wav: ok.\n",
         "warning: a\\x1B[2J.wav: 1 cue point is left out (past the end of its samples)\n"
         "warning: a\\x1B[2J.wav: its \"PEAK\" and \"chna\" chunks are left out (they would not "
         "hold for the joined recording)\n",
         joined},
        {"a\x1B[2J.wav\n", "", "", alone},
        {"a\x1B[2J.wav\nx.wav\n",
         "Concatting file x.wav: error: Can't combine channels of different sample sizes (24 "
         "bits; the first has 16 bits)\n",
         "", alone},
        {"cut.wav\n",
         "",
         "warning: cut.wav: the last 1 bytes of its samples (less than one sample frame) are left "
         "out\nwarning: cut.wav: its \"PEAK\" chunk is left out (it would not hold for the joined "
         "recording)\n",
         {{"fmt ", {}}, {"data", {}}, {"cart", cart}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.playlist);
        const RunResult run = runChannels(files, row.playlist);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.printed, row.printed);
        EXPECT_EQ(run.warnings, row.warnings);
        ASSERT_TRUE(run.output);
        std::vector<e2e::ChunkInfo> walked;
        ASSERT_TRUE(e2e::walkRiff(*run.output, walked));
        std::vector<std::pair<std::string, Bytes>> chunks;
        for (const e2e::ChunkInfo& chunk : walked) {
            const auto body =
                run.output->begin() + static_cast<std::ptrdiff_t>(chunk.payloadOffset);
            chunks.emplace_back(chunk.id, chunk.id == "fmt " || chunk.id == "data"
                                              ? Bytes{}
                                              : Bytes(body, body + chunk.size));
        }
        EXPECT_EQ(chunks, row.chunks);
    }
}

TEST(ChannelsRun, AnEntryChangedAfterItWasReadFailsTheSave) {
    support::MemoryFileSystem files;
    putMono(files, "a.wav", 10, 1);
    putMono(files, "b.wav", 10, 2);
    putMono(files, "c.wav", 10, 3);
    files.beforeOpen["c.wav"] = [&files] { putMono(files, "b.wav", 10, 2); };
    const RunResult run = runChannels(files, "a.wav\nb.wav\nc.wav\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.printed,
              "Concatting file b.wav: ok.\nConcatting file c.wav: ok.\n"
              "error: out.wav: b.wav changed after it was read\n");
    EXPECT_FALSE(run.output);
}

// An entry closed after loading whose file is replaced before its iXML is read for the track
// names: refused on its line, the set as it was.
TEST(ChannelsRun, AnEntryReplacedBeforeItsIxmlIsReadIsRefused) {
    support::MemoryFileSystem files;
    files.openLimit = wave::descriptorReserve;
    const auto withIxml = [](std::uint32_t seed) {
        return WavBuilder()
            .fmt(mono16)
            .chunk("iXML", support::ixmlBody("1", "2"))
            .data(support::samples(20, seed))
            .bytes();
    };
    files.put("a.wav", withIxml(1));
    files.put("b.wav", withIxml(2));
    putMono(files, "c.wav", 10, 3);
    auto opens = std::make_shared<int>(0);
    files.beforeOpen["b.wav"] = [&files, opens] {
        if (++*opens == 2)
            files.replace("b.wav", WavBuilder().fmt(mono16).data(support::samples(20, 4)).bytes());
    };
    const RunResult run = runChannels(files, "a.wav\nb.wav\nc.wav\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed,
              "Concatting file b.wav: error: b.wav changed after it was read\n"
              "Concatting file c.wav: ok.\n");
    ASSERT_TRUE(run.output);
    const WaveFile out = support::fromBytes("out.wav", *run.output);
    EXPECT_EQ(out.format.channels, 2u);
    const Bytes ixmlBytes = support::memoryBytes(out, support::bodyOf(out, "iXML"));
    const std::string ixml(ixmlBytes.begin(), ixmlBytes.end());
    EXPECT_NE(ixml.find("<TRACK_COUNT>2</TRACK_COUNT>"), std::string::npos) << ixml;
}

// A thousand entries, most of them closed after loading and opened again for every block: the
// output holds each one's samples in its channel.
TEST(ChannelsRun, AThousandEntriesBeyondTheDescriptorsHeld) {
    support::MemoryFileSystem files;
    files.openLimit = 100;
    std::string playlist;
    constexpr std::size_t entries = 1000;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = entryName(i);
        putMono(files, name, 3, static_cast<std::uint32_t>(i + 1));
        playlist += name + "\n";
    }
    const RunResult run = runChannels(files, playlist);
    ASSERT_EQ(run.status, 0) << run.printed;
    EXPECT_EQ(run.warnings, "");
    ASSERT_TRUE(run.output);
    const WaveFile out = support::fromBytes("out.wav", *run.output);
    EXPECT_EQ(out.format.channels, entries);
    EXPECT_EQ(out.format.formatTag, 0xFFFE);
    const Bytes data = support::memoryBytes(out, out.data.ranges());
    ASSERT_EQ(data.size(), 3 * 2 * entries);
    for (std::size_t i = 0; i < entries; i += 97) {
        const Bytes own = support::samples(6, static_cast<std::uint32_t>(i + 1));
        for (std::size_t f = 0; f < 3; ++f) {
            EXPECT_EQ(data[f * 2 * entries + 2 * i], own[2 * f]) << "entry " << i;
            EXPECT_EQ(data[f * 2 * entries + 2 * i + 1], own[2 * f + 1]) << "entry " << i;
        }
    }
    EXPECT_EQ(files.openInputs(), 0u);
}

// The take's metadata when the first entry lacks it, and the channels of a take: files as channel
// recorders write them, each a bext TimeReference and an iXML document (FILE_SET, TRACK_LIST) at
// will.
struct ChannelFileRecipe {
    std::string name;
    std::optional<std::uint64_t> timeReference = {};
    std::string ixml = {};  // none where empty
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::size_t frames = 10;
    std::uint16_t bextVersion = 1;
};

Bytes channelSamples(const ChannelFileRecipe& recipe, std::uint32_t seed) {
    return support::samples(recipe.frames * recipe.channels * (recipe.bits / 8u), seed);
}

Bytes channelFile(const ChannelFileRecipe& recipe, std::uint32_t seed) {
    WavBuilder builder;
    builder.fmt(Format{.channels = recipe.channels, .rate = 48000, .bits = recipe.bits});
    if (recipe.timeReference)
        builder.chunk("bext", support::bextBody(*recipe.timeReference, recipe.bextVersion));
    if (!recipe.ixml.empty())
        builder.chunk("iXML", support::asBytes(recipe.ixml));
    return builder.data(channelSamples(recipe, seed)).bytes();
}

// A channel file's iXML: a NOTE that tells documents apart, its FILE_SET where family is given,
// and a TRACK_LIST of a TRACK for each of inputs (CHANNEL_INDEX, and the NAME "In" + it).
std::string channelIxml(const std::string& note, const std::string& family,
                        const std::string& index, const std::vector<std::string>& inputs) {
    std::string xml = "<BWFXML><NOTE>" + note + "</NOTE>";
    if (!family.empty()) {
        xml += "<FILE_SET><FAMILY_UID>" + family + "</FAMILY_UID><FILE_SET_INDEX>" + index +
               "</FILE_SET_INDEX></FILE_SET>";
    }
    if (!inputs.empty()) {
        xml += "<TRACK_LIST><TRACK_COUNT>" + std::to_string(inputs.size()) + "</TRACK_COUNT>";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            xml += "<TRACK><CHANNEL_INDEX>" + inputs[i] + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" +
                   std::to_string(i + 1) + "</INTERLEAVE_INDEX><NAME>In" + inputs[i] +
                   "</NAME></TRACK>";
        }
        xml += "</TRACK_LIST>";
    }
    return xml + "</BWFXML>";
}

// Puts each file and runs --channels (with options) over them in order.
RunResult runChannelFiles(const std::vector<ChannelFileRecipe>& recipes,
                          std::vector<std::string> options = {"--channels"}) {
    support::MemoryFileSystem files;
    std::string playlist;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        files.put(recipes[i].name, channelFile(recipes[i], static_cast<std::uint32_t>(i + 1)));
        playlist += recipes[i].name + "\n";
    }
    return runChannels(files, playlist, std::move(options));
}

// The tracks an output's iXML lists: "CHANNEL_INDEX/INTERLEAVE_INDEX/NAME;" each.
std::string listedTracks(const std::string& ixml) {
    const std::regex track(
        "<CHANNEL_INDEX>([^<]*)</CHANNEL_INDEX>\\s*<INTERLEAVE_INDEX>([^<]*)</INTERLEAVE_INDEX>"
        "\\s*<NAME>([^<]*)</NAME>");
    std::string tracks;
    for (auto it = std::sregex_iterator(ixml.begin(), ixml.end(), track);
         it != std::sregex_iterator(); ++it) {
        tracks += (*it)[1].str() + "/" + (*it)[2].str() + "/" + (*it)[3].str() + ";";
    }
    return tracks;
}

std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The samples of the entries taken, side by side (each taken recipe with its place's seed).
Bytes takenSideBySide(const std::vector<ChannelFileRecipe>& recipes,
                      const std::vector<std::size_t>& taken) {
    std::size_t frames = 0;
    for (std::size_t i : taken) frames = std::max(frames, recipes[i].frames);
    Bytes out;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t i : taken) {
            const Bytes own = channelSamples(recipes[i], static_cast<std::uint32_t>(i + 1));
            const std::size_t width = recipes[i].channels * (recipes[i].bits / 8u);
            for (std::size_t b = 0; b < width; ++b)
                out.push_back(f < recipes[i].frames ? own[f * width + b] : 0);
        }
    }
    return out;
}

// The bext and iXML of the first entry that has them: a later entry's said, on its line, where
// the output's is not the first entry's; an iXML that cannot be rewritten passed over with its
// warning; and where no entry has one, a document of the output's own that lists the channels.
TEST(ChannelMetadata, TakesTheBextAndIxmlOfTheFirstEntryThatHasThem) {
    const std::string docB = channelIxml("B", "", "", {"2"});
    const std::string docD = channelIxml("D", "", "", {"4"});
    const std::string broken = "<BWFXML><!-- x";
    // The entries: a.wav an editor's export with neither; b.wav a version 2 bext and an iXML;
    // c.wav a version 1 bext alone; d.wav an iXML alone; x.wav an iXML that cannot be walked;
    // y.wav both, but of 24-bit samples (refused); f.wav both.
    const std::vector<ChannelFileRecipe> all = {
        {"a.wav"},
        {"b.wav", 1000, docB, 1, 16, 10, 2},
        {"c.wav", 1000},
        {"d.wav", std::nullopt, docD},
        {"x.wav", std::nullopt, broken},
        {"y.wav", 1000, channelIxml("Y", "", "", {"9"}), 1, 24},
        {"f.wav", 1000, channelIxml("F", "", "", {"6"}), 1, 16, 10, 2},
    };
    const auto recipe = [&](const std::string& name) {
        return *std::find_if(all.begin(), all.end(),
                             [&](const ChannelFileRecipe& s) { return s.name == name; });
    };
    const std::string xLeftOut =
        "warning: x.wav: its iXML chunk is left out: it cannot be rewritten (a comment is not "
        "closed at byte 8)\n";
    const auto bextFrom = [](const std::string& entry) {
        return "warning: out.wav: its bext chunk is " + entry + "'s: no entry before it has one\n";
    };
    const auto ixmlFrom = [](const std::string& entry) {
        return "warning: out.wav: its iXML chunk is built on " + entry +
               "'s: no entry before it has one that can be rewritten\n";
    };
    struct Row {
        std::vector<std::string> entries;
        std::string screen;  // the lines and warnings in order
        std::string bextOf;  // the entry whose bext the output has; empty for none
        std::string ixmlOf;  // the NOTE of the document its iXML is built on; "-" for its own
        std::string tracks;  // listedTracks
    };
    const Row rows[] = {
        {{"a.wav", "b.wav"},
         "Concatting file b.wav: ok.\n" + bextFrom("b.wav") + ixmlFrom("b.wav"),
         "b.wav",
         "B",
         "1/1/a;2/2/In2;"},
        {{"a.wav", "c.wav", "d.wav"},
         "Concatting file c.wav: ok.\n" + bextFrom("c.wav") + "Concatting file d.wav: ok.\n" +
             ixmlFrom("d.wav"),
         "c.wav",
         "D",
         "1/1/a;2/2/c;4/3/In4;"},
        {{"c.wav", "d.wav"},
         "Concatting file d.wav: ok.\n" + ixmlFrom("d.wav"),
         "c.wav",
         "D",
         "1/1/c;4/2/In4;"},
        // The first's iXML cannot be walked: the next that can is used.
        {{"x.wav", "a.wav", "b.wav"},
         xLeftOut + "Concatting file a.wav: ok.\nConcatting file b.wav: ok.\n" + bextFrom("b.wav") +
             ixmlFrom("b.wav"),
         "b.wav",
         "B",
         "1/1/x;2/2/a;2/3/In2;"},
        // A later one that cannot be walked is passed over the same way.
        {{"a.wav", "x.wav", "d.wav"},
         "Concatting file x.wav: ok.\n" + xLeftOut + "Concatting file d.wav: ok.\n" +
             ixmlFrom("d.wav"),
         "",
         "D",
         "1/1/a;2/2/x;4/3/In4;"},
        // A refused entry gives nothing.
        {{"a.wav", "y.wav", "b.wav"},
         "Concatting file y.wav: error: Can't combine channels of different sample sizes (24 bits; "
         "the first has 16 bits)\nConcatting file b.wav: ok.\n" +
             bextFrom("b.wav") + ixmlFrom("b.wav"),
         "b.wav",
         "B",
         "1/1/a;2/2/In2;"},
        // The first entry's own, whatever the later ones have.
        {{"f.wav", "b.wav"}, "Concatting file b.wav: ok.\n", "f.wav", "F", "6/1/In6;2/2/In2;"},
        {{"b.wav", "a.wav"}, "Concatting file a.wav: ok.\n", "b.wav", "B", "2/1/In2;2/2/a;"},
        // No iXML in any: the output's own lists the channels, unsaid.
        {{"a.wav", "c.wav"},
         "Concatting file c.wav: ok.\n" + bextFrom("c.wav"),
         "c.wav",
         "-",
         "1/1/a;2/2/c;"},
        {{"a.wav"}, "", "", "", ""},
        {{"x.wav"}, xLeftOut, "", "", ""},
    };
    for (const Row& row : rows) {
        std::vector<ChannelFileRecipe> recipes;
        for (const std::string& name : row.entries) recipes.push_back(recipe(name));
        std::string trace;
        for (const std::string& name : row.entries) trace += name + " ";
        SCOPED_TRACE(trace);
        support::CapturingConsole console;
        support::MemoryFileSystem files;
        std::string playlist;
        for (std::size_t i = 0; i < recipes.size(); ++i) {
            files.put(recipes[i].name, channelFile(recipes[i], static_cast<std::uint32_t>(i + 1)));
            playlist += recipes[i].name + "\n";
        }
        files.put("list.txt", playlist);
        ASSERT_EQ(driver::run({"--channels", "list.txt", "out.wav"}, files, console), 0);
        EXPECT_EQ(console.screen, row.screen);
        const std::optional<Bytes> output = files.contents("out.wav");
        ASSERT_TRUE(output);
        const WaveFile out = support::fromBytes("out.wav", *output);

        std::vector<std::size_t> taken;
        for (std::size_t i = 0; i < recipes.size(); ++i) {
            if (recipes[i].bits == 16)
                taken.push_back(i);
        }
        EXPECT_EQ(support::memoryBytes(out, out.data.ranges()), takenSideBySide(recipes, taken));

        const Bytes bext = support::memoryBytes(out, support::bodyOf(out, "bext"));
        if (row.bextOf.empty()) {
            EXPECT_TRUE(bext.empty());
        } else {
            const ChannelFileRecipe& from = recipe(row.bextOf);
            Bytes expected = support::bextBody(*from.timeReference, from.bextVersion);
            // A version 2 bext's loudness, measured on its own channels, is "not used" beside
            // others.
            if (from.bextVersion >= 2 && taken.size() > 1) {
                for (std::size_t i = 412; i < 422; i += 2) {
                    expected[i] = 0xFF;
                    expected[i + 1] = 0x7F;
                }
            }
            EXPECT_EQ(bext, expected);
            EXPECT_EQ(out.lastPart.timeReference, from.timeReference);
        }
        const std::string ixml = textOf(support::memoryBytes(out, support::bodyOf(out, "iXML")));
        if (row.ixmlOf.empty()) {
            EXPECT_EQ(ixml, "");
        } else if (row.ixmlOf == "-") {
            EXPECT_EQ(ixml.find("<NOTE>"), std::string::npos) << ixml;
            EXPECT_NE(ixml.find("<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n<TRACK_LIST>"),
                      std::string::npos)
                << ixml;
        } else {
            EXPECT_EQ(ixml.find("<BWFXML><NOTE>" + row.ixmlOf + "</NOTE>"), 0u) << ixml;
        }
        EXPECT_EQ(listedTracks(ixml), row.tracks);
        if (!row.tracks.empty()) {
            EXPECT_NE(
                ixml.find("<TRACK_COUNT>" + std::to_string(out.format.channels) + "</TRACK_COUNT>"),
                std::string::npos);
        }
    }
}

// A later entry's bext of odd size is carried as the first's would be: before the samples, or in
// RF64 after them; the iXML of the output's own follows it.
TEST(ChannelMetadata, ACarriedBextOfOddSizeFollowsTheSamplesInRf64) {
    const Bytes bext = support::bextBody(4800, 1, 603);
    ChannelSet set;
    set.add(support::fromBytes("a.wav", fileOf(plain(1, 1, 16), 100)));
    const ChannelSet::AddFindings found =
        set.add(support::fromBytes("b.wav", WavBuilder()
                                                .fmt(plain(1, 1, 16))
                                                .data(support::samples(200, 2))
                                                .chunk("bext", bext)
                                                .bytes()));
    EXPECT_TRUE(found.bextCarried);
    EXPECT_FALSE(found.ixmlCarried);
    // The chunk identifiers in file order; an RF64 data chunk's size is its ds64's.
    const auto ids = [](const Bytes& bytes) {
        std::string list;
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
            std::uint64_t size = support::getU32(bytes, at + 4);
            if (id == "data" && size == 0xFFFFFFFF)
                size = support::getU64(bytes, 28);
            list += id + ",";
            at += 8 + static_cast<std::size_t>(size) + (size & 1);
        }
        return list;
    };
    const Bytes riff = saved(set);
    EXPECT_EQ(ids(riff), "fmt ,bext,iXML,data,");
    const WaveFile out = support::fromBytes("out.wav", riff);
    EXPECT_EQ(support::memoryBytes(out, support::bodyOf(out, "bext")), bext);
    const Bytes rf64 = saved(set, 100);
    ASSERT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
    const std::string expected =
        set.ixml()->size() % 2 == 1 ? "ds64,fmt ,data,bext,iXML," : "ds64,fmt ,iXML,data,bext,";
    EXPECT_EQ(ids(rf64), expected);
    const WaveFile big = support::fromBytes("out.wav", rf64);
    EXPECT_EQ(support::memoryBytes(big, support::bodyOf(big, "bext")), bext);
    EXPECT_EQ(support::memoryBytes(big, big.data.ranges()),
              support::memoryBytes(out, out.data.ranges()));
}

TEST(ChannelOrder, ComparesChannelIndexesAsNumbersWhereBothAreNumbers) {
    struct Row {
        std::string a;
        std::string b;
        bool before;
    };
    const Row rows[] = {
        {"2", "10", true},
        {"10", "2", false},
        {"01", "1", false},
        {"1", "01", false},
        {"007", "10", true},
        {"9", "A", true},
        {"A", "9", false},
        {"A", "B", true},
        {"B", "A", false},
        {"A", "A", false},
        {"1a", "10", false},
        {"10", "1a", true},
        {std::string(40, '9'), "1" + std::string(40, '0'), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(wave::channelIndexBefore(row.a, row.b), row.before) << row.a << " " << row.b;
}

// The channels stay in playlist order; where a family's entries are listed out of the recorder's
// order, one warning for the family says so once every entry is in, giving both orders.
TEST(ChannelOrder, SaysOnceAFamilyIsListedOutOfTheRecordersOrder) {
    const auto file = [](const std::string& name, const std::string& family,
                         std::vector<std::string> inputs, std::uint16_t bits = 16) {
        const std::string index = inputs.empty() ? "Z" : inputs.front();
        ChannelFileRecipe recipe{name, 48000, channelIxml(name, family, index, inputs)};
        recipe.channels = static_cast<std::uint16_t>(std::max<std::size_t>(1, inputs.size()));
        recipe.bits = bits;
        return recipe;
    };
    const auto inputsOf = [](std::initializer_list<int> numbers) {
        std::vector<std::string> inputs;
        for (int n : numbers) inputs.push_back(std::to_string(n));
        return inputs;
    };
    const auto lsOrder = [&](const std::string& take, int count) {
        std::vector<ChannelFileRecipe> files;
        for (int n = 1; n <= count; ++n)
            files.push_back(file(take + "_" + std::to_string(n) + ".wav", "F", inputsOf({n})));
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return files;
    };
    const std::string tail = " (the channels stay in playlist order)\n";
    const auto otherFamily = [](const std::string& entry) {
        return "warning: " + entry +
               ": not a channel file of the first entry's take (its iXML FAMILY_UID is B, the "
               "first's A); its channels are combined as given\n";
    };
    struct Row {
        std::string name;
        std::vector<ChannelFileRecipe> files;
        std::string warnings;
    };
    std::vector<ChannelFileRecipe> lateSwap;
    for (int n = 1; n <= 20; ++n)
        lateSwap.push_back(file("s" + std::to_string(n) + ".wav", "F", inputsOf({n})));
    lateSwap.push_back(file("s22.wav", "F", inputsOf({22})));
    lateSwap.push_back(file("s21.wav", "F", inputsOf({21})));
    const Row rows[] = {
        {"InOrder",
         {file("a.wav", "F", inputsOf({1})), file("b.wav", "F", inputsOf({2})),
          file("c.wav", "F", inputsOf({10}))},
         ""},
        {"TwelveByName", lsOrder("T12", 12),
         "warning: T12_2.wav: channels listed out of the recorder's order: CHANNEL_INDEX 1, 10, "
         "11, 12, 2, 3, 4, 5, 6, 7, 8, 9; the recorder's is 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12" +
             tail},
        // Sixty-four files: twelve of each order are shown, from where they part.
        {"SixtyFourByName", lsOrder("T64", 64),
         "warning: T64_2.wav: channels listed out of the recorder's order: CHANNEL_INDEX 1, 10, "
         "11, 12, 13, 14, 15, 16, 17, 18, 19, 2, ...; the recorder's is 1, 2, 3, 4, 5, 6, 7, 8, 9, "
         "10, 11, 12, ..." +
             tail},
        {"PartingLate", lateSwap,
         "warning: s21.wav: channels listed out of the recorder's order: CHANNEL_INDEX ..., 11, "
         "12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 21; the recorder's is ..., 11, 12, 13, 14, 15, "
         "16, 17, 18, 19, 20, 21, 22" +
             tail},
        // The stereo mix of inputs 1 and 2 listed last, as a Zoom F8's sorts by name.
        {"StereoMixLast",
         {file("Tr1.wav", "F", inputsOf({3})), file("Tr2.wav", "F", inputsOf({4})),
          file("TrL_R.wav", "F", inputsOf({1, 2}))},
         "warning: TrL_R.wav: channels listed out of the recorder's order: CHANNEL_INDEX 3, 4, 1, "
         "2; the recorder's is 1, 2, 3, 4" +
             tail},
        // Other families' entries between a family's do not count; each family has its warning.
        {"FamiliesApart",
         {file("a1.wav", "A", inputsOf({1})), file("b5.wav", "B", inputsOf({5})),
          file("a2.wav", "A", inputsOf({2})), file("b6.wav", "B", inputsOf({6}))},
         otherFamily("b5.wav") + otherFamily("b6.wav")},
        {"TwoFamiliesOutOfOrder",
         {file("a2.wav", "A", inputsOf({2})), file("b3.wav", "B", inputsOf({3})),
          file("b1.wav", "B", inputsOf({1})), file("a1.wav", "A", inputsOf({1}))},
         otherFamily("b3.wav") + otherFamily("b1.wav") +
             "warning: b1.wav: channels listed out of the recorder's order: CHANNEL_INDEX 3, 1; "
             "the recorder's is 1, 3" +
             tail +
             "warning: a1.wav: channels listed out of the recorder's order: CHANNEL_INDEX "
             "2, 1; the recorder's is 1, 2" +
             tail},
        // Inputs that are no numbers compare as text, after the numbers; a long one is cut.
        {"NotNumbers",
         {file("n.wav", "F", inputsOf({7})), file("x.wav", "F", {std::string(40, 'X')}),
          file("b.wav", "F", {"B"})},
         "warning: b.wav: channels listed out of the recorder's order: CHANNEL_INDEX 7, "
         "XXXXXXXXXXXXXXXX..., B; the recorder's is 7, B, XXXXXXXXXXXXXXXX..." +
             tail},
        // Entries of no family, without a CHANNEL_INDEX, or refused are not judged.
        {"NotJudged",
         {file("a3.wav", "", inputsOf({3})), file("b1.wav", "", inputsOf({1})),
          file("f3.wav", "F", inputsOf({3})), file("f0.wav", "F", {}),
          file("f1.wav", "F", inputsOf({1}), 24), file("f4.wav", "F", inputsOf({4}))},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult run = runChannelFiles(row.files);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.warnings, row.warnings);
        if (row.name == "SixtyFourByName") {
            EXPECT_LT(run.warnings.size(), 250u);
        }
        ASSERT_TRUE(run.output);
        // The output lists the channels as the playlist gives them.
        const WaveFile out = support::fromBytes("out.wav", *run.output);
        const std::string tracks =
            listedTracks(textOf(support::memoryBytes(out, support::bodyOf(out, "iXML"))));
        std::string expected;
        std::size_t channel = 0;
        for (const ChannelFileRecipe& recipe : row.files) {
            if (recipe.bits != 16)
                continue;
            const std::vector<wave::IxmlTrack> given = wave::readIxmlFields(recipe.ixml).tracks;
            for (std::size_t c = 0; c < recipe.channels; ++c) {
                ++channel;
                expected += (c < given.size() ? given[c].channelIndex : std::to_string(channel)) +
                            "/" + std::to_string(channel) + "/" +
                            (c < given.size() ? given[c].name
                                              : recipe.name.substr(0, recipe.name.size() - 4)) +
                            ";";
            }
        }
        EXPECT_EQ(tracks, expected);
    }
}

// An entry that starts where an entry of its own channel ends (the same FAMILY_UID and
// FILE_SET_INDEX, refused or not) is the next split of it: refused on its line, never the first.
// One that starts anywhere else is combined as given.
TEST(ChannelSplits, RefusesTheNextSplitOfAnEntrysChannel) {
    constexpr std::uint64_t day = 48000ull * 86400;
    const auto part = [](const std::string& name, const std::string& index,
                         std::uint64_t timeReference, std::uint16_t bits = 16,
                         const std::string& family = "T07") {
        ChannelFileRecipe recipe{name, timeReference,
                                 channelIxml(name, family, index, {index == "" ? "9" : index})};
        recipe.bits = bits;
        return recipe;
    };
    const auto split = [](const std::string& previous) {
        return "error: the next split of " + previous +
               "'s channel (it starts where that one ends), not another channel: join each "
               "channel's splits with --timecode first, then the channels with --channels";
    };
    const auto otherTime = [](const std::string& entry, std::uint64_t time, std::uint64_t first) {
        return "warning: " + entry +
               ": not a channel file of the first entry's take (its bext TimeReference is " +
               std::to_string(time) + ", the first's " + std::to_string(first) +
               "); its channels are combined as given\n";
    };
    struct Row {
        std::string name;
        std::vector<ChannelFileRecipe> files;
        std::string screen;
        std::uint16_t channels;
    };
    const Row rows[] = {
        {"SplitsInLsOrder",
         {part("T07_1_01.wav", "1", 1000), part("T07_1_02.wav", "1", 1010),
          part("T07_1_03.wav", "1", 1020), part("T07_2_01.wav", "2", 1000),
          part("T07_2_02.wav", "2", 1010)},
         "Concatting file T07_1_02.wav: " + split("T07_1_01.wav") +
             "\nConcatting file T07_1_03.wav: " + split("T07_1_02.wav") +
             "\nConcatting file T07_2_01.wav: ok.\nConcatting file T07_2_02.wav: " +
             split("T07_2_01.wav") + "\n",
         2},
        // A refused entry's channel counts.
        {"SplitOfARefusedEntry",
         {part("T07_1_01.wav", "1", 1000), part("T07_2_01.wav", "2", 1000, 24),
          part("T07_2_02.wav", "2", 1010)},
         "Concatting file T07_2_01.wav: error: Can't combine channels of different sample sizes "
         "(24 bits; the first has 16 bits)\nConcatting file T07_2_02.wav: " +
             split("T07_2_01.wav") + "\n",
         1},
        // The first entry names the take; an earlier split listed after it starts elsewhere.
        {"EarlierSplitListedLater",
         {part("T07_1_02.wav", "1", 1010), part("T07_1_01.wav", "1", 1000)},
         "Concatting file T07_1_01.wav: ok.\n" + otherTime("T07_1_01.wav", 1000, 1010),
         2},
        // The same start (a copy), a gap, another channel at the end: combined as given.
        {"NotASplit",
         {part("T07_1_01.wav", "1", 1000), part("copy.wav", "1", 1000),
          part("T07_1_gap.wav", "1", 1011), part("T07_2_02.wav", "2", 1010)},
         "Concatting file copy.wav: ok.\nConcatting file T07_1_gap.wav: ok.\n" +
             otherTime("T07_1_gap.wav", 1011, 1000) + "Concatting file T07_2_02.wav: ok.\n" +
             otherTime("T07_2_02.wav", 1010, 1000),
         4},
        // Past midnight the next split's time starts the day again.
        {"PastMidnight",
         {part("T07_1_01.wav", "1", day - 4), part("T07_1_02.wav", "1", 6)},
         "Concatting file T07_1_02.wav: " + split("T07_1_01.wav") + "\n",
         1},
        // Without a FILE_SET_INDEX or FAMILY_UID a file is no channel of a take.
        {"NoFileSet",
         {part("a.wav", "", 1000), part("b.wav", "", 1010), part("c.wav", "1", 1000, 16, ""),
          part("d.wav", "1", 1010, 16, "")},
         "Concatting file b.wav: ok.\n" + otherTime("b.wav", 1010, 1000) +
             "Concatting file c.wav: ok.\nConcatting file d.wav: ok.\n" +
             otherTime("d.wav", 1010, 1000),
         4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        support::CapturingConsole console;
        support::MemoryFileSystem files;
        std::string playlist;
        for (std::size_t i = 0; i < row.files.size(); ++i) {
            files.put(row.files[i].name,
                      channelFile(row.files[i], static_cast<std::uint32_t>(i + 1)));
            playlist += row.files[i].name + "\n";
        }
        files.put("list.txt", playlist);
        EXPECT_EQ(driver::run({"--channels", "list.txt", "out.wav"}, files, console), 0);
        EXPECT_EQ(console.screen, row.screen);
        ASSERT_TRUE(files.contents("out.wav"));
        EXPECT_EQ(support::fromBytes("out.wav", *files.contents("out.wav")).format.channels,
                  row.channels);
    }
    // A refused split fails --strict as any refused entry does.
    const RunResult strict = runChannelFiles(rows[0].files, {"--strict", "--channels"});
    EXPECT_EQ(strict.status, 2);
    EXPECT_NE(strict.printed.find("error: out.wav: 3 entries refused; nothing was written "
                                  "(--strict)\n"),
              std::string::npos)
        << strict.printed;
    EXPECT_FALSE(strict.output);
}

// A TRACK_LIST that does not fit its file's channels (its TRACK_COUNT, or its TRACKs), and fields
// that are empty, repeated or too long: a warning where the list does not fit, each channel named
// from its own TRACK or after its file, the samples exact. As the first entry and as a later one.
TEST(ChannelMetadata, SaysWhereATrackListDoesNotFitItsChannels) {
    const auto list = [](const std::string& count, const std::string& tracks) {
        return "<BWFXML><TRACK_LIST>" +
               (count.empty() ? std::string() : "<TRACK_COUNT>" + count + "</TRACK_COUNT>") +
               tracks + "</TRACK_LIST></BWFXML>";
    };
    const auto track = [](const std::string& index, const std::string& name) {
        return "<TRACK><CHANNEL_INDEX>" + index + "</CHANNEL_INDEX><NAME>" + name +
               "</NAME></TRACK>";
    };
    const std::string longCount(200, '1');
    struct Row {
        std::string name;
        std::string ixml;
        std::uint16_t channels;
        std::string warning;  // after "warning: m.wav: its iXML TRACK_LIST does not fit its "
        std::string tracks;   // m.wav's in listedTracks, as the first entry
        std::string later;    // and as the second
    };
    const Row rows[] = {
        {"CountAboveTracks", list("2", track("5", "Boom")), 1,
         "1 channel (TRACK_COUNT 2, 1 TRACK); the output lists one TRACK for each channel",
         "5/1/Boom;", "5/2/Boom;"},
        {"OneTrackForTwoChannels", list("1", track("5", "Boom")), 2,
         "2 channels (TRACK_COUNT 1, 1 TRACK); 1 channel is named after its file",
         "5/1/Boom;2/2/m;", "5/2/Boom;3/3/m;"},
        {"MoreTracksThanChannels",
         list("", track("5", "Boom") + track("6", "Lav") + track("7", "Plant")), 1,
         "1 channel (no TRACK_COUNT, 3 TRACKs); the output lists one TRACK for each channel",
         "5/1/Boom;", "5/2/Boom;"},
        {"CountNotANumber", list("two", track("5", "Boom")), 1,
         "1 channel (TRACK_COUNT two, 1 TRACK); the output lists one TRACK for each channel",
         "5/1/Boom;", "5/2/Boom;"},
        {"CountOfAbsurdLength", list(longCount, track("5", "Boom")), 1,
         "1 channel (TRACK_COUNT " + std::string(32, '1') +
             "..., 1 TRACK); the output lists one TRACK for each channel",
         "5/1/Boom;", "5/2/Boom;"},
        {"NoTracks", list("0", ""), 1,
         "1 channel (TRACK_COUNT 0, 0 TRACKs); 1 channel is named after its file", "1/1/m;",
         "2/2/m;"},
        {"CountWithLeadingZero", list("01", track("5", "Boom")), 1, "", "5/1/Boom;", "5/2/Boom;"},
        // Empty fields: the channel's number and the file's name; repeated: the first; a name too
        // long to read: the file's.
        {"EmptyFields", list("1", track("", "")), 1, "", "1/1/m;", "2/2/m;"},
        {"RepeatedFields",
         list("1",
              "<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><CHANNEL_INDEX>4</CHANNEL_INDEX>"
              "<NAME>Boom</NAME><NAME>Lav</NAME></TRACK>"),
         1, "", "3/1/Boom;", "3/2/Boom;"},
        {"NameOfAbsurdLength", list("1", track("3", std::string(300, 'n'))), 1, "", "3/1/m;",
         "3/2/m;"},
        {"EmptyList", list("", ""), 1, "", "1/1/m;", "2/2/m;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChannelFileRecipe misfit{"m.wav", std::nullopt, row.ixml, row.channels};
        const ChannelFileRecipe other{"o.wav", std::nullopt, list("1", track("8", "Other"))};
        const std::string warning =
            row.warning.empty()
                ? ""
                : "warning: m.wav: its iXML TRACK_LIST does not fit its " + row.warning + "\n";
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first" : "later");
            const std::vector<ChannelFileRecipe> recipes =
                first ? std::vector{misfit, other} : std::vector{other, misfit};
            const RunResult run = runChannelFiles(recipes);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.warnings, warning);
            ASSERT_TRUE(run.output);
            const WaveFile out = support::fromBytes("out.wav", *run.output);
            EXPECT_EQ(support::memoryBytes(out, out.data.ranges()),
                      takenSideBySide(recipes, {0, 1}));
            const std::string tracks =
                listedTracks(textOf(support::memoryBytes(out, support::bodyOf(out, "iXML"))));
            EXPECT_EQ(tracks, first
                                  ? row.tracks + "8/" + std::to_string(row.channels + 1) + "/Other;"
                                  : "8/1/Other;" + row.later);
        }
    }
}

}  // namespace
