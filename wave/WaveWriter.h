// The byte layout that a recording is saved in.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/WaveFile.h"

namespace wave {

// The largest RIFF size a plain RIFF file can declare; past it a file is written as RF64.
inline constexpr std::uint64_t maxRiffSize = 0xFFFFFFFF;

// Size of a chunk body with its pad byte.
constexpr std::uint64_t paddedSize(std::uint64_t size) {
    return size + (size & 1);
}

// The RIFF size of a plain RIFF file holding wave's headers and dataSize sample bytes.
std::uint64_t riffSizeOf(const WaveFile& wave, std::uint64_t dataSize);

// The number of samples per channel in wave: derived from the data size for formats of the PCM
// family, else the count that the inputs' fact or ds64 chunks gave, else 0.
std::uint64_t sampleCountOf(const WaveFile& wave);

// Everything a saved file holds before the sample bytes, the sample bytes being
// wave.data.size() of them followed by a pad byte when that is odd. While the RIFF size fits in
// riffLimit this is a plain RIFF file: "RIFF", the fmt chunk, the fact chunk when the recording
// has one (its value as read) and the data chunk header, every size matching the bytes written.
// Past it, an RF64 file (EBU Tech 3306): "RF64" with a ds64 chunk first that holds the 64-bit
// sizes and the sample count, 0xFFFFFFFF in the 32-bit RIFF and data sizes, and a fact value that
// follows the sample count.
std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

}  // namespace wave
