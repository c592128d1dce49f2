// The chunk walker: finds the header records and the sample bytes of a WAV file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "wave/ByteSource.h"
#include "wave/ChunkKinds.h"
#include "wave/Ixml.h"
#include "wave/Markers.h"
#include "wave/Records.h"
#include "wave/SampleFormat.h"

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

// What a recorder's metadata says about the part of a take that a file holds: the first bext
// chunk's TimeReference, where it is long enough to hold one, and its version (0 when it is too
// short to give one); and what the first iXML chunk says of the take (ixmlTakeOf).
struct RecorderMetadata {
    std::optional<std::uint64_t> timeReference;
    std::uint16_t bextVersion = 0;
    IxmlTake ixmlTake;
};

// What readLayout finds in a WAV file: its records, and where the bodies that are not read lie,
// as ranges of the file (source 0).
struct FileLayout {
    // The RIFF (or RF64, BW64) header.
    RiffHeader riff;
    // The sample format, as the first fmt chunk gives it.
    SampleFormat format;
    // The fact chunk, and the sample count that a ds64 chunk, or else the fact chunk, gives.
    // Formats of the PCM family need none: their count follows from the data size.
    FactChunk fact;
    std::optional<std::uint64_t> knownSampleCount;
    // The cue points and labels of the first "cue " chunk and the first "LIST" (or "list") chunk
    // of form type "adtl", before or after the sample bytes.
    Markers markers;
    RecorderMetadata recorder;
    // Where the sample bytes taken depart from what the data chunk declares, and the bytes at the
    // end of the file that were left out.
    ReadFindings findings;
    // The sample bytes: the data chunk's body, as much of it as is taken.
    SourceRange data;
    // Every chunk but the ds64 and data chunks, the first of each kind, before or after the
    // sample bytes, each body one range.
    RecordingChunks chunks;
};

// Walks the chunks of a RIFF, RF64 or BW64 WAVE file and returns its layout; raises FormatError for
// anything it cannot read safely. Reads only headers, the fmt, fact, cue and adtl bodies, the
// bext's TimeReference and version, the start of the iXML and at most 4 KiB at the end of the
// samples, never the samples themselves.
//
// Every sample on the disk is taken, in whole frames: a data chunk that declares more than the
// file holds gives what is there; a 32-bit size that wrapped past 4 GiB (the bytes after the data
// chunk's header are the size plus a multiple of 4 GiB, up to a partial frame) gives the real
// size; and bytes at the declared end that are no chunk (their first four do not print) are more
// samples, to the end of the file. Its findings say where the samples depart from the header.
//
// After samples of a known size the walk goes on from chunk to chunk, recording the chunks there
// and reading bext and iXML chunks, cue points and labels. Nothing there makes a file unreadable:
// the chunks are read until one is malformed (a cue or adtl chunk whose contents do not hold
// together), and what was found before it is kept. What follows the last chunk and is none (bytes
// that do not start a chunk, a chunk cut short, an ID3v1 tag) is left out and noted in its
// findings.
//
// Of each kind of metadata chunk only the first counts, even when it cannot be used (too large,
// malformed): a later one is never taken in its place, so what is kept does not depend on how
// far a damaged file can be walked.
FileLayout readLayout(ByteSource& source);

// Where a bext chunk body holds its TimeReference (8 bytes) and its version (2 bytes), and, from
// version 2 on, its five loudness values (10 bytes).
inline constexpr std::uint64_t bextTimeReferenceAt = 338;
inline constexpr std::uint64_t bextVersionAt = 346;
inline constexpr std::uint64_t bextLoudnessAt = 412;
inline constexpr std::uint64_t bextLoudnessSize = 10;

}  // namespace wave
