#include "wave/WaveWriter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "wave/LittleEndian.h"
#include "wave/WaveReader.h"

namespace wave {

namespace {

// A chunk header; its size field holds the placeholder when the size does not fit or when
// placeholder is asked for.
void putChunkHeader(std::vector<std::uint8_t>& out, const FourCC& id, std::uint64_t size,
                    bool placeholder = false) {
    appendId(out, id);
    appendU32(out, placeholder || size > sizePlaceholder ? sizePlaceholder
                                                         : static_cast<std::uint32_t>(size));
}

std::vector<std::uint8_t> factBody(const WaveFile& wave, bool rf64) {
    // A plain file keeps the value as it was read. In RF64 it follows the ds64 count, and a count
    // that does not fit is the placeholder that points to ds64.
    const std::uint64_t count = rf64 && wave.knownSampleCount
                                    ? std::min<std::uint64_t>(sampleCountOf(wave), sizePlaceholder)
                                    : wave.fact.sampleLength;
    std::vector<std::uint8_t> body;
    appendU32(body, static_cast<std::uint32_t>(count));
    return body;
}

OutputChunk inMemory(const char (&id)[5], std::vector<std::uint8_t> body) {
    return OutputChunk{fourCC(id), std::move(body), {}, 0, nullptr};
}

OutputChunk fromSources(const char (&id)[5], std::span<const SourceRange> ranges,
                        std::uint64_t size) {
    return OutputChunk{fourCC(id), {}, ranges, size, nullptr};
}

constexpr std::uint32_t ds64Size = 28;  // three 64-bit sizes and an empty table

// Counts the bytes written and tells progress, when it is set.
class WriteCounter {
public:
    WriteCounter(const WriteProgress& progress, std::uint64_t total)
        : progress_(progress), total_(total) {}
    void add(std::uint64_t count) {
        written_ += count;
        if (progress_)
            progress_(written_, total_);
    }

private:
    const WriteProgress& progress_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
};

// Appends length bytes of code to out, a block at a time: silence of any length costs one block of
// memory.
void writeSilence(std::uint8_t code, std::uint64_t length, os::OutputFile& out,
                  WriteCounter& counter) {
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    const std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(length, blockSize)), code);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, blockSize));
        out.write(block.data(), step);
        done += step;
        counter.add(step);
    }
}

// Appends ranges of table's sources to out: silence and buffers as they are, files copied from each
// file only while it is the one whose header was read (SourceTable::openToCopy), progressStep bytes
// at a time, so that a long copy is counted as it goes.
void writeRanges(std::span<const SourceRange> ranges, SourceTable& table, os::OutputFile& out,
                 WriteCounter& counter) {
    std::optional<SourceTable::Reader> reader;
    for (const SourceRange& range : ranges) {
        if (const std::shared_ptr<const SourceTable::Bytes>& bytes = table.buffer(range.source)) {
            out.write(bytes->data() + range.offset, static_cast<std::size_t>(range.length));
            counter.add(range.length);
            continue;
        }
        if (const std::optional<std::uint8_t> code = table.silence(range.source)) {
            writeSilence(*code, range.length, out, counter);
            continue;
        }
        if (!reader)
            reader.emplace(table);
        reader->withFile(range.source, [&](const SourceFile& file) {
            const SourceTable::CopySource source = table.openToCopy(range.source, file);
            try {
                for (std::uint64_t done = 0; done < range.length;) {
                    const std::uint64_t step = std::min(range.length - done, progressStep);
                    out.copyFrom(source.handle(), range.offset + done, step);
                    done += step;
                    counter.add(step);
                }
            } catch (const os::SourceError& error) {
                throw cannotRead(file.name, error);
            }
        });
    }
}

}  // namespace

namespace {

// The chunks of wave as an output of the given form lays them out.
std::vector<OutputChunk> chunksOf(const WaveFile& wave, bool rf64) {
    std::vector<OutputChunk> chunks;
    chunks.push_back(inMemory("fmt ", formatChunkBody(wave.format)));
    if (wave.fact.chunkSize != NoFactChunk)
        chunks.push_back(inMemory("fact", factBody(wave, rf64)));
    const ChunkChoice choice = chooseChunks(wave.chunks, wave.samplesChanged(), rf64);
    const auto carry = [&chunks](const RecordingChunk* chunk) {
        chunks.push_back(OutputChunk{chunk->id, {}, chunk->body, chunk->size(), nullptr});
    };
    for (const RecordingChunk* chunk : choice.before) carry(chunk);
    chunks.push_back(fromSources("data", wave.data.ranges(), wave.data.size()));
    for (const RecordingChunk* chunk : choice.after) carry(chunk);
    if (auto cue = encodeCueChunk(wave.markers))
        chunks.push_back(inMemory("cue ", std::move(*cue)));
    if (auto adtl = encodeAdtlList(wave.markers))
        chunks.push_back(inMemory("LIST", std::move(*adtl)));
    return chunks;
}

}  // namespace

std::vector<OutputChunk> chunksOf(const WaveFile& wave, std::uint64_t riffLimit) {
    std::vector<OutputChunk> chunks = chunksOf(wave, false);
    // The form changes the fact value and where odd chunks stand, never a size.
    if (riffSizeOf(chunks) > riffLimit)
        chunks = chunksOf(wave, true);
    return chunks;
}

bool savedAsRf64(const WaveFile& wave) {
    return riffSizeOf(chunksOf(wave, false)) > maxRiffSize;
}

std::uint64_t fileSizeOf(const std::vector<OutputChunk>& chunks, std::uint64_t riffLimit) {
    const std::uint64_t riffSize = riffSizeOf(chunks);
    return 8 + riffSize + (riffSize > riffLimit ? 8 + ds64Size : 0);
}

std::uint64_t riffSizeOf(const std::vector<OutputChunk>& chunks) {
    std::uint64_t size = 4;
    for (const OutputChunk& chunk : chunks) size += 8 + paddedSize(chunk.size());
    return size;
}

void layOut(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
            std::uint64_t riffLimit, const PutStretch& put) {
    const std::uint64_t riffSize = riffSizeOf(chunks);
    const bool rf64 = riffSize > riffLimit;
    std::vector<std::uint8_t> bytes;
    if (rf64) {
        const auto data = std::find_if(chunks.begin(), chunks.end(),
                                       [](const OutputChunk& c) { return c.id == fourCC("data"); });
        putChunkHeader(bytes, fourCC("RF64"), sizePlaceholder);
        appendId(bytes, fourCC("WAVE"));
        putChunkHeader(bytes, fourCC("ds64"), ds64Size);
        appendU64(bytes, riffSize + 8 + ds64Size);
        appendU64(bytes, data != chunks.end() ? data->size() : 0);
        appendU64(bytes, sampleCount);
        appendU32(bytes, 0);
    } else {
        putChunkHeader(bytes, fourCC("RIFF"), riffSize);
        appendId(bytes, fourCC("WAVE"));
    }
    for (const OutputChunk& chunk : chunks) {
        // In RF64 the data size is the one in ds64, except that an empty data chunk with chunks
        // after it says 0: the placeholder with a ds64 data size of 0 reads as samples streamed
        // to the end of the file, which would take those chunks for samples.
        const bool isData = chunk.id == fourCC("data");
        const bool placeholder = rf64 && isData && (chunk.size() > 0 || &chunk == &chunks.back());
        putChunkHeader(bytes, chunk.id, chunk.size(), placeholder);
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        if (!chunk.ranges.empty() || chunk.made != nullptr) {
            if (!put(bytes, &chunk))
                return;
            bytes.clear();
        }
        bytes.resize(bytes.size() + (paddedSize(chunk.size()) - chunk.size()));
    }
    put(bytes, nullptr);
}

std::uint64_t sampleCountOf(const WaveFile& wave) {
    if (wave.format.isPcmFamily() && wave.format.blockAlign > 0) {
        return wave.data.size() / wave.format.blockAlign;
    }
    return wave.knownSampleCount.value_or(0);
}

void writeChunks(const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount,
                 SourceTable* sources, os::OutputFile& out, std::uint64_t riffLimit,
                 const WriteProgress& progress) {
    WriteCounter counter(progress, fileSizeOf(chunks, riffLimit));
    layOut(chunks, sampleCount, riffLimit,
           [&](std::span<const std::uint8_t> bytes, const OutputChunk* body) {
               if (!bytes.empty()) {
                   out.write(bytes.data(), bytes.size());
                   counter.add(bytes.size());
               }
               if (body != nullptr && !body->ranges.empty())
                   writeRanges(body->ranges, *sources, out, counter);
               if (body != nullptr && body->made != nullptr)
                   body->made->write(out, [&counter](std::uint64_t count) { counter.add(count); });
               return true;
           });
}

void writeWave(const WaveFile& wave, os::OutputFile& out, std::uint64_t riffLimit,
               const WriteProgress& progress) {
    const std::vector<OutputChunk> chunks = chunksOf(wave, riffLimit);
    writeChunks(chunks, sampleCountOf(wave), wave.data.sources(), out, riffLimit, progress);
    // The files held open are closed before the output takes the place of any of them: Windows
    // refuses to replace a file that is open without delete sharing. A file may give several
    // ranges: its chunks and samples.
    for (const OutputChunk& chunk : chunks) {
        for (const SourceRange& range : chunk.ranges) wave.data.sources()->closeHeld(range.source);
    }
    out.commit();
}

void WaveFile::save(os::OutputFile& out, const WriteProgress& progress) const {
    writeWave(*this, out, maxRiffSize, progress);
}

}  // namespace wave
