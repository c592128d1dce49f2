// The byte layout that a recording is saved in.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/WaveFile.h"

namespace wave {

// The largest RIFF size a plain RIFF file can declare.
inline constexpr std::uint64_t maxRiffSize = 0xFFFFFFFF;

// Size of a chunk body with its pad byte.
constexpr std::uint64_t paddedSize(std::uint64_t size) {
    return size + (size & 1);
}

// The RIFF size of a file holding wave's headers and dataSize sample bytes.
std::uint64_t riffSizeOf(const WaveFile& wave, std::uint64_t dataSize);

// Everything a saved file holds before the sample bytes: the RIFF header, the fmt chunk, the fact
// chunk when the recording has one and the data chunk header. Every size written matches the
// bytes written, with the samples counted as wave.data.size() and the pad byte that follows an
// odd number of them. Raises std::length_error when the file would need a RIFF size past
// riffLimit.
std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

}  // namespace wave
