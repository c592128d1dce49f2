// The chunk walker: finds the header records and the sample bytes of a WAV file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "wave/ByteSource.h"
#include "wave/Records.h"

namespace wave {

// What a WAV file holds, as found by readLayout. Sizes are 64-bit; the records are as read.
struct WaveLayout {
    RiffHeader riff;
    FormatChunk format;
    std::uint16_t extraFormatSize = 0;
    std::vector<std::uint8_t> extraFormat;
    FactChunk fact;
    ChunkHeader dataHeader;
    std::uint64_t dataOffset = 0;  // where the sample bytes start in the file
    std::uint64_t dataSize = 0;    // how many sample bytes there are
    // The sample count of the ds64 chunk of an RF64 or BW64 file; none in a RIFF file.
    std::optional<std::uint64_t> ds64SampleCount;
};

// Walks the chunks of a RIFF, RF64 or BW64 WAVE file and returns its layout; raises FormatError for
// anything it cannot read safely. Reads only headers and the fmt and fact bodies, never the
// samples.
WaveLayout readLayout(ByteSource& source);

}  // namespace wave
