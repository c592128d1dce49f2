// The header records of a WAV file, each the image of its bytes in the file, and the range of a
// source that a chunk's body takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wave {

using FourCC = std::array<char, 4>;

constexpr FourCC fourCC(const char (&text)[5]) {
    return {text[0], text[1], text[2], text[3]};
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

// The 16 bytes of a format chunk's body that every format has.
struct FormatChunk {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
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

namespace formatTags {
inline constexpr std::uint16_t pcm = 1;
inline constexpr std::uint16_t msAdpcm = 2;
inline constexpr std::uint16_t ieeeFloat = 3;
inline constexpr std::uint16_t aLaw = 6;
inline constexpr std::uint16_t muLaw = 7;
inline constexpr std::uint16_t imaAdpcm = 0x11;
inline constexpr std::uint16_t mpeg = 0x50;
inline constexpr std::uint16_t mpegLayer3 = 0x55;
inline constexpr std::uint16_t extensible = 0xFFFE;
}  // namespace formatTags

// The extension bytes of WAVE_FORMAT_EXTENSIBLE: valid bits (0-1), channel mask (2-5), the
// sub-format GUID (6-21), whose first two bytes are the format tag it stands for.
inline constexpr std::size_t extensibleExtraSize = 22;
inline constexpr std::size_t subFormatAt = 6;

// The 14 bytes that follow the format tag in the GUID of a WAVE_FORMAT_EXTENSIBLE sub-format
// (00000000-0000-0010-8000-00aa00389b71 with the tag in its first field; KSDATAFORMAT_SUBTYPE_PCM
// is 1, _IEEE_FLOAT 3): extra format bytes 8 to 21.
inline constexpr std::array<std::uint8_t, 14> subFormatTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The byte that every byte of a silent sample frame is in samples coded as tag (an extensible
// format's sub-format tag) of bitsPerSample bits: 0x80 for PCM of 8 bits or fewer (unsigned),
// 0x00 for wider PCM and float, 0xD5 for A-law, 0xFF for mu-law (G.711); none for a coding whose
// silence cannot be written without encoding (ADPCM, MPEG, ...).
constexpr std::optional<std::uint8_t> silenceByteOf(std::uint16_t tag,
                                                    std::uint16_t bitsPerSample) {
    switch (tag) {
        case formatTags::pcm:
            return bitsPerSample <= 8 ? std::uint8_t{0x80} : std::uint8_t{0x00};
        case formatTags::ieeeFloat:
            return std::uint8_t{0x00};
        case formatTags::aLaw:
            return std::uint8_t{0xD5};
        case formatTags::muLaw:
            return std::uint8_t{0xFF};
        default:
            return std::nullopt;
    }
}

// The name that messages give the samples coded as tag (an extensible format's sub-format tag):
// "PCM", "float", "A-law" or "mu-law"; none for any other coding.
constexpr std::optional<std::string_view> codingName(std::uint16_t tag) {
    switch (tag) {
        case formatTags::pcm:
            return "PCM";
        case formatTags::ieeeFloat:
            return "float";
        case formatTags::aLaw:
            return "A-law";
        case formatTags::muLaw:
            return "mu-law";
        default:
            return std::nullopt;
    }
}

// PCM, float, A-law, mu-law and extensible: one block is one sample frame.
constexpr bool isPcmFamily(std::uint16_t tag) {
    return tag == formatTags::pcm || tag == formatTags::ieeeFloat || tag == formatTags::aLaw ||
           tag == formatTags::muLaw || tag == formatTags::extensible;
}

}  // namespace wave
