#include "wave/WaveWriter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace wave {

namespace {

class ByteWriter {
public:
    void id(const FourCC& value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
    void u16(std::uint16_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void raw(const std::vector<std::uint8_t>& value, std::size_t count) {
        bytes.insert(bytes.end(), value.begin(),
                     value.begin() + static_cast<std::ptrdiff_t>(count));
    }

    std::vector<std::uint8_t> bytes;

private:
    void little(std::uint32_t value, int width) {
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

}  // namespace

std::uint64_t riffSizeOf(const WaveFile& wave, std::uint64_t dataSize) {
    return 4 + 8 + paddedSize(fmtSizeOf(wave)) + (hasFact(wave) ? 12 : 0) + 8 +
           paddedSize(dataSize);
}

std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit) {
    const bool extraBlock = hasExtraBlock(wave);
    const std::size_t extraSize = extraSizeOf(wave);
    const std::uint32_t fmtSize = fmtSizeOf(wave);
    const std::uint64_t dataSize = wave.data.size();
    const std::uint64_t riffSize = riffSizeOf(wave, dataSize);
    if (riffSize > riffLimit) {
        throw std::length_error("the recording needs " + std::to_string(riffSize + 8) +
                                " bytes, past the 4 GiB that a WAV file can hold");
    }

    ByteWriter out;
    out.id(fourCC("RIFF"));
    out.u32(static_cast<std::uint32_t>(riffSize));
    out.id(fourCC("WAVE"));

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
        out.id(fourCC("fact"));
        out.u32(4);
        out.u32(wave.fact.sampleLength);
    }

    out.id(fourCC("data"));
    out.u32(static_cast<std::uint32_t>(dataSize));
    return std::move(out.bytes);
}

}  // namespace wave
