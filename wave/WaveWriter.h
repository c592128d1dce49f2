// The writer: lays a recording out as a list of chunks and writes them, with every size and pad
// byte, to an output file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "os/FileSystem.h"
#include "wave/WaveFile.h"

namespace wave {

// The largest RIFF size a plain RIFF file can declare; past it a file is written as RF64.
inline constexpr std::uint64_t maxRiffSize = sizePlaceholder;

// A chunk body that is made while it is written, a block at a time: the samples of several
// recordings put side by side.
class MadeBody {
public:
    virtual ~MadeBody() = default;
    virtual std::uint64_t size() const = 0;
    // Writes the size() bytes to out, telling wrote the count of each block written.
    virtual void write(os::OutputFile& out,
                       const std::function<void(std::uint64_t)>& wrote) const = 0;
};

// One chunk of the output: its identifier and its body, the bytes made in memory followed by
// ranges of the recording's sources (its samples, a chunk of its first recording), which are read
// from them as they are written, or by a body made as it is written.
struct OutputChunk {
    FourCC id;
    std::vector<std::uint8_t> bytes;
    std::span<const SourceRange> ranges;  // of the recording's sources (WaveFile::data)
    std::uint64_t rangesSize = 0;         // the bytes that ranges hold
    const MadeBody* made = nullptr;       // after the bytes, in place of ranges
    std::uint64_t size() const {
        return bytes.size() + rangesSize + (made != nullptr ? made->size() : 0);
    }
};

// The chunks that wave is saved as, in file order: "fmt ", "fact" when the recording has one, the
// first recording's chunks that chooseChunks carries before the samples, "data", those it carries
// after them, then "cue " and "LIST"/"adtl" when it has cue points and texts. A plain file keeps
// the fact value as the recording holds it; in an RF64 file (one whose RIFF size passes riffLimit)
// it follows the sample count, and odd-sized chunks follow the samples. Either way the chunks have
// the same sizes.
std::vector<OutputChunk> chunksOf(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

// Whether wave is saved as an RF64 file.
bool savedAsRf64(const WaveFile& wave);

// The RIFF size of a plain RIFF file holding chunks: the form type and every chunk with its
// header and pad byte.
std::uint64_t riffSizeOf(const std::vector<OutputChunk>& chunks);

// What the file that holds chunks is made of, handed in file order to put: the bytes made in
// memory (adjacent ones joined into one stretch), then the chunk whose ranges or made body follow
// them, or null at the end of the file; put returns false to stop there. Each chunk is followed
// by a pad byte when its body is odd. While the RIFF size fits in riffLimit the file is a plain
// RIFF file; past it an RF64 file (EBU Tech 3306): "RF64" with a ds64 chunk first that holds the
// 64-bit RIFF and data sizes and sampleCount, and 0xFFFFFFFF in the 32-bit RIFF and data sizes
// (an empty data chunk that other chunks follow keeps its 0).
using PutStretch =
    std::function<bool(std::span<const std::uint8_t> bytes, const OutputChunk* body)>;
void layOut(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
            std::uint64_t riffLimit, const PutStretch& put);

// The number of samples per channel in wave: derived from the data size for formats of the PCM
// family, else the count that the inputs' fact or ds64 chunks gave, else 0.
std::uint64_t sampleCountOf(const WaveFile& wave);

// The size of the file that holds chunks, as layOut lays it out.
std::uint64_t fileSizeOf(const std::vector<OutputChunk>& chunks, std::uint64_t riffLimit);

// Writes chunks to out as layOut lays them out, their ranges read from sources (which may be null
// when no chunk has ranges), progress told as it goes. Neither closes the sources' held files nor
// commits out.
void writeChunks(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
                 SourceTable* sources, os::OutputFile& out, std::uint64_t riffLimit,
                 const WriteProgress& progress);

// Writes wave to out and commits it, as WaveFile::save does, as RF64 once its RIFF size passes
// riffLimit.
void writeWave(const WaveFile& wave, os::OutputFile& out, std::uint64_t riffLimit = maxRiffSize,
               const WriteProgress& progress = {});

}  // namespace wave
