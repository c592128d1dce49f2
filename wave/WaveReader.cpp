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
constexpr std::uint64_t fmtCommonSize = 16;
constexpr std::uint16_t extensibleExtraSize = 22;

bool isPrintable(const FourCC& id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// An identifier for messages, with bytes that do not print shown as \xNN.
std::string quoted(const FourCC& id) {
    std::string out = "\"";
    for (char c : id) {
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
            out += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out + "\"";
}

struct RawChunk {
    FourCC id;
    std::uint64_t size;  // the 32-bit field, or the ds64 value that it stands for
    std::uint64_t at;    // offset of the chunk header
    std::uint64_t payloadOffset() const { return at + 8; }
    // Where the chunk after this one starts.
    std::uint64_t end() const { return payloadOffset() + paddedSize(size); }
};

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

    WaveLayout run() {
        readRiffHeader();
        std::uint64_t position = 12;
        if (ds64_)
            position = readDs64();
        bool haveFmt = false;
        bool factSeen = false;
        // Each step moves on by at least 8 bytes, so the walk ends.
        while (fileSize_ >= 8 && position <= fileSize_ - 8) {
            const RawChunk chunk = readChunkHeader(position);
            const std::uint64_t remaining = fileSize_ - chunk.payloadOffset();
            if (chunk.id == fourCC("data")) {
                if (!haveFmt) {
                    throw FormatError(chunk.at, "data chunk comes before the fmt chunk");
                }
                if (takeData(chunk, remaining)) {
                    walkAfterSamples(layout_.dataOffset + paddedSize(layout_.dataSize));
                }
                layout_.markers = linkMarkers(std::move(cueEntries_), std::move(textEntries_));
                return layout_;
            }
            if (chunk.size > remaining)
                throw overrun(chunk, remaining);
            if (chunk.id == fourCC("fmt ") && !haveFmt) {
                takeFormat(chunk);
                haveFmt = true;
            } else if (chunk.id == fourCC("fact") && !factSeen) {
                takeFact(chunk);
                factSeen = true;
            } else {
                // A malformed cue or adtl chunk before the samples is dropped; the walk goes on.
                takeRecorderChunk(chunk);
            }
            position = chunk.end();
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
        layout_.riff.chunkId = idAt(bytes.data());
        layout_.riff.chunkSize = u32At(bytes.data() + 4);
        layout_.riff.formType = idAt(bytes.data() + 8);
        const FourCC& form = layout_.riff.chunkId;
        if (form == fourCC("RF64") || form == fourCC("BW64")) {
            ds64_.emplace();
        } else if (form != fourCC("RIFF")) {
            throw FormatError(0,
                              "not a WAV file: it starts with " + quoted(form) + ", not \"RIFF\"");
        }
        if (layout_.riff.formType != fourCC("WAVE")) {
            throw FormatError(8, "not a WAV file: its form type is " +
                                     quoted(layout_.riff.formType) + ", not \"WAVE\"");
        }
    }

    RawChunk readChunkHeader(std::uint64_t at) {
        std::array<std::uint8_t, 8> bytes;
        read(at, bytes.data(), bytes.size());
        return RawChunk{idAt(bytes.data()), u32At(bytes.data() + 4), at};
    }

    // The ds64 chunk that must open an RF64 or BW64 file; returns where the next chunk starts.
    std::uint64_t readDs64() {
        const std::string form = quoted(layout_.riff.chunkId);
        if (fileSize_ < 20)
            throw FormatError(12, form + " file has no ds64 chunk");
        const RawChunk chunk = readChunkHeader(12);
        if (chunk.id != fourCC("ds64")) {
            throw FormatError(
                12, form + " file starts with a " + quoted(chunk.id) + " chunk, not \"ds64\"");
        }
        if (chunk.size < ds64MinimumSize) {
            throw FormatError(12, "ds64 chunk is " + std::to_string(chunk.size) + " bytes, need " +
                                      std::to_string(ds64MinimumSize));
        }
        const std::uint64_t remaining = fileSize_ - chunk.payloadOffset();
        if (chunk.size > remaining)
            throw overrun(chunk, remaining);
        std::array<std::uint8_t, ds64MinimumSize> bytes;
        read(chunk.payloadOffset(), bytes.data(), bytes.size());
        ds64_->riffSize = u64At(bytes.data());
        ds64_->dataSize = u64At(bytes.data() + 8);
        ds64_->sampleCount = u64At(bytes.data() + 16);
        layout_.ds64SampleCount = ds64_->sampleCount;
        return chunk.end();
    }

    static FormatError overrun(const RawChunk& chunk, std::uint64_t remaining) {
        const bool isData = chunk.id == fourCC("data");
        return FormatError(chunk.at, (isData ? "data" : quoted(chunk.id)) + " chunk declares " +
                                         std::to_string(chunk.size) + " bytes but the file holds " +
                                         std::to_string(remaining));
    }

    void takeFormat(const RawChunk& chunk) {
        if (chunk.size < fmtCommonSize) {
            throw FormatError(chunk.at,
                              "fmt chunk is " + std::to_string(chunk.size) + " bytes, need 16");
        }
        // The common fields, the extra size and at most 65535 extra bytes: all a fmt chunk can
        // describe, whatever its size field says.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size, 18 + 0xFFFF));
        std::vector<std::uint8_t> body(wanted);
        read(chunk.payloadOffset(), body.data(), body.size());

        FormatChunk& format = layout_.format;
        format.chunkId = chunk.id;
        format.chunkSize = static_cast<std::uint32_t>(chunk.size);  // as read: 32 bits
        format.formatTag = u16At(&body[0]);
        format.channels = u16At(&body[2]);
        format.samplesPerSec = u32At(&body[4]);
        format.avgBytesPerSec = u32At(&body[8]);
        format.blockAlign = u16At(&body[12]);
        format.bitsPerSample = u16At(&body[14]);

        // PCM keeps no extra bytes, whatever follows the common fields.
        if (format.formatTag != formatTags::pcm && chunk.size >= 18) {
            const std::uint16_t extraSize = u16At(&body[16]);
            const std::uint64_t room = chunk.size - 18;
            if (extraSize > room) {
                throw FormatError(chunk.at, "fmt chunk declares " + std::to_string(extraSize) +
                                                " extra format bytes but holds " +
                                                std::to_string(room));
            }
            layout_.extraFormatSize = extraSize;
            layout_.extraFormat.assign(body.begin() + 18, body.begin() + 18 + extraSize);
        }
        if (format.formatTag == formatTags::extensible &&
            layout_.extraFormatSize < extensibleExtraSize) {
            throw FormatError(chunk.at, "extensible format declares " +
                                            std::to_string(layout_.extraFormatSize) +
                                            " extra format bytes, need 22");
        }
        if (isPcmFamily(format.formatTag)) {
            if (format.channels == 0)
                throw FormatError(chunk.at, "format declares 0 channels");
            if (format.blockAlign == 0) {
                throw FormatError(chunk.at, "format declares a block alignment of 0");
            }
        }
    }

    void takeFact(const RawChunk& chunk) {
        if (chunk.size < 4)
            return;  // holds no sample count: as if there were no fact chunk
        std::array<std::uint8_t, 4> bytes;
        read(chunk.payloadOffset(), bytes.data(), bytes.size());
        layout_.fact.chunkSize = static_cast<std::uint32_t>(chunk.size);  // as read: 32 bits
        layout_.fact.sampleLength = u32At(bytes.data());
    }

    static void noteFirst(std::optional<ChunkRange>& range, const RawChunk& chunk) {
        if (!range)
            range = ChunkRange{chunk.payloadOffset(), chunk.size};
    }

    // The first bext chunk, with its TimeReference and version. They lie in its first 348 bytes,
    // which the header bytes already read hold where a recorder puts the chunk, at the start.
    void takeBext(const RawChunk& chunk) {
        if (layout_.bext)
            return;
        noteFirst(layout_.bext, chunk);
        if (chunk.size < bextVersionAt)
            return;
        std::array<std::uint8_t, 10> bytes{};
        const std::size_t count = chunk.size >= bextVersionAt + 2 ? 10 : 8;
        read(chunk.payloadOffset() + bextTimeReferenceAt, bytes.data(), count);
        layout_.timeReference = u64At(bytes.data());
        if (count == 10)
            layout_.bextVersion = u16At(bytes.data() + 8);
    }

    // The chunks of recorder metadata, wherever they lie: bext, iXML, cue and adtl. Returns
    // false for a cue or adtl chunk whose contents do not hold together.
    bool takeRecorderChunk(const RawChunk& chunk) {
        if (chunk.id == fourCC("bext")) {
            takeBext(chunk);
        } else if (chunk.id == fourCC("iXML")) {
            if (!layout_.ixml) {
                noteFirst(layout_.ixml, chunk);
                layout_.ixmlTake = readIxmlTake(source_, chunk.payloadOffset(), chunk.size);
            }
        } else {
            return takeMarkers(chunk);
        }
        return true;
    }

    // Chunks after the samples: only recorder metadata is looked for there. The walk ends at the
    // first chunk that is malformed, which also stops it at zero bytes that pad a file.
    void walkAfterSamples(std::uint64_t position) {
        while (fileSize_ >= 8 && position <= fileSize_ - 8) {
            const RawChunk chunk = readChunkHeader(position);
            if (!isPrintable(chunk.id) || chunk.size > fileSize_ - chunk.payloadOffset())
                return;
            if (!takeRecorderChunk(chunk))
                return;
            position = chunk.end();
        }
    }

    // Reads the first cue chunk and the first adtl list, each when it is at most
    // maxMarkerChunkSize bytes. Returns false for one whose contents do not hold together, which
    // is dropped whole.
    bool takeMarkers(const RawChunk& chunk) {
        if (chunk.id == fourCC("cue "))
            return takeFirst(chunk, cueSeen_, cueEntries_, parseCueChunk);
        // One editor writes the list's identifier in lower case.
        if ((chunk.id == fourCC("LIST") || chunk.id == fourCC("list")) && isAdtlList(chunk))
            return takeFirst(chunk, adtlSeen_, textEntries_, parseAdtlList);
        return true;
    }

    template <typename Entries, typename Parse>
    bool takeFirst(const RawChunk& chunk, bool& seen, Entries& into, Parse parse) {
        if (seen)
            return true;
        seen = true;
        if (chunk.size > maxMarkerChunkSize)
            return true;
        std::vector<std::uint8_t> body(static_cast<std::size_t>(chunk.size));
        read(chunk.payloadOffset(), body.data(), body.size());
        auto parsed = parse(body);
        if (!parsed)
            return false;
        into = std::move(*parsed);
        return true;
    }

    bool isAdtlList(const RawChunk& chunk) {
        if (chunk.size < 4)
            return false;
        std::array<std::uint8_t, 4> formType;
        read(chunk.payloadOffset(), formType.data(), formType.size());
        return idAt(formType.data()) == fourCC("adtl");
    }

    // Returns whether the size of the samples is known, so that chunks may follow them.
    bool takeData(RawChunk chunk, std::uint64_t remaining) {
        layout_.dataHeader.chunkId = chunk.id;
        layout_.dataHeader.chunkSize = static_cast<std::uint32_t>(chunk.size);
        layout_.dataOffset = chunk.payloadOffset();
        // In RF64 and BW64 the placeholder stands for the size in ds64. A ds64 size of 0 with it
        // is a recording streamed to a pipe (ffmpeg), whose writer never came back to fill in
        // ds64.
        if (ds64_ && chunk.size == sizePlaceholder && ds64_->dataSize != 0)
            chunk.size = ds64_->dataSize;
        // sox writing to a pipe declares soxStreamSize up front; a file that ends first is such
        // a stream.
        const bool soxStream =
            layout_.dataHeader.chunkSize == soxStreamSize && chunk.size > remaining;
        if (chunk.size == sizePlaceholder || soxStream) {
            layout_.dataSize = streamedDataEnd() - layout_.dataOffset;
            return false;
        }
        if (chunk.size > remaining)
            throw overrun(chunk, remaining);
        if (chunk.size == 0 && remaining > 0) {
            // A recorder that lost power leaves the sizes it wrote when it began: data 0, and a
            // RIFF chunk that ends with the data chunk's header, or the placeholder, or a size
            // meant to be large enough.
            if (riffSizeIsNoEnd()) {
                layout_.unfinished = true;
                layout_.dataSize = wholeBlocks(remaining, layout_.format, layout_.extraFormat);
                layout_.unfinishedLeftOut = remaining - layout_.dataSize;
                return false;
            }
            if (!wellFormedChunkAt(layout_.dataOffset)) {
                throw FormatError(chunk.at, "data chunk declares 0 bytes but " +
                                                std::to_string(remaining) +
                                                " bytes follow it: unfinished recording");
            }
        }
        layout_.dataSize = chunk.size;
        return true;
    }

    // The RIFF size, or the ds64 value that its placeholder stands for.
    std::uint64_t riffSize() const {
        if (ds64_ && layout_.riff.chunkSize == sizePlaceholder)
            return ds64_->riffSize;
        return layout_.riff.chunkSize;
    }

    // Whether the RIFF size says nothing about where a data chunk of size 0 ends: it ends at or
    // before the data chunk's header, is the placeholder, or runs past the end of the file.
    bool riffSizeIsNoEnd() const {
        const std::uint64_t size = riffSize();
        return size <= layout_.dataOffset - 8 || size == sizePlaceholder || size > fileSize_ - 8;
    }

    // Where the samples of a streamed recording end: at the end of the RIFF chunk where its size
    // is known and ends inside the file, else at the end of the file.
    std::uint64_t streamedDataEnd() const {
        const std::uint64_t size = riffSize();
        const std::uint64_t riffEnd = std::uint64_t{8} + size;
        if (size != sizePlaceholder && riffEnd < fileSize_ && riffEnd >= layout_.dataOffset)
            return riffEnd;
        return fileSize_;
    }

    bool wellFormedChunkAt(std::uint64_t at) {
        if (fileSize_ - at < 8)
            return false;
        const RawChunk next = readChunkHeader(at);
        return isPrintable(next.id) && next.size <= fileSize_ - next.payloadOffset();
    }

    ByteSource& source_;
    std::uint64_t fileSize_;
    std::optional<Ds64> ds64_;  // set for RF64 and BW64 files
    WaveLayout layout_;
    bool cueSeen_ = false;
    bool adtlSeen_ = false;
    std::vector<CueEntry> cueEntries_;
    std::vector<CueTextEntry> textEntries_;
};

}  // namespace

WaveLayout readLayout(ByteSource& source) {
    return Walker(source).run();
}

bool isMpegFormat(const FormatChunk& format, const std::vector<std::uint8_t>& extraFormat) {
    std::uint16_t tag = format.formatTag;
    if (tag == formatTags::extensible && extraFormat.size() >= 8)
        tag = u16At(extraFormat.data() + 6);
    return tag == formatTags::mpeg || tag == formatTags::mpegLayer3;
}

std::uint64_t wholeBlocks(std::uint64_t size, const FormatChunk& format,
                          const std::vector<std::uint8_t>& extraFormat) {
    if (format.blockAlign <= 1 || isMpegFormat(format, extraFormat))
        return size;
    return size - size % format.blockAlign;
}

}  // namespace wave
