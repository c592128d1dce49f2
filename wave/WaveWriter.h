// The writer: lays a recording out as a list of chunks and writes them, with every size and pad
// byte, to an output file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "os/FileSystem.h"
#include "wave/WaveFile.h"

namespace wave {

// The largest RIFF size a plain RIFF file can declare; past it a file is written as RF64.
inline constexpr std::uint64_t maxRiffSize = sizePlaceholder;

// One chunk to write: its identifier and its body, bytes in memory or ranges of a recording's
// sources (its samples, its bext or iXML chunk), read from their files as they are written.
struct OutputChunk {
    FourCC id;
    std::vector<std::uint8_t> bytes;  // the body, unless ranges is set
    SampleData::RangeList ranges;     // the body, when not empty
    std::uint64_t rangesSize = 0;     // the bytes that ranges hold
    // Where ranges lie when they are made for the output rather than held by the recording.
    std::shared_ptr<const std::vector<SampleData::Range>> madeRanges;
    std::uint64_t size() const { return ranges.empty() ? bytes.size() : rangesSize; }
};

// A stretch of the file to write: bytes in memory, or ranges of sources.
struct FilePart {
    std::vector<std::uint8_t> bytes;
    SampleData::RangeList ranges;
    std::shared_ptr<const std::vector<SampleData::Range>> madeRanges;  // as in OutputChunk
};

// The chunks that wave is saved as, in file order: "fmt ", "fact" when the recording has one,
// "bext" and "iXML" when it has them, "data", then "cue " and "LIST"/"adtl" when it has cue points
// and texts. The bext is copied as read, except that once later samples were appended the five
// loudness values of a version 2 bext, measured on its own recording, say 0x7FFF ("not used"). A
// plain file keeps the fact value as read; in an RF64 file (one whose RIFF size passes riffLimit)
// it follows the sample count. Either way the chunks have the same sizes.
std::vector<OutputChunk> chunksOf(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

// The RIFF size of a plain RIFF file holding chunks: the form type and every chunk with its
// header and pad byte.
std::uint64_t riffSizeOf(const std::vector<OutputChunk>& chunks);

// The file that holds chunks, each followed by a pad byte when its body is odd. While the RIFF size
// fits in riffLimit a plain RIFF file; past it an RF64 file (EBU Tech 3306): "RF64" with a ds64
// chunk first that holds the 64-bit RIFF and data sizes and sampleCount, and 0xFFFFFFFF in the
// 32-bit RIFF and data sizes (an empty data chunk that other chunks follow keeps its 0). Adjacent
// bytes are joined into one part.
std::vector<FilePart> layOut(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
                             std::uint64_t riffLimit = maxRiffSize);

// The number of samples per channel in wave: derived from the data size for formats of the PCM
// family, else the count that the inputs' fact or ds64 chunks gave, else 0.
std::uint64_t sampleCountOf(const WaveFile& wave);

// The bytes a saved file starts with, up to the first body read from a source: for a recording
// without bext and iXML chunks, everything before the sample bytes.
std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

// Writes wave to out and commits it. Sample ranges of files are read from files opened through
// files, and only while each is still the file whose header was read; a failure raises
// os::IoError with the reason and leaves out uncommitted. progress, when set, is told how far the
// writing has got (see WriteProgress).
void writeWave(const WaveFile& wave, os::FileSystem& files, os::OutputFile& out,
               std::uint64_t riffLimit = maxRiffSize, const WriteProgress& progress = {});

}  // namespace wave
