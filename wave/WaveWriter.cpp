#include "wave/WaveWriter.h"

#include <algorithm>

namespace wave {

namespace {

class ByteWriter {
public:
    void id(const FourCC& value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
    void u16(std::uint16_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void u64(std::uint64_t value) { little(value, 8); }
    void raw(const std::vector<std::uint8_t>& value, std::size_t count) {
        bytes.insert(bytes.end(), value.begin(),
                     value.begin() + static_cast<std::ptrdiff_t>(count));
    }

    std::vector<std::uint8_t> bytes;

private:
    void little(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
};

// Tags 0 and 1 are written without the extra block; every other tag with it.
bool hasExtraBlock(const WaveFile& wave) {
    return wave.format.formatTag > 1;
}

std::size_t extraSizeOf(const WaveFile& wave) {
    return hasExtraBlock(wave)
               ? std::min<std::size_t>(wave.extraFormatSize, wave.extraFormat.size())
               : 0;
}

std::uint32_t fmtSizeOf(const WaveFile& wave) {
    return hasExtraBlock(wave) ? static_cast<std::uint32_t>(18 + extraSizeOf(wave)) : 16;
}

bool hasFact(const WaveFile& wave) {
    return wave.fact.chunkSize != NoFactChunk;
}

constexpr std::uint32_t sizePlaceholder = 0xFFFFFFFF;
constexpr std::uint32_t ds64Size = 28;  // three 64-bit sizes and an empty table

}  // namespace

std::uint64_t riffSizeOf(const WaveFile& wave, std::uint64_t dataSize) {
    return 4 + 8 + paddedSize(fmtSizeOf(wave)) + (hasFact(wave) ? 12 : 0) + 8 +
           paddedSize(dataSize);
}

std::uint64_t sampleCountOf(const WaveFile& wave) {
    if (isPcmFamily(wave.format.formatTag) && wave.format.blockAlign > 0) {
        return wave.data.size() / wave.format.blockAlign;
    }
    return wave.knownSampleCount.value_or(0);
}

std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit) {
    const bool extraBlock = hasExtraBlock(wave);
    const std::size_t extraSize = extraSizeOf(wave);
    const std::uint32_t fmtSize = fmtSizeOf(wave);
    const std::uint64_t dataSize = wave.data.size();
    const std::uint64_t riffSize = riffSizeOf(wave, dataSize);
    const bool rf64 = riffSize > riffLimit;
    const std::uint64_t sampleCount = sampleCountOf(wave);

    ByteWriter out;
    if (rf64) {
        out.id(fourCC("RF64"));
        out.u32(sizePlaceholder);
        out.id(fourCC("WAVE"));
        out.id(fourCC("ds64"));
        out.u32(ds64Size);
        out.u64(riffSize + 8 + ds64Size);
        out.u64(dataSize);
        out.u64(sampleCount);
        out.u32(0);
    } else {
        out.id(fourCC("RIFF"));
        out.u32(static_cast<std::uint32_t>(riffSize));
        out.id(fourCC("WAVE"));
    }

    const FormatChunk& format = wave.format;
    out.id(fourCC("fmt "));
    out.u32(fmtSize);
    out.u16(format.formatTag);
    out.u16(format.channels);
    out.u32(format.samplesPerSec);
    out.u32(format.avgBytesPerSec);
    out.u16(format.blockAlign);
    out.u16(format.bitsPerSample);
    if (extraBlock) {
        out.u16(static_cast<std::uint16_t>(extraSize));
        out.raw(wave.extraFormat, extraSize);
        if (fmtSize % 2 == 1)
            out.bytes.push_back(0);
    }

    if (hasFact(wave)) {
        // A plain file keeps the value as it was read. In RF64 it follows the ds64 count, and a
        // count that does not fit is the placeholder that points to ds64.
        const std::uint32_t factValue = !rf64 || !wave.knownSampleCount ? wave.fact.sampleLength
                                        : sampleCount > sizePlaceholder
                                            ? sizePlaceholder
                                            : static_cast<std::uint32_t>(sampleCount);
        out.id(fourCC("fact"));
        out.u32(4);
        out.u32(factValue);
    }

    out.id(fourCC("data"));
    out.u32(rf64 ? sizePlaceholder : static_cast<std::uint32_t>(dataSize));
    return std::move(out.bytes);
}

}  // namespace wave
