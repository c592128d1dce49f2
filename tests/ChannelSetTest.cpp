// Recordings put side by side as channels: every sample byte in its place, the silence that pads a
// shorter entry, the format and metadata of the result, and the entries refused with their reason;
// then the driver's lines and warnings for --channels over files in memory.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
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
        set.save(*out, {}, riffLimit);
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
        ASSERT_EQ(out.extraFormat.size(), 22u);
        EXPECT_EQ(out.extraFormat[0] | out.extraFormat[1] << 8, c.validBits);
        EXPECT_EQ(support::getU32(out.extraFormat, 2), 0u) << "a channel mask";
        EXPECT_EQ(out.extraFormat[6] | out.extraFormat[7] << 8, c.subFormat);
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

}  // namespace
