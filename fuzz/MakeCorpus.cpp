// Writes the seed corpus for the fuzzers: small WAV files, well-formed and broken, and playlists.
// Run once with the corpus directory (fuzz/corpus) as its argument; its output is kept in the
// repository and replayed by CorpusTest.
//
// WAV seeds named ok-* must be accepted and bad-* rejected (CorpusTest checks this). Playlist
// seeds start with the selector byte described in fuzz/PlaylistChecks.h.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/WavBuilder.h"

namespace {

using support::asBytes;
using support::Bytes;
using support::ffmpegInfoList;
using support::Format;
using support::WavBuilder;
namespace fs = std::filesystem;

void putU64At(Bytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// An RF64-style file: form id, ds64 (with tableLength entries for "LIST"), fmt, data with the
// 0xFFFFFFFF placeholder. The ds64 sizes are filled in from the finished file unless given.
Bytes rf64(const std::string& formId, std::size_t sampleCount, std::uint32_t tableLength = 0,
           bool oddChunk = false, std::uint64_t declaredData = 0) {
    Bytes ds64;
    support::putU64(ds64, 0);  // riffSize, dataSize and sampleCount: filled in below
    support::putU64(ds64, 0);
    support::putU64(ds64, 0);
    support::putU32(ds64, tableLength);
    for (std::uint32_t i = 0; i < tableLength; ++i) {
        support::putId(ds64, "LIST");
        support::putU64(ds64, 26);
    }
    const Format format{};
    WavBuilder builder;
    builder.form(formId).riffSize(0xFFFFFFFF).chunk("ds64", ds64).fmt(format);
    if (oddChunk)
        builder.chunk("zzzz", asBytes("odd"));
    const Bytes samples = support::samples(sampleCount, 7);
    Bytes file = builder.data(samples, 0xFFFFFFFF).bytes();
    putU64At(file, 20, file.size() - 8);
    putU64At(file, 28, declaredData != 0 ? declaredData : samples.size());
    putU64At(file, 36, samples.size() / format.align());
    return file;
}

// A 4-byte-aligned seed of fmt + fact + data for a non-PCM tag.
Bytes withFact(const Format& format, std::size_t sampleCount, std::uint32_t sampleLength) {
    return WavBuilder()
        .fmt(format)
        .fact(sampleLength)
        .data(support::samples(sampleCount, format.tag))
        .bytes();
}

void writeWaves(const fs::path& dir) {
    using support::samples;
    const Format pcm16{};
    const Format mono8{.tag = 1, .channels = 1, .rate = 8000, .bits = 8};
    auto put = [&](const std::string& name, const Bytes& bytes) {
        support::writeFile(dir / (name + ".wav"), bytes);
    };

    // Accepted.
    put("ok-pcm16-stereo", support::pcmWave(samples(400), pcm16));
    put("ok-pcm8-mono-odd-data", support::pcmWave(samples(101), mono8));
    put("ok-odd-data-no-pad-at-eof", WavBuilder().fmt(mono8).data(samples(101), {}, false).bytes());
    put("ok-list-before-data",
        WavBuilder().fmt(pcm16).chunk("LIST", ffmpegInfoList()).data(samples(64)).bytes());
    put("ok-odd-chunk-padded",
        WavBuilder().fmt(pcm16).chunk("zzzz", asBytes("12345")).data(samples(64)).bytes());
    put("ok-zero-chunk-before-data",
        WavBuilder().fmt(pcm16).chunk("JUNK", {}).data(samples(64)).bytes());
    put("ok-junk-reserved-for-ds64",
        WavBuilder().chunk("JUNK", Bytes(28, 0)).fmt(pcm16).data(samples(64)).bytes());
    put("ok-sox-float-fmt18",
        withFact(Format{.tag = 3, .channels = 2, .rate = 48000, .bits = 32, .extra = Bytes{}}, 64,
                 8));
    // A fact value that is not the data's frame count (100): a plain file keeps it as read.
    put("ok-float-fact-not-frame-count",
        withFact(Format{.tag = 3, .channels = 1, .rate = 8000, .bits = 32, .extra = Bytes{}}, 400,
                 200));
    put("ok-extensible-pcm24-fact", withFact(Format{.tag = 0xFFFE,
                                                    .channels = 2,
                                                    .rate = 48000,
                                                    .bits = 24,
                                                    .extra = support::extensibleExtra(24, 3)},
                                             60, 10));
    put("ok-extensible-float", withFact(Format{.tag = 0xFFFE,
                                               .channels = 1,
                                               .rate = 44100,
                                               .bits = 32,
                                               .extra = support::extensibleExtra(32, 4, 3)},
                                        64, 16));
    put("ok-alaw-fmt18",
        withFact(Format{.tag = 6, .channels = 1, .rate = 8000, .bits = 8, .extra = Bytes{}}, 33,
                 33));
    put("ok-mpeg-layer3", withFact(Format{.tag = 0x55,
                                          .channels = 2,
                                          .rate = 44100,
                                          .bits = 0,
                                          .blockAlign = 1,
                                          .avgBytesPerSec = 16000,
                                          .extra = Bytes(12, 0x01)},
                                   417, 1152));
    put("ok-adpcm-zero-channels-and-align", withFact(Format{.tag = 2,
                                                            .channels = 0,
                                                            .rate = 22050,
                                                            .bits = 4,
                                                            .blockAlign = 0,
                                                            .avgBytesPerSec = 0,
                                                            .extra = Bytes(2, 0)},
                                                     64, 100));
    Bytes pcmWithCbSize = pcm16.body();  // PCM with a cbSize that nothing follows
    pcmWithCbSize.push_back(0xFF);
    pcmWithCbSize.push_back(0xFF);
    put("ok-pcm-fmt18-large-cbsize",
        WavBuilder().chunk("fmt ", pcmWithCbSize).data(samples(64)).bytes());
    put("ok-fact-short-body",
        WavBuilder().fmt(pcm16).chunk("fact", Bytes{1, 2}).data(samples(64)).bytes());
    put("ok-duplicate-fmt",
        WavBuilder()
            .fmt(pcm16)
            .fmt(Format{.tag = 1, .channels = 0, .rate = 8000, .bits = 8, .blockAlign = 0})
            .data(samples(64))
            .bytes());
    put("ok-chunks-after-data", WavBuilder()
                                    .fmt(pcm16)
                                    .data(samples(64))
                                    .chunk("LIST", ffmpegInfoList())
                                    .chunk("id3 ", asBytes("tag"))
                                    .bytes());
    // Chunks of every treatment on both sides of the samples, odd ones and repeats among them, and
    // one whose identifier does not print before the samples.
    put("ok-chunk-kinds-around-data", WavBuilder()
                                          .chunk("JUNK", Bytes(28, 0))
                                          .fmt(pcm16)
                                          .chunk("LIST", ffmpegInfoList())
                                          .chunk("MD5 ", Bytes(16, 1))
                                          .chunk(std::string("\x01\x02\x03\x04"), Bytes(3, 2))
                                          .chunk("umid", Bytes(24, 3))
                                          .chunk("LIST", asBytes("exif12345"))
                                          .chunk("umid", Bytes(5, 4))
                                          .data(samples(64))
                                          .chunk("smpl", Bytes(36, 5))
                                          .chunk("PEAK", Bytes(7, 6))
                                          .chunk("id3 ", asBytes("tag"))
                                          .chunk("PAD ", Bytes(2, 0))
                                          .bytes());
    put("ok-ima-adpcm-partial-block",
        WavBuilder()
            .fmt(Format{
                .tag = 0x11, .channels = 1, .bits = 4, .blockAlign = 256, .extra = Bytes{0xF9, 1}})
            .fact(505 + 17)
            .data(samples(256 + 12))
            .chunk("cue ", support::cueBody({{.id = 1, .position = 3}}))
            .bytes());
    put("ok-data-ffffffff",
        WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data(samples(200), 0xFFFFFFFF).bytes());
    put("ok-data-ffffffff-riff-ends-first",
        support::concat({WavBuilder().fmt(pcm16).data(samples(120), 0xFFFFFFFF).bytes(),
                         asBytes("trailing bytes outside the RIFF chunk")}));
    put("ok-data-zero-at-eof", WavBuilder().fmt(pcm16).data({}).bytes());
    put("ok-data-zero-then-chunk",
        WavBuilder().fmt(pcm16).data({}).chunk("LIST", ffmpegInfoList()).bytes());
    put("ok-riff-size-small", WavBuilder().riffSize(4).fmt(pcm16).data(samples(64)).bytes());
    put("ok-riff-size-large",
        WavBuilder().riffSize(0xFFFFFF00).fmt(pcm16).data(samples(64)).bytes());
    // Unfinished recordings: a data size of 0 and a RIFF size that ends with the data chunk's
    // header (or says 0), the samples running to the end of the file in a partial last block.
    put("ok-unfinished-recording",
        support::concat({WavBuilder().fmt(pcm16).data({}).bytes(), samples(50)}));
    put("ok-unfinished-recorder-part",
        support::concat({WavBuilder()
                             .riffSize(0)
                             .chunk("bext", support::bextBody(48000 * 3600, 2))
                             .fmt(Format{.rate = 48000})
                             .chunk("cue ", support::cueBody({{.id = 1, .position = 3}}))
                             .data({})
                             .bytes(),
                         samples(201)}));
    // The same with the RIFF size that a recorder writes before it knows one: the placeholder,
    // or a size meant to be large enough.
    put("ok-unfinished-riff-placeholder",
        support::concat(
            {WavBuilder().riffSize(0xFFFFFFFF).fmt(pcm16).data({}).bytes(), samples(103)}));
    put("ok-unfinished-riff-past-eof",
        support::concat(
            {WavBuilder().riffSize(36 + 4000).fmt(pcm16).data({}).bytes(), samples(64)}));

    // Every sample on the disk: a copy cut short, samples past the declared size (a size of 0
    // under a RIFF size that ends in the file too), and what is left out after the samples.
    put("ok-data-past-eof-cut-copy", WavBuilder().fmt(pcm16).data(samples(102), 4000).bytes());
    put("ok-data-zero-riff-past-then-samples",
        support::concat({WavBuilder().riffSize(36 + 50).fmt(pcm16).data({}).bytes(), samples(50)}));
    put("ok-stale-sizes-samples-run-on",
        support::concat({WavBuilder().fmt(pcm16).data(samples(60)).bytes(), samples(66, 3)}));
    put("ok-samples-run-on-then-id3v1",
        support::concat({WavBuilder().fmt(pcm16).data(samples(60)).bytes(), samples(40, 3),
                         asBytes("TAG"), Bytes(125, 'x')}));
    put("ok-id3v1-after-data", support::concat({WavBuilder().fmt(pcm16).data(samples(64)).bytes(),
                                                asBytes("TAG"), Bytes(125, 0)}));
    put("ok-bytes-after-a-later-chunk",
        support::concat(
            {WavBuilder().fmt(pcm16).data(samples(64)).chunk("LIST", ffmpegInfoList()).bytes(),
             samples(30, 4)}));
    put("ok-chunk-cut-short-at-the-declared-end",
        WavBuilder().fmt(pcm16).data(samples(64)).chunk("LIST", Bytes(20, 'i'), 900).bytes());
    put("ok-zero-bytes-after-data-then-samples",
        support::concat(
            {WavBuilder().fmt(pcm16).data(samples(64)).bytes(), Bytes(40, 0), samples(24, 5)}));
    put("ok-streamed-bytes-past-the-riff-end",
        support::concat({WavBuilder().fmt(pcm16).data(samples(120), 0xFFFFFFFF).bytes(),
                         samples(30, 6), asBytes("TAG"), Bytes(125, 'y')}));
    put("ok-odd-data-unpadded-then-chunk", WavBuilder()
                                               .fmt(mono8)
                                               .data(samples(101), {}, false)
                                               .chunk("cue ", support::cueBody({{}}))
                                               .bytes());

    // Recorder metadata: bext and iXML before the samples, cue points and labels anywhere.
    const Bytes cue = support::cueBody({{.id = 1, .position = 0},
                                        {.id = 2, .position = 20, .sampleOffset = 20},
                                        {.id = 2, .position = 30, .blockStart = 4}});
    const Bytes labels = support::adtlBody(
        {support::cueLabel("labl", 1, "Mark 1"), support::cueLabel("note", 2, "odd"),
         support::cueRegion(1, 10, "region"), support::cueLabel("labl", 9, "orphan")});
    put("ok-bext-ixml-before-data", WavBuilder()
                                        .chunk("JUNK", Bytes(28, 0))
                                        .chunk("bext", Bytes(602, 0x20))
                                        .fmt(pcm16)
                                        .chunk("iXML", asBytes("<BWFXML></BWFXML>"))
                                        .data(samples(64))
                                        .chunk("iXML", asBytes("after"))
                                        .bytes());
    put("ok-cue-adtl-after-odd-data", WavBuilder()
                                          .fmt(mono8)
                                          .data(samples(101))
                                          .chunk("cue ", cue)
                                          .chunk("LIST", labels)
                                          .bytes());
    put("ok-cue-before-data-adtl-after",
        WavBuilder().fmt(pcm16).chunk("cue ", cue).data(samples(64)).chunk("LIST", labels).bytes());
    put("ok-cue-count-past-chunk-after-data",
        WavBuilder().fmt(pcm16).data(samples(64)).chunk("cue ", support::cueBody({{}}, 3)).bytes());
    put("ok-adtl-bad-subchunk-after-data",
        WavBuilder()
            .fmt(pcm16)
            .data(samples(64))
            .chunk("cue ", cue)
            .chunk("LIST", support::adtlBody({support::chunkBytes("labl", Bytes(4, 1), 30)}))
            .bytes());
    put("ok-chunk-past-eof-after-data", WavBuilder()
                                            .fmt(pcm16)
                                            .data(samples(64))
                                            .chunk("cue ", cue)
                                            .chunk("LIST", labels, 4000)
                                            .bytes());
    put("ok-empty-data-then-cue",
        WavBuilder().fmt(pcm16).data({}).chunk("cue ", cue).chunk("LIST", labels).bytes());
    put("ok-zero-bytes-after-data",
        support::concat({WavBuilder().fmt(pcm16).data(samples(64)).bytes(), Bytes(40, 0)}));
    // Recorder parts with a TimeReference: version 2 with loudness values, a point past the end
    // of the samples; and bext and iXML after the samples, as some recorders write them.
    put("ok-bext-v2-time-reference",
        WavBuilder()
            .chunk("bext", support::bextBody(48000 * 3600 + 7, 2, 640))
            .fmt(Format{.rate = 48000})
            .data(samples(64))
            .chunk("cue ", support::cueBody({{.id = 1, .position = 16, .sampleOffset = 16},
                                             {.id = 2, .position = 17, .sampleOffset = 2}}))
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 2, "past the end")}))
            .bytes());
    put("ok-bext-ixml-after-data", WavBuilder()
                                       .fmt(mono8)
                                       .data(samples(101))
                                       .chunk("iXML", asBytes("<BWFXML/>"))
                                       .chunk("bext", support::bextBody(8000 * 86399, 1, 347))
                                       .chunk("cue ", cue)
                                       .bytes());
    // The iXML fields that name a seam's cause: as a recorder writes them, and hostile ones (no
    // closing tags, binary bytes, fields repeated, empty or too long, an unknown entity).
    put("ok-ixml-file-set", WavBuilder()
                                .chunk("bext", support::bextBody(48000 * 3600, 1))
                                .chunk("iXML", support::ixmlBody("12A", "3", "SDV-7F3A", "2"))
                                .fmt(Format{.rate = 48000})
                                .data(samples(64))
                                .bytes());
    put("ok-ixml-hostile",
        WavBuilder()
            .chunk("bext", support::bextBody(48000 * 3600, 1))
            .fmt(Format{.rate = 48000})
            .data(samples(64))
            .chunk("iXML",
                   asBytes(std::string("<BWFXML><SCENE>1&amp;2 </SCENE><SCENE>9</SCENE>"
                                       "<TAKE>\x01\xFF</TAKE><FILE_SET><FAMILY_UID></FAMILY_UID>"
                                       "<FAMILY_UID>U</FAMILY_UID><FILE_SET_INDEX>"
                                       "abcdefghijklmnopqrstuvwxyz0123456789&#49;"
                                       "</FILE_SET_INDEX><FILE_SET_INDEX>2")))
            .bytes());
    // Fields hidden in a comment, a processing instruction and a CDATA section, a document type,
    // character references, a track list and Zoom's NUL padding.
    put("ok-ixml-markup",
        WavBuilder()
            .chunk("bext", support::bextBody(48000 * 3600, 1))
            .chunk("iXML",
                   asBytes(std::string("<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY e '>'>]>"
                                       "<BWFXML><!-- <SCENE>99</SCENE> --><SCENE>12</SCENE>"
                                       "<?pi <TAKE>9</TAKE>?><TAKE><![CDATA[3]]></TAKE>"
                                       "<FILE_SET><FAMILY_UID>&#x46;1</FAMILY_UID>"
                                       "<FILE_SET_INDEX>A</FILE_SET_INDEX></FILE_SET>"
                                       "<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK>"
                                       "<CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME>"
                                       "</TRACK></TRACK_LIST></BWFXML>") +
                           std::string(64, '\0')))
            .fmt(Format{.rate = 48000})
            .data(samples(64))
            .bytes());
    // Two channel files of one take, one document in each half of the file (the halves the
    // channel check compares): Boom's iXML first, Lav's after the samples in a JUNK chunk.
    put("ok-ixml-two-channels",
        WavBuilder()
            .chunk("iXML", support::ixmlBody("7", "1", "F7", "A", "1", "Boom"))
            .fmt(Format{.rate = 48000})
            .data(samples(64))
            .chunk("bext", support::bextBody(48000 * 3600, 1))
            .chunk("JUNK", support::ixmlBody("7", "1", "F7", "C", "3", "Lav1"))
            .bytes());
    // Labels in a lowercase list, as one editor writes them.
    put("ok-lowercase-list-adtl",
        WavBuilder().fmt(pcm16).data(samples(64)).chunk("cue ", cue).chunk("list", labels).bytes());

    // RF64 and BW64.
    put("ok-rf64-ds64", rf64("RF64", 400));
    put("ok-rf64-ds64-table", rf64("RF64", 400, 1));
    put("ok-rf64-odd-chunk-padded", rf64("RF64", 64, 0, true));
    put("ok-bw64-ds64", rf64("BW64", 256));
    put("ok-rf64-cue-after-data",
        support::concat({rf64("RF64", 64), support::chunkBytes("cue ", cue),
                         support::chunkBytes("LIST", labels)}));
    put("ok-rf64-data-past-eof-cut-copy", rf64("RF64", 100, 0, false, 40000));
    put("bad-rf64-no-ds64",
        WavBuilder().form("RF64").riffSize(0xFFFFFFFF).fmt(pcm16).data(samples(16)).bytes());
    put("bad-rf64-ds64-short", WavBuilder()
                                   .form("RF64")
                                   .riffSize(0xFFFFFFFF)
                                   .chunk("ds64", Bytes(16))
                                   .fmt(pcm16)
                                   .data(samples(16), 0xFFFFFFFF)
                                   .bytes());

    // Rejected.
    put("bad-empty", {});
    put("bad-tiny", asBytes("RIFF\x10"));
    put("bad-rifx", WavBuilder().form("RIFX").fmt(pcm16).data(samples(16)).bytes());
    put("bad-not-wave", support::concat({asBytes("RIFF"), Bytes{20, 0, 0, 0}, asBytes("AVI LIST"),
                                         Bytes{4, 0, 0, 0}, asBytes("hdrl")}));
    put("bad-chunk-past-eof", WavBuilder()
                                  .fmt(pcm16)
                                  .chunk("LIST", ffmpegInfoList(), 0xFFFFFFF0)
                                  .data(samples(16))
                                  .bytes());
    put("bad-data-before-fmt", WavBuilder().data(samples(16)).fmt(pcm16).bytes());
    put("bad-no-data", WavBuilder().fmt(pcm16).chunk("LIST", ffmpegInfoList()).bytes());
    put("bad-no-fmt", WavBuilder().chunk("LIST", ffmpegInfoList()).bytes());
    Bytes shortFmt = pcm16.body();
    shortFmt.resize(14);
    put("bad-fmt-14", WavBuilder().chunk("fmt ", shortFmt).data(samples(16)).bytes());
    Bytes bigExtra =
        Format{.tag = 3, .channels = 2, .rate = 48000, .bits = 32, .extra = Bytes(4, 0)}.body();
    bigExtra[16] = 10;
    put("bad-cbsize-past-fmt", WavBuilder().chunk("fmt ", bigExtra).data(samples(16)).bytes());
    put("bad-extensible-short",
        WavBuilder()
            .fmt(Format{
                .tag = 0xFFFE, .channels = 2, .rate = 48000, .bits = 16, .extra = Bytes(2, 0)})
            .data(samples(16))
            .bytes());
    put("bad-zero-channels",
        support::pcmWave(
            samples(16),
            Format{.tag = 1, .channels = 0, .rate = 8000, .bits = 16, .blockAlign = 2}));
    put("bad-zero-block-align",
        support::pcmWave(
            samples(16),
            Format{.tag = 3, .channels = 1, .rate = 8000, .bits = 32, .blockAlign = 0}));
    put("bad-odd-chunk-unpadded", WavBuilder()
                                      .fmt(pcm16)
                                      .chunk("zzzz", asBytes("12345"), {}, false)
                                      .data(samples(64))
                                      .bytes());
}

void writePlaylists(const fs::path& dir) {
    using namespace std::string_literals;
    // The first byte is the selector. CorpusTest replays each of these with every selector,
    // the ones that put it behind a 64 KiB prefix included; here they keep to cheap ones.
    auto put = [&](const std::string& name, std::uint8_t selector, const std::string& body) {
        Bytes bytes{selector};
        bytes.insert(bytes.end(), body.begin(), body.end());
        support::writeFile(dir / (name + ".bin"), bytes);
    };
    const std::string line509(509, 'a');
    const std::string line510(510, 'b');
    const std::string longLine = support::text(1200);

    put("lf", 15, "first.wav\nsecond.wav\nthird.wav\n");
    put("lf-no-final-newline", 0, "first.wav\nsecond.wav");
    put("crlf", 0, "first.wav\r\nsecond.wav\r\n\r\nthird.wav\r\n");
    put("lone-cr", 1, "first.wav\rsecond.wav\r\r\nthird.wav\r");
    put("nul-inside-line", 2, std::string("first.wav\0ignored\nsecond.wav\n", 29));
    put("nul-first-byte", 15, std::string("\0second.wav\n", 12));
    put("ctrl-z-ends", 3, "first.wav\nsecond.wav\x1Athird.wav\n");
    put("bom", 0,
        "\xEF\xBB\xBF"
        "first.wav\r\nsecond.wav\r\n");
    put("bom-only", 1, "\xEF\xBB\xBF");
    put("bom-partial", 0,
        "\xEF\xBB"
        "first.wav\n");
    put("bom-twice", 15,
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "first.wav\n");
    put("empty", 15, "");
    put("empty-first-line", 4, "\nsecond.wav\n");
    put("line-510-then-lf", 6, line510 + "\nnext.wav\n");
    put("line-509-then-crlf", 7, line509 + "\r\nnext.wav\r\n");
    put("line-1200", 5, longLine + "\nend.wav\n");
    // Behind CorpusTest's prefixes these put a CR on the last byte of the reader's buffer.
    put("starts-with-crlf", 1, "\r\nafter.wav\r\n");
    put("starts-with-lone-cr", 15, "\rafter.wav\n");
    put("utf8-names", 15, "caf\xC3\xA9.wav\r\n\xE6\x97\xA5\xE6\x9C\xAC.wav\n");
    // UTF-16 with a byte-order mark, as Windows PowerShell 5.1 writes playlists: a surrogate
    // pair, an unpaired surrogate and, in the last one, an odd byte at the end.
    put("utf16le-names", 15,
        "\xFF\xFE"
        "c\0a\0f\0\xE9\0\r\0\n\0\x3C\xD8\xB5\xDF.\0w\0\r\0\n\0"s);
    put("utf16be-crlf", 2, "\xFE\xFF\0a\0\r\0\n\xD8\x00\0b\0\r\0\n"s);
    put("utf16le-odd-byte", 1,
        "\xFF\xFE"
        "a\0\n\0b"s);
    // Lines that warn, or just do not: names separated by NULs (find -print0), past a read's 510
    // characters too; a NUL that ends a full read; a Ctrl-Z followed by line ends only, or by an
    // odd byte of UTF-16.
    std::string print0;
    for (int i = 0; i < 40; ++i) print0 += "./T1_" + std::to_string(i) + ".WAV" + '\0';
    put("print0", 15, print0);
    put("nul-ends-full-read", 3, line509 + "\0" + "next.wav\n" + line509 + "\0\nlast.wav");
    put("ctrl-z-then-line-ends", 0, "first.wav\r\n\x1A\r\n\n");
    put("utf16le-ctrl-z-odd-byte", 2,
        "\xFF\xFE"
        "a\0\x1A\0\r\0\n"s);
    // Causes named: classic Mac line ends, UTF-16 without its byte-order mark, a WAV file or
    // another RIFF file given as the playlist (and one too short to be one); names with control
    // bytes and bytes that are not UTF-8, which are printed escaped.
    put("mac-line-ends", 15, "first.wav\rsecond.wav\rthird.wav\r");
    put("utf16le-no-bom", 15, "f\0i\0r\0s\0t\0\r\0\n\0s\0e\0c\0\n\0"s);
    put("utf16be-no-bom", 1, "\0f\0i\0r\0s\0t\0\n\0s\0e\0c\0\n"s);
    put("riff-wave", 15, "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0"s);
    put("riff-other", 2, "RIFF\x0A\0\0\0AVI LIST"s);
    put("riff-short", 0, "RIFF\nname"s);
    put("control-names", 15,
        "first\x1B[31m.wav\nb\x7F\x01\xFF\xC3(.wav\n\xED\xA0\x80\xF4\x90\x80\x80.wav\n");
}

// Placement inputs: the longest gap filled, then a start (signed byte) and a length (0-63) per
// part.
void writePlacements(const fs::path& dir) {
    const auto seed = [&dir](const std::string& name, const Bytes& bytes) {
        support::writeFile(dir / (name + ".bin"), bytes);
    };
    seed("in-order", {0, 0, 10, 10, 10, 20, 5});
    seed("reversed", {0, 20, 5, 10, 10, 0, 10});
    seed("gap-and-overlap", {8, 0, 10, 14, 6, 18, 10, 0x80, 3});
    seed("gap-too-long", {3, 0, 10, 20, 4, 14, 2});
    seed("repeats-and-ties", {0, 5, 4, 5, 4, 5, 8, 6, 1, 5, 0});
    seed("zero-lengths", {2, 0, 0, 0, 0, 2, 0, 2, 3, 1, 0});
    seed("wide-starts", {255, 0x80, 63, 0x7F, 63, 0xC0, 63, 0, 63, 0x40, 63});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_corpus <corpus directory>\n";
        return 1;
    }
    const fs::path root = argv[1];
    fs::create_directories(root / "wave");
    fs::create_directories(root / "playlist");
    fs::create_directories(root / "placement");
    writeWaves(root / "wave");
    writePlaylists(root / "playlist");
    writePlacements(root / "placement");
    return 0;
}
