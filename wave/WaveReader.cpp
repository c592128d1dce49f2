#include "wave/WaveReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "wave/FormatError.h"
#include "wave/LittleEndian.h"

namespace wave {

namespace {

// The data size that sox declares when it writes to a pipe and cannot come back to fix it.
constexpr std::uint32_t soxStreamSize = 0x7FFFF000;
// Zero bytes after the samples fewer than this are a writer padding to a block, not samples.
constexpr std::size_t fillerLimit = 4096;

bool isPrintable(const FourCC& id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Where the body of the chunk whose header is at at starts.
constexpr std::uint64_t bodyAt(std::uint64_t at) {
    return at + 8;
}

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
            const ChunkHeader chunk = readChunkHeader(at);
            const std::uint64_t remaining = fileSize_ - bodyAt(at);
            if (chunk.chunkId == fourCC("data")) {
                if (!haveFmt) {
                    throw FormatError(at, "data chunk comes before the fmt chunk");
                }
                if (takeData(chunk, at, remaining))
                    walkAfterSamples();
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

    ChunkHeader readChunkHeader(std::uint64_t at) {
        std::array<std::uint8_t, 8> bytes;
        read(at, bytes.data(), bytes.size());
        return ChunkHeader{idAt(bytes.data()), u32At(bytes.data() + 4)};
    }

    // The ds64 chunk that must open an RF64 or BW64 file; returns where the next chunk starts.
    std::uint64_t readDs64() {
        const std::string form = quoted(layout_.riff.chunkId);
        if (fileSize_ < 20)
            throw FormatError(12, form + " file has no ds64 chunk");
        const ChunkHeader chunk = readChunkHeader(12);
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

    // Takes the samples of the data chunk at at, whose body the file holds remaining bytes of.
    // Returns whether the declared size stands, so that the walk goes on after it.
    bool takeData(const ChunkHeader& chunk, std::uint64_t at, std::uint64_t remaining) {
        SourceRange& data = layout_.data;
        SampleExtent& extent = layout_.findings.data;
        data.offset = bodyAt(at);
        // In RF64 and BW64 the placeholder stands for the size in ds64. A ds64 size of 0 with it
        // is a recording streamed to a pipe (ffmpeg), whose writer never came back to fill in
        // ds64.
        std::uint64_t size = chunk.chunkSize;
        const bool sizeInDs64 = ds64_ && size == sizePlaceholder && ds64_->dataSize != 0;
        if (sizeInDs64)
            size = ds64_->dataSize;
        extent.declared = size;
        // sox writing to a pipe declares soxStreamSize up front; a file that ends first is such
        // a stream.
        const bool soxStream = chunk.chunkSize == soxStreamSize && size > remaining;
        if (size == sizePlaceholder || soxStream) {
            takeStreamed();
            return false;
        }
        if (size > remaining) {
            // A copy cut short: the whole frames that are there.
            takeTo(Kind::cutShort, fileSize_);
            return false;
        }
        if (!sizeInDs64 && takeWrapped(size))
            return false;
        // A recorder that lost power leaves the sizes it wrote when it began: data 0, and a RIFF
        // chunk that ends with the data chunk's header, or the placeholder, or a size meant to be
        // large enough.
        if (size == 0 && remaining > 0) {
            const bool tagged = endsInId3v1Tag(data.offset);
            const std::uint64_t end = tagged ? fileSize_ - id3v1TagSize : fileSize_;
            if (end > data.offset && riffSizeIsNoEnd()) {
                takeTo(Kind::unfinished, end);
                layout_.findings.leftOut.id3v1Tag = tagged;
                return false;
            }
        }
        data.length = size;
        extent.taken = size;
        return true;
    }

    using Kind = SampleExtent::Kind;

    // The samples from their start to end, less a partial last frame, taken as kind says.
    void takeTo(Kind kind, std::uint64_t end) {
        SampleExtent& extent = layout_.findings.data;
        SourceRange& data = layout_.data;
        const std::uint64_t held = end - data.offset;
        data.length = layout_.format.wholeBlocks(held);
        extent.kind = kind;
        extent.taken = data.length;
        extent.partialFrame = held - data.length;
    }

    // A recording streamed before its length was known: its samples run to the end of the RIFF
    // chunk where its size is known and ends inside the file (what follows is left out), else to
    // the end of the file. An ID3v1 tag after their start is no part of either.
    void takeStreamed() {
        SourceRange& data = layout_.data;
        LeftOutBytes& leftOut = layout_.findings.leftOut;
        leftOut.id3v1Tag = endsInId3v1Tag(data.offset);
        const std::uint64_t end = leftOut.id3v1Tag ? fileSize_ - id3v1TagSize : fileSize_;
        const std::uint64_t size = riffSize();
        const std::uint64_t riffEnd = std::uint64_t{8} + size;
        if (size != sizePlaceholder && riffEnd < end && riffEnd >= data.offset) {
            data.length = riffEnd - data.offset;
            if (!isFiller(riffEnd, end)) {
                leftOut.kind = LeftOutBytes::Kind::pastRiffEnd;
                leftOut.count = end - riffEnd;
            }
        } else {
            data.length = end - data.offset;
        }
        layout_.findings.data.taken = data.length;
    }

    // A 32-bit size that wrapped past 4 GiB, as programs without RF64 write it: the bytes after
    // the data chunk's header, less an ID3v1 tag, are size plus a whole multiple of 4 GiB, and at
    // most a partial frame (or the pad byte) more. Takes them and returns true when they are.
    bool takeWrapped(std::uint64_t size) {
        constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
        const std::uint64_t offset = layout_.data.offset;
        if (fileSize_ - offset < size + wrap)
            return false;
        const bool tagged = endsInId3v1Tag(offset + size);
        const std::uint64_t end = tagged ? fileSize_ - id3v1TagSize : fileSize_;
        const std::uint64_t held = end - offset;
        if (held < size || held - size < wrap)
            return false;
        const std::uint64_t beyond = (held - size) % wrap;
        const std::uint16_t blockAlign = layout_.format.blockAlign;
        if (beyond >= std::max<std::uint64_t>(2, blockAlign))
            return false;
        const std::uint64_t real = held - beyond;
        // The pad byte after an odd size is no part of a frame.
        const bool padded = (real & 1) != 0 && beyond > 0;
        takeTo(Kind::wrapped, end - (padded ? 1 : 0));
        layout_.findings.leftOut.id3v1Tag = tagged;
        return true;
    }

    // Whether the file's last 128 bytes are an ID3v1 tag that starts at or after from.
    bool endsInId3v1Tag(std::uint64_t from) {
        if (fileSize_ < id3v1TagSize || fileSize_ - id3v1TagSize < from)
            return false;
        std::array<std::uint8_t, 3> tag;
        read(fileSize_ - id3v1TagSize, tag.data(), tag.size());
        return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
    }

    // Whether the bytes from from to end are zero bytes fewer than fillerLimit: a writer padding
    // to a block.
    bool isZero(std::uint64_t from, std::uint64_t end) {
        const std::uint64_t count = end - from;
        if (count >= fillerLimit)
            return false;
        std::array<std::uint8_t, fillerLimit> bytes;
        read(from, bytes.data(), static_cast<std::size_t>(count));
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
                           [](std::uint8_t b) { return b == 0; });
    }

    // Whether the bytes from from to end are neither a chunk nor samples: fewer than 8, or
    // zero bytes fewer than fillerLimit.
    bool isFiller(std::uint64_t from, std::uint64_t end) {
        return end - from < 8 || isZero(from, end);
    }

    // Where a chunk after the samples whose body ends at end, of size bytes, is followed by the
    // next: after the pad byte of an odd size, unless the writer left it out (the four bytes at
    // end print, a pad byte being zero, or an ID3v1 tag starts there), which it counts.
    std::uint64_t nextAfter(std::uint64_t end, std::uint64_t size) {
        if ((size & 1) == 0)
            return end;
        bool padLeftOut =
            end >= fileSize_ || (fileSize_ - end == id3v1TagSize && endsInId3v1Tag(end));
        if (!padLeftOut && fileSize_ - end >= 4) {
            std::array<std::uint8_t, 4> id;
            read(end, id.data(), id.size());
            padLeftOut = isPrintable(idAt(id.data()));
        }
        if (!padLeftOut)
            return end + 1;
        ++padsLeftOut_;
        return end;
    }

    // After samples of a known size: the chunks from their declared end on are walked for
    // recorder metadata, to the end of the file or the first bytes where no chunk fits.
    void walkAfterSamples() {
        const SourceRange& data = layout_.data;
        const std::uint64_t dataEnd = nextAfter(data.offset + data.length, data.length);
        bool reading = true;
        std::uint64_t position = dataEnd;
        // Each step moves on by at least 8 bytes, so the walk ends.
        while (position < fileSize_ && fileSize_ - position >= 8) {
            const ChunkHeader chunk = readChunkHeader(position);
            if (!isPrintable(chunk.chunkId) || chunk.chunkSize > fileSize_ - bodyAt(position))
                break;
            // Once a chunk's contents do not hold together, what follows is not read (nor
            // recorded) either.
            if (reading) {
                record(chunk, position, true);
                reading = takeRecorderChunk(chunk, position);
            }
            position = nextAfter(bodyAt(position) + chunk.chunkSize, chunk.chunkSize);
        }
        if (position < fileSize_) {
            // An ID3v1 tag counts where no chunk holds its bytes.
            LeftOutBytes& leftOut = layout_.findings.leftOut;
            leftOut.id3v1Tag = endsInId3v1Tag(position);
            noteRest(position, leftOut.id3v1Tag ? fileSize_ - id3v1TagSize : fileSize_,
                     position == dataEnd);
        }
        noteRiffPastEnd();
    }

    // Once the walk after samples taken as declared has found nothing left out: whether the RIFF
    // size runs past the end of the file, by more than the slack of writers that count the RIFF
    // header in it and the pad bytes the writer left out. A streamed RIFF size (the placeholder)
    // gives no end.
    void noteRiffPastEnd() {
        ReadFindings& findings = layout_.findings;
        if (findings.data.kind != Kind::declared ||
            findings.leftOut.kind != LeftOutBytes::Kind::none)
            return;
        const std::uint64_t size = riffSize();
        if (size == sizePlaceholder || size <= fileSize_ - 8)
            return;
        if (size - (fileSize_ - 8) > riffSizeSlack + padsLeftOut_)
            findings.riffCutShort = RiffCutShort{size, fileSize_ - 8};
    }

    // What follows the last chunk, from position to end, where no chunk fits: at the declared end
    // of the samples (samplesMayFollow), bytes that are no chunk are more samples, to end; else
    // they are left out, and so is a chunk cut short. Filler is neither.
    void noteRest(std::uint64_t position, std::uint64_t end, bool samplesMayFollow) {
        LeftOutBytes& leftOut = layout_.findings.leftOut;
        if (end - position < 8)
            return;
        const ChunkHeader chunk = readChunkHeader(position);
        if (isPrintable(chunk.chunkId)) {
            leftOut.kind = LeftOutBytes::Kind::chunkCutShort;
            leftOut.count = end - position;
            leftOut.chunk = chunk;
            leftOut.chunkHeld = end - bodyAt(position);
        } else if (isZero(position, end)) {
            return;
        } else if (samplesMayFollow) {
            takeTo(Kind::runsOn, end);
        } else {
            leftOut.kind = LeftOutBytes::Kind::notAChunk;
            leftOut.count = end - position;
        }
    }

    // The RIFF size, or the ds64 value that its placeholder stands for.
    std::uint64_t riffSize() const {
        const std::uint32_t size = layout_.riff.chunkSize;
        if (ds64_ && size == sizePlaceholder)
            return ds64_->riffSize;
        return size;
    }

    // Whether the RIFF size says nothing about where a data chunk of size 0 ends: it ends at or
    // before the data chunk's header, is the placeholder, or runs past the end of the file.
    bool riffSizeIsNoEnd() const {
        const std::uint64_t size = riffSize();
        return size <= layout_.data.offset - 8 || size == sizePlaceholder || size > fileSize_ - 8;
    }

    ByteSource& source_;
    std::uint64_t fileSize_;
    std::optional<Ds64> ds64_;  // set for RF64 and BW64 files
    FileLayout layout_;
    bool bextSeen_ = false;
    bool ixmlSeen_ = false;
    bool cueSeen_ = false;
    bool adtlSeen_ = false;
    std::uint64_t padsLeftOut_ = 0;  // after the samples, by a writer that left them out
    std::vector<CueEntry> cueEntries_;
    std::vector<CueTextEntry> textEntries_;
};

}  // namespace

FileLayout readLayout(ByteSource& source) {
    return Walker(source).run();
}

}  // namespace wave
