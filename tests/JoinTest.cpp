// Joining recordings and naming the result.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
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

// Writes a WAV file in memory and reads it back, so the tests join recordings that went through
// the real reader. The default format is 16-bit stereo PCM, with blocks of 4 bytes.
WaveFile recording(const Bytes& samples, const Format& format = {},
                   const std::string& name = "a.wav") {
    return support::fromBytes(name, support::pcmWave(samples, format));
}

// The sample bytes of a recording made from memory.
Bytes samplesOf(const WaveFile& wave) {
    // A recording holds ranges, not one block of bytes; this fetches them in order, which is how a
    // joined result can be compared with its parts.
    return support::memoryBytes(wave, wave.data.ranges());
}

// Makes wave's samples size bytes of a buffer of 8, without reading or holding them.
void pretendSamples(WaveFile& wave, std::uint64_t size) {
    // The new SampleData must be in place first, because the buffer is added to its own table. The
    // range then claims size bytes of a buffer of 8, so a recording treated this way may be
    // joined, measured or have its header encoded, but its samples must not be read.
    wave.data = wave::SampleData();
    wave.data.append({wave.data.table().addBuffer(std::make_shared<const Bytes>(8)), 0, size});
}

// The size field of the data chunk whose header ends the bytes a saved file starts with
// (encodeHeader, for a recording that carries no chunk before its samples).
std::uint32_t dataSizeField(const Bytes& header) {
    // The last eight bytes of the header are the chunk's name and its size. Checking the name
    // first makes sure that the four bytes returned really are that size.
    EXPECT_EQ(std::string(header.end() - 8, header.end() - 4), "data");
    return support::getU32(header, header.size() - 4);
}

TEST(Join, AppendsTheRightSamplesUnderTheRightHeaders) {
    const Bytes a = support::samples(400, 1);
    const Bytes b = support::samples(800, 2);
    // The byte rates 1 and 2 are only marks that tell the two headers apart; the result carries 2,
    // the right operand's.
    const WaveFile left = recording(a, {.avgBytesPerSec = 1});
    const WaveFile right = recording(b, {.avgBytesPerSec = 2});
    const WaveFile joined = left.join(right);
    EXPECT_EQ(samplesOf(joined), support::concat({a, b}));
    // 400 + 800 bytes: the size is that of the joined samples, although the header's format comes
    // from the right operand.
    EXPECT_EQ(dataSizeField(support::encodeHeader(joined)), 1200u);
    EXPECT_EQ(joined.format.avgBytesPerSec, 2u);
    // Neither operand changes.
    EXPECT_EQ(samplesOf(left), a);
    EXPECT_EQ(samplesOf(right), b);
}

// A join of a format other than PCM writes a fact chunk with the joined frame count where its
// bytes give it; PCM, plain or extensible, has none, and a format whose frames cannot be counted
// has none and says so.
TEST(Join, FactHoldsTheJoinedFrameCountWhereTheFormatNeedsOne) {
    // Builds the 22 extra bytes of an extensible format: six for the valid bits and channel mask,
    // then the sub-format GUID, whose first two bytes are the tag and whose other fourteen are
    // shared by the standard sub-formats.
    const auto guid = [](std::uint16_t tag) {
        Bytes extra = {24, 0, 3, 0, 0, 0};
        support::putU16(extra, tag);
        const Bytes tail = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        extra.insert(extra.end(), tail.begin(), tail.end());
        return extra;
    };
    // An empty fact has two possible meanings, and countUnknown tells them apart: false where the
    // format needs no frame count, true where the count cannot be worked out.
    struct Case {
        const char* name;
        Format format;
        std::size_t leftBytes;
        std::size_t rightBytes;
        std::optional<std::uint32_t> fact;  // none: no fact chunk
        bool countUnknown;
    };
    // Float: 1608 bytes in frames of 8 make 201. Mu-law stereo: the left's 7 bytes hold 3 whole
    // frames and the right's 6 hold 3 more, so 6. In the ADPCM cases the first two extra bytes
    // give the samples per block: 0xF9, 1 is 505. Mono IMA then has three full blocks, and 12
    // bytes more: a 4-byte header that holds one sample and 8 bytes of two samples each, so 505 *
    // 3 + 1 + 16. Stereo IMA has an 8-byte header and splits the remaining bytes between two
    // channels. The MS header takes 7 bytes and holds two samples.
    const Case cases[] = {
        {"float", {.tag = 3, .bits = 32, .extra = Bytes{}}, 800, 808, 201, false},
        {"A-law", {.tag = 6, .channels = 1, .bits = 8, .extra = Bytes{}}, 7, 5, 12, false},
        {"mu-law, a partial frame left out",
         {.tag = 7, .channels = 2, .bits = 8, .extra = Bytes{}},
         7,
         6,
         6,
         false},
        {"extensible float", {.tag = 0xFFFE, .bits = 32, .extra = guid(3)}, 16, 24, 5, false},
        {"IMA ADPCM, partial last block",
         {.tag = 0x11, .channels = 1, .bits = 4, .blockAlign = 256, .extra = Bytes{0xF9, 1}},
         512,
         256 + 12,
         505 * 3 + 1 + 16,
         false},
        {"IMA ADPCM stereo",
         {.tag = 0x11, .bits = 4, .blockAlign = 2048, .extra = Bytes{0xF9, 7}},
         2048,
         2048 + 8 + 16,
         2041 * 2 + 1 + 16,
         false},
        {"MS ADPCM",
         {.tag = 2, .channels = 1, .bits = 4, .blockAlign = 256, .extra = Bytes{0xF4, 1, 0, 0}},
         256,
         256 + 7 + 3,
         500 * 2 + 2 + 6,
         false},
        {"PCM", {}, 400, 400, std::nullopt, false},
        {"extensible PCM",
         {.tag = 0xFFFE, .bits = 24, .extra = guid(1)},
         60,
         60,
         std::nullopt,
         false},
        {"MPEG layer 3",
         {.tag = 0x55, .channels = 1, .bits = 0, .blockAlign = 1, .extra = Bytes(12, 0)},
         417,
         418,
         std::nullopt,
         true},
        {"IMA ADPCM without samples per block",
         {.tag = 0x11, .channels = 1, .bits = 4, .blockAlign = 256, .extra = Bytes{}},
         256,
         256,
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fact values 77 and 99 match no real count, and neither does their sum, so the
        // expected number can only come from counting the joined samples.
        const auto part = [&c](std::size_t size, std::uint32_t factValue) {
            return support::fromBytes(
                "a.wav",
                WavBuilder().fmt(c.format).fact(factValue).data(support::samples(size)).bytes());
        };
        WaveFile joined = part(c.leftBytes, 77);
        ASSERT_EQ(joined.fact.sampleLength, 77u) << "a recording alone keeps its value as read";
        // append changes joined in place and returns what it found, which is the only place where
        // an unknown frame count is reported.
        const wave::JoinFindings found = joined.append(part(c.rightBytes, 99));
        EXPECT_EQ(found.frameCountUnknown, c.countUnknown);
        if (c.fact) {
            EXPECT_NE(joined.fact.chunkSize, wave::NoFactChunk);
            EXPECT_EQ(joined.fact.sampleLength, *c.fact);
            // The count must also reach the saved file, so it is read back from the bytes that a
            // save would write.
            const Bytes saved = support::savedBytes(joined);
            EXPECT_EQ(support::fromBytes("saved.wav", saved).fact.sampleLength, *c.fact);
        } else {
            // Both parts were built with a fact chunk, so its absence shows that the join removed
            // it instead of passing on a stale value.
            EXPECT_EQ(joined.fact.chunkSize, wave::NoFactChunk);
        }
    }
}

// A left operand without samples adds nothing in front of the right's bytes, not even padding.
TEST(Join, EmptyLeftGivesTheRightSamples) {
    const Bytes b = support::samples(40);
    EXPECT_EQ(samplesOf(recording({}).join(recording(b))), b);
}

// Joining from a moved recording may reuse its contents instead of copying them. The copy taken
// before the joins must not see what is appended afterwards.
TEST(Join, RvalueJoinLeavesAnIndependentResult) {
    const Bytes a = support::samples(40, 1);
    const Bytes b = support::samples(40, 2);
    WaveFile running = recording(a);
    const WaveFile copy = running;
    // The result is assigned back to the recording it was moved from, so running is whole again
    // before the next join moves it.
    running = std::move(running).join(recording(b));
    running = std::move(running).join(recording(b));
    EXPECT_EQ(samplesOf(running), support::concat({a, b, b}));
    EXPECT_EQ(samplesOf(copy), a);
}

// Two formats as a join meets them: the running result's (left) and the entry's (right), with
// the refusal's exact text, or nothing where they join.
struct SpellingCase {
    // In a refusal's text the value of right comes first, and "the first has" introduces that of
    // left.
    const char* name;
    Format left;
    Format right;
    const char* message;  // nullptr: they join
};
void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

// An extensible format of the given container bits, valid bits and sub-format (1 PCM, 3 float).
Format extensible(std::uint16_t bits, std::uint16_t validBits, std::uint16_t subFormat = 1,
                  std::uint32_t mask = 3, std::uint16_t channels = 2) {
    // bits is the size of the container and validBits how much of it is used; they are passed
    // separately so that a case can make them differ, as 20 valid bits in 24 do.
    Format format{.tag = 0xFFFE, .channels = channels, .bits = bits};
    format.extra = support::extensibleExtra(validBits, mask, subFormat);
    return format;
}

// An extensible format of Ambisonic B-format PCM samples, whose sub-format GUID
// (00000001-0721-11D3-8644-C8C1CA000000) is none of the standard ones.
Format ambisonicPcm(std::uint16_t bits) {
    // The extra bytes are 2 of valid bits, 4 of mask and 16 of GUID. Copying 12 bytes to offset 10
    // replaces all of the GUID but its first four bytes, which still read 1 as for PCM. Only a
    // comparison of the whole GUID can tell the two apart.
    Format format = extensible(bits, bits);
    const Bytes tail = {0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    std::copy(tail.begin(), tail.end(), format.extra->begin() + 10);
    return format;
}

Format plain(std::uint16_t tag, std::uint16_t bits) {
    Format format{.tag = tag, .bits = bits};
    // Formats other than PCM get extra bytes that are present but empty, while for PCM they stay
    // unset; the test below treats both as no extra bytes.
    if (tag != 1)
        format.extra = Bytes{};
    return format;
}

class JoinFormats : public testing::TestWithParam<SpellingCase> {};

// Each case either joins, with both parts' samples in order, or throws a JoinError with exactly
// the expected text.
TEST_P(JoinFormats, JoinOrAreRefusedWithBothValues) {
    const SpellingCase& c = GetParam();
    // Ten whole blocks on each side, by each format's own alignment, so no partial block is
    // dropped and the plain concatenation is the right expectation.
    const Bytes a = support::samples(c.left.align() * 10u, 1);
    const Bytes b = support::samples(c.right.align() * 10u, 2);
    const WaveFile left = recording(a, c.left);
    const WaveFile right = recording(b, c.right);
    try {
        const WaveFile joined = left.join(right);
        // Reached only if join did not throw; it fails the case if a refusal was expected.
        EXPECT_EQ(c.message, nullptr) << "joined";
        EXPECT_EQ(samplesOf(joined), support::concat({a, b}));
        // The output keeps the right operand's header, as for any join.
        EXPECT_EQ(joined.format.formatTag, c.right.tag);
        EXPECT_EQ(joined.format.extra, c.right.extra.value_or(Bytes{}));
    } catch (const wave::JoinError& error) {
        // Stops here for a case that should have joined, since there is no message to compare, and
        // shows the refusal's text instead.
        ASSERT_NE(c.message, nullptr) << "refused: " << error.what();
        EXPECT_STREQ(error.what(), c.message);
    }
}

// The one refusal that quotes no values, shared by the cases where the two codings differ and one
// side at least is not extensible.
constexpr const char* differentTags = "Can't concatenate waves with different format tags";

// The order of the checks matters where two formats differ in several ways, since only the first
// difference is reported: TagBeforeRate differs in both and names the tag, and 24-bit extensible
// after 16-bit PCM has other blocks too but names the sample size. Channels and Bits set
// blockAlign to 4 so that the alignment agrees and only the named value differs. Plain PCM counts
// as using its whole container, which is why 24-bit PCM refuses an extensible format with 20 valid
// bits in 24.
INSTANTIATE_TEST_SUITE_P(
    Spellings, JoinFormats,
    testing::Values(
        // One layout, two spellings: they join either way round, whatever the channel mask.
        SpellingCase{"PcmThenExtensiblePcm", plain(1, 24), extensible(24, 24), nullptr},
        SpellingCase{"ExtensiblePcmThenPcm", extensible(24, 24, 1, 4), plain(1, 24), nullptr},
        SpellingCase{"FloatThenExtensibleFloat", plain(3, 32), extensible(32, 32, 3), nullptr},
        SpellingCase{"ExtensibleFloatThenFloat", extensible(32, 32, 3), plain(3, 32), nullptr},
        SpellingCase{"ExtensibleMasksDiffer", extensible(24, 24, 1, 3), extensible(24, 24, 1, 0x33),
                     nullptr},
        // Spellings of different layouts.
        SpellingCase{"PcmThenExtensibleFloat", plain(1, 32), extensible(32, 32, 3), differentTags},
        SpellingCase{"FloatThenExtensiblePcm", plain(3, 32), extensible(32, 32, 1), differentTags},
        SpellingCase{"PcmThenExtensibleOfAnotherSubFormat", plain(1, 16), extensible(16, 16, 6),
                     differentTags},
        SpellingCase{"PcmThenExtensibleValidBitsBelowItsContainer", plain(1, 24),
                     extensible(24, 20),
                     "Can't concatenate waves with different valid bits per sample (20 bits; the "
                     "first has 24 bits)"},
        SpellingCase{"ExtensibleValidBitsDiffer", extensible(24, 24), extensible(24, 20),
                     "Can't concatenate waves with different valid bits per sample (20 bits; the "
                     "first has 24 bits)"},
        // Two sub-formats are named as the coding of a standard GUID, else by its tag or by
        // the whole GUID.
        SpellingCase{"ExtensibleSubFormatsDiffer", extensible(32, 32, 1), extensible(32, 32, 3),
                     "Can't concatenate waves with different sample formats (float; the first "
                     "has PCM)"},
        SpellingCase{"ExtensibleALawAfterMuLaw", extensible(8, 8, 7), extensible(8, 8, 6),
                     "Can't concatenate waves with different sample formats (A-law; the first "
                     "has mu-law)"},
        SpellingCase{"ExtensibleOfAnotherStandardSubFormat", extensible(16, 16, 1),
                     extensible(16, 16, 0x0162),
                     "Can't concatenate waves with different sample formats (sub-format 0x0162; "
                     "the first has PCM)"},
        SpellingCase{"AmbisonicBFormatAfterPcm", extensible(16, 16, 1), ambisonicPcm(16),
                     "Can't concatenate waves with different sample formats (sub-format "
                     "{00000001-0721-11D3-8644-C8C1CA000000}; the first has PCM)"},
        // The tags (as spelled) first, then channels, rate, sample size, block alignment, each
        // with both values.
        SpellingCase{"Tag", {}, plain(3, 16), differentTags},
        SpellingCase{
            "TagBeforeRate", {}, {.tag = 3, .rate = 8000, .extra = Bytes{}}, differentTags},
        SpellingCase{"Channels",
                     {},
                     {.channels = 1, .blockAlign = 4},
                     "Can't concatenate waves with different channel counts (1 channel; the "
                     "first has 2 channels)"},
        SpellingCase{"ChannelsOfTwoSpellings", plain(1, 24), extensible(24, 24, 1, 4, 1),
                     "Can't concatenate waves with different channel counts (1 channel; the "
                     "first has 2 channels)"},
        SpellingCase{"Rate",
                     {.rate = 48000},
                     {.rate = 44100},
                     "Can't concatenate waves with different sample rates (44100 Hz; the first "
                     "has 48000 Hz)"},
        SpellingCase{"Bits",
                     {},
                     {.bits = 8, .blockAlign = 4},
                     "Can't concatenate waves with different sample sizes (8 bits; the first has "
                     "16 bits)"},
        SpellingCase{"TwentyFourBitExtensibleAfterSixteenBitPcm",
                     {},
                     extensible(24, 24),
                     "Can't concatenate waves with different sample sizes (24 bits; the first "
                     "has 16 bits)"},
        SpellingCase{"BlockAlign",
                     {},
                     {.blockAlign = 8},
                     "Can't concatenate waves with different block alignments (8 bytes; the first "
                     "has 4 bytes)"}),
    support::caseName<SpellingCase>);

// With the stray byte left in place, every sample of the right recording would start one byte off
// its block. The right's own stray byte does no harm at the end, so it stays.
TEST(Join, APartialTrailingBlockOfTheLeftIsDropped) {
    const Bytes a = support::samples(4001, 1);  // 1000 blocks of 4 and one stray byte
    const Bytes b = support::samples(4001, 2);
    const WaveFile joined = recording(a).join(recording(b));
    EXPECT_EQ(samplesOf(joined),
              support::concat({Bytes(a.begin(), a.begin() + 4000), b}));  // the right keeps all
}

// MPEG frames need not match blockAlign, so a remainder is no partial block. Here 3001 bytes are
// two blocks of 1044 and 913 bytes more; cutting to blocks would lose those 913.
TEST(Join, MpegFramesAreNotCutToBlocks) {
    for (std::uint16_t tag : {0x50, 0x55}) {
        Format mp3{.tag = tag, .channels = 2, .bits = 0, .blockAlign = 1044};
        mp3.extra = Bytes(12, 0);
        const Bytes a = support::samples(3001, 1);
        const Bytes b = support::samples(5, 2);
        const WaveFile left = support::fromBytes("a.wav", WavBuilder().fmt(mp3).data(a).bytes());
        const WaveFile right = support::fromBytes("b.wav", WavBuilder().fmt(mp3).data(b).bytes());
        EXPECT_EQ(samplesOf(left.join(right)), support::concat({a, b})) << "tag " << tag;
    }
}

TEST(Join, SizesPast32BitsAreCarried) {
    // Two ranges that together pass 4 GiB; no bytes are read to find that out.
    WaveFile big = recording(support::samples(8));
    pretendSamples(big, std::uint64_t{0x80000000});
    // Three times 2 GiB gives 0x180000000 bytes, which a 32-bit sum would turn into 0x80000000.
    // Each part is a multiple of 4 bytes, so no join drops anything.
    const WaveFile joined = big.join(big).join(big);
    EXPECT_EQ(joined.data.size(), 3 * std::uint64_t{0x80000000});
    const Bytes header = support::encodeHeader(joined);
    // The 32-bit field cannot hold the size, so it is filled with ones, and the file is marked
    // RF64, a form that carries its sizes in 64 bits elsewhere in the header.
    EXPECT_EQ(dataSizeField(header), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
}

// Recorder metadata across a join.

using support::Cue;
using wave::CuePoint;
using wave::fourCC;

// A recording with a cue chunk and an adtl list after its samples.
WaveFile marked(const Bytes& samples, const std::vector<Cue>& cues,
                std::initializer_list<Bytes> labels = {}, const Format& format = {}) {
    // Chunks are written in the order of these calls. The cue chunk is there even for an empty
    // list of points, the label list only if a label was given.
    WavBuilder file;
    file.fmt(format).data(samples).chunk("cue ", support::cueBody(cues));
    if (labels.size() > 0)
        file.chunk("LIST", support::adtlBody(labels));
    return support::fromBytes("m.wav", file.bytes());
}

Format withExtra(Format format, Bytes extra) {
    format.extra = std::move(extra);
    return format;
}

// The first part's 4001 bytes count as 1000 frames, because its stray byte is dropped in the join;
// the second adds 1000 more. So the second part's point moves from 0 to 1000 and the third's from
// 250 to 2250.
TEST(JoinMarkers, RightPointsMoveByTheFramesBeforeThemInThePcmFamily) {
    // Every format has 4-byte blocks; the first recording ends in a partial block.
    const Format formats[] = {
        {},
        {.tag = 3, .channels = 1, .bits = 32},
        {.tag = 6, .channels = 4, .bits = 8},
        {.tag = 7, .channels = 4, .bits = 8},
        withExtra({.tag = 0xFFFE, .bits = 16}, support::extensibleExtra(16, 3)),
    };
    for (const Format& format : formats) {
        SCOPED_TRACE("tag " + std::to_string(format.tag));
        const WaveFile first =
            marked(support::samples(4001),
                   {{.id = 5, .position = 10, .sampleOffset = 11, .blockStart = 3}}, {}, format);
        const WaveFile second =
            marked(support::samples(4000), {{.id = 1, .position = 0, .blockStart = 7}}, {}, format);
        const WaveFile third = marked(
            support::samples(1004), {{.id = 1, .position = 250, .sampleOffset = 249}}, {}, format);
        // Both the position and the sample offset move by the frames before the part, while
        // blockStart stays as it was read: the second point keeps its 7. The left's own point does
        // not change at all.
        const WaveFile joined = first.join(second).join(third);
        const std::vector<CuePoint> expected = {{10, fourCC("data"), 0, 3, 11},
                                                {1000, fourCC("data"), 0, 7, 1000},
                                                {2250, fourCC("data"), 0, 0, 2249}};
        EXPECT_EQ(joined.markers.points, expected);
    }
}

// Both sides have a point and a label with the same id. The result's markers must equal the
// left's, so neither the right's point nor its text may be added.
TEST(JoinMarkers, OtherFormatsKeepOnlyTheLeftPoints) {
    const Format adpcm{
        .tag = 2, .channels = 1, .bits = 4, .blockAlign = 256, .extra = Bytes(32, 0)};
    const WaveFile left = marked(support::samples(512), {{.id = 1, .position = 3}},
                                 {support::cueLabel("labl", 1, "left")}, adpcm);
    const WaveFile right = marked(support::samples(512), {{.id = 1, .position = 4}},
                                  {support::cueLabel("labl", 1, "right")}, adpcm);
    const WaveFile joined = left.join(right);
    EXPECT_EQ(joined.markers, left.markers);
}

TEST(JoinMarkers, IdsRunInOutputOrderAndLabelsFollowTheirPoints) {
    // The ids are out of order and the labels are in another order than the points, so that
    // renumbering and matching cannot work by chance. The note for id 9 belongs to no point and is
    // left out of the result.
    const WaveFile left =
        marked(support::samples(40), {{.id = 7, .position = 1}, {.id = 3, .position = 2}},
               {support::cueLabel("labl", 3, "three"), support::cueLabel("note", 9, "orphan"),
                support::cueLabel("labl", 7, "seven")});
    // Two points share id 1: its label names the first.
    const WaveFile right =
        marked(support::samples(40),
               {{.id = 1, .position = 0}, {.id = 1, .position = 5}, {.id = 4, .position = 6}},
               {support::cueLabel("labl", 4, "four"), support::cueLabel("labl", 1, "one")});
    const WaveFile joined = left.join(right);
    // The left's ids 7 and 3 become 1 and 2, and the right's 1, 1 and 4 become 3, 4 and 5. The
    // left has 40 / 4 = 10 frames, so the right's positions 0, 5 and 6 become 10, 15 and 16, and
    // their sample offsets go from 0 to 10.
    EXPECT_EQ(wave::encodeCueChunk(joined.markers),
              support::cueBody({{.id = 1, .position = 1},
                                {.id = 2, .position = 2},
                                {.id = 3, .position = 10, .sampleOffset = 10},
                                {.id = 4, .position = 15, .sampleOffset = 10},
                                {.id = 5, .position = 16, .sampleOffset = 10}}));
    // The texts keep the order in which they were read, the left's first; only their ids change.
    // "four" therefore comes before "one", and "one" names point 3, the first of the two that
    // shared id 1.
    EXPECT_EQ(wave::encodeAdtlList(joined.markers),
              support::adtlBody(
                  {support::cueLabel("labl", 2, "three"), support::cueLabel("labl", 1, "seven"),
                   support::cueLabel("labl", 5, "four"), support::cueLabel("labl", 3, "one")}));
}

TEST(JoinMarkers, PointsThatWouldPass32BitsAreDropped) {
    // 0x40000000 frames of 4 bytes, without reading or holding them.
    WaveFile left = recording(support::samples(8));
    pretendSamples(left, std::uint64_t{0x100000000});
    // The left puts 0x40000000 frames before these points. 0xBFFFFFFF becomes 0xFFFFFFFF, the
    // largest value that fits, and 0xC0000000 would become 2^32. The third point's position would
    // fit, but its sample offset would not, and one of the two is enough to drop it.
    WaveFile right =
        marked(support::samples(8),
               {{.id = 1, .position = 0xBFFFFFFF, .sampleOffset = 0xBFFFFFFF},
                {.id = 2, .position = 0xC0000000},
                {.id = 3, .position = 0, .sampleOffset = 0xC0000000}},
               {support::cueLabel("labl", 2, "dropped"), support::cueLabel("labl", 1, "kept")});
    // 0xC0000000 frames, so that every point lies within its own recording.
    pretendSamples(right, std::uint64_t{0x300000000});
    // The label of a dropped point goes with it, so only "kept" is left.
    const WaveFile joined = left.join(right);
    ASSERT_EQ(joined.markers.points.size(), 1u);
    EXPECT_EQ(joined.markers.points[0].position, 0xFFFFFFFFu);
    ASSERT_EQ(joined.markers.texts.size(), 1u);
    // The length 5 takes in the terminating zero byte, which is part of the label's body.
    EXPECT_EQ(joined.markers.texts[0].body, std::string("kept", 5));
    // Past 2^32 frames not even a point at frame 0 fits.
    const WaveFile atZero = marked(support::samples(8), {{.id = 1}});
    // After one such recording a point at frame 0 lands on 0x40000000 and is kept; after four it
    // would land on 4 * 0x40000000 = 2^32, one more than the field can hold.
    EXPECT_EQ(left.join(atZero).markers.points.size(), 1u);
    EXPECT_TRUE(left.join(left).join(left).join(left).join(atZero).markers.points.empty());
}

TEST(JoinMarkers, TheLeftBextAndIxmlAreKept) {
    // A version 1 bext: its bytes are kept as they are.
    auto broadcast = [](std::uint8_t fill) {
        // Each recording's chunks are filled with its own number, so the bytes tell whose chunk
        // the result carries.
        Bytes bext(602, fill);
        // The version is a little-endian number at offset 346; both its bytes are set, since the
        // fill would otherwise make it another version.
        bext[346] = 1;
        bext[347] = 0;
        return support::fromBytes("b.wav", WavBuilder()
                                               .chunk("bext", bext)
                                               .fmt({})
                                               .chunk("iXML", Bytes(9, fill))
                                               .data(support::samples(40))
                                               .bytes());
    };
    const WaveFile first = broadcast(1);
    // Two missing chunks would compare equal further down, so the chunks must be known to exist
    // first.
    ASSERT_FALSE(support::bodyOf(first, "bext").empty() || support::bodyOf(first, "iXML").empty());
    const WaveFile joined = first.join(broadcast(2)).join(broadcast(3));
    EXPECT_EQ(support::bodyOf(joined, "bext"), support::bodyOf(first, "bext"));
    // Reads the bytes through the joined recording, which shows that it can still reach them and
    // not only that it describes the same place.
    EXPECT_EQ(support::memoryBytes(joined, support::bodyOf(joined, "bext")),
              support::memoryBytes(first, support::bodyOf(first, "bext")));
    EXPECT_EQ(support::bodyOf(joined, "iXML"), support::bodyOf(first, "iXML"));
    EXPECT_EQ(support::memoryBytes(joined, support::bodyOf(joined, "iXML")), Bytes(9, 1));
    // A later recording's are not carried.
    const WaveFile plain = recording(support::samples(40));
    // The left recording has neither chunk, and the result must stay without them instead of
    // taking the right's.
    const WaveFile after = plain.join(broadcast(2));
    EXPECT_TRUE(support::bodyOf(after, "bext").empty());
    EXPECT_TRUE(support::bodyOf(after, "iXML").empty());
}

// A recorder's part: a bext with its TimeReference, 16-bit stereo samples, cue points and labels
// after them.
WaveFile recorderPart(const std::string& name, std::uint64_t timeReference, std::size_t frames,
                      const std::vector<Cue>& cues, std::initializer_list<Bytes> labels) {
    // The reference counts sample frames, as frames does: a part covers timeReference up to
    // timeReference + frames. Each frame takes 4 bytes, two channels of 16 bits.
    return support::fromBytes(name, WavBuilder()
                                        .chunk("bext", support::bextBody(timeReference))
                                        .fmt({})
                                        .data(support::samples(4 * frames))
                                        .chunk("cue ", support::cueBody(cues))
                                        .chunk("LIST", support::adtlBody(labels))
                                        .bytes());
}

// A point past the end of its own recording would mark a place in the next one: it is dropped
// with its labels, on either side. Where right does not start where left ends, a labelled point
// marks the seam between left's points and right's, and ids follow output order.
TEST(JoinMarkers, PointsPastTheirPartAreDroppedAndTheSeamIsMarkedBetweenTheParts) {
    // The left covers frames 441000 to 441100. Its point at 100 stands exactly at the end and is
    // kept. The point at 101 is past it, and so is the third by its sample offset, although its
    // position 7 is inside.
    const WaveFile left =
        recorderPart("takes/p1.wav", 441000, 100,
                     {{.id = 1, .position = 100, .sampleOffset = 100},
                      {.id = 2, .position = 101},
                      {.id = 3, .position = 7, .sampleOffset = 101}},
                     {support::cueLabel("labl", 2, "past"), support::cueLabel("labl", 1, "end")});
    // The right starts at 441150, so 50 frames are missing after the left's end. Its point at 11
    // is past its 10 frames and goes with its label; the one at 3 stays.
    const WaveFile right =
        recorderPart("takes/p3.wav", 441000 + 150, 10,
                     {{.id = 4, .position = 11}, {.id = 5, .position = 3, .sampleOffset = 3}},
                     {support::cueLabel("labl", 5, "three"), support::cueLabel("labl", 4, "past")});
    WaveFile joined = left;
    const wave::JoinFindings found = joined.append(WaveFile(right));

    // Two optionals lie one inside the other: whether the join has a seam to report, and whether
    // its size could be measured. Both are checked before the values inside are read.
    ASSERT_TRUE(found.seam.has_value());
    ASSERT_TRUE(found.seam->seam.has_value());
    EXPECT_EQ(found.seam->seam->kind, wave::Seam::Kind::gap);
    EXPECT_EQ(found.seam->seam->frames, 50u);
    EXPECT_EQ(found.seam->cause.kind, wave::SeamCause::Kind::unknown);
    EXPECT_EQ(found.pointsLeftOut.tableFull, 0u);
    // The seam's point lies at frame 100, where the right's samples begin. It takes id 2, which
    // moves the right's point, now at 100 + 3, to id 3.
    EXPECT_EQ(wave::encodeCueChunk(joined.markers),
              support::cueBody({{.id = 1, .position = 100, .sampleOffset = 100},
                                {.id = 2, .position = 100, .sampleOffset = 100},
                                {.id = 3, .position = 103, .sampleOffset = 103}}));
    // The seam's label names the right recording without its directory: "takes/p3.wav" appears as
    // p3.wav.
    EXPECT_EQ(wave::encodeAdtlList(joined.markers),
              support::adtlBody({support::cueLabel("labl", 1, "end"),
                                 support::cueLabel("labl", 2, "gap of 50 samples before p3.wav"),
                                 support::cueLabel("labl", 3, "three")}));
    // The next part is compared with right's end.
    EXPECT_EQ(joined.lastPart.timeReference, 441000u + 150);
    EXPECT_EQ(joined.lastPart.frames, 10u);
    // The output starts with left's first sample, and its bext says so.
    EXPECT_EQ(support::fromBytes("saved.wav", support::savedBytes(joined)).lastPart.timeReference,
              441000u);
}

// The left ends at 441000 + 100 = 441100, just where the right starts, so no seam is reported and
// no point or label is added for it. The right's point still moves, from 2 to 102.
TEST(JoinMarkers, PartsThatFollowEachOtherAddNothing) {
    const WaveFile left = recorderPart("p1.wav", 441000, 100, {{.id = 1, .position = 4}}, {});
    const WaveFile right = recorderPart("p2.wav", 441100, 10, {{.id = 1, .position = 2}}, {});
    WaveFile joined = left;
    EXPECT_FALSE(joined.append(WaveFile(right)).seam.has_value());
    ASSERT_EQ(joined.markers.points.size(), 2u);
    EXPECT_EQ(joined.markers.points[1].position, 102u);
    EXPECT_TRUE(joined.markers.texts.empty());
    // Each append finds its own seam, between the part appended last and the next.
    EXPECT_TRUE(joined.append(WaveFile(right)).seam.has_value());
    // The last part ends at 441110, where p3.wav starts. Had the comparison used the whole
    // result's length, 120 frames by now, a seam would have been found here.
    EXPECT_FALSE(joined.append(recorderPart("p3.wav", 441110, 1, {}, {})).seam);
}

// directory is expected with its closing backslash and base without the extension, so the two can
// be put together again as they are.
struct NameCase {
    std::string name;
    std::string directory;
    std::string base;
};

TEST(Names, DirectoryPartAndBaseName) {
    // Only the last dot of the file name starts an extension, so "song.take2.wav" keeps
    // "song.take2". A dot in the directory does not count: "C:\\my.dir\\noext" has no extension to
    // remove.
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
    // The result's name is the left's directory, both base names and ".wav"; the right's
    // directory, D:\\x\\, is dropped.
    const WaveFile joined = first.join(recording(s, {}, "D:\\x\\part2.wav"));
    EXPECT_EQ(joined.getName(), "C:\\rec\\intropart2.wav");
    // A further join builds on the name already made, so each part adds its base name at the end.
    EXPECT_EQ(joined.join(recording(s, {}, "tail.wav")).getName(), "C:\\rec\\intropart2tail.wav");
    // The moving join names its result the same way.
    WaveFile running = recording(s, {}, "C:\\my.dir\\noext");
    // The left name has no extension here, and the result gets ".wav" all the same.
    running = std::move(running).join(recording(s, {}, "b.wav"));
    EXPECT_EQ(running.getName(), "C:\\my.dir\\noextb.wav");
    // The right's base name is "c.d": its directory is dropped, but the dot inside the name stays.
    running = std::move(running).join(recording(s, {}, "x\\c.d.wav"));
    EXPECT_EQ(running.getName(), "C:\\my.dir\\noextbc.d.wav");
}

}  // namespace
