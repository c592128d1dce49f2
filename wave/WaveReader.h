// The chunk walker: finds the header records and the sample bytes of a WAV file.
#pragma once

#include <cstdint>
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
};

// Walks the chunks of source and returns its layout; raises FormatError for anything it cannot
// read safely. Reads only headers and the fmt and fact bodies, never the samples.
WaveLayout readLayout(ByteSource& source);

}  // namespace wave
