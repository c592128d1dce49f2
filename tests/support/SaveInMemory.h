// Saving a recording whose sources are in memory, through the writer, into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "support/MemoryFileSystem.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace support {

// The whole file that saving wave writes, as RF64 when its RIFF size passes riffLimit. The
// recording's samples, bext and iXML must be memory ranges (a recording from WaveFile::fromBytes
// and joins of such).
inline std::vector<std::uint8_t> savedBytes(const wave::WaveFile& wave,
                                            std::uint64_t riffLimit = wave::maxRiffSize) {
    MemoryFileSystem files;
    {
        const auto out = files.createOutput("saved.wav");
        wave::writeWave(wave, files, *out, riffLimit);
    }
    return *files.contents("saved.wav");
}

}  // namespace support
