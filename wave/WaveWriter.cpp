#include "wave/WaveWriter.h"

#include <algorithm>
#include <memory>
#include <string>

namespace wave {

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putId(std::vector<std::uint8_t>& out, const FourCC& id) {
    out.insert(out.end(), id.begin(), id.end());
}

// A chunk header; its size field holds the placeholder when the size does not fit or when
// placeholder is asked for.
void putChunkHeader(std::vector<std::uint8_t>& out, const FourCC& id, std::uint64_t size,
                    bool placeholder = false) {
    putId(out, id);
    putU32(out, placeholder || size > sizePlaceholder ? sizePlaceholder
                                                      : static_cast<std::uint32_t>(size));
}

// Tags 0 and 1 are written without the extra block; every other tag with it.
bool hasExtraBlock(const WaveFile& wave) {
    return wave.format.formatTag > 1;
}

std::vector<std::uint8_t> formatBody(const WaveFile& wave) {
    const FormatChunk& format = wave.format;
    std::vector<std::uint8_t> body;
    putU16(body, format.formatTag);
    putU16(body, format.channels);
    putU32(body, format.samplesPerSec);
    putU32(body, format.avgBytesPerSec);
    putU16(body, format.blockAlign);
    putU16(body, format.bitsPerSample);
    if (hasExtraBlock(wave)) {
        const std::size_t extraSize =
            std::min<std::size_t>(wave.extraFormatSize, wave.extraFormat.size());
        putU16(body, static_cast<std::uint16_t>(extraSize));
        body.insert(body.end(), wave.extraFormat.begin(),
                    wave.extraFormat.begin() + static_cast<std::ptrdiff_t>(extraSize));
    }
    return body;
}

std::vector<std::uint8_t> factBody(const WaveFile& wave, bool rf64) {
    // A plain file keeps the value as it was read. In RF64 it follows the ds64 count, and a count
    // that does not fit is the placeholder that points to ds64.
    const std::uint64_t count = rf64 && wave.knownSampleCount
                                    ? std::min<std::uint64_t>(sampleCountOf(wave), sizePlaceholder)
                                    : wave.fact.sampleLength;
    std::vector<std::uint8_t> body;
    putU32(body, static_cast<std::uint32_t>(count));
    return body;
}

constexpr std::uint32_t ds64Size = 28;  // three 64-bit sizes and an empty table

// Appends the sample ranges to out. File ranges are copied from the file only while it is the
// one whose header was read: a file held open since then must still have the size and
// modification time it had; one opened again must still be the same file as well. A held file is
// closed once copied.
void writeSamples(const SampleData& samples, os::FileSystem& files, os::OutputFile& out) {
    for (const SampleData::Range& range : samples.ranges()) {
        if (range.bytes) {
            out.write(range.bytes->data() + range.offset, static_cast<std::size_t>(range.length));
            continue;
        }
        const SourceFile& source = *range.file;
        const auto cannotRead = [&source](const os::IoError& error) {
            return os::IoError("cannot read " + source.name + ": " + error.what());
        };
        std::unique_ptr<os::RandomAccessFile> reopened;
        os::RandomAccessFile* file = source.open.get();
        os::FileIdentity now;
        try {
            if (file == nullptr) {
                reopened = files.openRead(source.name);
                file = reopened.get();
                now = file->identity();
            } else {
                now = file->currentIdentity();
            }
        } catch (const os::IoError& error) {
            throw cannotRead(error);
        }
        if (now != source.identity)
            throw os::IoError(source.name + " changed after it was read");
        try {
            out.copyFrom(*file, range.offset, range.length);
        } catch (const os::SourceError& error) {
            throw cannotRead(error);
        }
        source.open.reset();
    }
}

}  // namespace

std::vector<OutputChunk> chunksOf(const WaveFile& wave, bool rf64) {
    std::vector<OutputChunk> chunks;
    chunks.push_back({fourCC("fmt "), formatBody(wave)});
    if (wave.fact.chunkSize != NoFactChunk)
        chunks.push_back({fourCC("fact"), factBody(wave, rf64)});
    chunks.push_back({fourCC("data"), {}, &wave.data});
    return chunks;
}

std::uint64_t riffSizeOf(const std::vector<OutputChunk>& chunks) {
    std::uint64_t size = 4;
    for (const OutputChunk& chunk : chunks) size += 8 + paddedSize(chunk.size());
    return size;
}

bool needsRf64(const WaveFile& wave, std::uint64_t riffLimit) {
    return riffSizeOf(chunksOf(wave)) > riffLimit;
}

std::vector<FilePart> layOut(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
                             std::uint64_t riffLimit) {
    const std::uint64_t riffSize = riffSizeOf(chunks);
    const bool rf64 = riffSize > riffLimit;
    std::vector<FilePart> parts(1);
    std::vector<std::uint8_t>* bytes = &parts.back().bytes;
    if (rf64) {
        const auto data = std::find_if(chunks.begin(), chunks.end(),
                                       [](const OutputChunk& c) { return c.id == fourCC("data"); });
        putChunkHeader(*bytes, fourCC("RF64"), sizePlaceholder);
        putId(*bytes, fourCC("WAVE"));
        putChunkHeader(*bytes, fourCC("ds64"), ds64Size);
        putU64(*bytes, riffSize + 8 + ds64Size);
        putU64(*bytes, data != chunks.end() ? data->size() : 0);
        putU64(*bytes, sampleCount);
        putU32(*bytes, 0);
    } else {
        putChunkHeader(*bytes, fourCC("RIFF"), riffSize);
        putId(*bytes, fourCC("WAVE"));
    }
    for (const OutputChunk& chunk : chunks) {
        putChunkHeader(*bytes, chunk.id, chunk.size(), rf64 && chunk.id == fourCC("data"));
        if (chunk.samples != nullptr) {
            parts.push_back({{}, chunk.samples});
            parts.emplace_back();
            bytes = &parts.back().bytes;
        } else {
            bytes->insert(bytes->end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        bytes->resize(bytes->size() + (paddedSize(chunk.size()) - chunk.size()));
    }
    return parts;
}

std::uint64_t sampleCountOf(const WaveFile& wave) {
    if (isPcmFamily(wave.format.formatTag) && wave.format.blockAlign > 0) {
        return wave.data.size() / wave.format.blockAlign;
    }
    return wave.knownSampleCount.value_or(0);
}

std::vector<std::uint8_t> encodeHeader(const WaveFile& wave, std::uint64_t riffLimit) {
    const bool rf64 = needsRf64(wave, riffLimit);
    return std::move(layOut(chunksOf(wave, rf64), sampleCountOf(wave), riffLimit).front().bytes);
}

void writeWave(const WaveFile& wave, os::FileSystem& files, os::OutputFile& out,
               std::uint64_t riffLimit) {
    const bool rf64 = needsRf64(wave, riffLimit);
    for (const FilePart& part : layOut(chunksOf(wave, rf64), sampleCountOf(wave), riffLimit)) {
        if (part.samples != nullptr) {
            writeSamples(*part.samples, files, out);
        } else if (!part.bytes.empty()) {
            out.write(part.bytes.data(), part.bytes.size());
        }
    }
    out.commit();
}

}  // namespace wave
