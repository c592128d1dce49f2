// Loading a recording from a file system as the driver does, and saving one whose sources are in
// memory, through the writer, into memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/MemoryFileSystem.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace support {

// The recording that name names on files, its file held open from load to copy.
inline wave::WaveFile load(os::FileSystem& files, const std::string& name) {
    return wave::WaveFile(wave::openInput(files, name), name, true);
}

// The bytes a saved file starts with, up to the first body read from a source: for a recording
// that carries no chunk before its samples, everything before the sample bytes.
inline std::vector<std::uint8_t> encodeHeader(const wave::WaveFile& wave,
                                              std::uint64_t riffLimit = wave::maxRiffSize) {
    std::vector<std::uint8_t> header;
    wave::layOut(wave::planOutput(wave, riffLimit),
                 [&header](std::span<const std::uint8_t> bytes, std::span<const wave::BodyPiece>) {
                     header.assign(bytes.begin(), bytes.end());
                     return false;
                 });
    return header;
}

// The bytes that ranges of a recording read from memory (support::fromBytes, and joins of such)
// hold, in order: its samples, or a chunk's body.
inline std::vector<std::uint8_t> memoryBytes(const wave::WaveFile& wave,
                                             std::span<const wave::SourceRange> ranges) {
    std::vector<std::uint8_t> out;
    for (const wave::SourceRange& range : ranges) {
        const auto& bytes = wave.data.sources()->buffer(range.source);
        if (!bytes)
            throw std::logic_error("a range of a file in a recording read from memory");
        if (range.offset > bytes->size() || range.length > bytes->size() - range.offset)
            throw std::logic_error("a range runs past the end of its buffer");
        const auto begin = bytes->begin() + static_cast<std::ptrdiff_t>(range.offset);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(range.length));
    }
    return out;
}

// The body of wave's first chunk of id as ranges of its sources; none when it carries no such
// chunk.
inline std::vector<wave::SourceRange> bodyOf(const wave::WaveFile& wave, const std::string& id) {
    wave::FourCC fourCC{};
    std::copy_n(id.begin(), std::min<std::size_t>(id.size(), 4), fourCC.begin());
    const wave::RecordingChunk* chunk = wave.chunks.find(fourCC);
    return chunk != nullptr ? chunk->body : std::vector<wave::SourceRange>{};
}

// The whole file that saving wave writes, as RF64 when its RIFF size passes riffLimit. The
// recording's samples, bext and iXML must be memory ranges (a recording from support::fromBytes
// and joins of such).
inline std::vector<std::uint8_t> savedBytes(const wave::WaveFile& wave,
                                            std::uint64_t riffLimit = wave::maxRiffSize) {
    MemoryFileSystem files;
    {
        const auto out = files.createOutput("saved.wav");
        wave::writeOutput(wave::planOutput(wave, riffLimit), *out);
    }
    return *files.contents("saved.wav");
}

}  // namespace support
