#include "wave/ByteSource.h"

#include <algorithm>

#include "wave/FormatError.h"

namespace wave {

void ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t end = size();
    if (offset > end || into.size() > end - offset)
        throw FormatError(std::min(offset, end), "unexpected end of data");
    fill(offset, into);
}

}  // namespace wave
