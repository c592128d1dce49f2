#include "wave/ByteSource.h"

#include <algorithm>
#include <array>

#include "wave/FormatError.h"
#include "wave/LittleEndian.h"

namespace wave {

void ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t end = size();
    // Subtracting from end rather than adding to offset keeps a huge offset from wrapping round.
    if (offset > end || into.size() > end - offset)
        throw FormatError(std::min(offset, end), "unexpected end of data");
    fill(offset, into);
}

ChunkHeader readChunkHeader(ByteSource& source, std::uint64_t offset) {
    std::array<std::uint8_t, 8> bytes;
    source.read(offset, bytes);
    return ChunkHeader{idAt(bytes.data()), u32At(bytes.data() + 4)};
}

}  // namespace wave
