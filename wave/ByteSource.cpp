#include "wave/ByteSource.h"

#include <algorithm>

namespace wave {

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    const auto from = bytes_.subspan(static_cast<std::size_t>(offset), into.size());
    std::copy(from.begin(), from.end(), into.begin());
}

}  // namespace wave
