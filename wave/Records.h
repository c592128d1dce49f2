// The header records of a WAV file, each the image of its bytes in the file, and the range of a
// source that a chunk's body takes.
#pragma once

#include <array>
#include <cstdint>

namespace wave {

using FourCC = std::array<char, 4>;

constexpr FourCC fourCC(const char (&text)[5]) {
    return {text[0], text[1], text[2], text[3]};
}

// Whether an identifier is four printable ASCII characters, as every chunk's is: where four bytes
// that should start a chunk do not print, they are no chunk.
constexpr bool isPrintable(const FourCC& id) {
    for (const char c : id) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The largest value of a 32-bit size field. In an RF64 file, and in a recording streamed before
// its length was known, the field holds it in place of a size that it cannot give.
inline constexpr std::uint32_t sizePlaceholder = 0xFFFFFFFF;

// fact.chunkSize of a recording that has no fact chunk.
inline constexpr std::uint32_t NoFactChunk = sizePlaceholder;

// Size of a chunk body with the pad byte that follows an odd one.
constexpr std::uint64_t paddedSize(std::uint64_t size) {
    return size + (size & 1);
}

struct RiffHeader {
    FourCC chunkId = fourCC("RIFF");
    std::uint32_t chunkSize = 0;
    FourCC formType = fourCC("WAVE");
};

// The fact chunk less its identifier.
struct FactChunk {
    std::uint32_t chunkSize = NoFactChunk;
    std::uint32_t sampleLength = 0;
};

// A chunk's header: its identifier and its 32-bit size field, as in the file.
struct ChunkHeader {
    FourCC chunkId = fourCC("data");
    std::uint32_t chunkSize = 0;
};

// Where the body of the chunk whose header is at at starts.
constexpr std::uint64_t bodyAt(std::uint64_t at) {
    return at + 8;
}

// Bytes of a source: of one of a recording's sources (a file, a buffer or silence, numbered by its
// table), or, as the chunk walker gives them, of the file it walks (source 0). 24 bytes: a playlist
// of a million entries keeps one or two per entry.
struct SourceRange {
    std::uint32_t source = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const SourceRange&) const = default;
};

}  // namespace wave
