#include "wave/SampleExtent.h"

#include <algorithm>
#include <array>
#include <utility>

#include "wave/LittleEndian.h"

namespace wave {

namespace {

// The data size that sox declares when it writes to a pipe and cannot come back to fix it.
constexpr std::uint32_t soxStreamSize = 0x7FFFF000;
// Zero bytes after the samples fewer than this are a writer padding to a block, not samples.
constexpr std::size_t fillerLimit = 4096;

}  // namespace

SampleSalvage::SampleSalvage(ByteSource& source, const DataChunk& data, SampleBlocks blocks)
    : source_(source),
      fileSize_(source.size()),
      dataOffset_(data.offset),
      riffSize_(data.riffSize),
      blocks_(std::move(blocks)) {
    takeData(data);
}

// Where the samples end by what the data chunk declares and the file holds; where the declared
// size stands, the chunks after it are walked.
void SampleSalvage::takeData(const DataChunk& data) {
    SampleExtent& extent = findings_.data;
    const std::uint64_t remaining = fileSize_ - dataOffset_;
    // In RF64 and BW64 the placeholder stands for the size in ds64. A ds64 size of 0 with it
    // is a recording streamed to a pipe (ffmpeg), whose writer never came back to fill in
    // ds64.
    std::uint64_t size = data.sizeField;
    const bool sizeInDs64 = data.ds64Size && size == sizePlaceholder && *data.ds64Size != 0;
    if (sizeInDs64)
        size = *data.ds64Size;
    extent.declared = size;
    // sox writing to a pipe declares soxStreamSize up front; a file that ends first is such
    // a stream.
    const bool soxStream = data.sizeField == soxStreamSize && size > remaining;
    if (size == sizePlaceholder || soxStream) {
        takeStreamed();
        return;
    }
    if (size > remaining) {
        // A copy cut short: the whole frames that are there.
        takeTo(Kind::cutShort, fileSize_);
        return;
    }
    if (!sizeInDs64 && takeWrapped(size))
        return;
    // A recorder that lost power leaves the sizes it wrote when it began: data 0, and a RIFF
    // chunk that ends with the data chunk's header, or the placeholder, or a size meant to be
    // large enough.
    if (size == 0 && remaining > 0) {
        const bool tagged = endsInId3v1Tag(dataOffset_);
        const std::uint64_t end = tagged ? fileSize_ - id3v1TagSize : fileSize_;
        if (end > dataOffset_ && riffSizeIsNoEnd()) {
            takeTo(Kind::unfinished, end);
            findings_.leftOut.id3v1Tag = tagged;
            return;
        }
    }
    extent.taken = size;
    chunksFrom_ = nextAfter(dataOffset_ + size, size);
}

// The samples from their start to end, less a partial last frame, taken as kind says.
void SampleSalvage::takeTo(Kind kind, std::uint64_t end) {
    SampleExtent& extent = findings_.data;
    const std::uint64_t held = end - dataOffset_;
    extent.kind = kind;
    extent.taken = blocks_.wholeBlocks(held);
    extent.partialFrame = held - extent.taken;
}

// A recording streamed before its length was known: its samples run to the end of the RIFF
// chunk where its size is known and ends inside the file (what follows is left out), else to
// the end of the file. An ID3v1 tag after their start is no part of either.
void SampleSalvage::takeStreamed() {
    LeftOutBytes& leftOut = findings_.leftOut;
    leftOut.id3v1Tag = endsInId3v1Tag(dataOffset_);
    const std::uint64_t end = leftOut.id3v1Tag ? fileSize_ - id3v1TagSize : fileSize_;
    const std::uint64_t riffEnd = std::uint64_t{8} + riffSize_;
    if (riffSize_ != sizePlaceholder && riffEnd < end && riffEnd >= dataOffset_) {
        findings_.data.taken = riffEnd - dataOffset_;
        if (!isFiller(riffEnd, end)) {
            leftOut.kind = LeftOutBytes::Kind::pastRiffEnd;
            leftOut.count = end - riffEnd;
        }
    } else {
        findings_.data.taken = end - dataOffset_;
    }
}

// A 32-bit size that wrapped past 4 GiB, as programs without RF64 write it: the bytes after
// the data chunk's header, less an ID3v1 tag, are size plus a whole multiple of 4 GiB, and at
// most a partial frame (or the pad byte) more. Takes them and returns true when they are.
bool SampleSalvage::takeWrapped(std::uint64_t size) {
    constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
    if (fileSize_ - dataOffset_ < size + wrap)
        return false;
    const bool tagged = endsInId3v1Tag(dataOffset_ + size);
    const std::uint64_t end = tagged ? fileSize_ - id3v1TagSize : fileSize_;
    const std::uint64_t held = end - dataOffset_;
    if (held < size || held - size < wrap)
        return false;
    const std::uint64_t beyond = (held - size) % wrap;
    if (beyond >= std::max<std::uint64_t>(2, blocks_.blockAlign))
        return false;
    const std::uint64_t real = held - beyond;
    // The pad byte after an odd size is no part of a frame.
    const bool padded = (real & 1) != 0 && beyond > 0;
    takeTo(Kind::wrapped, end - (padded ? 1 : 0));
    findings_.leftOut.id3v1Tag = tagged;
    return true;
}

// Whether the file's last 128 bytes are an ID3v1 tag that starts at or after from.
bool SampleSalvage::endsInId3v1Tag(std::uint64_t from) const {
    if (fileSize_ < id3v1TagSize || fileSize_ - id3v1TagSize < from)
        return false;
    std::array<std::uint8_t, 3> tag;
    source_.read(fileSize_ - id3v1TagSize, tag);
    return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
}

// Whether the bytes from from to end are zero bytes fewer than fillerLimit: a writer padding
// to a block.
bool SampleSalvage::isZero(std::uint64_t from, std::uint64_t end) const {
    const std::uint64_t count = end - from;
    if (count >= fillerLimit)
        return false;
    std::array<std::uint8_t, fillerLimit> bytes;
    const std::span<std::uint8_t> held(bytes.data(), static_cast<std::size_t>(count));
    source_.read(from, held);
    return std::all_of(held.begin(), held.end(), [](std::uint8_t b) { return b == 0; });
}

// Whether the bytes from from to end are neither a chunk nor samples: fewer than 8, or
// zero bytes fewer than fillerLimit.
bool SampleSalvage::isFiller(std::uint64_t from, std::uint64_t end) const {
    return end - from < 8 || isZero(from, end);
}

// Where a chunk after the samples whose body ends at end, of size bytes, is followed by the
// next: after the pad byte of an odd size, unless the writer left it out, which it counts.
std::uint64_t SampleSalvage::nextAfter(std::uint64_t end, std::uint64_t size) {
    if ((size & 1) == 0)
        return end;
    bool padLeftOut = end >= fileSize_ || (fileSize_ - end == id3v1TagSize && endsInId3v1Tag(end));
    if (!padLeftOut && fileSize_ - end >= 4) {
        std::array<std::uint8_t, 4> id;
        source_.read(end, id);
        padLeftOut = isPrintable(idAt(id.data()));
    }
    if (!padLeftOut)
        return end + 1;
    ++padsLeftOut_;
    return end;
}

std::optional<ChunkHeader> SampleSalvage::chunkAt(std::uint64_t position) const {
    if (position >= fileSize_ || fileSize_ - position < 8)
        return std::nullopt;
    const ChunkHeader chunk = readChunkHeader(source_, position);
    if (!isPrintable(chunk.chunkId) || chunk.chunkSize > fileSize_ - bodyAt(position))
        return std::nullopt;
    return chunk;
}

std::uint64_t SampleSalvage::nextChunk(std::uint64_t position, const ChunkHeader& chunk) {
    return nextAfter(bodyAt(position) + chunk.chunkSize, chunk.chunkSize);
}

void SampleSalvage::endOfChunks(std::uint64_t position) {
    if (position < fileSize_) {
        // An ID3v1 tag counts where no chunk holds its bytes.
        LeftOutBytes& leftOut = findings_.leftOut;
        leftOut.id3v1Tag = endsInId3v1Tag(position);
        noteRest(position, leftOut.id3v1Tag ? fileSize_ - id3v1TagSize : fileSize_);
    }
    noteRiffPastEnd();
}

// What follows the last chunk, from position to end, where no chunk fits: at the declared end
// of the samples, bytes that are no chunk are more samples, to end; else they are left out, and
// so is a chunk cut short. Filler is neither.
void SampleSalvage::noteRest(std::uint64_t position, std::uint64_t end) {
    LeftOutBytes& leftOut = findings_.leftOut;
    if (end - position < 8)
        return;
    const ChunkHeader chunk = readChunkHeader(source_, position);
    if (isPrintable(chunk.chunkId)) {
        leftOut.kind = LeftOutBytes::Kind::chunkCutShort;
        leftOut.count = end - position;
        leftOut.chunk = chunk;
        leftOut.chunkHeld = end - bodyAt(position);
    } else if (isZero(position, end)) {
        return;
    } else if (position == chunksFrom_) {
        takeTo(Kind::runsOn, end);
    } else {
        leftOut.kind = LeftOutBytes::Kind::notAChunk;
        leftOut.count = end - position;
    }
}

// Once the walk after samples taken as declared has found nothing left out: whether the RIFF
// size runs past the end of the file, by more than the slack of writers that count the RIFF
// header in it and the pad bytes the writer left out. A streamed RIFF size (the placeholder)
// gives no end.
void SampleSalvage::noteRiffPastEnd() {
    if (findings_.data.kind != Kind::declared || findings_.leftOut.kind != LeftOutBytes::Kind::none)
        return;
    if (riffSize_ == sizePlaceholder || riffSize_ <= fileSize_ - 8)
        return;
    if (riffSize_ - (fileSize_ - 8) > riffSizeSlack + padsLeftOut_)
        findings_.riffCutShort = RiffCutShort{riffSize_, fileSize_ - 8};
}

// Whether the RIFF size says nothing about where a data chunk of size 0 ends: it ends at or
// before the data chunk's header, is the placeholder, or runs past the end of the file.
bool SampleSalvage::riffSizeIsNoEnd() const {
    return riffSize_ <= dataOffset_ - 8 || riffSize_ == sizePlaceholder ||
           riffSize_ > fileSize_ - 8;
}

}  // namespace wave
