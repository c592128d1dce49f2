#include "wave/WaveReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "wave/FormatError.h"
#include "wave/LittleEndian.h"

namespace wave {

namespace {

// Where the chunk after the one at at, of size bytes, starts.
constexpr std::uint64_t endOf(std::uint64_t at, std::uint64_t size) {
    return bodyAt(at) + paddedSize(size);
}

// The sizes of an RF64 or BW64 file that do not fit in their 32-bit fields.
struct Ds64 {
    std::uint64_t riffSize = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t sampleCount = 0;
};

constexpr std::uint64_t ds64MinimumSize =
    24;  // the three sizes; the table that may follow is not used

class Walker {
public:
    explicit Walker(ByteSource& source) : source_(source), fileSize_(source.size()) {}

    FileLayout run() {
        readRiffHeader();
        std::uint64_t position = 12;
        if (ds64_)
            position = readDs64();
        bool haveFmt = false;
        bool factSeen = false;
        // Each step moves on by at least 8 bytes, so the walk ends.
        while (fileSize_ >= 8 && position <= fileSize_ - 8) {
            const std::uint64_t at = position;
            const ChunkHeader chunk = readChunkHeader(source_, at);
            const std::uint64_t remaining = fileSize_ - bodyAt(at);
            if (chunk.chunkId == fourCC("data")) {
                if (!haveFmt) {
                    throw FormatError(at, "data chunk comes before the fmt chunk");
                }
                takeSamples(chunk, at);
                layout_.markers = linkMarkers(std::move(cueEntries_), std::move(textEntries_));
                if (!layout_.knownSampleCount && layout_.fact.chunkSize != NoFactChunk)
                    layout_.knownSampleCount = layout_.fact.sampleLength;
                return layout_;
            }
            if (chunk.chunkSize > remaining)
                throw overrun(chunk.chunkId, chunk.chunkSize, at, remaining);
            record(chunk, at, false);
            if (chunk.chunkId == fourCC("fmt ") && !haveFmt) {
                takeFormat(chunk, at);
                haveFmt = true;
            } else if (chunk.chunkId == fourCC("fact") && !factSeen) {
                takeFact(chunk, at);
                factSeen = true;
            } else {
                // A malformed cue or adtl chunk before the samples is dropped; the walk goes on.
                takeRecorderChunk(chunk, at);
            }
            position = endOf(at, chunk.chunkSize);
        }
        throw FormatError(fileSize_, haveFmt ? "no data chunk" : "no fmt chunk");
    }

private:
    void read(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        source_.read(offset, std::span<std::uint8_t>(into, count));
    }

    void readRiffHeader() {
        if (fileSize_ == 0)
            throw FormatError(0, "not a WAV file: it is empty");
        if (fileSize_ < 12) {
            throw FormatError(
                0, "not a WAV file: it holds only " + std::to_string(fileSize_) + " bytes");
        }
        std::array<std::uint8_t, 12> bytes;
        read(0, bytes.data(), bytes.size());
        RiffHeader& riff = layout_.riff;
        riff.chunkId = idAt(bytes.data());
        riff.chunkSize = u32At(bytes.data() + 4);
        riff.formType = idAt(bytes.data() + 8);
        const FourCC& form = riff.chunkId;
        if (form == fourCC("RF64") || form == fourCC("BW64")) {
            ds64_.emplace();
        } else if (form != fourCC("RIFF")) {
            throw FormatError(0,
                              "not a WAV file: it starts with " + quoted(form) + ", not \"RIFF\"");
        }
        if (riff.formType != fourCC("WAVE")) {
            throw FormatError(
                8, "not a WAV file: its form type is " + quoted(riff.formType) + ", not \"WAVE\"");
        }
    }

    // The ds64 chunk that must open an RF64 or BW64 file; returns where the next chunk starts.
    std::uint64_t readDs64() {
        const std::string form = quoted(layout_.riff.chunkId);
        if (fileSize_ < 20)
            throw FormatError(12, form + " file has no ds64 chunk");
        const ChunkHeader chunk = readChunkHeader(source_, 12);
        if (chunk.chunkId != fourCC("ds64")) {
            throw FormatError(
                12, form + " file starts with a " + quoted(chunk.chunkId) + " chunk, not \"ds64\"");
        }
        if (chunk.chunkSize < ds64MinimumSize) {
            throw FormatError(12, "ds64 chunk is " + std::to_string(chunk.chunkSize) +
                                      " bytes, need " + std::to_string(ds64MinimumSize));
        }
        const std::uint64_t remaining = fileSize_ - bodyAt(12);
        if (chunk.chunkSize > remaining)
            throw overrun(chunk.chunkId, chunk.chunkSize, 12, remaining);
        std::array<std::uint8_t, ds64MinimumSize> bytes;
        read(bodyAt(12), bytes.data(), bytes.size());
        ds64_->riffSize = u64At(bytes.data());
        ds64_->dataSize = u64At(bytes.data() + 8);
        ds64_->sampleCount = u64At(bytes.data() + 16);
        layout_.knownSampleCount = ds64_->sampleCount;
        return endOf(12, chunk.chunkSize);
    }

    // A chunk before the samples at at that declares size bytes where the file holds remaining.
    static FormatError overrun(const FourCC& id, std::uint64_t size, std::uint64_t at,
                               std::uint64_t remaining) {
        return FormatError(at, quoted(id) + " chunk declares " + std::to_string(size) +
                                   " bytes but the file holds " + std::to_string(remaining));
    }

    void takeFormat(const ChunkHeader& chunk, std::uint64_t at) {
        // All a fmt chunk can describe, whatever its size field says.
        std::vector<std::uint8_t> body(
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.chunkSize, formatBodyReach)));
        read(bodyAt(at), body.data(), body.size());
        layout_.format = parseFormatChunk(body, at);
    }

    void takeFact(const ChunkHeader& chunk, std::uint64_t at) {
        if (chunk.chunkSize < 4)
            return;  // holds no sample count: as if there were no fact chunk
        std::array<std::uint8_t, 4> bytes;
        read(bodyAt(at), bytes.data(), bytes.size());
        layout_.fact.chunkSize = chunk.chunkSize;
        layout_.fact.sampleLength = u32At(bytes.data());
    }

    // A LIST chunk's form type: its first four body bytes; zero bytes for any other chunk, and for
    // a LIST too short to hold one.
    FourCC formOf(const ChunkHeader& chunk, std::uint64_t at) {
        if (!hasFormType(chunk.chunkId) || chunk.chunkSize < 4)
            return FourCC{};
        std::array<std::uint8_t, 4> form;
        read(bodyAt(at), form.data(), form.size());
        return idAt(form.data());
    }

    // Notes the chunk at at in the layout's chunk list when it is the first of its kind.
    void record(const ChunkHeader& chunk, std::uint64_t at, bool afterSamples) {
        RecordingChunks& chunks = layout_.chunks;
        const FourCC form = formOf(chunk, at);
        const bool known = std::any_of(chunks.list.begin(), chunks.list.end(), [&](const auto& c) {
            return c.id == chunk.chunkId && c.form == form;
        });
        if (known)
            return;
        if (chunks.list.size() == maxRecordedKinds) {
            ++chunks.notRecorded;
            return;
        }
        chunks.list.push_back(RecordingChunk{
            chunk.chunkId, form, afterSamples, {SourceRange{0, bodyAt(at), chunk.chunkSize}}});
    }

    // The first bext chunk, with its TimeReference and version. They lie in its first 348 bytes,
    // which the header bytes already read hold where a recorder puts the chunk, at the start.
    void takeBext(const ChunkHeader& chunk, std::uint64_t at) {
        if (bextSeen_)
            return;
        bextSeen_ = true;
        if (chunk.chunkSize < bextVersionAt)
            return;
        std::array<std::uint8_t, 10> bytes{};
        const std::size_t count = chunk.chunkSize >= bextVersionAt + 2 ? 10 : 8;
        read(bodyAt(at) + bextTimeReferenceAt, bytes.data(), count);
        layout_.recorder.timeReference = u64At(bytes.data());
        if (count == 10)
            layout_.recorder.bextVersion = u16At(bytes.data() + 8);
    }

    // The chunks of recorder metadata, wherever they lie: bext, iXML, cue and adtl. Returns
    // false for a cue or adtl chunk whose contents do not hold together.
    bool takeRecorderChunk(const ChunkHeader& chunk, std::uint64_t at) {
        if (chunk.chunkId == fourCC("bext")) {
            takeBext(chunk, at);
        } else if (chunk.chunkId == fourCC("iXML")) {
            if (!ixmlSeen_) {
                ixmlSeen_ = true;
                layout_.recorder.ixmlTake =
                    ixmlTakeOf(readIxml(source_, bodyAt(at), chunk.chunkSize));
            }
        } else {
            return takeMarkers(chunk, at);
        }
        return true;
    }

    // Reads the first cue chunk and the first adtl list, each when it is at most
    // maxMarkerChunkSize bytes. Returns false for one whose contents do not hold together, which
    // is dropped whole.
    bool takeMarkers(const ChunkHeader& chunk, std::uint64_t at) {
        if (chunk.chunkId == fourCC("cue "))
            return takeFirst(chunk, at, cueSeen_, cueEntries_, parseCueChunk);
        // One editor writes the list's identifier in lower case.
        if ((chunk.chunkId == fourCC("LIST") || chunk.chunkId == fourCC("list")) &&
            isAdtlList(chunk, at))
            return takeFirst(chunk, at, adtlSeen_, textEntries_, parseAdtlList);
        return true;
    }

    template <typename Entries, typename Parse>
    bool takeFirst(const ChunkHeader& chunk, std::uint64_t at, bool& seen, Entries& into,
                   Parse parse) {
        if (seen)
            return true;
        seen = true;
        if (chunk.chunkSize > maxMarkerChunkSize)
            return true;
        std::vector<std::uint8_t> body(chunk.chunkSize);
        read(bodyAt(at), body.data(), body.size());
        auto parsed = parse(body);
        if (!parsed)
            return false;
        into = std::move(*parsed);
        return true;
    }

    bool isAdtlList(const ChunkHeader& chunk, std::uint64_t at) {
        return formOf(chunk, at) == fourCC("adtl");
    }

    // Takes the samples of the data chunk at at, as much of them as the file holds, and where
    // its declared size stands walks the chunks after them.
    void takeSamples(const ChunkHeader& chunk, std::uint64_t at) {
        const std::uint64_t offset = bodyAt(at);
        const DataChunk data{.offset = offset,
                             .sizeField = chunk.chunkSize,
                             .ds64Size = ds64_ ? std::optional(ds64_->dataSize) : std::nullopt,
                             .riffSize = riffSize()};
        const auto blocksOf = [this](std::uint64_t size) {
            return layout_.format.wholeBlocks(size);
        };
        SampleSalvage salvage(source_, data, SampleBlocks{layout_.format.blockAlign, blocksOf});
        if (const std::optional<std::uint64_t> from = salvage.chunksFrom())
            walkAfterSamples(salvage, *from);
        layout_.findings = salvage.findings();
        layout_.data = SourceRange{0, offset, layout_.findings.data.taken};
    }

    // After samples of a known size: the chunks from position on are walked for recorder
    // metadata, to the end of the file or the first bytes where no chunk fits.
    void walkAfterSamples(SampleSalvage& salvage, std::uint64_t position) {
        bool reading = true;
        // Each step moves on by at least 8 bytes, so the walk ends.
        while (const std::optional<ChunkHeader> chunk = salvage.chunkAt(position)) {
            // Once a chunk's contents do not hold together, what follows is not read (nor
            // recorded) either.
            if (reading) {
                record(*chunk, position, true);
                reading = takeRecorderChunk(*chunk, position);
            }
            position = salvage.nextChunk(position, *chunk);
        }
        salvage.endOfChunks(position);
    }

    // The RIFF size, or the ds64 value that its placeholder stands for.
    std::uint64_t riffSize() const {
        const std::uint32_t size = layout_.riff.chunkSize;
        if (ds64_ && size == sizePlaceholder)
            return ds64_->riffSize;
        return size;
    }

    ByteSource& source_;
    std::uint64_t fileSize_;
    std::optional<Ds64> ds64_;  // set for RF64 and BW64 files
    FileLayout layout_;
    bool bextSeen_ = false;
    bool ixmlSeen_ = false;
    bool cueSeen_ = false;
    bool adtlSeen_ = false;
    std::vector<CueEntry> cueEntries_;
    std::vector<CueTextEntry> textEntries_;
};

}  // namespace

FileLayout readLayout(ByteSource& source) {
    return Walker(source).run();
}

}  // namespace wave
