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

namespace wave {

// What a WAV file's header says: its records and the recorder metadata that the chunk walker
// reads. A recording (WaveFile) is one, with its samples and its name.
struct WaveHeader {
    RiffHeader riff;
    FormatChunk format;
    std::uint16_t extraFormatSize = 0;
    std::vector<std::uint8_t> extraFormat;
    FactChunk fact;
    ChunkHeader dataHeader;
    // The sample count that a ds64 chunk, or else a fact chunk, gives; for a joined recording their
    // sum while every part had one. Formats of the PCM family need none: their count follows from
    // the data size.
    std::optional<std::uint64_t> knownSampleCount;
    // The cue points and labels of the first "cue " chunk and the first "LIST" (or "list") chunk
    // of form type "adtl", before or after the samples.
    Markers markers;
    // The first bext chunk's TimeReference, where it is long enough to hold one, and its version (0
    // when it is too short to give one); and the few fields of the first iXML chunk that
    // readIxmlTake reads.
    std::optional<std::uint64_t> timeReference;
    std::uint16_t bextVersion = 0;
    IxmlTake ixmlTake;
    // An unfinished recording: its data size is 0, with bytes after its header, and its RIFF size
    // ends before its samples, is the placeholder or runs past the end of the file, as a recorder
    // that lost power leaves them. Its samples are the bytes to the end of the file, less a partial
    // last block: the bytes of that block are left out.
    bool unfinished = false;
    std::uint64_t unfinishedLeftOut = 0;
};

// Where the parts of a WAV file lie, as readLayout finds them: its header record, and the bodies
// that are not read, as ranges of the file (source 0).
struct FileLayout {
    WaveHeader header;
    SourceRange samples;
    // Every chunk but the ds64 and data chunks, the first of each kind, before or after the
    // samples, each body one range.
    RecordingChunks chunks;
};

// The body of the first chunk of id in layout, when it has one.
std::optional<SourceRange> firstBody(const FileLayout& layout, const FourCC& id);

// Walks the chunks of a RIFF, RF64 or BW64 WAVE file and returns its layout; raises FormatError for
// anything it cannot read safely. Reads only headers, the fmt, fact, cue and adtl bodies, the
// bext's TimeReference and version and the start of the iXML, never the samples.
//
// After the samples the walk goes on when their size is known (not the streamed placeholder),
// recording the chunks there and reading bext and iXML chunks, cue points and labels. Nothing
// there makes a file unreadable:
// the walk ends quietly at the first chunk that is malformed (its identifier does not print, it
// runs past the end of the file, or it is a cue or adtl chunk whose contents do not hold together),
// and what was found before it is kept.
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

// Whether a format's frames find their own sync (MPEG audio), so that its blockAlign, often not its
// frame size, does not cut its samples.
bool isMpegFormat(const FormatChunk& format, const std::vector<std::uint8_t>& extraFormat);

// The format tag that a format's samples are coded in: an extensible format's sub-format (the
// first two bytes of its GUID), else its tag.
std::uint16_t subFormatTag(const FormatChunk& format, const std::vector<std::uint8_t>& extraFormat);

// The sample frames that size sample bytes of the format hold, where they can be counted from the
// bytes: size / blockAlign for formats whose frames are whole bytes (the PCM family); for IMA and
// Microsoft ADPCM the whole blocks times the samples per block that the extra format bytes give,
// with the frames of a partial last block. None for any other format.
std::optional<std::uint64_t> frameCountOf(const FormatChunk& format,
                                          const std::vector<std::uint8_t>& extraFormat,
                                          std::uint64_t size);

// size sample bytes of the format less a partial last block: what can go on when more samples
// follow (MPEG audio is not cut).
std::uint64_t wholeBlocks(std::uint64_t size, const FormatChunk& format,
                          const std::vector<std::uint8_t>& extraFormat);

}  // namespace wave
