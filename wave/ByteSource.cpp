/*
 * Checks each requested range in one place, the public read, before a subclass copies any bytes.
 */
#include "wave/ByteSource.h"

#include <algorithm>

#include "wave/FormatError.h"

namespace wave {

void ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t end = size();
    // Subtracting from end rather than adding to offset keeps a huge offset from wrapping round.
    if (offset > end || into.size() > end - offset)
        throw FormatError(std::min(offset, end), "unexpected end of data");
    fill(offset, into);
}

void MemorySource::fill(std::uint64_t offset, std::span<std::uint8_t> into) {
    const auto from = bytes_.subspan(static_cast<std::size_t>(offset), into.size());
    std::copy(from.begin(), from.end(), into.begin());
}

}  // namespace wave
