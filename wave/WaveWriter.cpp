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

// Tags 0 and 1 are written without the extra block; every other tag with it.
bool hasExtraBlock(const WaveFile& wave) {
    return wave.format.formatTag > 1;
}

std::vector<std::uint8_t> formatBody(const WaveFile& wave) {
    const FormatChunk& format = wave.format;
    std::vector<std::uint8_t> body;
    appendU16(body, format.formatTag);
    appendU16(body, format.channels);
    appendU32(body, format.samplesPerSec);
    appendU32(body, format.avgBytesPerSec);
    appendU16(body, format.blockAlign);
    appendU16(body, format.bitsPerSample);
    if (hasExtraBlock(wave)) {
        const std::size_t extraSize =
            std::min<std::size_t>(wave.extraFormatSize, wave.extraFormat.size());
        appendU16(body, static_cast<std::uint16_t>(extraSize));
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
    appendU32(body, static_cast<std::uint32_t>(count));
    return body;
}

OutputChunk inMemory(const char (&id)[5], std::vector<std::uint8_t> body) {
    return OutputChunk{fourCC(id), std::move(body), {}, 0, nullptr};
}

OutputChunk fromSource(const char (&id)[5], SampleData::RangeList ranges, std::uint64_t size) {
    return OutputChunk{fourCC(id), {}, ranges, size, nullptr};
}

constexpr std::uint32_t ds64Size = 28;  // three 64-bit sizes and an empty table

// The bext chunk of wave: its bytes as read, except for the loudness values of a version 2 bext
// once samples of later recordings were appended to its own, which then say "not used".
OutputChunk bextChunk(const WaveFile& wave) {
    const SampleData::Range& bext = *wave.bext;
    const std::uint64_t loudnessEnd = bextLoudnessAt + bextLoudnessSize;
    if (!wave.samplesAppended || wave.bextVersion < 2 || bext.length < loudnessEnd)
        return fromSource("bext", {{&bext, 1}, wave.data.sources()}, bext.length);
    static const auto notUsed = std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F});
    SampleData::Range head = bext;
    head.length = bextLoudnessAt;
    SampleData::Range tail = bext;
    tail.offset += loudnessEnd;
    tail.length -= loudnessEnd;
    auto ranges = std::make_shared<const std::vector<SampleData::Range>>(
        std::vector<SampleData::Range>{head, {nullptr, notUsed, 0, bextLoudnessSize}, tail});
    OutputChunk chunk = fromSource("bext", {*ranges, wave.data.sources()}, bext.length);
    chunk.madeRanges = std::move(ranges);
    return chunk;
}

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

// Appends the ranges to out. File ranges are copied from the file only while it is the one whose
// header was read: a file held open since then must still have the size and modification time it
// had; one opened again must still be the same file as well. They are copied progressStep bytes
// at a time, so that a long copy is counted as it goes.
void writeRanges(const SampleData::RangeList& ranges, os::FileSystem& files, os::OutputFile& out,
                 WriteCounter& counter) {
    std::optional<SourceTable::Reader> sources;
    for (const SampleData::Range& range : ranges) {
        if (range.bytes) {
            out.write(range.bytes->data() + range.offset, static_cast<std::size_t>(range.length));
            counter.add(range.length);
            continue;
        }
        SourceTable& table = *ranges.sources();
        if (!sources)
            sources.emplace(table);
        const SourceFile& source = sources->file(range.file.entry());
        const auto cannotRead = [&source](const os::IoError& error) {
            return os::IoError("cannot read " + source.name + ": " + error.what());
        };
        std::unique_ptr<os::RandomAccessFile> reopened;
        os::RandomAccessFile* file = table.heldFile(range.file.entry());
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
            for (std::uint64_t done = 0; done < range.length;) {
                const std::uint64_t step = std::min(range.length - done, progressStep);
                out.copyFrom(*file, range.offset + done, step);
                done += step;
                counter.add(step);
            }
        } catch (const os::SourceError& error) {
            throw cannotRead(error);
        }
    }
}

// Closes the files held open for ranges, once everything has been copied from them (a file may
// give several ranges: its bext, iXML and samples).
void releaseSources(const SampleData::RangeList& ranges) {
    for (const SampleData::Range& range : ranges) {
        if (range.file)
            ranges.sources()->closeHeld(range.file.entry());
    }
}

}  // namespace

std::vector<OutputChunk> chunksOf(const WaveFile& wave, std::uint64_t riffLimit) {
    std::vector<OutputChunk> chunks;
    chunks.push_back(inMemory("fmt ", formatBody(wave)));
    const bool hasFact = wave.fact.chunkSize != NoFactChunk;
    if (hasFact)
        chunks.push_back(inMemory("fact", factBody(wave, false)));
    if (wave.bext)
        chunks.push_back(bextChunk(wave));
    if (wave.ixml)
        chunks.push_back(
            fromSource("iXML", {{&*wave.ixml, 1}, wave.data.sources()}, wave.ixml->length));
    chunks.push_back(fromSource("data", wave.data.ranges(), wave.data.size()));
    if (auto cue = encodeCueChunk(wave.markers))
        chunks.push_back(inMemory("cue ", std::move(*cue)));
    if (auto adtl = encodeAdtlList(wave.markers))
        chunks.push_back(inMemory("LIST", std::move(*adtl)));
    // The fact value is the only part that depends on the form, and its size does not.
    if (hasFact && riffSizeOf(chunks) > riffLimit)
        chunks[1].bytes = factBody(wave, true);
    return chunks;
}

std::uint64_t riffSizeOf(const std::vector<OutputChunk>& chunks) {
    std::uint64_t size = 4;
    for (const OutputChunk& chunk : chunks) size += 8 + paddedSize(chunk.size());
    return size;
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
        appendId(*bytes, fourCC("WAVE"));
        putChunkHeader(*bytes, fourCC("ds64"), ds64Size);
        appendU64(*bytes, riffSize + 8 + ds64Size);
        appendU64(*bytes, data != chunks.end() ? data->size() : 0);
        appendU64(*bytes, sampleCount);
        appendU32(*bytes, 0);
    } else {
        putChunkHeader(*bytes, fourCC("RIFF"), riffSize);
        appendId(*bytes, fourCC("WAVE"));
    }
    for (const OutputChunk& chunk : chunks) {
        // In RF64 the data size is the one in ds64, except that an empty data chunk with chunks
        // after it says 0: the placeholder with a ds64 data size of 0 reads as samples streamed
        // to the end of the file, which would take those chunks for samples.
        const bool isData = chunk.id == fourCC("data");
        const bool placeholder = rf64 && isData && (chunk.size() > 0 || &chunk == &chunks.back());
        putChunkHeader(*bytes, chunk.id, chunk.size(), placeholder);
        if (!chunk.ranges.empty()) {
            parts.push_back({{}, chunk.ranges, chunk.madeRanges});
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
    return std::move(
        layOut(chunksOf(wave, riffLimit), sampleCountOf(wave), riffLimit).front().bytes);
}

void writeWave(const WaveFile& wave, os::FileSystem& files, os::OutputFile& out,
               std::uint64_t riffLimit, const WriteProgress& progress) {
    const std::vector<FilePart> parts =
        layOut(chunksOf(wave, riffLimit), sampleCountOf(wave), riffLimit);
    std::uint64_t total = 0;
    for (const FilePart& part : parts) {
        total += part.bytes.size();
        for (const SampleData::Range& range : part.ranges) total += range.length;
    }
    WriteCounter counter(progress, total);
    for (const FilePart& part : parts) {
        if (!part.ranges.empty()) {
            writeRanges(part.ranges, files, out, counter);
        } else if (!part.bytes.empty()) {
            out.write(part.bytes.data(), part.bytes.size());
            counter.add(part.bytes.size());
        }
    }
    // The sources are closed before the output takes the place of any of them: Windows refuses
    // to replace a file that is open without delete sharing.
    for (const FilePart& part : parts) releaseSources(part.ranges);
    out.commit();
}

}  // namespace wave
