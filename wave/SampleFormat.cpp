#include "wave/SampleFormat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "wave/FormatError.h"
#include "wave/LittleEndian.h"

namespace wave {

namespace {

constexpr std::size_t commonSize = 16;
// The extension of WAVE_FORMAT_EXTENSIBLE, and where in it the sub-format GUID starts.
constexpr std::size_t extensionSize = 22;
constexpr std::size_t subFormatAt = 6;
constexpr std::size_t subFormatSize = 16;

// The 14 bytes that follow the tag in a standard sub-format GUID: extra format bytes 8 to 21.
constexpr std::array<std::uint8_t, 14> standardSubFormatTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

Coding codingOf(std::uint16_t tag) {
    switch (tag) {
        case formatTags::pcm:
            return Coding::pcm;
        case formatTags::ieeeFloat:
            return Coding::ieeeFloat;
        case formatTags::aLaw:
            return Coding::aLaw;
        case formatTags::muLaw:
            return Coding::muLaw;
        default:
            return Coding::other;
    }
}

// PCM, float, A-law, mu-law and extensible.
bool isPcmFamilyTag(std::uint16_t tag) {
    return codingOf(tag) != Coding::other || tag == formatTags::extensible;
}

// count bytes as hexadecimal digits, in upper case, from the last byte to the first when reversed
// (a little-endian field as a number).
std::string hexDigits(const std::uint8_t* bytes, std::size_t count, bool reversed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[reversed ? count - 1 - i : i];
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// "0x0011": a tag as a refusal names it.
std::string tagText(std::uint16_t tag) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(tag & 0xFF),
                                               static_cast<std::uint8_t>(tag >> 8)};
    return "0x" + hexDigits(bytes.data(), bytes.size(), true);
}

// How a refusal names an extensible format's sub-format: its coding ("PCM", "float", ...) where
// its GUID is the standard one of a coding that has a name, "sub-format 0x0002" for another
// standard one, else "sub-format {00000001-0721-11D3-8644-C8C1CA000000}" (the GUID as Windows
// writes it: its first three fields little-endian); "no sub-format" for an extension too short to
// hold one.
std::string subFormatName(const SampleFormat& format) {
    const std::span<const std::uint8_t> guid = format.subFormat();
    if (guid.empty())
        return "no sub-format";
    if (format.hasStandardSubFormat()) {
        if (const auto name = codingName(format.coding()))
            return std::string(*name);
        return "sub-format " + tagText(format.realTag());
    }
    const std::uint8_t* bytes = guid.data();
    return "sub-format {" + hexDigits(bytes, 4, true) + "-" + hexDigits(bytes + 4, 2, true) + "-" +
           hexDigits(bytes + 6, 2, true) + "-" + hexDigits(bytes + 8, 2, false) + "-" +
           hexDigits(bytes + 10, 6, false) + "}";
}

// The format tag as the samples spell it: an extensible format of the standard PCM or float
// sub-format spells tag 1 or 3 another way.
std::uint16_t spelledTag(const SampleFormat& format) {
    const std::uint16_t tag = format.realTag();
    const bool spellsTag =
        format.hasStandardSubFormat() && (tag == formatTags::pcm || tag == formatTags::ieeeFloat);
    return spellsTag ? tag : format.formatTag;
}

// "1 bit", "24 bits": a count with its unit, which takes an s after any count but 1; "Hz" none.
std::string withUnit(std::uint64_t count, const char* unit) {
    const std::string text = std::to_string(count) + " " + unit;
    return count == 1 || std::string_view(unit) == "Hz" ? text : text + "s";
}

// what, with the value of the entry refused and that of the first entry.
std::string differing(const char* what, const std::string& entry, const std::string& first) {
    return std::string(what) + " (" + entry + "; the first has " + first + ")";
}

[[noreturn]] void refuseChannels(const std::string& why) {
    throw JoinError("Can't combine channels " + why);
}

// Refuses a format whose samples cannot be put side by side with others'.
void checkSideBySide(const SampleFormat& format) {
    const char* const only = ": only PCM, float, A-law and mu-law samples can be put side by side";
    if (format.formatTag == formatTags::extensible) {
        if (format.subFormat().empty())
            refuseChannels("of an EXTENSIBLE format without its 22 extension bytes");
        if (!format.hasStandardSubFormat())
            refuseChannels("of an EXTENSIBLE sub-format that is not PCM, float, A-law or mu-law");
        if (format.coding() == Coding::other)
            refuseChannels("of EXTENSIBLE sub-format " + tagText(format.realTag()) + only);
    } else if (format.coding() == Coding::other) {
        refuseChannels("of format tag " + tagText(format.formatTag) + only);
    }
    if (format.channels == 0 || format.bitsPerSample == 0)
        refuseChannels("of a format with no channels or no bits");
    const std::uint16_t sampleBytes = format.bytesPerSample();
    if (std::uint32_t{format.blockAlign} != std::uint32_t{format.channels} * sampleBytes) {
        refuseChannels("whose block alignment (" + std::to_string(format.blockAlign) +
                       " bytes) is not " + std::to_string(format.channels) + " channels of " +
                       std::to_string(sampleBytes) + " bytes");
    }
    if (format.usedBits() > sampleBytes * 8) {
        refuseChannels("of " + std::to_string(format.usedBits()) + " valid bits in samples of " +
                       std::to_string(sampleBytes * 8));
    }
}

}  // namespace

std::optional<std::string_view> codingName(Coding coding) {
    switch (coding) {
        case Coding::pcm:
            return "PCM";
        case Coding::ieeeFloat:
            return "float";
        case Coding::aLaw:
            return "A-law";
        case Coding::muLaw:
            return "mu-law";
        case Coding::other:
            break;
    }
    return std::nullopt;
}

std::span<const std::uint8_t> SampleFormat::subFormat() const {
    if (formatTag != formatTags::extensible || extra.size() < extensionSize)
        return {};
    return std::span(extra).subspan(subFormatAt, subFormatSize);
}

bool SampleFormat::hasStandardSubFormat() const {
    const std::span<const std::uint8_t> guid = subFormat();
    return !guid.empty() &&
           std::equal(standardSubFormatTail.begin(), standardSubFormatTail.end(), guid.begin() + 2);
}

std::uint16_t SampleFormat::realTag() const {
    const std::span<const std::uint8_t> guid = subFormat();
    return guid.empty() ? formatTag : u16At(guid.data());
}

Coding SampleFormat::coding() const {
    return codingOf(realTag());
}

bool SampleFormat::isPcmFamily() const {
    return isPcmFamilyTag(formatTag);
}

bool SampleFormat::isMpeg() const {
    const std::uint16_t tag = realTag();
    return tag == formatTags::mpeg || tag == formatTags::mpegLayer3;
}

std::uint16_t SampleFormat::validBits() const {
    return subFormat().empty() ? bitsPerSample : u16At(extra.data());
}

std::uint16_t SampleFormat::usedBits() const {
    const std::uint16_t valid = validBits();
    return valid != 0 ? valid : bitsPerSample;
}

std::uint16_t SampleFormat::bytesPerSample() const {
    return static_cast<std::uint16_t>((bitsPerSample + 7) / 8);
}

std::optional<std::uint16_t> SampleFormat::samplesPerBlock() const {
    const std::uint16_t tag = realTag();
    if ((tag != formatTags::imaAdpcm && tag != formatTags::msAdpcm) || extra.size() < 2)
        return std::nullopt;
    const std::uint16_t count = u16At(extra.data());
    if (count == 0)
        return std::nullopt;
    return count;
}

std::optional<std::uint64_t> SampleFormat::framesIn(std::uint64_t size) const {
    if (blockAlign == 0)
        return std::nullopt;
    const std::uint16_t tag = realTag();
    if (isPcmFamilyTag(tag))
        return size / blockAlign;
    const std::optional<std::uint16_t> perBlock = samplesPerBlock();
    if (!perBlock || channels == 0)
        return std::nullopt;
    const bool ima = tag == formatTags::imaAdpcm;
    const std::uint64_t channelCount = channels;
    // A block starts with a header per channel that holds the first sample (IMA: 4 bytes) or the
    // first two (Microsoft: 7 bytes); each byte after it holds two samples. IMA interleaves the
    // channels by 4-byte words, 8 samples each.
    const std::uint64_t rest = size % blockAlign;
    const std::uint64_t header = (ima ? 4 : 7) * channelCount;
    std::uint64_t partial = 0;
    if (rest >= header) {
        partial = ima ? 1 + (rest - header) / (4 * channelCount) * 8
                      : 2 + (rest - header) * 2 / channelCount;
    }
    return size / blockAlign * *perBlock + partial;
}

std::uint64_t SampleFormat::wholeBlocks(std::uint64_t size) const {
    if (blockAlign <= 1 || isMpeg())
        return size;
    return size - size % blockAlign;
}

std::optional<std::uint8_t> SampleFormat::silenceByte() const {
    switch (coding()) {
        case Coding::pcm:
            return bitsPerSample <= 8 ? std::uint8_t{0x80} : std::uint8_t{0x00};
        case Coding::ieeeFloat:
            return std::uint8_t{0x00};
        case Coding::aLaw:
            return std::uint8_t{0xD5};
        case Coding::muLaw:
            return std::uint8_t{0xFF};
        case Coding::other:
            break;
    }
    return std::nullopt;
}

SampleFormat parseFormatChunk(std::span<const std::uint8_t> body, std::uint64_t at) {
    const std::size_t size = body.size();
    if (size < commonSize)
        throw FormatError(at, "fmt chunk is " + std::to_string(size) + " bytes, need 16");
    SampleFormat format;
    format.formatTag = u16At(&body[0]);
    format.channels = u16At(&body[2]);
    format.samplesPerSec = u32At(&body[4]);
    format.avgBytesPerSec = u32At(&body[8]);
    format.blockAlign = u16At(&body[12]);
    format.bitsPerSample = u16At(&body[14]);

    // PCM keeps no extra bytes, whatever follows the common fields.
    if (format.formatTag != formatTags::pcm && size >= 18) {
        const std::uint16_t extraSize = u16At(&body[16]);
        const std::size_t room = size - 18;
        if (extraSize > room) {
            throw FormatError(at, "fmt chunk declares " + std::to_string(extraSize) +
                                      " extra format bytes but holds " + std::to_string(room));
        }
        format.extra.assign(body.begin() + 18, body.begin() + 18 + extraSize);
    }
    if (format.formatTag == formatTags::extensible && format.extra.size() < extensionSize) {
        throw FormatError(at, "extensible format declares " + std::to_string(format.extra.size()) +
                                  " extra format bytes, need 22");
    }
    if (format.isPcmFamily()) {
        if (format.channels == 0)
            throw FormatError(at, "format declares 0 channels");
        if (format.blockAlign == 0)
            throw FormatError(at, "format declares a block alignment of 0");
    }
    return format;
}

std::vector<std::uint8_t> formatChunkBody(const SampleFormat& format) {
    std::vector<std::uint8_t> body;
    appendU16(body, format.formatTag);
    appendU16(body, format.channels);
    appendU32(body, format.samplesPerSec);
    appendU32(body, format.avgBytesPerSec);
    appendU16(body, format.blockAlign);
    appendU16(body, format.bitsPerSample);
    // Tags 0 and 1 are written without the extra block; every other tag with it.
    if (format.formatTag > 1) {
        appendU16(body, static_cast<std::uint16_t>(format.extra.size()));
        body.insert(body.end(), format.extra.begin(), format.extra.end());
    }
    return body;
}

void checkJoinable(const SampleFormat& left, const SampleFormat& right) {
    const auto refuseJoin = [](const char* what, const std::string& rightValue,
                               const std::string& leftValue) {
        throw JoinError(std::string("Can't concatenate waves with different ") +
                        differing(what, rightValue, leftValue));
    };
    if (left.formatTag == formatTags::extensible && right.formatTag == formatTags::extensible &&
        !std::ranges::equal(left.subFormat(), right.subFormat()))
        refuseJoin("sample formats", subFormatName(right), subFormatName(left));
    if (spelledTag(left) != spelledTag(right))
        throw JoinError("Can't concatenate waves with different format tags");
    const auto requireSame = [&](const char* what, std::uint64_t leftValue,
                                 std::uint64_t rightValue, const char* unit) {
        if (leftValue != rightValue)
            refuseJoin(what, withUnit(rightValue, unit), withUnit(leftValue, unit));
    };
    requireSame("channel counts", left.channels, right.channels, "channel");
    requireSame("sample rates", left.samplesPerSec, right.samplesPerSec, "Hz");
    requireSame("sample sizes", left.bitsPerSample, right.bitsPerSample, "bit");
    requireSame("block alignments", left.blockAlign, right.blockAlign, "byte");
    requireSame("valid bits per sample", left.validBits(), right.validBits(), "bit");
}

void checkCombinable(const SampleFormat& first, std::uint16_t frameBytes,
                     const SampleFormat& entry) {
    checkSideBySide(entry);
    if (entry.coding() != first.coding()) {
        refuseChannels(std::string("of different ") +
                       differing("sample formats", std::string(*codingName(entry.coding())),
                                 std::string(*codingName(first.coding()))));
    }
    const auto requireSameAsFirst = [](const char* what, std::uint64_t entryValue,
                                       std::uint64_t firstValue, const char* unit) {
        if (entryValue != firstValue) {
            refuseChannels(std::string("of different ") +
                           differing(what, std::to_string(entryValue) + unit,
                                     std::to_string(firstValue) + unit));
        }
    };
    requireSameAsFirst("sample rates", entry.samplesPerSec, first.samplesPerSec, " Hz");
    requireSameAsFirst("sample sizes", entry.bytesPerSample() * 8u, first.bytesPerSample() * 8u,
                       " bits");
    requireSameAsFirst("valid bits", entry.usedBits(), first.usedBits(), " bits");
    const std::uint64_t totalBytes = std::uint64_t{frameBytes} + entry.blockAlign;
    if (totalBytes > std::numeric_limits<std::uint16_t>::max()) {
        refuseChannels("past a WAV header's fields: a frame of " + std::to_string(totalBytes) +
                       " bytes (at most 65535)");
    }
    if (totalBytes * entry.samplesPerSec > std::numeric_limits<std::uint32_t>::max()) {
        refuseChannels(
            "past a WAV header's fields: " + std::to_string(totalBytes * entry.samplesPerSec) +
            " bytes a second (at most 4294967295)");
    }
}

SampleFormat combinedFormat(const SampleFormat& first, std::uint16_t channels) {
    const std::uint16_t sampleBytes = first.bytesPerSample();
    const bool extensible =
        channels > 2 || sampleBytes > 2 || first.formatTag == formatTags::extensible;
    SampleFormat format;
    format.formatTag = extensible ? formatTags::extensible : first.formatTag;
    format.channels = channels;
    format.samplesPerSec = first.samplesPerSec;
    format.blockAlign = static_cast<std::uint16_t>(channels * sampleBytes);
    format.avgBytesPerSec = first.samplesPerSec * format.blockAlign;
    format.bitsPerSample =
        extensible ? static_cast<std::uint16_t>(sampleBytes * 8) : first.bitsPerSample;
    if (extensible) {
        appendU16(format.extra, first.usedBits());
        appendU32(format.extra,
                  0);  // no speaker positions: a recorder's tracks are not loudspeakers
        // The standard GUID of first's coding, which an extensible first has too.
        appendU16(format.extra, first.realTag());
        format.extra.insert(format.extra.end(), standardSubFormatTail.begin(),
                            standardSubFormatTail.end());
    }
    return format;
}

}  // namespace wave
