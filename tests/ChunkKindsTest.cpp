// What a run does with each kind of chunk of its first recording: carried where it stood (bext and
// iXML before the samples), left out with a warning, or dropped in silence as padding; a recording
// alone keeps every chunk but padding. Later recordings' chunks are never carried nor said.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "e2e/RiffCheck.h"
#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/ChunkKinds.h"
#include "wave/WaveFile.h"
#include "wave/WaveReader.h"

namespace {

using support::Bytes;
using support::WavBuilder;

// The chunks of a RIFF or RF64 file image: identifier and body, in file order.
std::vector<std::pair<std::string, Bytes>> chunksOf(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> out;
    const bool rf64 = e2e::idAt(file, 0) == "RF64";
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id = e2e::idAt(file, at);
        std::uint64_t size = support::getU32(file, at + 4);
        if (rf64 && id == "data" && size == 0xFFFFFFFF)
            size = support::getU64(file, 28);
        const auto body = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
        out.emplace_back(id, Bytes(body, body + static_cast<std::ptrdiff_t>(size)));
        at += 8 + static_cast<std::size_t>(size + (size & 1));
    }
    return out;
}

std::vector<std::string> idsOf(const Bytes& file) {
    std::vector<std::string> ids;
    for (const auto& chunk : chunksOf(file)) ids.push_back(chunk.first);
    return ids;
}

const Bytes samples = support::samples(400);

struct RunResult {
    Bytes output;
    std::string printed;
    std::string warnings;
};

RunResult runOn(const std::vector<std::pair<std::string, Bytes>>& recordings,
                const std::string& playlist) {
    support::MemoryFileSystem files;
    for (const auto& [name, bytes] : recordings) files.put(name, bytes);
    files.put("list.txt", playlist);
    support::CapturingConsole console;
    EXPECT_EQ(driver::run({"list.txt", "out.wav"}, files, console), 0) << console.printed;
    return {files.contents("out.wav").value_or(Bytes{}), console.printed, console.warnings};
}

enum class Expect { carried, leftOut, padding };

struct KindCase {
    const char* id;
    const char* form;  // a LIST's form type, else empty
    Expect joined;
};

// One row per kind; carrying one more kind is one more row here and in the table.
// clang-format off
const KindCase kindCases[] = {
    {"bext", "", Expect::carried},
    {"iXML", "", Expect::carried},
    {"LIST", "INFO", Expect::carried},
    {"id3 ", "", Expect::carried},
    {"ID3 ", "", Expect::carried},
    {"cart", "", Expect::carried},
    {"umid", "", Expect::carried},
    {"iXTC", "", Expect::carried},
    {"smpl", "", Expect::carried},
    {"inst", "", Expect::carried},
    {"MD5 ", "", Expect::leftOut},
    {"PEAK", "", Expect::leftOut},
    {"levl", "", Expect::leftOut},
    {"acid", "", Expect::leftOut},
    {"_PMX", "", Expect::leftOut},
    {"axml", "", Expect::leftOut},
    {"chna", "", Expect::leftOut},
    {"dbmd", "", Expect::leftOut},
    {"LIST", "exif", Expect::leftOut},
    {"list", "exif", Expect::leftOut},
    {"regn", "", Expect::leftOut},
    {"JUNK", "", Expect::padding},
    {"junk", "", Expect::padding},
    {"PAD ", "", Expect::padding},
    {"FLLR", "", Expect::padding},
    {"Fake", "", Expect::padding},
};
// clang-format on

wave::FourCC idOf(const std::string& text) {
    wave::FourCC id{};
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), id.begin());
    return id;
}

// Every row of the table that a join decides by has its case below, and every case its row.
TEST(ChunkKinds, EveryRowHasItsCase) {
    std::size_t decided = 0;
    for (const wave::ChunkKind& row : wave::chunkKinds()) {
        if (row.treatment == wave::JoinTreatment::rebuilt)
            continue;
        ++decided;
        const bool covered =
            std::any_of(std::begin(kindCases), std::end(kindCases), [&row](const KindCase& c) {
                const wave::ChunkKind kind = wave::kindOf(idOf(c.id), idOf(c.form));
                return kind.id == row.id && kind.form == row.form;
            });
        EXPECT_TRUE(covered) << wave::quoted(row.id) << "/" << wave::quoted(row.form);
        EXPECT_FALSE(row.why.empty());
    }
    // One case more than rows: "regn" stands for the identifiers no row names.
    EXPECT_EQ(std::size(kindCases), decided + 1);
}

TEST(ChunkKinds, EachKindIsCarriedLeftOutWithAWordOrDroppedAsPadding) {
    for (const KindCase& c : kindCases) {
        for (const bool after : {false, true}) {
            const std::string id = c.id;
            SCOPED_TRACE(id + "/" + c.form + (after ? " after the samples" : " before them"));
            // An odd body, to be padded wherever it goes.
            Bytes body = support::asBytes(c.form);
            const Bytes rest = support::samples(9, 3);
            body.insert(body.end(), rest.begin(), rest.end());
            WavBuilder first;
            first.fmt({});
            if (!after)
                first.chunk(id, body);
            first.data(samples);
            if (after)
                first.chunk(id, body);
            const bool before = !after || id == "bext" || id == "iXML";
            std::vector<std::string> kept = {"fmt ", "data"};
            kept.insert(before ? kept.begin() + 1 : kept.end(), id);

            // Alone, every chunk but padding stays, and nothing is said.
            const RunResult alone = runOn({{"a.wav", first.bytes()}}, "a.wav\n");
            EXPECT_EQ(alone.warnings, "");
            const std::vector<std::string> plainIds = {"fmt ", "data"};
            EXPECT_EQ(idsOf(alone.output), c.joined == Expect::padding ? plainIds : kept);

            // Joined, by the table; a later recording's chunk of the same kind is never carried.
            WavBuilder second;
            second.fmt({}).chunk(id, Bytes(body.size(), 'z')).data(samples);
            const RunResult joined =
                runOn({{"a.wav", first.bytes()}, {"b.wav", second.bytes()}}, "a.wav\nb.wav\n");
            EXPECT_EQ(joined.printed, "Concatting file b.wav: ok.\n");
            const std::vector<std::pair<std::string, Bytes>> chunks = chunksOf(joined.output);
            if (c.joined == Expect::carried) {
                EXPECT_EQ(idsOf(joined.output), kept);
                EXPECT_EQ(chunks.at(before ? 1 : 2).second, body);
                EXPECT_EQ(joined.warnings, "");
            } else {
                EXPECT_EQ(idsOf(joined.output), (std::vector<std::string>{"fmt ", "data"}));
                EXPECT_EQ(
                    joined.warnings,
                    c.joined == Expect::padding
                        ? ""
                        : "warning: a.wav: its \"" + id + "\"" +
                              (std::string(c.form).empty() ? ""
                                                           : "/\"" + std::string(c.form) + "\"") +
                              " chunk is left out (it would not hold for the joined "
                              "recording)\n");
            }
            for (const auto& [chunkId, chunkBody] : chunks) {
                if (chunkId == "data") {
                    EXPECT_EQ(chunkBody, support::concat({samples, samples}));
                }
            }
        }
    }
}

// Several chunks left out are named in one line, in file order, with bytes that do not print
// escaped; a later recording's chunks are not carried and not mentioned, whatever their kind.
TEST(ChunkKinds, TheChunksLeftOutAreSaidInOneLineAboutTheFirstRecording) {
    const Bytes first = WavBuilder()
                            .fmt({})
                            .chunk("MD5 ", Bytes(16, 1))
                            .chunk(std::string("\x01"
                                               "bc\""),
                                   Bytes(2, 2))
                            .data(samples)
                            .chunk("PEAK", Bytes(24, 3))
                            .chunk("regn", Bytes(5, 4))
                            .bytes();
    const Bytes second = WavBuilder()
                             .fmt({})
                             .chunk("LIST", support::ffmpegInfoList())
                             .chunk("axml", Bytes(8, 5))
                             .data(samples)
                             .bytes();
    const RunResult run = runOn({{"take.wav", first}, {"b.wav", second}}, "take.wav\nb.wav\n");
    EXPECT_EQ(run.warnings,
              "warning: take.wav: its \"MD5 \", \"\\x01bc\\x22\", \"PEAK\" and \"regn\" chunks "
              "are left out (they would not hold for the joined recording)\n");
    EXPECT_EQ(idsOf(run.output), (std::vector<std::string>{"fmt ", "data"}));

    // A later recording without samples changes nothing, unless it cuts a partial last block off
    // the first recording's: that is no longer the recording the checksum describes.
    const Bytes empty = WavBuilder().fmt({}).data({}).bytes();
    for (const std::size_t size : {samples.size(), samples.size() + 1}) {
        SCOPED_TRACE(size);
        const Bytes take =
            WavBuilder().fmt({}).chunk("MD5 ", Bytes(16, 1)).data(support::samples(size)).bytes();
        const RunResult withEmpty =
            runOn({{"take.wav", take}, {"empty.wav", empty}}, "take.wav\nempty.wav\n");
        const bool cut = size % 4 != 0;
        EXPECT_EQ(withEmpty.warnings,
                  cut ? "warning: take.wav: its \"MD5 \" chunk is left out (it would not hold for "
                        "the joined recording)\n"
                      : "");
        const std::vector<std::string> plainIds = {"fmt ", "data"};
        const std::vector<std::string> withMd5 = {"fmt ", "MD5 ", "data"};
        EXPECT_EQ(idsOf(withEmpty.output), cut ? plainIds : withMd5);
    }
}

// A recording's own order is kept on each side of the samples, bext and iXML first before them
// (where the writer always put them). In RF64 the odd chunks before the samples follow them, in
// the same order: libsndfile finds no data chunk after an odd chunk there.
TEST(ChunkKinds, CarriedChunksKeepTheirSideAndOrderAndRf64MovesOddOnesAfterTheSamples) {
    const Bytes file = WavBuilder()
                           .fmt({})
                           .chunk("LIST", support::ffmpegInfoList())
                           .chunk("iXML", Bytes(9, 'x'))
                           .chunk("umid", Bytes(24, 1))
                           .chunk("bext", support::bextBody(7))
                           .chunk("id3 ", Bytes(11, 2))
                           .data(samples)
                           .chunk("smpl", Bytes(36, 3))
                           .chunk("inst", Bytes(7, 4))
                           .bytes();
    const wave::WaveFile wave = support::fromBytes("a.wav", file);
    wave::WaveFile joined = wave.join(support::fromBytes("b.wav", support::pcmWave(samples)));
    EXPECT_EQ(idsOf(support::savedBytes(joined)),
              (std::vector<std::string>{"fmt ", "bext", "iXML", "LIST", "umid", "id3 ", "data",
                                        "smpl", "inst"}));
    const Bytes rf64 = support::savedBytes(joined, 0);
    EXPECT_EQ(idsOf(rf64), (std::vector<std::string>{"ds64", "fmt ", "bext", "LIST", "umid", "data",
                                                     "iXML", "id3 ", "smpl", "inst"}));
    // Read back, every carried chunk is there with its bytes.
    const wave::WaveFile again = support::fromBytes("again.wav", rf64);
    for (const char* id : {"bext", "iXML", "LIST", "umid", "id3 ", "smpl", "inst"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(support::memoryBytes(again, support::bodyOf(again, id)),
                  support::memoryBytes(joined, support::bodyOf(joined, id)));
    }
}

// Cue points the output cannot carry are said, once per recording with the count: the first
// recording's past the end of its samples, a later one's past its own end, and all of a later
// recording's whose format's frames cannot be counted.
TEST(ChunkKinds, CuePointsLeftOutAreSaidPerRecording) {
    const auto withPoints = [](const support::Format& format, const Bytes& sampleBytes,
                               const std::vector<support::Cue>& points) {
        return WavBuilder()
            .fmt(format)
            .data(sampleBytes)
            .chunk("cue ", support::cueBody(points))
            .bytes();
    };
    const support::Format stereo{};
    // 100 frames of 4 bytes: a point at 100 is the end and stays, one at 101 goes.
    const Bytes pcm = support::samples(400);
    const RunResult pcmRun = runOn(
        {{"a.wav", withPoints(stereo, pcm,
                              {{.id = 1, .position = 101, .sampleOffset = 101},
                               {.id = 2, .position = 100, .sampleOffset = 100},
                               {.id = 3, .position = 200, .sampleOffset = 200}})},
         {"b.wav", withPoints(stereo, pcm, {{.id = 1, .position = 150, .sampleOffset = 150}})}},
        "a.wav\nb.wav\nb.wav\n");
    EXPECT_EQ(pcmRun.warnings,
              "warning: a.wav: 2 cue points are left out (past the end of its samples)\n"
              "warning: b.wav: 1 cue point is left out (past the end of its samples)\n"
              "warning: b.wav: 1 cue point is left out (past the end of its samples)\n");
    EXPECT_EQ(support::fromBytes("out.wav", pcmRun.output).markers.points.size(), 1u);

    support::Format ima{.tag = 0x11, .channels = 1, .bits = 4, .blockAlign = 256};
    ima.extra = Bytes{0xF9, 1};
    const Bytes blocks = support::samples(512);
    const RunResult imaRun = runOn({{"a.wav", withPoints(ima, blocks, {{.id = 1, .position = 10}})},
                                    {"b.wav", withPoints(ima, blocks, {{.id = 1}, {.id = 2}})}},
                                   "a.wav\nb.wav\n");
    EXPECT_EQ(imaRun.warnings,
              "warning: b.wav: 2 cue points are left out (the frames of its format cannot be "
              "counted, so their places are not known)\n");
    const wave::WaveFile out = support::fromBytes("out.wav", imaRun.output);
    EXPECT_EQ(out.markers.points.size(), 1u) << "the first recording's point stays";
    EXPECT_EQ(out.fact.sampleLength, 4u * 505u);
}

// A format whose frames cannot be counted from its bytes is joined without a fact chunk, and the
// run says so once.
TEST(ChunkKinds, AJoinWhoseFramesCannotBeCountedSaysItHasNoFactChunk) {
    support::Format mpeg{.tag = 0x55, .channels = 1, .bits = 0, .blockAlign = 1};
    mpeg.extra = Bytes(12, 0);
    const Bytes file = WavBuilder().fmt(mpeg).fact(1152).data(support::samples(417)).bytes();
    const RunResult run = runOn({{"a.wav", file}}, "a.wav\na.wav\na.wav\n");
    EXPECT_EQ(run.warnings,
              "warning: out.wav: written without a fact chunk: the frames of its format cannot "
              "be counted from its bytes\n");
    EXPECT_EQ(idsOf(run.output), (std::vector<std::string>{"fmt ", "data"}));
    // Alone, it keeps the one it had.
    EXPECT_EQ(idsOf(runOn({{"a.wav", file}}, "a.wav\n").output),
              (std::vector<std::string>{"fmt ", "fact", "data"}));
}

// A file of head, then size zero bytes that are never stored, then tail; it counts the bytes read.
class SparseFile : public wave::ByteSource {
public:
    SparseFile(Bytes head, std::uint64_t size, Bytes tail)
        : head_(std::move(head)), zeros_(size), tail_(std::move(tail)) {}
    std::uint64_t size() const override { return head_.size() + zeros_ + tail_.size(); }
    std::uint64_t bytesRead = 0;

protected:
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        bytesRead += into.size();
        for (std::size_t i = 0; i < into.size(); ++i) {
            const std::uint64_t at = offset + i;
            into[i] = at < head_.size()            ? head_[at]
                      : at < head_.size() + zeros_ ? 0
                                                   : tail_[at - head_.size() - zeros_];
        }
    }

private:
    Bytes head_;
    std::uint64_t zeros_;
    Bytes tail_;
};

// A chunk of 100 MB is noted as a range of the file, never read; one that runs past the end of the
// file after the samples ends the walk there and is not carried, nor anything after it.
TEST(ChunkKinds, ALargeChunkIsARangeAndOneRunningPastTheFileIsNotCarried) {
    constexpr std::uint32_t large = 100'000'000;
    Bytes head = WavBuilder().fmt({}).bytes();
    support::putId(head, "axml");
    support::putU32(head, large);
    SparseFile file(head, large, support::chunkBytes("data", samples));
    const wave::FileLayout layout = wave::readLayout(file);
    const wave::RecordingChunk* axml = layout.chunks.find(wave::fourCC("axml"));
    ASSERT_NE(axml, nullptr);
    EXPECT_EQ(axml->body, (std::vector<wave::SourceRange>{{0, head.size(), large}}));
    EXPECT_LT(file.bytesRead, 64u * 1024u);

    Bytes cut = WavBuilder()
                    .fmt({})
                    .data(samples)
                    .chunk("umid", Bytes(24, 1))
                    .chunk("smpl", Bytes(36, 2), 1000)
                    .chunk("inst", Bytes(7, 3))
                    .bytes();
    const RunResult alone = runOn({{"a.wav", cut}}, "a.wav\n");
    EXPECT_EQ(idsOf(alone.output), (std::vector<std::string>{"fmt ", "data", "umid"}));
}

}  // namespace
