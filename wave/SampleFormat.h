// The sample format: what a recording's fmt chunk says of its samples, read into one value, and
// every question asked of it: how the samples are coded, how their bytes count as frames, the
// byte that silence is made of, whether two formats join end to end or combine side by side as
// channels, and the fmt chunk body that writes a format out again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace wave {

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

// How samples are coded: PCM, IEEE float, A-law or mu-law (G.711), each sample whole bytes of its
// own; or another codec (ADPCM, MPEG, ...), whose blocks only its decoder can take apart.
enum class Coding { pcm, ieeeFloat, aLaw, muLaw, other };

// The name that messages give a coding: "PCM", "float", "A-law" or "mu-law"; none for another.
std::optional<std::string_view> codingName(Coding coding);

// The most bytes of a fmt chunk body that say anything: the 16 bytes every format has, the size
// field of the extra format bytes and the 65535 bytes it can count.
inline constexpr std::size_t formatBodyReach = 18 + 0xFFFF;

// A recording's sample format as its fmt chunk gives it: the 16 bytes that every format has, then
// the extra format bytes, as many as their size field counts (none for PCM, whatever follows its
// 16 bytes). An extensible format (WAVE_FORMAT_EXTENSIBLE) has at least 22: valid bits (0-1), the
// channel mask (2-5) and the sub-format GUID (6-21), whose first two bytes are the tag its samples
// are coded in.
struct SampleFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;

    // The sub-format GUID (16 bytes) of an extensible format; empty for any other.
    std::span<const std::uint8_t> subFormat() const;
    // Whether the sub-format GUID is the standard one of the tag in its first two bytes
    // (00000000-0000-0010-8000-00aa00389b71 with the tag in its first field, as
    // KSDATAFORMAT_SUBTYPE_PCM is 1 and _IEEE_FLOAT 3).
    bool hasStandardSubFormat() const;
    // The tag that the samples are coded in: an extensible format's sub-format tag (the first two
    // bytes of its GUID, standard or not), else formatTag.
    std::uint16_t realTag() const;
    // The coding of realTag.
    Coding coding() const;
    // Whether one block is one sample frame: PCM, float, A-law, mu-law, and extensible whatever
    // its sub-format.
    bool isPcmFamily() const;
    // Whether the frames find their own sync (MPEG audio), so that blockAlign, often not their
    // size, does not cut the samples.
    bool isMpeg() const;

    // The valid bits per sample as written: an extensible format's own field (0 where its writer
    // left them unsaid), any other format's bitsPerSample.
    std::uint16_t validBits() const;
    // The bits of a sample that hold its value: validBits, or bitsPerSample where an extensible
    // format leaves its valid bits unsaid.
    std::uint16_t usedBits() const;
    // The bytes a sample takes: bitsPerSample rounded up to whole bytes.
    std::uint16_t bytesPerSample() const;

    // The sample frames per channel in a block of IMA or Microsoft ADPCM: the first two extra
    // format bytes (an extensible format's field there counts them too); none for another coding
    // or a count of 0.
    std::optional<std::uint16_t> samplesPerBlock() const;
    // The sample frames that size sample bytes hold, where they can be counted from the bytes:
    // size / blockAlign where the real tag is of the PCM family; for IMA and Microsoft ADPCM the
    // whole blocks times samplesPerBlock, with the frames of a partial last block. None for any
    // other format.
    std::optional<std::uint64_t> framesIn(std::uint64_t size) const;
    // size sample bytes less a partial last block: what can go on when more samples follow (MPEG
    // audio is not cut).
    std::uint64_t wholeBlocks(std::uint64_t size) const;

    // The byte that every byte of a silent sample frame is: 0x80 for PCM of 8 bits or fewer
    // (unsigned), 0x00 for wider PCM and float, 0xD5 for A-law, 0xFF for mu-law (G.711); none for
    // a coding whose silence cannot be written without encoding (ADPCM, MPEG, ...).
    std::optional<std::uint8_t> silenceByte() const;
};

// The format that a fmt chunk body gives (as much of it as formatBodyReach takes); at is where
// the chunk starts, for the FormatError raised when it is too short, its extra format bytes run
// past its end, an extensible format lacks its 22, or a format of the PCM family declares 0
// channels or a block alignment of 0.
SampleFormat parseFormatChunk(std::span<const std::uint8_t> body, std::uint64_t at);

// The body of a format chunk: format's 16 bytes, then for every tag but 0 and 1 the size of its
// extra format bytes and those bytes.
std::vector<std::uint8_t> formatChunkBody(const SampleFormat& format);

// Raises JoinError, naming the first field that differs (with right's value and left's), when
// right's samples cannot follow left's: two extensible formats must have the same sub-format, and
// every two formats the same format tag as the samples spell it (an extensible format of the
// standard PCM or float sub-format spells tag 1 or 3 another way), channel count, sample rate,
// sample size, block alignment and valid bits. The channel mask is not compared: sox and ffmpeg
// give mono one.
void checkJoinable(const SampleFormat& left, const SampleFormat& right);

// Raises JoinError ("Can't combine channels" and why) when entry's samples cannot be put side by
// side with channels of frameBytes bytes a frame (0 for none) whose format first gave (entry
// itself for the first entry): entry must be PCM, float, A-law or mu-law (an extensible format of
// a standard sub-format of those), with a block of whole bytes per channel and no more valid bits
// than those bytes hold; of first's coding, sample rate, sample size and usedBits; and the frame
// and the byte rate of them all must fit a WAV header's fields.
void checkCombinable(const SampleFormat& first, std::uint16_t frameBytes,
                     const SampleFormat& entry);

// The format of channels channels side by side, each of samples of first's format (which
// checkCombinable accepted): WAVE_FORMAT_EXTENSIBLE (usedBits, first's sub-format or the standard
// one of its tag, no speaker positions) for more than two channels or more than 16 bits, or where
// first is extensible; else first's tag and bits.
SampleFormat combinedFormat(const SampleFormat& first, std::uint16_t channels);

}  // namespace wave
