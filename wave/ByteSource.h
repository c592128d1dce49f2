// What the chunk walker reads from: a file or, in tests and fuzzing, memory.
#pragma once

#include <cstdint>
#include <span>

#include "wave/Records.h"

namespace wave {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills into with the bytes at offset. Bytes past size() raise FormatError.
    void read(std::uint64_t offset, std::span<std::uint8_t> into);

protected:
    // Fills into with the bytes at offset, which read has found to lie within size().
    virtual void fill(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// The chunk header at offset.
ChunkHeader readChunkHeader(ByteSource& source, std::uint64_t offset);

}  // namespace wave
