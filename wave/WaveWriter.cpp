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

// The size of the file that plan describes, as layOut lays it out.
std::uint64_t fileSizeOf(const OutputPlan& plan) {
    return 8 + plan.riffSize() + (plan.form == OutputForm::rf64 ? 8 + ds64Size : 0);
}

}  // namespace

OutputPlan planOutput(const WaveFile& wave, std::uint64_t riffLimit) {
    OutputContent content;
    content.format = formatChunkBody(wave.format);
    if (wave.fact.chunkSize != NoFactChunk)
        content.fact = wave.fact.sampleLength;
    content.factCountsFrames = wave.knownSampleCount.has_value();
    content.frames = sampleCountOf(wave);
    content.chunks = &wave.chunks;
    content.joined = wave.samplesChanged();
    content.markers = &wave.markers;
    if (!wave.data.ranges().empty())
        content.samples.push_back(BodyPiece{wave.data.ranges(), wave.data.size(), nullptr});
    content.sources = wave.data.sources();
    return planOutput(std::move(content), riffLimit);
}

void layOut(const OutputPlan& plan, const PutStretch& put) {
    const std::vector<const OutputChunk*> chunks = plan.chunks();
    const std::uint64_t riffSize = plan.riffSize();
    const bool rf64 = plan.form == OutputForm::rf64;
    std::vector<std::uint8_t> bytes;
    if (rf64) {
        putChunkHeader(bytes, fourCC("RF64"), sizePlaceholder);
        appendId(bytes, fourCC("WAVE"));
        putChunkHeader(bytes, fourCC("ds64"), ds64Size);
        appendU64(bytes, riffSize + 8 + ds64Size);
        appendU64(bytes, plan.data.size());
        appendU64(bytes, plan.frames);
        appendU32(bytes, 0);
    } else {
        putChunkHeader(bytes, fourCC("RIFF"), riffSize);
        appendId(bytes, fourCC("WAVE"));
    }
    for (const OutputChunk* chunk : chunks) {
        // In RF64 the data size is the one in ds64, except that an empty data chunk with chunks
        // after it says 0: the placeholder with a ds64 data size of 0 reads as samples streamed
        // to the end of the file, which would take those chunks for samples.
        const bool placeholder =
            rf64 && chunk == &plan.data && (chunk->size() > 0 || chunk == chunks.back());
        putChunkHeader(bytes, chunk->id, chunk->size(), placeholder);
        bytes.insert(bytes.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (chunk->readsPieces()) {
            if (!put(bytes, chunk->pieces))
                return;
            bytes.clear();
        }
        bytes.resize(bytes.size() + (paddedSize(chunk->size()) - chunk->size()));
    }
    put(bytes, {});
}

std::uint64_t sampleCountOf(const WaveFile& wave) {
    if (wave.format.isPcmFamily() && wave.format.blockAlign > 0) {
        return wave.data.size() / wave.format.blockAlign;
    }
    return wave.knownSampleCount.value_or(0);
}

void writeOutput(const OutputPlan& plan, os::OutputFile& out, const WriteProgress& progress) {
    WriteCounter counter(progress, fileSizeOf(plan));
    layOut(plan, [&](std::span<const std::uint8_t> bytes, std::span<const BodyPiece> pieces) {
        if (!bytes.empty()) {
            out.write(bytes.data(), bytes.size());
            counter.add(bytes.size());
        }
        for (const BodyPiece& piece : pieces) {
            if (!piece.ranges.empty())
                writeRanges(piece.ranges, *plan.sources, out, counter);
            if (piece.made != nullptr)
                piece.made->write(out, [&counter](std::uint64_t count) { counter.add(count); });
        }
        return true;
    });
    // The files held open are closed before the output takes the place of any of them: Windows
    // refuses to replace a file that is open without delete sharing. A file may give several
    // ranges: its chunks and samples.
    for (const OutputChunk* chunk : plan.chunks()) {
        for (const BodyPiece& piece : chunk->pieces) {
            for (const SourceRange& range : piece.ranges) plan.sources->closeHeld(range.source);
            if (piece.made != nullptr)
                piece.made->closeHeld();
        }
    }
    out.commit();
}

}  // namespace wave
