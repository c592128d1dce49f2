// Reading a recording, or the layout of a file, from bytes in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "wave/ByteSource.h"
#include "wave/WaveFile.h"
#include "wave/WaveReader.h"

namespace support {

// Bytes in memory for the chunk walker to read.
class MemorySource : public wave::ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }

protected:
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        const auto from = bytes_.subspan(static_cast<std::size_t>(offset), into.size());
        std::copy(from.begin(), from.end(), into.begin());
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The recording named name read from the file image fileBytes, its ranges those of a buffer.
inline wave::WaveFile fromBytes(std::string name, std::vector<std::uint8_t> fileBytes) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(fileBytes));
    MemorySource source(*bytes);
    return wave::WaveFile(
        std::move(name), wave::readLayout(source),
        [&bytes](wave::SourceTable& table, const std::string&) { return table.addBuffer(bytes); });
}

// The body of the first chunk of id in layout, when it has one.
inline std::optional<wave::SourceRange> firstBody(const wave::FileLayout& layout,
                                                  const wave::FourCC& id) {
    if (const wave::RecordingChunk* chunk = layout.chunks.find(id))
        return chunk->body.front();
    return std::nullopt;
}

}  // namespace support
