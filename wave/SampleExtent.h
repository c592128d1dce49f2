// Where a recording's samples really end, and what at the end of its file is left out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "wave/ByteSource.h"
#include "wave/Records.h"

namespace wave {

// How the samples that the chunk walker takes depart from the size that the data chunk declares.
struct SampleExtent {
    enum class Kind {
        declared,    // as declared, or as a streamed recording's placeholder size says
        unfinished,  // size 0 and a RIFF size that gives no end: the bytes to the end of the file
        runsOn,      // more samples follow the declared size and no chunk: to the end of the file
        wrapped,     // the declared size is the real one less a multiple of 4 GiB
        cutShort,    // the file ends before the declared size
    };
    Kind kind = Kind::declared;
    // The size the data chunk declares (the ds64 value that its placeholder stands for).
    std::uint64_t declared = 0;
    // The sample bytes taken, and after them the bytes of a partial last frame, left out.
    std::uint64_t taken = 0;
    std::uint64_t partialFrame = 0;
};

// Bytes at the end of the file, after the samples and the chunks that follow them, that are
// neither: left out. Fewer than 8 bytes, and zero bytes fewer than 4096 (a writer padding to a
// block), are no finding.
struct LeftOutBytes {
    enum class Kind {
        none,
        notAChunk,      // they do not start with a chunk header
        pastRiffEnd,    // they follow the RIFF chunk that bounds a streamed recording
        chunkCutShort,  // a chunk whose size runs past the end of the file
    };
    Kind kind = Kind::none;
    std::uint64_t count = 0;      // those bytes, an ID3v1 tag after them not counted
    ChunkHeader chunk;            // for chunkCutShort: its header
    std::uint64_t chunkHeld = 0;  // and the bytes of its body that the file holds
    // The file ends in an ID3v1 tag (its last 128 bytes, beginning "TAG"), which is left out too.
    bool id3v1Tag = false;
};

// A file that ends before the end of its RIFF chunk, though the samples and every chunk that
// the walk met after them are whole: the chunks its RIFF size counts past the end are missing.
struct RiffCutShort {
    // The size the RIFF chunk declares (the ds64 value that its placeholder stands for), and the
    // bytes after its 8-byte header that the file holds.
    std::uint64_t declared = 0;
    std::uint64_t held = 0;
    bool operator==(const RiffCutShort&) const = default;
};

// A RIFF size that runs past the end of the file by at most this many bytes, beyond the pad bytes
// that its writer left out, counts its own header (as Sound Grinder writes it): nothing is
// missing.
inline constexpr std::uint64_t riffSizeSlack = 8;

// What the chunk walker found where a file departs from what its header declares.
struct ReadFindings {
    // Where the sample bytes taken depart from what the data chunk declares.
    SampleExtent data;
    // The bytes at the end of the file that were left out.
    LeftOutBytes leftOut;
    // Where the file ends before its RIFF chunk does while nothing else found says why: only
    // after samples taken as declared (not streamed, unfinished, wrapped or cut short) with no
    // bytes left out after them, and by more than riffSizeSlack bytes and the pad bytes left out.
    std::optional<RiffCutShort> riffCutShort;
};

// Bytes of the ID3v1 tag that some taggers append to any file.
inline constexpr std::uint64_t id3v1TagSize = 128;

// A data chunk as the chunk walker meets it: where its body starts, and the sizes that its header
// and the file's header declare.
struct DataChunk {
    std::uint64_t offset = 0;
    // Its 32-bit size field, and in an RF64 or BW64 file the data size that ds64 gives (0 where
    // the file was streamed to a pipe and its writer never came back to fill it in).
    std::uint32_t sizeField = 0;
    std::optional<std::uint64_t> ds64Size;
    // The RIFF size, or the ds64 value that its placeholder stands for.
    std::uint64_t riffSize = 0;
};

// What the salvage asks of the samples' format: its block alignment, and the bytes of a size that
// are whole blocks, a partial last block cut off (MPEG audio, whose frames find their own sync, is
// not cut).
struct SampleBlocks {
    std::uint16_t blockAlign = 0;
    std::function<std::uint64_t(std::uint64_t size)> wholeBlocks;
};

// Where the samples of a data chunk really end and what after them is left out. Every sample on
// the disk is taken, in whole frames, and whatever after the samples is neither samples nor a
// chunk is left out and said in its findings. An ID3v1 tag that ends the file is never samples:
//
// - a data chunk that declares more than the file holds (a copy cut short) gives what is there;
// - a streamed size (the placeholder, or sox's guess with a file that ends first) runs to the end
//   of the file, or of the RIFF chunk where that ends first (what follows is left out);
// - a 32-bit size that wrapped past 4 GiB (the bytes after the data chunk's header, less an ID3v1
//   tag, are the size plus a multiple of 4 GiB, up to a partial frame) gives the real size;
// - a size of 0 under a RIFF size that gives no end is an unfinished recording: the bytes to the
//   end of the file;
// - otherwise the declared size stands, and chunks may follow the samples: bytes at the declared
//   end that are no chunk (their first four do not print) are more samples, to the end of the
//   file; after the last chunk they, and a chunk cut short, are left out (fewer than 8 bytes and
//   zero bytes padding to a block without a word), and so is a tag that no chunk holds. A file
//   that then ends before its RIFF chunk does has lost the chunks past its end.
//
// Made at the data chunk, it decides what the sizes and the file's length say. Where the declared
// size stands, the walker walks the chunks after the samples from chunksFrom, one by one through
// chunkAt and nextChunk, and ends with endOfChunks where no chunk is found. findings() is then
// what it found; the samples are findings().data.taken bytes from the data chunk's body.
class SampleSalvage {
public:
    SampleSalvage(ByteSource& source, const DataChunk& data, SampleBlocks blocks);

    // Where the first chunk after the samples starts: after the pad byte of an odd size unless the
    // writer left it out. None where the declared size does not stand and the samples end where
    // the file (or a streamed recording's RIFF chunk) ends.
    std::optional<std::uint64_t> chunksFrom() const { return chunksFrom_; }

    // The chunk whose header is at position, after the samples: none where fewer than 8 bytes
    // remain, its identifier does not print or its body runs past the end of the file.
    std::optional<ChunkHeader> chunkAt(std::uint64_t position) const;

    // Where the chunk after that at position starts, which the pad byte of an odd size precedes
    // unless the writer left it out (the four bytes after its body print, a pad byte being zero,
    // or an ID3v1 tag starts there).
    std::uint64_t nextChunk(std::uint64_t position, const ChunkHeader& chunk);

    // The walk after the samples found no chunk at position: what follows is more samples (at
    // the declared end), left out or filler, and the RIFF size is held against the file's end.
    void endOfChunks(std::uint64_t position);

    const ReadFindings& findings() const { return findings_; }

private:
    using Kind = SampleExtent::Kind;

    void takeData(const DataChunk& data);
    void takeTo(Kind kind, std::uint64_t end);
    void takeStreamed();
    bool takeWrapped(std::uint64_t size);
    bool endsInId3v1Tag(std::uint64_t from) const;
    bool isZero(std::uint64_t from, std::uint64_t end) const;
    bool isFiller(std::uint64_t from, std::uint64_t end) const;
    std::uint64_t nextAfter(std::uint64_t end, std::uint64_t size);
    void noteRest(std::uint64_t position, std::uint64_t end);
    void noteRiffPastEnd();
    bool riffSizeIsNoEnd() const;

    ByteSource& source_;
    std::uint64_t fileSize_;
    std::uint64_t dataOffset_;
    std::uint64_t riffSize_;
    SampleBlocks blocks_;
    ReadFindings findings_;
    std::optional<std::uint64_t> chunksFrom_;
    std::uint64_t padsLeftOut_ = 0;  // after the samples, by a writer that left them out
};

}  // namespace wave
