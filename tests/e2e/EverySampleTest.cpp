// End-to-end tests of recordings whose header does not count every sample on the disk: sizes
// that a recorder left stale, a size of 0 under a RIFF size that covers the samples, a copy cut
// short; what is left out after the samples (bytes that are no chunk, a chunk cut short, the tail
// of a streamed file, an ID3v1 tag); and one sample layout under two spellings. Each as the
// first entry and as a later one, with its warning on standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/PlaylistWorkspace.h"
#include "e2e/Runner.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

using e2e::exactLine;
using e2e::format48k;
using support::Bytes;
using support::concat;
using support::Format;
using support::samples;
using support::WavBuilder;

constexpr std::uint32_t rate = 48000;  // format48k's

class EverySample : public e2e::PlaylistWorkspace {
protected:
    EverySample() : PlaylistWorkspace("brellix-every-sample") {}
};

const Bytes kDeclared = samples(4 * 600, 11);
const Bytes kMore = samples(4 * 300, 12);
const Bytes kAll = concat({kDeclared, kMore});
// Bytes that are no chunk: their first four do not print.
const Bytes kJunk = concat({Bytes{1, 2, 3, 4}, samples(36, 13)});
const Bytes kTag = concat({support::asBytes("TAG"), Bytes(125, ' ')});

Bytes declaring(const Bytes& sampleBytes, std::optional<std::uint32_t> size = std::nullopt) {
    return WavBuilder().fmt(format48k).data(sampleBytes, size).bytes();
}

Bytes firstOf(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

struct EntryCase {
    std::string name;
    Bytes file;                         // odd.wav
    Bytes kept;                         // its sample bytes in the output
    std::vector<std::string> warnings;  // about odd.wav
    Bytes carried = {};                 // its chunks that the output carries after the samples
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryByteTest : public EverySample, public testing::WithParamInterface<EntryCase> {};

TEST_P(EveryByteTest, IsTakenOrSaidAsTheFirstEntryOrALaterOne) {
    const EntryCase& c = GetParam();
    put("odd.wav", c.file);
    expectJoinedFirstAndLater("odd.wav", samples(4 * 200, 14), c.kept, c.warnings, c.carried);
}

const std::string kTaken3600 = "; the 3600 bytes after its header are taken as its samples";

INSTANTIATE_TEST_SUITE_P(
    Files, EveryByteTest,
    testing::Values(
        // Samples past the declared size: a recorder that rewrote its header now and then and
        // lost power, and one that never wrote a size (0) under a RIFF size that covers them.
        EntryCase{
            "StaleSizes",
            concat({declaring(kDeclared), kMore}),
            kAll,
            {"odd.wav: the data chunk declares 2400 bytes but more samples follow" + kTaken3600}},
        EntryCase{
            "StaleSizesWithAPartialFrame",
            concat({declaring(kDeclared), kMore, Bytes{7, 7}}),
            kAll,
            {"odd.wav: the data chunk declares 2400 bytes but more samples follow" + kTaken3600 +
             ", and the last 2 bytes (less than one sample frame) are left out"}},
        EntryCase{
            "SizeZeroUnderARiffSizeThatCoversThem",
            concat({WavBuilder().riffSize(36 + 3600).fmt(format48k).data({}).bytes(), kAll}),
            kAll,
            {"odd.wav: the data chunk declares 0 bytes but more samples follow" + kTaken3600}},
        // A copy cut short: its whole frames.
        EntryCase{"ACopyCutShort",
                  declaring(firstOf(kAll, 3598), 6000),
                  firstOf(kAll, 3596),
                  {"odd.wav: the data chunk declares 6000 bytes but the file holds 3598, a copy "
                   "cut short; the 3596 bytes after its header are taken as its samples, and the "
                   "last 2 bytes (less than one sample frame) are left out"}},
        // What is left out.
        EntryCase{"AnId3v1Tag",
                  concat({declaring(kDeclared), kTag}),
                  kDeclared,
                  {"odd.wav: the last 128 bytes of the file are left out: an ID3v1 tag"}},
        EntryCase{"BytesAfterALaterChunk",
                  concat({WavBuilder()
                              .fmt(format48k)
                              .data(kDeclared)
                              .chunk("LIST", support::ffmpegInfoList())
                              .bytes(),
                          kJunk}),
                  kDeclared,
                  {"odd.wav: the last 40 bytes of the file are left out: bytes that are no "
                   "chunk"},
                  support::chunkBytes("LIST", support::ffmpegInfoList())},
        EntryCase{
            "AChunkCutShort",
            WavBuilder().fmt(format48k).data(kDeclared).chunk("LIST", Bytes(20, 'i'), 900).bytes(),
            kDeclared,
            {"odd.wav: the last 28 bytes of the file are left out: a \"LIST\" chunk cut "
             "short (it declares 900 bytes, the file holds 20)"}},
        EntryCase{"BytesPastAStreamedRecordingsRiffEnd",
                  concat({declaring(kDeclared, 0xFFFFFFFF), kJunk}),
                  kDeclared,
                  {"odd.wav: the last 40 bytes of the file are left out: bytes past the end of the "
                   "RIFF chunk"}},
        EntryCase{"BytesAfterALaterChunkThenAnId3v1Tag",
                  concat({WavBuilder().fmt(format48k).data(kDeclared).chunk("JUNK", {}).bytes(),
                          kJunk, kTag}),
                  kDeclared,
                  {"odd.wav: the last 168 bytes of the file are left out: bytes that are no "
                   "chunk, then an ID3v1 tag"}},
        EntryCase{
            "SamplesPastTheDeclaredSizeThenAnId3v1Tag",
            concat({declaring(kDeclared), kMore, kTag}),
            kAll,
            {"odd.wav: the data chunk declares 2400 bytes but more samples follow" + kTaken3600,
             "odd.wav: the last 128 bytes of the file are left out: an ID3v1 tag"}},
        // Filler: zero bytes padding to a block, and fewer than 8 bytes, are said nowhere.
        EntryCase{"ZeroBytesPaddingToABlock",
                  concat({declaring(kDeclared), Bytes(4000, 0)}),
                  kDeclared,
                  {}},
        EntryCase{"SevenBytes", concat({declaring(kDeclared), samples(7, 15)}), kDeclared, {}}),
    support::caseName<EntryCase>);

// A part whose real length runs past its declared size is measured at that length: the part
// after it, which starts where those samples end, meets it without a seam.
TEST_F(EverySample, ASeamIsMeasuredAtTheLengthTaken) {
    constexpr std::uint64_t start = 10 * 3600 * std::uint64_t{rate};
    const auto part = [](std::uint64_t timeReference, const Bytes& sampleBytes,
                         std::optional<std::uint32_t> size = std::nullopt) {
        return WavBuilder()
            .fmt(format48k)
            .chunk("bext", support::bextBody(timeReference))
            .data(sampleBytes, size)
            .bytes();
    };
    const Bytes next = samples(4 * 100, 16);
    // Declares 600 frames, holds 900.
    put("p1.wav", concat({part(start, kDeclared), kMore}));
    put("p2.wav", part(start + 900, next));
    ASSERT_TRUE(e2e::ranWithWarnings(
        brellix("p1.wav\np2.wav\n"), 0, {exactLine("Concatting file p2.wav: ok.")},
        {"p1.wav: the data chunk declares 2400 bytes but more samples follow" + kTaken3600}));
    EXPECT_TRUE(support::sameBytes(contents("out.wav"), part(start, concat({kAll, next}))));

    // Cut short at 500 frames: the next part starts 400 frames after them.
    put("p1.wav", part(start, firstOf(kAll, 2000), 3600));
    ASSERT_TRUE(e2e::ranWithWarnings(
        brellix("p1.wav\np2.wav\n"), 0, {exactLine("Concatting file p2.wav: ok.")},
        {"p1.wav: the data chunk declares 3600 bytes but the file holds 2000, a copy cut short; "
         "the 2000 bytes after its header are taken as its samples",
         "p2.wav: starts 400 samples (0.008 s) after the end of p1.wav; a part may be missing; "
         "--timecode places the parts by their time"}));
}

// ---- One layout, two spellings ----

Format extensible(std::uint16_t bits, std::uint16_t validBits, std::uint16_t subFormat,
                  std::uint32_t mask) {
    Format format{.tag = 0xFFFE, .rate = rate, .bits = bits};
    format.extra = support::extensibleExtra(validBits, mask, subFormat);
    return format;
}

// A plain format at 48 kHz: tag 1 or 3 (with an 18-byte fmt chunk), channels, bits, and a block
// alignment other than the one they imply.
Format plain(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
             std::optional<std::uint16_t> blockAlign = std::nullopt) {
    Format format;
    format.tag = tag;
    format.channels = channels;
    format.rate = rate;
    format.bits = bits;
    format.blockAlign = blockAlign;
    if (tag != 1)
        format.extra = Bytes{};
    return format;
}

struct SpellingCase {
    std::string name;
    Format first;
    Format second;
    std::string line;  // for second.wav
};
void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.name;
}

class SpellingTest : public EverySample, public testing::WithParamInterface<SpellingCase> {};

TEST_P(SpellingTest, JoinsOrIsRefusedWithBothValues) {
    const SpellingCase& c = GetParam();
    const Bytes a = samples(c.first.align() * 300u, 17);
    const Bytes b = samples(c.second.align() * 200u, 18);
    put("first.wav", WavBuilder().fmt(c.first).data(a).bytes());
    put("second.wav", WavBuilder().fmt(c.second).data(b).bytes());
    const bool joins = c.line == "ok.";
    ASSERT_TRUE(e2e::ranWith(brellix("first.wav\nsecond.wav\n"), 0,
                             {exactLine("Concatting file second.wav: " + c.line)}));
    // The output's header is the last recording's joined, as for every join, with a fact chunk
    // holding the joined frame count where its samples are not PCM.
    WavBuilder joined;
    joined.fmt(c.second);
    const bool pcm = c.second.tag == 1 ||
                     (c.second.tag == 0xFFFE && c.second.extra && c.second.extra->size() >= 8 &&
                      (*c.second.extra)[6] == 1 && (*c.second.extra)[7] == 0);
    if (!pcm)
        joined.fact(static_cast<std::uint32_t>((a.size() + b.size()) / c.second.align()));
    EXPECT_TRUE(
        support::sameBytes(contents("out.wav"), joins ? joined.data(concat({a, b})).bytes()
                                                      : WavBuilder().fmt(c.first).data(a).bytes()));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SpellingTest,
    testing::Values(
        // A recorder's 24-bit tag-1 file, then sox's or ffmpeg's EXTENSIBLE one (mask 4 for mono,
        // 3 for stereo), and the other way round; float likewise.
        SpellingCase{"Pcm24ThenExtensiblePcm24", plain(1, 2, 24), extensible(24, 24, 1, 3), "ok."},
        SpellingCase{"ExtensiblePcm24ThenPcm24", extensible(24, 24, 1, 0), plain(1, 2, 24), "ok."},
        SpellingCase{"FloatThenExtensibleFloat", plain(3, 2, 32), extensible(32, 32, 3, 3), "ok."},
        SpellingCase{"Extensible24AfterPcm16", format48k, extensible(24, 24, 1, 3),
                     "error: Can't concatenate waves with different sample sizes (24 bits; the "
                     "first has 16 bits)"},
        SpellingCase{"ExtensibleFloatAfterPcm", plain(1, 2, 32), extensible(32, 32, 3, 3),
                     "error: Can't concatenate waves with different format tags"},
        SpellingCase{"ValidBitsBelowTheContainer", plain(1, 2, 24), extensible(24, 20, 1, 3),
                     "error: Can't concatenate waves with different valid bits per sample (20 "
                     "bits; the first has 24 bits)"},
        SpellingCase{"ExtensibleSubFormatsDiffer", extensible(32, 32, 1, 3),
                     extensible(32, 32, 3, 3),
                     "error: Can't concatenate waves with different sample formats (float; "
                     "the first has PCM)"},
        SpellingCase{"Rate", format48k,
                     [] {
                         Format format;
                         format.rate = 44100;
                         return format;
                     }(),
                     "error: Can't concatenate waves with different sample rates (44100 Hz; the "
                     "first has 48000 Hz)"},
        SpellingCase{"Channels", format48k, plain(1, 1, 16),
                     "error: Can't concatenate waves with different channel counts (1 channel; "
                     "the first has 2 channels)"},
        SpellingCase{"BlockAlignment", format48k, plain(1, 2, 16, 8),
                     "error: Can't concatenate waves with different block alignments (8 bytes; "
                     "the first has 4 bytes)"}),
    support::caseName<SpellingCase>);

// sox writes 24-bit as EXTENSIBLE with the PCM sub-format: it joins after a tag-1 file.
TEST_F(EverySample, SoxTwentyFourBitJoinsARecordersTagOneFile) {
    if (!e2e::onPath("sox"))
        GTEST_SKIP() << "sox is not installed";
    const e2e::RunResult made = e2e::run({"sox", "-r", "48000", "-n", "-b", "24", "-c", "2",
                                          "sox.wav", "synth", "0.1", "sine", "440"},
                                         dir_);
    ASSERT_EQ(made.exitStatus, 0) << made;
    ASSERT_EQ(support::getU32(contents("sox.wav"), 20) & 0xFFFF, 0xFFFEu)
        << "sox did not write WAVE_FORMAT_EXTENSIBLE";
    put("recorder.wav", WavBuilder().fmt(plain(1, 2, 24)).data(samples(6 * 480, 19)).bytes());
    EXPECT_TRUE(e2e::ranWith(brellix("recorder.wav\nsox.wav\n"), 0,
                             {exactLine("Concatting file sox.wav: ok.")}));
    EXPECT_TRUE(e2e::ranWith(brellix("sox.wav\nrecorder.wav\n"), 0,
                             {exactLine("Concatting file recorder.wav: ok.")}));
}

}  // namespace
