// The checks that the WAV fuzzer makes on each input, shared with the test that replays the seed
// corpus. A file may be rejected with a FormatError; whatever is accepted must hold together:
// the sample bytes lie inside the file and are never read while the headers are walked, the
// recording joins with itself, and the file written for it reads back to the same recording, its
// bext and iXML bytes and its cue points.
// A broken rule raises CheckFailure; any exception other than the ones a recording may raise
// (FormatError, JoinError, std::length_error) passes through as a finding of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/CheckFailure.h"
#include "support/SaveInMemory.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/FormatError.h"
#include "wave/Markers.h"
#include "wave/WaveFile.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

namespace fuzzcheck {

// A memory source that notes which bytes the walker read.
class CheckedSource : public wave::ByteSource {
public:
    struct Read {
        std::uint64_t offset;
        std::uint64_t length;
    };

    explicit CheckedSource(std::span<const std::uint8_t> bytes) : bytes_(bytes), memory_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }

    std::vector<Read> reads;

protected:
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        reads.push_back({offset, into.size()});
        memory_.read(offset, into);
    }

private:
    std::span<const std::uint8_t> bytes_;
    wave::MemorySource memory_;
};

// The bytes of a memory range: samples, or a bext or iXML chunk of a recording read from memory.
inline std::vector<std::uint8_t> rangeBytes(const wave::SampleData::Range& range) {
    require(range.bytes != nullptr, "a recording read from memory has a file range");
    require(
        range.offset <= range.bytes->size() && range.length <= range.bytes->size() - range.offset,
        "a range runs past the end of its buffer");
    const auto begin = range.bytes->begin() + static_cast<std::ptrdiff_t>(range.offset);
    return {begin, begin + static_cast<std::ptrdiff_t>(range.length)};
}

// The sample bytes of a recording read from memory, in order.
inline std::vector<std::uint8_t> sampleBytes(const wave::WaveFile& wave) {
    std::vector<std::uint8_t> out;
    for (const wave::SampleData::Range& range : wave.data.ranges()) {
        const std::vector<std::uint8_t> bytes = rangeBytes(range);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    require(out.size() == wave.data.size(), "the sample ranges do not add up to the data size");
    return out;
}

inline bool sameFormat(const wave::FormatChunk& a, const wave::FormatChunk& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
           a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

// Saves wave as a RIFF file, or as an RF64 file when its RIFF size would pass riffLimit, and
// checks its layout: the chunks in their order, each size and pad byte, the RIFF and data sizes.
// Returns the whole file image, or nothing when the writer refuses the recording as too large.
inline std::optional<std::vector<std::uint8_t>> encodeFile(const wave::WaveFile& wave,
                                                           const std::vector<std::uint8_t>& samples,
                                                           std::uint64_t riffLimit) {
    std::vector<std::uint8_t> file;
    try {
        file = support::savedBytes(wave, riffLimit);
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    require(file.size() >= 44, "an encoded file is shorter than 44 bytes");
    const std::string riffId(file.begin(), file.begin() + 4);
    const std::string formType(file.begin() + 8, file.begin() + 12);
    require(formType == "WAVE", "an encoded file has no WAVE form type");
    std::uint64_t riffSize = support::getU32(file, 4);
    std::optional<std::uint64_t> ds64DataSize;
    std::size_t at = 12;
    if (riffId == "RF64") {
        require(file.size() >= 80 && std::string(file.begin() + 12, file.begin() + 16) == "ds64" &&
                    support::getU32(file, 16) == 28 && support::getU32(file, 44) == 0,
                "an encoded RF64 file does not start with a ds64 chunk and an empty table");
        require(riffSize == 0xFFFFFFFF, "an encoded RF64 file has no placeholder RIFF size");
        riffSize = support::getU64(file, 20);
        ds64DataSize = support::getU64(file, 28);
        at = 48;
    } else {
        require(riffId == "RIFF", "an encoded file starts with neither RIFF nor RF64");
        require(file.size() - 8 <= riffLimit, "a RIFF file was written past the RIFF size limit");
    }
    require(riffSize + 8 == file.size(), "the encoded RIFF size " + std::to_string(riffSize) +
                                             " does not match a file of " +
                                             std::to_string(file.size()) + " bytes");

    // Every chunk with its pad byte, up to the end of the file, in the writer's order.
    std::string order;
    while (at < file.size()) {
        require(file.size() - at >= 8, "an encoded file ends in a partial chunk header");
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::uint64_t size = support::getU32(file, at + 4);
        if (id == "data") {
            if (ds64DataSize) {
                require(size == 0xFFFFFFFF || (size == 0 && *ds64DataSize == 0),
                        "an encoded RF64 data chunk has neither the placeholder nor its size");
                size = *ds64DataSize;
            }
            require(size == samples.size(), "the encoded data size does not match the samples");
        }
        require(size <= file.size() - at - 8, "an encoded " + id + " chunk runs past the end");
        const std::uint64_t end = at + 8 + size;
        if ((size & 1) != 0)
            require(end < file.size() && file[end] == 0, "an odd encoded chunk has no pad byte");
        order += id + "/";
        at = static_cast<std::size_t>(end + (size & 1));
    }
    std::string expected = "fmt /";
    if (wave.fact.chunkSize != wave::NoFactChunk)
        expected += "fact/";
    expected += std::string(wave.bext ? "bext/" : "") + (wave.ixml ? "iXML/" : "") + "data/" +
                (wave.markers.points.empty() ? "" : "cue /") +
                (wave.markers.texts.empty() ? "" : "LIST/");
    require(order == expected, "the encoded chunks are " + order + ", not " + expected);
    return file;
}

// Saves wave as RIFF or, forced, as RF64, and reads the file back: it must hold the same
// recording.
inline void checkRoundTrip(const wave::WaveFile& wave, const std::vector<std::uint8_t>& samples,
                           bool forceRf64) {
    const auto file = encodeFile(wave, samples, forceRf64 ? 0 : wave::maxRiffSize);
    if (!file)
        return;
    const std::string as = forceRf64 ? " as RF64" : "";
    wave::MemorySource source(*file);
    wave::WaveLayout reread;
    try {
        reread = wave::readLayout(source);
    } catch (const wave::FormatError& e) {
        throw CheckFailure("the file encoded" + as + " does not read back: " + e.what());
    }
    require(sameFormat(reread.format, wave.format),
            "the format encoded" + as + " reads back changed");
    if (wave.format.formatTag > 1) {
        require(reread.extraFormat == wave.extraFormat,
                "the extra format bytes encoded" + as + " read back changed");
    }
    // The fact chunk is kept: with its value as read in a plain file (inputs are far below the
    // RIFF limit), with the sample count of the recording as it now is in RF64.
    const std::uint64_t sampleCount = wave::sampleCountOf(wave);
    const bool hasFact = wave.fact.chunkSize != wave::NoFactChunk;
    const std::uint32_t factValue =
        forceRf64 && wave.knownSampleCount
            ? static_cast<std::uint32_t>(std::min<std::uint64_t>(sampleCount, 0xFFFFFFFF))
            : wave.fact.sampleLength;
    require((reread.fact.chunkSize != wave::NoFactChunk) == hasFact &&
                (!hasFact || reread.fact.sampleLength == factValue),
            "the fact chunk encoded" + as + " reads back changed");
    if (forceRf64) {
        require(reread.ds64SampleCount == sampleCount,
                "the ds64 sample count encoded reads back changed");
    }
    require(reread.dataSize == samples.size() &&
                std::equal(samples.begin(), samples.end(),
                           file->begin() + static_cast<std::ptrdiff_t>(reread.dataOffset)),
            "the samples encoded" + as + " read back changed");
    require(reread.markers == wave.markers, "the cue points encoded" + as + " read back changed");
    auto sameChunk = [&file](const std::optional<wave::SampleData::Range>& kept,
                             const std::optional<wave::ChunkRange>& found) {
        if (!kept || !found)
            return !kept && !found;
        const auto begin = file->begin() + static_cast<std::ptrdiff_t>(found->offset);
        return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(found->size)) ==
               rangeBytes(*kept);
    };
    require(sameChunk(wave.bext, reread.bext) && sameChunk(wave.ixml, reread.ixml),
            "the bext or iXML chunk encoded" + as + " reads back changed");
}

// The markers hold together, and the cue and adtl chunks written for them read back to the same
// markers.
inline void checkMarkers(const wave::Markers& markers) {
    for (const wave::CueText& text : markers.texts)
        require(text.point < markers.points.size(), "a cue text names no cue point");
    const auto cue = wave::encodeCueChunk(markers);
    const auto adtl = wave::encodeAdtlList(markers);
    require(
        cue.has_value() == !markers.points.empty() && adtl.has_value() == !markers.texts.empty(),
        "an empty cue chunk or adtl list was encoded, or a full one was not");
    std::vector<wave::CueEntry> entries;
    std::vector<wave::CueTextEntry> texts;
    if (cue) {
        auto parsed = wave::parseCueChunk(*cue);
        require(parsed.has_value(), "an encoded cue chunk does not parse");
        entries = std::move(*parsed);
    }
    if (adtl) {
        auto parsed = wave::parseAdtlList(*adtl);
        require(parsed.has_value(), "an encoded adtl list does not parse");
        texts = std::move(*parsed);
    }
    require(wave::linkMarkers(std::move(entries), std::move(texts)) == markers,
            "encoded cue points and labels read back changed");
}

inline bool sameRange(const std::optional<wave::SampleData::Range>& range,
                      const std::optional<wave::ChunkRange>& chunk) {
    if (!range || !chunk)
        return !range && !chunk;
    return range->offset == chunk->offset && range->length == chunk->size;
}

inline void checkChunkRange(const std::optional<wave::ChunkRange>& chunk,
                            const wave::WaveLayout& layout, const char* what) {
    if (chunk) {
        require(chunk->offset >= 20 && chunk->offset <= layout.dataOffset &&
                    chunk->size <= layout.dataOffset - chunk->offset,
                std::string("the ") + what + " chunk does not lie before the samples");
    }
}

// What follows samples of a known size never decides whether a file reads, nor where its samples
// are: cut there, or with more bytes behind it, it reads the same (its markers may be lost).
inline void checkWalkPastSamples(std::span<const std::uint8_t> bytes,
                                 const wave::WaveLayout& layout) {
    const std::uint64_t end = layout.dataOffset + layout.dataSize;
    // Streamed samples run to the end of the RIFF chunk or of the file; in RF64 that is where
    // the ds64 data size is the placeholder too, and the samples end with the file. So do sox's
    // streams, whose declared size the file does not hold.
    const std::uint32_t declared = layout.dataHeader.chunkSize;
    const bool streamed =
        (declared == 0xFFFFFFFF && (!layout.ds64SampleCount || end == bytes.size())) ||
        (declared == 0x7FFFF000 && layout.dataSize != declared);
    // A data size of 0 with bytes after it is refused unless a chunk follows: not tested here.
    if (streamed || layout.dataSize == 0)
        return;
    const std::uint64_t cut = end + (bytes.size() - end) / 2;
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.insert(longer.end(), bytes.begin(),
                  bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
    const std::vector<std::uint8_t> shorter(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto reread = [&layout](const std::vector<std::uint8_t>& changed, const char* how) {
        wave::MemorySource source(changed);
        wave::WaveLayout found;
        try {
            found = wave::readLayout(source);
        } catch (const wave::FormatError& e) {
            throw CheckFailure(std::string("a file ") + how +
                               " after its samples does not read: " + e.what());
        }
        const bool same = found.dataOffset == layout.dataOffset &&
                          found.dataSize == layout.dataSize &&
                          sameFormat(found.format, layout.format) &&
                          found.bext.has_value() == layout.bext.has_value() &&
                          found.ixml.has_value() == layout.ixml.has_value();
        if (!same) {
            throw CheckFailure(std::string("a file ") + how +
                               " after its samples reads other samples, bext or iXML");
        }
        return found;
    };
    reread(longer, "lengthened");
    const wave::Markers cutMarkers = reread(shorter, "cut").markers;
    require((cutMarkers.points.empty() || cutMarkers.points == layout.markers.points) &&
                (cutMarkers.texts.empty() || cutMarkers.texts == layout.markers.texts),
            "a file cut after its samples reads other markers");
}

// A recording joined with itself carries its markers, then its markers moved by the frames of the
// first copy in the PCM family, dropping those that no longer fit 32 bits and stopping where the
// tables would pass the size that is read back.
inline void checkJoinedMarkers(const wave::WaveFile& joined, const wave::WaveFile& one,
                               std::uint64_t leftSize) {
    require(joined.bext.has_value() == one.bext.has_value() &&
                joined.ixml.has_value() == one.ixml.has_value() &&
                (!joined.bext || joined.bext->offset == one.bext->offset),
            "joining did not keep the left bext and iXML");
    checkMarkers(joined.markers);
    const auto& points = one.markers.points;
    const std::uint16_t blockAlign = one.format.blockAlign;
    std::vector<wave::CuePoint> expected = points;
    std::size_t keptTexts = 0;
    // The bytes of a point's texts in an adtl list; the table stops growing where its cue chunk
    // or adtl list would pass the size that is read back.
    auto listed = [&one](std::size_t point) {
        std::uint64_t size = 0;
        for (const wave::CueText& text : one.markers.texts) {
            if (text.point == point)
                size += 8 + wave::paddedSize(4 + text.body.size());
        }
        return size;
    };
    std::uint64_t adtlSize = 4;
    for (std::size_t i = 0; i < points.size(); ++i) adtlSize += listed(i);
    if (wave::isPcmFamily(one.format.formatTag) && blockAlign > 0) {
        const std::uint64_t frames = leftSize / blockAlign;
        for (std::size_t i = 0; i < points.size(); ++i) {
            wave::CuePoint moved = points[i];
            if (moved.position + frames > 0xFFFFFFFF || moved.sampleOffset + frames > 0xFFFFFFFF)
                continue;
            if (4 + 24 * (expected.size() + 1) > wave::maxMarkerChunkSize ||
                adtlSize + listed(i) > wave::maxMarkerChunkSize) {
                break;
            }
            adtlSize += listed(i);
            moved.position = static_cast<std::uint32_t>(moved.position + frames);
            moved.sampleOffset = static_cast<std::uint32_t>(moved.sampleOffset + frames);
            expected.push_back(moved);
            keptTexts += static_cast<std::size_t>(
                std::count_if(one.markers.texts.begin(), one.markers.texts.end(),
                              [i](const wave::CueText& text) { return text.point == i; }));
        }
    }
    require(joined.markers.points == expected, "joining moved the cue points wrongly");
    require(joined.markers.texts.size() == one.markers.texts.size() + keptTexts,
            "joining lost or invented cue texts");
}

// What became of one input.
struct WaveOutcome {
    bool accepted = false;
    std::string error;  // the FormatError message when rejected
};

inline WaveOutcome checkWave(std::span<const std::uint8_t> bytes) {
    const std::uint64_t fileSize = bytes.size();

    // The walker alone, through a source that watches its reads.
    CheckedSource source(bytes);
    std::optional<wave::WaveLayout> layout;
    std::string error;
    try {
        layout = wave::readLayout(source);
    } catch (const wave::FormatError& e) {
        error = e.what();
        require(!error.empty(), "a FormatError has no message");
        // The byte source's own bounds check is a last resort: the walker checks every size
        // before it reads, and says which chunk runs short.
        require(error != "unexpected end of data", "the walker read past the end of the file");
        for (char c : error) {
            require(c >= 0x20 && c <= 0x7E,
                    "a FormatError message holds a byte that does not print");
        }
        require(e.offset <= fileSize, "a FormatError offset lies past the end of the file");
    }

    // The same bytes through the recording; it must agree with the walker.
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    std::optional<wave::WaveFile> loaded;
    try {
        loaded = wave::WaveFile::fromBytes("fuzz.wav", copy);
    } catch (const wave::FormatError& e) {
        require(!layout && error == e.what(),
                "WaveFile::fromBytes and readLayout disagree about this input");
    }
    if (!layout) {
        require(!loaded, "WaveFile::fromBytes accepts what readLayout rejects");
        return {false, error};
    }
    require(loaded.has_value(), "WaveFile::fromBytes rejects what readLayout accepts");

    const wave::WaveLayout& found = *layout;
    require(found.dataOffset >= 44, "the samples start at " + std::to_string(found.dataOffset) +
                                        ", inside the smallest possible header");
    require(found.dataOffset <= fileSize && found.dataSize <= fileSize - found.dataOffset,
            "the samples [" + std::to_string(found.dataOffset) + ", +" +
                std::to_string(found.dataSize) + ") lie outside a " + std::to_string(fileSize) +
                "-byte file");
    for (const CheckedSource::Read& read : source.reads) {
        const bool overlaps = read.offset < found.dataOffset + found.dataSize &&
                              found.dataOffset < read.offset + read.length;
        if (overlaps)
            throw CheckFailure("the walker read sample bytes at " + std::to_string(read.offset));
    }
    require(found.format.chunkSize >= 16, "an accepted fmt chunk is shorter than 16 bytes");
    require(found.extraFormat.size() == found.extraFormatSize,
            "the extra format bytes do not match their declared count");
    const std::uint16_t tag = found.format.formatTag;
    if (tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE) {
        require(found.format.channels != 0 && found.format.blockAlign != 0,
                "a PCM-family format with 0 channels or a block alignment of 0 was accepted");
    }
    if (tag == 0xFFFE)
        require(found.extraFormatSize >= 22, "an extensible format with a short extension");

    const wave::WaveFile& a = *loaded;
    require(sameFormat(a.format, found.format) && a.extraFormat == found.extraFormat &&
                a.fact.chunkSize == found.fact.chunkSize &&
                a.fact.sampleLength == found.fact.sampleLength,
            "WaveFile::fromBytes and readLayout read different headers");
    const std::vector<std::uint8_t> samples = sampleBytes(a);
    require(samples.size() == found.dataSize,
            "the recording holds another amount of samples than the layout says");
    require(std::equal(samples.begin(), samples.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(found.dataOffset)),
            "the recording's samples are not the file's bytes at the data offset");

    checkChunkRange(found.bext, found, "bext");
    checkChunkRange(found.ixml, found, "iXML");
    require(sameRange(a.bext, found.bext) && sameRange(a.ixml, found.ixml) &&
                a.markers == found.markers,
            "WaveFile::fromBytes and readLayout read different metadata");
    checkMarkers(found.markers);
    checkWalkPastSamples(bytes, found);

    // Saving writes a header that reads back to the same recording.
    checkRoundTrip(a, samples, false);
    checkRoundTrip(a, samples, true);

    // Joined with itself: whole blocks of the left copy, then all of the right one.
    std::optional<wave::WaveFile> joined;
    try {
        joined = a.join(a);
    } catch (const wave::JoinError&) {
    }
    if (joined) {
        require(sameFormat(joined->format, a.format), "joining changed the format");
        const std::vector<std::uint8_t> both = sampleBytes(*joined);
        require(both.size() >= samples.size() && both.size() <= 2 * samples.size(),
                "the joined recording holds " + std::to_string(both.size()) + " bytes from two " +
                    std::to_string(samples.size()) + "-byte halves");
        const std::size_t leftSize = both.size() - samples.size();
        const std::uint16_t blockAlign = a.format.blockAlign;
        require(blockAlign == 0 || samples.size() - leftSize < blockAlign,
                "joining dropped a whole block or more from the left recording");
        if ((tag == 1 || tag == 3 || tag == 6 || tag == 7) && blockAlign > 1) {
            require(leftSize % blockAlign == 0,
                    "joining kept a partial block at the end of the left recording");
        }
        require(std::equal(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(leftSize),
                           both.begin()) &&
                    std::equal(samples.begin(), samples.end(),
                               both.begin() + static_cast<std::ptrdiff_t>(leftSize)),
                "the joined samples are not the two recordings' bytes in order");
        require(joined->dataHeader.chunkSize == both.size(),
                "the joined data chunk size does not match its samples");
        checkJoinedMarkers(*joined, a, leftSize);
        checkRoundTrip(*joined, both, false);
    }
    return {true, {}};
}

}  // namespace fuzzcheck
