// The table of damaged and unusual WAV headers, including the layouts that real tools write, and
// what the chunk walker makes of each: the exact reason it gives, or the format it reads and where
// it finds the samples when it accepts the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/ReadInMemory.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/FormatError.h"
#include "wave/WaveReader.h"

namespace {

using support::asBytes;
using support::Bytes;
using support::ffmpegInfoList;
using support::Format;
using support::samples;
using support::WavBuilder;

// 16-bit stereo PCM in a 24-byte fmt chunk: the next chunk starts at 36, and the samples of a
// plain file at 44.
const Format pcm16{};

struct MalformedCase {
    std::string name;
    Bytes file;
    std::string expected;  // the FormatError message, or "ok"
    // For accepted files: where the samples start and what they are.
    std::uint64_t dataOffset = 0;
    Bytes samples;
    std::uint32_t factSize = wave::NoFactChunk;
    std::uint32_t factLength = 0;
    Format format = pcm16;  // the format read (its tag, channels, rate, block alignment and bits)
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes fmtBody(const Format& format, std::size_t length) {
    Bytes body = format.body();
    body.resize(length);
    return body;
}

// A format of the given tag with fields patched; extensible formats get their 22 extra bytes.
Format formatWith(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign) {
    Format format{.tag = tag, .channels = channels, .bits = 16, .blockAlign = blockAlign};
    if (tag == 0xFFFE)
        format.extra = support::extensibleExtra(16, 3);
    else if (tag != 1)
        format.extra = Bytes{};
    return format;
}

std::string tagName(std::uint16_t tag) {
    return tag == 0xFFFE ? "Extensible" : "Tag" + std::to_string(tag);
}

// A plain file whose form type is not "WAVE".
Bytes aviHeader() {
    Bytes file = support::pcmWave(samples(1000, 8));
    const char avi[] = "AVI ";
    std::copy(avi, avi + 4, file.begin() + 8);
    return file;
}

// An RF64 file whose ds64 declares dataSize sample bytes, with 8 real ones.
Bytes rf64Claiming(std::uint64_t dataSize, const char* firstChunk = "ds64") {
    return WavBuilder()
        .form("RF64")
        .riffSize(0xFFFFFFFF)
        .chunk(firstChunk, support::ds64Body(0, dataSize, 0))
        .fmt({})
        .data(Bytes(8, 1), 0xFFFFFFFF)
        .bytes();
}

std::vector<MalformedCase> cases() {
    const Bytes s100 = samples(100);
    const Bytes s101 = samples(101);
    const Bytes s10 = samples(10, 2);
    const Bytes tail = asBytes("twenty trailing byte");
    std::vector<MalformedCase> table = {
        {"WellFormed", support::pcmWave(s100), "ok", 44, s100},

        // Sizes that run past the end of the file. A data chunk's is a copy cut short: its whole
        // frames are taken.
        {"DataPastEnd", WavBuilder().fmt(pcm16).data(s10, 100).bytes(), "ok", 44, samples(8, 2)},
        {"ChunkPastEnd", WavBuilder().fmt(pcm16).chunk("LIST", Bytes(10), 50).bytes(),
         "\"LIST\" chunk declares 50 bytes but the file holds 10"},
        {"ChunkPastEndOverData",
         WavBuilder().fmt(pcm16).chunk("LIST", Bytes(4), 1000).data(s10).bytes(),
         "\"LIST\" chunk declares 1000 bytes but the file holds 22"},
        {"FmtPastEnd", WavBuilder().chunk("fmt ", pcm16.body(), 40).bytes(),
         "\"fmt \" chunk declares 40 bytes but the file holds 16"},
        {"FactPastEnd",
         WavBuilder().fmt(pcm16).raw(asBytes("fact")).raw(Bytes{4, 0, 0, 0, 1, 2}).bytes(),
         "\"fact\" chunk declares 4 bytes but the file holds 2"},
        {"DataDeclares4GiB", WavBuilder().fmt(pcm16).data(s10, 0xFFFFFFF0).bytes(), "ok", 44,
         samples(8, 2)},
        {"ChunkDeclares4GiB",
         WavBuilder().fmt(pcm16).chunk("LIST", Bytes(10), 0xFFFFFFF0).data(s10).bytes(),
         "\"LIST\" chunk declares 4294967280 bytes but the file holds 28"},
        {"ChunkHeaderCutShort", WavBuilder().fmt(pcm16).raw(asBytes("data\x10")).bytes(),
         "no data chunk"},

        // The fmt chunk.
        {"FmtOf14Bytes", WavBuilder().chunk("fmt ", fmtBody(pcm16, 14)).data(s10).bytes(),
         "fmt chunk is 14 bytes, need 16"},
        {"FmtEmpty", WavBuilder().chunk("fmt ", {}).data(s10).bytes(),
         "fmt chunk is 0 bytes, need 16"},
        {"ExtraSizePastFmt",
         WavBuilder()
             .chunk("fmt ",
                    [] {
                        Bytes body = Format{.tag = 3, .bits = 32, .extra = Bytes(4)}.body();
                        body[16] = 10;
                        return body;
                    }())
             .data(s10)
             .bytes(),
         "fmt chunk declares 10 extra format bytes but holds 4"},
        {"ExtraSizeWithNothingAfter",
         WavBuilder()
             .chunk("fmt ", support::concat({fmtBody(Format{.tag = 3, .bits = 32}, 16), {1, 0}}))
             .data(s10)
             .bytes(),
         "fmt chunk declares 1 extra format bytes but holds 0"},
        {"ExtensibleExtraShort",
         WavBuilder().fmt(Format{.tag = 0xFFFE, .extra = Bytes(2)}).data(s10).bytes(),
         "extensible format declares 2 extra format bytes, need 22"},
        {"ExtensibleWithoutExtra", WavBuilder().fmt(Format{.tag = 0xFFFE}).data(s10).bytes(),
         "extensible format declares 0 extra format bytes, need 22"},
        // sox writes PCM with an 18-byte fmt chunk: a zero extra size.
        {"SoxStylePcmFmt18", WavBuilder().fmt(Format{.extra = Bytes{}}).data(s100).bytes(), "ok",
         46, s100},
        // PCM keeps no extra bytes, so an extra size that nothing backs does not matter.
        {"PcmExtraSizeIgnored",
         WavBuilder()
             .chunk("fmt ", support::concat({pcm16.body(), {0xFF, 0xFF}}))
             .data(s10)
             .bytes(),
         "ok", 46, s10},
        {"SecondFmtIgnored", WavBuilder().fmt(pcm16).fmt(formatWith(1, 0, 0)).data(s10).bytes(),
         "ok", 68, s10},

        // Chunk order and missing chunks.
        {"DataBeforeFmt", WavBuilder().data(s10).fmt(pcm16).bytes(),
         "data chunk comes before the fmt chunk"},
        {"NoDataChunk", WavBuilder().fmt(pcm16).chunk("LIST", ffmpegInfoList()).bytes(),
         "no data chunk"},
        {"NoFmtChunk", WavBuilder().chunk("LIST", ffmpegInfoList()).bytes(), "no fmt chunk"},
        {"NoChunks", WavBuilder().bytes(), "no fmt chunk"},
        {"ChunksAfterData",
         WavBuilder()
             .fmt(pcm16)
             .data(s101)
             .chunk("LIST", ffmpegInfoList())
             .chunk("id3 ", Bytes(3))
             .bytes(),
         "ok", 44, s101},

        // Chunks that real tools put before the samples.
        {"ListBeforeData",
         WavBuilder().fmt(pcm16).chunk("LIST", ffmpegInfoList()).data(s100).bytes(), "ok", 78,
         s100},
        {"BextAndJunkBeforeFmt",
         WavBuilder()
             .chunk("JUNK", Bytes(28, 0))
             .chunk("bext", Bytes(602, 0x20))
             .fmt(pcm16)
             .chunk("iXML", Bytes(17, 'x'))
             .data(s100)
             .bytes(),
         "ok", 716, s100},

        // Zero-size and odd-size chunks before the samples.
        {"ZeroChunkBeforeData", WavBuilder().fmt(pcm16).chunk("JUNK", {}).data(s100).bytes(), "ok",
         52, s100},
        {"OddChunkWithPad",
         WavBuilder().fmt(pcm16).chunk("zzzz", asBytes("12345")).data(s101).bytes(), "ok", 58,
         s101},
        // Without its pad byte the walk goes out of step by one: it meets "ata" + the low size
        // byte as an identifier and the first sample byte as the top of its size.
        {"OddChunkWithoutPad",
         WavBuilder()
             .fmt(pcm16)
             .chunk("zzzz", asBytes("12345"), {}, false)
             .data(Bytes(64, 0x11))
             .bytes(),
         "\"ata@\" chunk declares 285212672 bytes but the file holds 63"},
        {"OddDataWithoutPadAtEnd", WavBuilder().fmt(pcm16).data(samples(101), {}, false).bytes(),
         "ok", 44, samples(101)},

        // The RIFF size: the file's real length rules, whatever it says.
        {"RiffSizeSmaller", WavBuilder().riffSize(4).fmt(pcm16).data(s100).bytes(), "ok", 44, s100},
        {"RiffSizeZero", WavBuilder().riffSize(0).fmt(pcm16).data(s100).bytes(), "ok", 44, s100},
        {"RiffSizeLarger", WavBuilder().riffSize(0xFFFFFF00).fmt(pcm16).data(s100).bytes(), "ok",
         44, s100},

        // A data size of 0xFFFFFFFF: the samples run to the end of the file, or of the RIFF
        // chunk where that ends first (and not inside the headers).
        {"DataUnknownRiffUnknown",
         WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(), "ok", 44,
         s100},
        {"DataUnknownRiffExact", WavBuilder().fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(), "ok", 44,
         s100},
        {"DataUnknownRiffEndsFirst",
         support::concat({WavBuilder().fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(), tail}), "ok", 44,
         s100},
        {"DataUnknownRiffEndsBeforeAChunk",
         support::concat({WavBuilder().fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(),
                          asBytes(std::string("LIST\0\0\0\0", 8))}),
         "ok", 44, s100},
        {"DataUnknownRiffEndsInHeaders",
         support::concat(
             {WavBuilder().riffSize(4).fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(), tail}),
         "ok", 44, support::concat({s100, tail})},
        {"DataUnknownRiffPastEnd",
         WavBuilder().riffSize(0x10000).fmt(pcm16).data(s100, 0xFFFFFFFF).bytes(), "ok", 44, s100},
        {"DataUnknownOddLength",
         WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data(samples(101), 0xFFFFFFFF, false).bytes(),
         "ok", 44, samples(101)},

        // A data size of 0.
        {"DataZeroAtEnd", WavBuilder().fmt(pcm16).data({}).bytes(), "ok", 44, {}},
        // An unfinished recording: the RIFF size ends with the data chunk's header (or before
        // it), so the bytes after it, less a partial last block, are its samples.
        {"UnfinishedRecording",
         support::concat({WavBuilder().fmt(pcm16).data({}).bytes(), s100}), "ok", 44, s100},
        {"UnfinishedRecordingRiffSizeZero",
         support::concat({WavBuilder().riffSize(0).fmt(pcm16).data({}).bytes(), s101}), "ok", 44,
         s100},
        {"UnfinishedRecordingUnderOneBlock",
         support::concat({WavBuilder().fmt(pcm16).data({}).bytes(), Bytes{'L', 'I', 'S'}}), "ok",
         44, {}},
        {"UnfinishedRecordingLooksLikeAChunk",
         support::concat({WavBuilder().fmt(pcm16).data({}).bytes(),
                          support::chunkBytes("LIST", Bytes(24, 'i'))}),
         "ok", 44, support::chunkBytes("LIST", Bytes(24, 'i'))},
        {"UnfinishedRf64",
         [] {
             Bytes file = support::concat({rf64Claiming(0), samples(23)});
             std::fill_n(file.begin() + 20, 8, 0);  // the ds64 RIFF size: 0
             std::fill_n(file.begin() + 76, 4, 0);  // the data size: 0, not the placeholder
             return file;
         }(),
         "ok", 80, support::concat({Bytes(8, 1), samples(20)})},
        // The same with the RIFF size a recorder writes before it knows one: the placeholder, or
        // a size meant to be large enough; bytes that look like a chunk are samples all the same.
        {"UnfinishedRecordingRiffPlaceholder",
         support::concat({WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data({}).bytes(), s101}),
         "ok", 44, s100},
        {"UnfinishedRecordingRiffPastTheEnd",
         support::concat({WavBuilder().riffSize(36 + 102).fmt(pcm16).data({}).bytes(), s101}),
         "ok", 44, s100},
        {"UnfinishedRecordingRiffPlaceholderLooksLikeAChunk",
         support::concat({WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data({}).bytes(),
                          support::chunkBytes("LIST", Bytes(24, 'i'))}),
         "ok", 44, support::chunkBytes("LIST", Bytes(24, 'i'))},
        {"UnfinishedRf64RiffPastTheEnd",
         [] {
             Bytes file = support::concat({rf64Claiming(0), samples(23)});
             std::fill_n(file.begin() + 20, 8, 0x7F);  // the ds64 RIFF size: far past the end
             std::fill_n(file.begin() + 76, 4, 0);     // the data size: 0, not the placeholder
             return file;
         }(),
         "ok", 80, support::concat({Bytes(8, 1), samples(20)})},
        // Where the RIFF size reaches past the data chunk's header and ends in the file, bytes
        // that are no chunk after a recording that says it is empty are its samples all the same.
        {"DataZeroRiffPastThenSamples",
         support::concat({WavBuilder().riffSize(36 + 100).fmt(pcm16).data({}).bytes(), s100}),
         "ok", 44, s100},
        {"DataZeroRiffEndsInTheSamples",
         support::concat({WavBuilder().riffSize(36 + 50).fmt(pcm16).data({}).bytes(), s100}),
         "ok", 44, s100},
        {"DataZeroThenChunk",
         WavBuilder().fmt(pcm16).data({}).chunk("LIST", ffmpegInfoList()).bytes(),
         "ok",
         44,
         {}},
        // A chunk cut short after it is no samples: it is left out.
        {"DataZeroThenChunkPastEnd",
         WavBuilder().fmt(pcm16).data({}).chunk("LIST", Bytes(4), 1000).bytes(),
         "ok",
         44,
         {}},

        // The fact chunk.
        {"Fact", WavBuilder().fmt(pcm16).fact(25).data(s100).bytes(), "ok", 56, s100, 4, 25},
        {"FactUnder4Bytes", WavBuilder().fmt(pcm16).chunk("fact", {7, 7}).data(s100).bytes(), "ok",
         54, s100},

        // Not a WAV file at all.
        {"Empty", {}, "not a WAV file: it is empty"},
        {"Short", Bytes{'R', 'I', 'F', 'F', 0}, "not a WAV file: it holds only 5 bytes"},
        {"ElevenBytes", support::concat({asBytes("RIFF"), {4, 0, 0, 0}, asBytes("WAV")}),
         "not a WAV file: it holds only 11 bytes"},
        {"Text", asBytes("hello world\n"), "not a WAV file: it starts with \"hell\", not \"RIFF\""},
        {"Rifx", WavBuilder().form("RIFX").fmt(pcm16).data(s10).bytes(),
         "not a WAV file: it starts with \"RIFX\", not \"RIFF\""},
        {"BinaryId", WavBuilder().form(std::string("\x01\xFFGG", 4)).bytes(),
         "not a WAV file: it starts with \"\\x01\\xFFGG\", not \"RIFF\""},
        {"UnprintableStart", WavBuilder().form(std::string("\0\x01R\"", 4)).bytes(),
         "not a WAV file: it starts with \"\\x00\\x01R\\x22\", not \"RIFF\""},
        {"NotWave", support::concat({asBytes("RIFF"), Bytes{4, 0, 0, 0}, asBytes("AVI ")}),
         "not a WAV file: its form type is \"AVI \", not \"WAVE\""},
        {"Avi", aviHeader(), "not a WAV file: its form type is \"AVI \", not \"WAVE\""},

        // RF64: the 64-bit sizes come first, and the file must back them.
        {"Rf64WithoutDs64", rf64Claiming(8, "JUNK"),
         "\"RF64\" file starts with a \"JUNK\" chunk, not \"ds64\""},
        {"Ds64PastTheFile", rf64Claiming(std::uint64_t{1} << 40), "ok", 80, Bytes(8, 1)},
    };

    // Zero channels or a zero block alignment: an error for the PCM family, whose frames the
    // joins cut by blockAlign, and accepted for other tags.
    for (const std::uint16_t tag : {1, 3, 6, 7, 0xFFFE}) {
        table.push_back({tagName(tag) + "ZeroChannels",
                         WavBuilder().fmt(formatWith(tag, 0, 4)).data(s10).bytes(),
                         "format declares 0 channels"});
        table.push_back({tagName(tag) + "ZeroBlockAlign",
                         WavBuilder().fmt(formatWith(tag, 2, 0)).data(s10).bytes(),
                         "format declares a block alignment of 0"});
    }
    for (const std::uint16_t tag : {2, 0x55}) {
        table.push_back({tagName(tag) + "ZeroChannelsAndBlockAlign",
                         WavBuilder().fmt(formatWith(tag, 0, 0)).data(s10).bytes(), "ok", 46, s10,
                         wave::NoFactChunk, 0, formatWith(tag, 0, 0)});
    }
    return table;
}

class MalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, ReadsAsExpected) {
    const MalformedCase& c = GetParam();
    support::MemorySource source(c.file);
    if (c.expected != "ok") {
        try {
            const wave::FileLayout layout = wave::readLayout(source);
            ADD_FAILURE() << "accepted, samples at " << layout.data.offset << " +"
                          << layout.data.length;
        } catch (const wave::FormatError& error) {
            EXPECT_EQ(std::string(error.what()), c.expected);
        }
        return;
    }

    wave::FileLayout layout;
    try {
        layout = wave::readLayout(source);
    } catch (const wave::FormatError& error) {
        FAIL() << "rejected: " << error.what();
    }
    EXPECT_EQ(layout.format.formatTag, c.format.tag);
    EXPECT_EQ(layout.format.channels, c.format.channels);
    EXPECT_EQ(layout.format.samplesPerSec, c.format.rate);
    EXPECT_EQ(layout.format.blockAlign, c.format.align());
    EXPECT_EQ(layout.format.bitsPerSample, c.format.bits);
    EXPECT_EQ(layout.data.offset, c.dataOffset);
    ASSERT_EQ(layout.data.length, c.samples.size());
    ASSERT_LE(layout.data.offset + layout.data.length, c.file.size());
    const auto begin = c.file.begin() + static_cast<std::ptrdiff_t>(layout.data.offset);
    EXPECT_EQ(Bytes(begin, begin + static_cast<std::ptrdiff_t>(layout.data.length)), c.samples);
    EXPECT_EQ(layout.fact.chunkSize, c.factSize);
    if (c.factSize != wave::NoFactChunk) {
        EXPECT_EQ(layout.fact.sampleLength, c.factLength);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, MalformedTest, testing::ValuesIn(cases()),
                         support::caseName<MalformedCase>);

}  // namespace
