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
#include "wave/SampleExtent.h"
#include "wave/SampleFormat.h"

namespace wave {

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
// Every sample on the disk is taken, in whole frames: where the samples really end and what at
// the end of the file is left out, SampleSalvage (wave/SampleExtent.h) decides, and the findings
// say where they depart from the header.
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
