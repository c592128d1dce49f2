// The checks that the WAV fuzzer makes on each input, shared with the test that replays the seed
// corpus. A file may be rejected with a FormatError; whatever is accepted must hold together:
// the sample bytes lie inside the file and are never read while the headers are walked (but for
// the few that tell an ID3v1 tag, or samples past the declared size from zero padding), the
// recording joins with itself and with a copy whose bext TimeReference differs (the seam between
// them found and marked as an independent computation says), and the file written for it reads
// back to the same recording, its bext and iXML bytes and its cue points. What the walker says it
// took and left out agrees with the bytes, also with an ID3v1 tag appended. The seam arithmetic is
// also checked on values taken straight from the input, hostile ones included, and so are the
// iXML fields read from any bytes (the whole input taken as an iXML chunk), the seam causes
// they give, each against a decision made here independently, and the tracks they list, written
// in a document of their own and ordered by their CHANNEL_INDEX.
// A broken rule raises CheckFailure; any exception other than the ones a recording may raise
// (FormatError, JoinError, std::length_error) passes through as a finding of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/CheckFailure.h"
#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
#include "support/WavBuilder.h"
#include "wave/ByteSource.h"
#include "wave/ChannelSet.h"
#include "wave/FormatError.h"
#include "wave/Ixml.h"
#include "wave/Markers.h"
#include "wave/Seam.h"
#include "wave/TrackList.h"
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
    support::MemorySource memory_;
};

// The sample bytes of a recording read from memory, in order.
inline std::vector<std::uint8_t> sampleBytes(const wave::WaveFile& wave) {
    std::vector<std::uint8_t> out = support::memoryBytes(wave, wave.data.ranges());
    require(out.size() == wave.data.size(), "the sample ranges do not add up to the data size");
    return out;
}

inline bool sameFormat(const wave::SampleFormat& a, const wave::SampleFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
           a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

// A chunk of a file as a walk of its own finds it: identifier, form type (a LIST's first four
// body bytes, zero bytes for another chunk or a LIST too short), body offset and size, and the
// side of the samples it lies on.
struct ListedChunk {
    wave::FourCC id;
    wave::FourCC form;
    std::uint64_t offset;
    std::uint64_t size;
    bool afterSamples;
};

inline bool printableId(const wave::FourCC& id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

inline wave::FourCC idIn(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return {static_cast<char>(bytes[at]), static_cast<char>(bytes[at + 1]),
            static_cast<char>(bytes[at + 2]), static_cast<char>(bytes[at + 3])};
}

// The chunks of an accepted file, walked here from the start: every chunk between the ds64 chunk
// (or the form type) and the data chunk, then those after the samples up to the first whose
// identifier does not print or which runs past the end. After the samples an odd-sized body is
// followed by its pad byte unless the writer left it out: the four bytes after the body print, or
// the file's last 128 bytes, an ID3v1 tag, start there. (The walker does not look past samples of
// a size it does not know; it then records none of those.)
inline std::vector<ListedChunk> listChunks(std::span<const std::uint8_t> bytes,
                                           const wave::SourceRange& samples) {
    const auto u32 = [&bytes](std::uint64_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    const std::uint64_t fileSize = bytes.size();
    const auto next = [&](std::uint64_t end, std::uint64_t size) {
        if ((size & 1) == 0 || end >= fileSize)
            return end;
        if (fileSize - end == 128 && bytes[end] == 'T' && bytes[end + 1] == 'A' &&
            bytes[end + 2] == 'G')
            return end;
        if (fileSize - end >= 4 && printableId(idIn(bytes, end)))
            return end;
        return end + 1;
    };
    std::vector<ListedChunk> out;
    std::uint64_t at = 12;
    if (idIn(bytes, 0) != wave::fourCC("RIFF"))
        at = 20 + wave::paddedSize(u32(16));
    while (at + 8 <= fileSize) {
        const wave::FourCC id = idIn(bytes, at);
        const std::uint64_t size = u32(at + 4);
        if (id == wave::fourCC("data"))
            break;
        const bool list = id == wave::fourCC("LIST") || id == wave::fourCC("list");
        out.push_back(
            {id, list && size >= 4 ? idIn(bytes, at + 8) : wave::FourCC{}, at + 8, size, false});
        at += 8 + wave::paddedSize(size);
    }
    at = next(samples.offset + samples.length, samples.length);
    while (at < fileSize && fileSize - at >= 8) {
        const wave::FourCC id = idIn(bytes, at);
        const std::uint64_t size = u32(at + 4);
        if (!printableId(id) || size > fileSize - at - 8)
            break;
        const bool list = id == wave::fourCC("LIST") || id == wave::fourCC("list");
        out.push_back(
            {id, list && size >= 4 ? idIn(bytes, at + 8) : wave::FourCC{}, at + 8, size, true});
        at = next(at + 8 + size, size);
    }
    return out;
}

// The walker's chunk list is the first chunk of each kind of this walk: all of those before the
// samples, and of those after them the ones up to where it stopped (it may stop early, at a cue
// or adtl chunk that does not hold together).
inline void checkChunkList(std::span<const std::uint8_t> bytes, const wave::FileLayout& layout) {
    const std::vector<ListedChunk> listed = listChunks(bytes, layout.data);
    std::vector<ListedChunk> firsts;
    std::uint64_t unrecorded = 0;
    for (const ListedChunk& chunk : listed) {
        const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](const ListedChunk& c) {
            return c.id == chunk.id && c.form == chunk.form;
        });
        if (seen)
            continue;
        if (firsts.size() == wave::maxRecordedKinds) {
            ++unrecorded;
            continue;
        }
        firsts.push_back(chunk);
    }
    const std::vector<wave::RecordingChunk>& recorded = layout.chunks.list;
    require(recorded.size() <= firsts.size(), "the walker recorded chunks that are not there");
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        if (i >= recorded.size()) {
            require(firsts[i].afterSamples, "the walker left out a chunk before the samples");
            continue;
        }
        const wave::RecordingChunk& got = recorded[i];
        const ListedChunk& want = firsts[i];
        require(got.id == want.id && got.form == want.form &&
                    got.afterSamples == want.afterSamples && got.body.size() == 1 &&
                    got.body.front().offset == want.offset && got.body.front().length == want.size,
                "the walker's chunk list is not the first chunk of each kind in the file");
    }
    require(layout.chunks.notRecorded <= unrecorded &&
                (recorded.size() == wave::maxRecordedKinds || layout.chunks.notRecorded == 0),
            "the walker counted the chunks it did not record wrongly");
}

// A chunk that the output of a recording carries: its identifier and body.
struct CarriedChunk {
    wave::FourCC id;
    std::vector<std::uint8_t> body;
};

// The first recording's chunks that wave's output carries, before and after the samples, decided
// here from each kind's treatment alone: a recording alone carries every chunk the writer does not
// rebuild, padding aside; a join also leaves out the chunks whose kind is left out. Before the
// samples come bext and iXML, in that order, then the others that stood there, in file order;
// after them the others that stood there. In RF64 the odd chunks of those before go first after
// the samples, unless the identifier does not print (a walk stops there): it is left out.
inline std::pair<std::vector<CarriedChunk>, std::vector<CarriedChunk>> expectedCarried(
    const wave::WaveFile& wave, bool rf64) {
    std::vector<CarriedChunk> bext, ixml, before, after;
    for (const wave::RecordingChunk& chunk : wave.chunks.list) {
        const wave::JoinTreatment treatment = wave::kindOf(chunk.id, chunk.form).treatment;
        if (treatment == wave::JoinTreatment::rebuilt || treatment == wave::JoinTreatment::padding)
            continue;
        if (treatment == wave::JoinTreatment::leftOut && wave.samplesChanged())
            continue;
        CarriedChunk carried{chunk.id, support::memoryBytes(wave, chunk.body)};
        if (chunk.id == wave::fourCC("bext"))
            bext.push_back(std::move(carried));
        else if (chunk.id == wave::fourCC("iXML"))
            ixml.push_back(std::move(carried));
        else
            (chunk.afterSamples ? after : before).push_back(std::move(carried));
    }
    bext.insert(bext.end(), ixml.begin(), ixml.end());
    bext.insert(bext.end(), before.begin(), before.end());
    if (!rf64)
        return {std::move(bext), std::move(after)};
    std::vector<CarriedChunk> even, odd;
    for (CarriedChunk& chunk : bext) {
        if ((chunk.body.size() & 1) == 0)
            even.push_back(std::move(chunk));
        else if (printableId(chunk.id))
            odd.push_back(std::move(chunk));
    }
    odd.insert(odd.end(), after.begin(), after.end());
    return {std::move(even), std::move(odd)};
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
    std::vector<std::pair<std::size_t, std::uint64_t>> bodies;  // of each chunk: offset, size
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
        bodies.emplace_back(at + 8, size);
        at = static_cast<std::size_t>(end + (size & 1));
    }
    const auto [before, after] = expectedCarried(wave, riffId == "RF64");
    std::vector<const CarriedChunk*> carried;
    std::string expected = "fmt /";
    if (wave.fact.chunkSize != wave::NoFactChunk)
        expected += "fact/";
    const auto expect = [&](const std::vector<CarriedChunk>& chunks) {
        for (const CarriedChunk& chunk : chunks) {
            expected += std::string(chunk.id.begin(), chunk.id.end()) + "/";
            carried.push_back(&chunk);
        }
    };
    expect(before);
    expected += "data/";
    expect(after);
    expected += std::string(wave.markers.points.empty() ? "" : "cue /") +
                (wave.markers.texts.empty() ? "" : "LIST/");
    require(order == expected, "the encoded chunks are " + order + ", not " + expected);
    // The carried chunks' bodies, each the bytes of the first recording's chunk.
    std::size_t chunk = 1 + (wave.fact.chunkSize != wave::NoFactChunk ? 1 : 0);
    for (std::size_t i = 0; i < carried.size(); ++i, ++chunk) {
        if (i == before.size())
            ++chunk;  // the data chunk
        const auto [offset, size] = bodies[chunk];
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(offset);
        require(std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(size)) ==
                    carried[i]->body,
                "a carried chunk's bytes are not those of the first recording's chunk");
    }
    return file;
}

// The bext bytes that a recording whose own bext body is read should write: as read, with the five
// loudness values of a version 2 bext (body bytes 412 to 421) set to 0x7FFF once later samples
// were appended to its own recording's.
inline std::vector<std::uint8_t> expectedBext(std::vector<std::uint8_t> read, std::uint16_t version,
                                              bool samplesAppended) {
    if (samplesAppended && version >= 2 && read.size() >= 422) {
        for (std::size_t i = 412; i < 422; i += 2) {
            read[i] = 0xFF;
            read[i + 1] = 0x7F;
        }
    }
    return read;
}

// The data chunk's 32-bit size field, in its header before the sample bytes.
inline std::uint32_t dataSizeField(std::span<const std::uint8_t> bytes,
                                   const wave::FileLayout& layout) {
    const auto at = static_cast<std::size_t>(layout.data.offset - 4);
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Saves wave as RIFF or, forced, as RF64, and reads the file back: it must hold the same
// recording, its bext the TimeReference that its first recording's gave (timeReference).
inline void checkRoundTrip(const wave::WaveFile& wave, const std::vector<std::uint8_t>& samples,
                           const std::optional<std::uint64_t>& timeReference, bool forceRf64) {
    const auto file = encodeFile(wave, samples, forceRf64 ? 0 : wave::maxRiffSize);
    if (!file)
        return;
    const std::string as = forceRf64 ? " as RF64" : "";
    support::MemorySource source(*file);
    wave::FileLayout reread;
    try {
        reread = wave::readLayout(source);
    } catch (const wave::FormatError& e) {
        throw CheckFailure("the file encoded" + as + " does not read back: " + e.what());
    }
    const wave::FileLayout& header = reread;
    require(sameFormat(header.format, wave.format),
            "the format encoded" + as + " reads back changed");
    if (wave.format.formatTag > 1) {
        require(header.format.extra == wave.format.extra,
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
    require((header.fact.chunkSize != wave::NoFactChunk) == hasFact &&
                (!hasFact || header.fact.sampleLength == factValue),
            "the fact chunk encoded" + as + " reads back changed");
    if (forceRf64) {
        require(
            header.riff.chunkId == wave::fourCC("RF64") && header.knownSampleCount == sampleCount,
            "the ds64 sample count encoded reads back changed");
    }
    require(reread.data.length == samples.size() &&
                std::equal(samples.begin(), samples.end(),
                           file->begin() + static_cast<std::ptrdiff_t>(reread.data.offset)),
            "the samples encoded" + as + " read back changed");
    require(forceRf64 || dataSizeField(*file, reread) == samples.size(),
            "the data chunk size encoded does not match its samples");
    require(header.markers == wave.markers, "the cue points encoded" + as + " read back changed");
    // Every carried chunk is read back as the first of its kind, with the same bytes.
    const auto [before, after] = expectedCarried(wave, forceRf64);
    for (const auto* side : {&before, &after}) {
        for (const CarriedChunk& chunk : *side) {
            const bool found = std::any_of(
                reread.chunks.list.begin(), reread.chunks.list.end(),
                [&](const wave::RecordingChunk& c) {
                    if (c.id != chunk.id || c.body.size() != 1 ||
                        c.body.front().length != chunk.body.size())
                        return false;
                    const auto begin =
                        file->begin() + static_cast<std::ptrdiff_t>(c.body.front().offset);
                    return std::equal(chunk.body.begin(), chunk.body.end(), begin);
                });
            require(found, "a chunk carried" + as + " reads back changed or not at all");
        }
    }
    require(header.recorder.timeReference == timeReference &&
                header.recorder.bextVersion == wave.bextVersion,
            "the bext TimeReference or version encoded" + as + " reads back changed");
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

// A chunk lies inside the file, before the samples or after them.
inline void checkChunkRange(const wave::SourceRange& range, const wave::FileLayout& layout,
                            std::uint64_t fileSize, const std::string& what) {
    const wave::SourceRange* chunk = &range;
    const std::uint64_t dataOffset = layout.data.offset;
    const std::uint64_t dataEnd = dataOffset + layout.data.length;
    const bool before = chunk->offset >= 20 && chunk->offset <= dataOffset &&
                        chunk->length <= dataOffset - chunk->offset;
    const bool after = chunk->offset >= dataEnd + 8 && chunk->offset <= fileSize &&
                       chunk->length <= fileSize - chunk->offset;
    require(before || after, std::string("the ") + what + " chunk overlaps the samples or the end");
}

inline bool sameFindings(const wave::ReadFindings& a, const wave::ReadFindings& b) {
    const wave::SampleExtent& x = a.data;
    const wave::SampleExtent& y = b.data;
    const wave::LeftOutBytes& l = a.leftOut;
    const wave::LeftOutBytes& m = b.leftOut;
    return x.kind == y.kind && x.declared == y.declared && x.taken == y.taken &&
           x.partialFrame == y.partialFrame && l.kind == m.kind && l.count == m.count &&
           l.chunk.chunkId == m.chunk.chunkId && l.chunk.chunkSize == m.chunk.chunkSize &&
           l.chunkHeld == m.chunkHeld && l.id3v1Tag == m.id3v1Tag &&
           a.riffCutShort == b.riffCutShort;
}

inline bool printsAt(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4)
        return false;
    for (std::uint64_t i = at; i < at + 4; ++i) {
        if (bytes[static_cast<std::size_t>(i)] < 0x20 || bytes[static_cast<std::size_t>(i)] > 0x7E)
            return false;
    }
    return true;
}

inline bool endsInTag(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    return n >= 128 && bytes[n - 128] == 'T' && bytes[n - 127] == 'A' && bytes[n - 126] == 'G';
}

// The data size as declared: the 32-bit field, or the ds64 value its placeholder stands for (a
// ds64 size of 0 stands for none: the recording is streamed).
inline std::uint64_t declaredDataSize(std::span<const std::uint8_t> bytes,
                                      const wave::FileLayout& header) {
    const std::uint64_t declared = dataSizeField(bytes, header);
    if (header.riff.chunkId == wave::fourCC("RIFF") || declared != 0xFFFFFFFF || bytes.size() < 36)
        return declared;
    const std::uint64_t ds64Data =
        support::getU64(support::Bytes(bytes.begin() + 28, bytes.begin() + 36), 0);
    return ds64Data != 0 ? ds64Data : declared;
}

// What the reader says it took and left out agrees with the bytes, worked out here from the file
// alone rather than by walking it as the reader does: every byte after the data chunk's header is
// a sample taken, a partial frame, a chunk, or left out (and said unless it is filler); samples
// past the declared size follow bytes that are no chunk; a wrapped size is the real one less a
// multiple of 4 GiB; a cut copy takes what the file holds. And the same file with an ID3v1 tag
// appended reads the same, with the tag left out.
inline void checkFindings(std::span<const std::uint8_t> bytes, const wave::FileLayout& layout,
                          bool again = true) {
    using Kind = wave::SampleExtent::Kind;
    using LeftOut = wave::LeftOutBytes::Kind;
    const wave::FileLayout& header = layout;
    const wave::SampleExtent& extent = header.findings.data;
    const wave::LeftOutBytes& leftOut = header.findings.leftOut;
    const std::uint64_t n = bytes.size();
    const std::uint64_t offset = layout.data.offset;
    const std::uint64_t rest = n - offset;
    const std::uint16_t blockAlign = header.format.blockAlign;
    const bool cutsFrames = blockAlign > 1 && !header.format.isMpeg();
    const auto whole = [&](std::uint64_t size) {
        return cutsFrames ? size - size % blockAlign : size;
    };
    const std::uint64_t tagBytes = leftOut.id3v1Tag ? 128 : 0;
    const std::uint64_t held = rest - tagBytes;

    require(extent.taken == layout.data.length, "the samples taken are not the samples read");
    require(!leftOut.id3v1Tag || endsInTag(bytes), "an ID3v1 tag noted where the file has none");
    require(extent.partialFrame < std::max<std::uint64_t>(blockAlign, 1) &&
                (extent.partialFrame == 0 || cutsFrames),
            "a partial frame left out is a frame or more");
    require(extent.taken + extent.partialFrame <= held, "the samples run into the left-out bytes");
    const std::uint64_t declared = declaredDataSize(bytes, header);
    const bool rf64 = header.riff.chunkId != wave::fourCC("RIFF");
    require(extent.declared == declared, "the declared size noted is not the header's");
    switch (extent.kind) {
        case Kind::declared:
            require(extent.partialFrame == 0, "a partial frame left out of declared samples");
            break;
        case Kind::unfinished:
            require(
                declared == 0 && extent.taken + extent.partialFrame == held &&
                    extent.taken == whole(held),
                "an unfinished recording does not take the whole frames to the end of the file");
            break;
        case Kind::cutShort:
            require(declared > rest && extent.taken + extent.partialFrame == rest &&
                        extent.taken == whole(rest) && !leftOut.id3v1Tag &&
                        leftOut.kind == LeftOut::none,
                    "a cut copy does not take the whole frames that the file holds");
            break;
        case Kind::runsOn: {
            // The declared end, after a pad byte that is there (a pad byte is zero, never printed).
            std::uint64_t end = offset + declared;
            if ((declared & 1) != 0 && !printsAt(bytes, end))
                end += 1;
            require(declared < held && extent.taken + extent.partialFrame == held &&
                        extent.taken == whole(held) && leftOut.kind == LeftOut::none,
                    "samples past the declared size do not run to the end of the file");
            require(end <= n - tagBytes && n - tagBytes - end >= 8 && !printsAt(bytes, end),
                    "samples were taken past the declared size where a chunk or filler follows it");
            bool zeros = n - tagBytes - end < 4096;
            for (std::uint64_t i = end; zeros && i < n - tagBytes; ++i)
                zeros = bytes[static_cast<std::size_t>(i)] == 0;
            require(!zeros, "zero bytes padding to a block were taken as samples");
            break;
        }
        case Kind::wrapped: {
            constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
            require(!rf64 && held >= declared + wrap &&
                        (held - declared) % wrap < std::max<std::uint64_t>(2, blockAlign) &&
                        extent.taken == whole(extent.taken) &&
                        held - extent.taken - extent.partialFrame <= 1,
                    "a wrapped size does not take the declared size and a multiple of 4 GiB");
            break;
        }
    }
    if (leftOut.kind != LeftOut::none) {
        require(leftOut.count >= 8 && leftOut.count <= held - extent.taken - extent.partialFrame,
                "the bytes left out overlap the samples, or are filler");
        const std::uint64_t from = n - tagBytes - leftOut.count;
        if (leftOut.kind == LeftOut::notAChunk) {
            require(!printsAt(bytes, from), "bytes left out as no chunk start a chunk header");
        } else if (leftOut.kind == LeftOut::pastRiffEnd) {
            require(dataSizeField(bytes, header) == 0xFFFFFFFF ||
                        dataSizeField(bytes, header) == 0x7FFFF000,
                    "bytes past the RIFF end left out of a recording that was not streamed");
        } else {
            const support::Bytes at(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(from + 8));
            require(printsAt(bytes, from) &&
                        std::equal(at.begin(), at.begin() + 4, leftOut.chunk.chunkId.begin(),
                                   [](std::uint8_t b, char c) {
                                       return b == static_cast<std::uint8_t>(c);
                                   }) &&
                        support::getU32(at, 4) == leftOut.chunk.chunkSize &&
                        leftOut.chunkHeld == leftOut.count - 8 &&
                        leftOut.chunk.chunkSize > leftOut.chunkHeld,
                    "a chunk cut short is not the chunk header at the bytes left out");
        }
    }

    if (const auto& riff = header.findings.riffCutShort) {
        require(riff->held == n - 8 && riff->declared > riff->held + wave::riffSizeSlack &&
                    extent.kind == Kind::declared && leftOut.kind == LeftOut::none,
                "a RIFF chunk past the end of the file noted where the file holds it, or where "
                "another finding says why");
    }

    // An ID3v1 tag appended to a file that has none changes nothing but the tag's finding (a cut
    // copy then holds 128 more bytes, and a chunk cut short may then hold the tag; a file that
    // ends before its RIFF chunk may then hold it).
    // Nor where a data size of 0 meets a RIFF size that runs past the end of the file by less
    // than the tag: the file then holds the RIFF chunk, which says where the samples end.
    const std::uint64_t riffSize =
        rf64 && header.riff.chunkSize == 0xFFFFFFFF && n >= 28
            ? support::getU64(support::Bytes(bytes.begin() + 20, bytes.begin() + 28), 0)
            : header.riff.chunkSize;
    const bool riffReachesTheTag = riffSize > n - 8 && riffSize <= n + 120;
    if (!again || endsInTag(bytes) || extent.kind == Kind::cutShort ||
        leftOut.kind == LeftOut::chunkCutShort || header.findings.riffCutShort ||
        (dataSizeField(bytes, header) == 0 && riffReachesTheTag))
        return;
    support::Bytes tagged(bytes.begin(), bytes.end());
    const support::Bytes tag = support::concat({support::asBytes("TAG"), support::Bytes(125, 'x')});
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    support::MemorySource source(tagged);
    wave::FileLayout found;
    try {
        found = wave::readLayout(source);
    } catch (const wave::FormatError& e) {
        throw CheckFailure(std::string("a file with an ID3v1 tag appended does not read: ") +
                           e.what());
    }
    wave::ReadFindings expected = header.findings;
    expected.leftOut.id3v1Tag = true;
    require(found.data == layout.data && sameFindings(found.findings, expected),
            "a file with an ID3v1 tag appended reads other samples or findings");
    checkFindings(tagged, found, false);
}

// What follows samples of their declared size where a chunk follows them never decides whether
// a file reads, nor where its samples are: cut there, or with more bytes behind it, it reads the
// same (its markers may be lost).
inline void checkWalkPastSamples(std::span<const std::uint8_t> bytes,
                                 const wave::FileLayout& layout) {
    const wave::FileLayout& header = layout;
    const std::uint64_t end = layout.data.offset + layout.data.length;
    // Streamed samples (a declared size of 0xFFFFFFFF, in RF64 where ds64 gives none) run to the
    // end of the RIFF chunk or of the file, and stop before an ID3v1 tag that starts after their
    // start, which cutting or lengthening the file may make or unmake. So do sox's streams, whose
    // declared size the file does not hold.
    const std::uint32_t declared = dataSizeField(bytes, header);
    const bool streamed = declaredDataSize(bytes, header) == 0xFFFFFFFF ||
                          (declared == 0x7FFFF000 && layout.data.length != declared);
    // Samples that run to the end of the file, or that the file does not hold, are not tested
    // here; nor are empty ones.
    if (streamed || layout.data.length == 0 ||
        header.findings.data.kind != wave::SampleExtent::Kind::declared)
        return;
    // Bytes that are neither a chunk nor samples at the declared end (a pad byte is zero), filler
    // or an ID3v1 tag, may become samples once they are cut or more bytes follow them.
    std::uint64_t declaredEnd = end;
    if ((layout.data.length & 1) != 0 && !printsAt(bytes, end))
        declaredEnd += 1;
    const bool filler = declaredEnd < bytes.size() && !printsAt(bytes, declaredEnd);
    const std::uint64_t cut = end + (bytes.size() - end) / 2;
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.insert(longer.end(), bytes.begin(),
                  bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
    const std::vector<std::uint8_t> shorter(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto reread = [&layout](const std::vector<std::uint8_t>& changed, const char* how) {
        support::MemorySource source(changed);
        wave::FileLayout found;
        try {
            found = wave::readLayout(source);
        } catch (const wave::FormatError& e) {
            throw CheckFailure(std::string("a file ") + how +
                               " after its samples does not read: " + e.what());
        }
        const bool same = found.data == layout.data && sameFormat(found.format, layout.format) &&
                          found.findings.data.kind == wave::SampleExtent::Kind::declared;
        if (!same) {
            throw CheckFailure(std::string("a file ") + how +
                               " after its samples reads other samples");
        }
        return found;
    };
    // A bext or iXML chunk after the samples may be cut away with them, and lengthening the file
    // may let one that ran past its end be read; what is read in both is the same chunk.
    auto sameChunk = [end](const std::optional<wave::SourceRange>& got,
                           const std::optional<wave::SourceRange>& had, bool wasCut) {
        if (got && had)
            return *got == *had;
        if (had)
            return wasCut && had->offset > end;
        return !got || (!wasCut && got->offset > end);
    };
    if (filler)
        return;
    const wave::FileLayout lengthened = reread(longer, "lengthened");
    const wave::FileLayout cutShort = reread(shorter, "cut");
    for (const wave::FileLayout* found : {&lengthened, &cutShort}) {
        const bool wasCut = found == &cutShort;
        const wave::FourCC bextId = wave::fourCC("bext");
        const wave::FourCC ixmlId = wave::fourCC("iXML");
        require(sameChunk(support::firstBody(*found, bextId), support::firstBody(layout, bextId),
                          wasCut) &&
                    sameChunk(support::firstBody(*found, ixmlId),
                              support::firstBody(layout, ixmlId), wasCut),
                "a file changed after its samples reads another bext or iXML");
        require(!found->chunks.find(bextId) || !layout.chunks.find(bextId) ||
                    (found->recorder.timeReference == header.recorder.timeReference &&
                     found->recorder.bextVersion == header.recorder.bextVersion),
                "a file changed after its samples reads another bext TimeReference");
    }
    const wave::Markers& cutMarkers = cutShort.markers;
    require((cutMarkers.points.empty() || cutMarkers.points == header.markers.points) &&
                (cutMarkers.texts.empty() || cutMarkers.texts == header.markers.texts),
            "a file cut after its samples reads other markers");
}

// The seam between a part that starts at previous.start and brings previous.frames and a part
// that starts at nextStart, at rate samples per second, worked out in 128-bit signed arithmetic
// independently of wave::findSeam: a TimeReference above 0 and below two days places a part, a
// difference is taken modulo one day, and more than half a day counts in the other direction.
inline std::optional<wave::Seam> expectedSeam(const wave::PartTiming& previous,
                                              std::uint64_t nextStart, std::uint32_t rate) {
    using Wide = __int128;
    const Wide day = Wide{rate} * 86400;
    const auto timeOfDay = [day](std::uint64_t t) { return t > 0 && Wide{t} < 2 * day; };
    if (rate == 0 || !timeOfDay(previous.start) || !timeOfDay(nextStart))
        return std::nullopt;
    Wide difference = (Wide{nextStart} - Wide{previous.start} - Wide{previous.frames}) % day;
    if (difference < 0)
        difference += day;
    if (difference == 0)
        return std::nullopt;
    if (difference <= day / 2)
        return wave::Seam{wave::Seam::Kind::gap, static_cast<std::uint64_t>(difference), rate};
    return wave::Seam{wave::Seam::Kind::overlap, static_cast<std::uint64_t>(day - difference),
                      rate};
}

inline bool sameSeam(const std::optional<wave::Seam>& a, const std::optional<wave::Seam>& b) {
    if (!a || !b)
        return !a && !b;
    return a->kind == b->kind && a->frames == b->frames && a->samplesPerSec == b->samplesPerSec;
}

// wave::findSeam agrees with expectedSeam on values taken from the input: its last 28 bytes as
// they are (hostile TimeReferences, rates of 0 or 2^32 - 1), with the TimeReferences brought
// within three days (where they place a part) and the frames as they are (up to 2^64 - 1), and
// with all of them brought within three days.
inline void checkSeamArithmetic(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 28)
        return;
    const std::vector<std::uint8_t> tail(bytes.end() - 28, bytes.end());
    const std::uint64_t start = support::getU64(tail, 0);
    const std::uint64_t frames = support::getU64(tail, 8);
    const std::uint64_t next = support::getU64(tail, 16);
    const std::uint32_t rate = support::getU32(tail, 24);
    const std::uint64_t span = std::max<std::uint64_t>(1, std::uint64_t{rate} * 86400 * 3);
    for (const auto& [previous, nextStart] :
         {std::pair{wave::PartTiming{start, frames}, next},
          std::pair{wave::PartTiming{start % span, frames}, next % span},
          std::pair{wave::PartTiming{start % span, frames % span}, next % span}}) {
        require(sameSeam(wave::findSeam(previous, nextStart, rate),
                         expectedSeam(previous, nextStart, rate)),
                "the seam between " + std::to_string(previous.start) + " + " +
                    std::to_string(previous.frames) + " frames and " + std::to_string(nextStart) +
                    " at " + std::to_string(rate) + " samples per second is computed wrongly");
    }
}

// The tokens of document, checked against what a tokenizer must never do: each lies within the
// document, after the one before it (so the walk ends), with no byte between them but a comment,
// a processing instruction or a declaration stepped over; a tag begins with '<' and ends with '>'
// and has a name, character data holds no '<'. It ends at the end of the document or with a
// problem.
inline void checkIxmlTokens(std::string_view document) {
    wave::IxmlTokenizer tokens(document);
    std::size_t position = 0;
    std::size_t count = 0;
    while (const std::optional<wave::IxmlToken> token = tokens.next()) {
        require(++count <= document.size(), "the iXML tokenizer gives more tokens than bytes");
        require(
            token->begin >= position && token->begin < token->end && token->end <= document.size(),
            "an iXML token lies outside the document or before the one it follows");
        const std::string_view between = document.substr(position, token->begin - position);
        require(between.empty() || between.starts_with("<!") || between.starts_with("<?"),
                "the iXML tokenizer stepped over what is no comment, instruction or declaration");
        const std::string_view bytes = document.substr(token->begin, token->end - token->begin);
        using Kind = wave::IxmlToken::Kind;
        if (token->kind == Kind::text) {
            require(bytes == token->text && bytes.find('<') == std::string_view::npos,
                    "iXML character data is not the bytes between two tags");
        } else if (token->kind == Kind::cdata) {
            require(bytes.starts_with("<![CDATA[") && bytes.ends_with("]]>") &&
                        bytes.substr(9, bytes.size() - 12) == token->text,
                    "an iXML CDATA section is not its bytes");
        } else {
            require(bytes.starts_with("<") && bytes.ends_with(">") && !token->name.empty() &&
                        (token->kind != Kind::emptyTag || bytes.ends_with("/>")),
                    "an iXML tag is not a tag");
        }
        position = token->end;
    }
    if (tokens.problem().empty()) {
        const std::string_view rest = document.substr(position);
        require(rest.empty() || rest.starts_with("<!") || rest.starts_with("<?"),
                "the iXML tokenizer stopped before the end without a problem");
    }
}

// The fields read are those of elements whose place holds them: each a value that is trimmed
// and no longer than ixmlMaxValueBytes, and a scene or take that a take shows prints.
inline void checkIxmlFieldValues(const wave::IxmlFields& fields) {
    const auto trimmed = [](const std::string& value) {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        return value.empty() || (value.size() <= wave::ixmlMaxValueBytes && !space(value.front()) &&
                                 !space(value.back()));
    };
    for (const std::string* value :
         {&fields.tape, &fields.scene, &fields.take, &fields.note, &fields.circled, &fields.fileUid,
          &fields.familyUid, &fields.fileSetIndex, &fields.totalFiles, &fields.timecodeRate,
          &fields.timecodeFlag, &fields.timestampSampleRate, &fields.parentUid,
          &fields.parentFilename, &fields.trackCount})
        require(trimmed(*value), "an iXML field is not trimmed or too long");
    require(fields.tracks.size() <= wave::trackListMaxTracks, "too many iXML tracks are read");
    for (const wave::IxmlTrack& track : fields.tracks) {
        for (const std::string* value :
             {&track.channelIndex, &track.interleaveIndex, &track.name, &track.function})
            require(trimmed(*value), "an iXML track field is not trimmed or too long");
    }
    const wave::IxmlTake take = wave::ixmlTakeOf(fields);
    for (const std::string* shown : {&take.scene, &take.take}) {
        require(shown->size() <= 32 && std::all_of(shown->begin(), shown->end(),
                                                   [](char c) { return c >= 0x20 && c <= 0x7E; }),
                "an iXML scene or take that would be shown is too long or does not print");
    }
}

// Whether two recordings hold different channels of one take, as a recordist tells them: where
// one file set (FAMILY_UID) gives both an index, by their indexes; else, where both list tracks
// under one slate (or neither gives one), by whether any track's CHANNEL_INDEX or NAME differs,
// or their counts.
inline bool expectedOtherChannel(const wave::IxmlTake& a, const wave::IxmlTake& b) {
    if (a.familyUid.size() > 0 && a.familyUid == b.familyUid && a.fileSetIndex.size() > 0 &&
        b.fileSetIndex.size() > 0)
        return a.fileSetIndex != b.fileSetIndex;
    if (a.tracks.empty() || b.tracks.empty() || a.scene != b.scene || a.take != b.take)
        return false;
    bool differ = a.tracks.size() != b.tracks.size();
    for (std::size_t i = 0; i < std::min(a.tracks.size(), b.tracks.size()); ++i) {
        differ = differ || a.tracks[i].channelIndex != b.tracks[i].channelIndex ||
                 a.tracks[i].name != b.tracks[i].name;
    }
    return differ;
}

// The cause of a seam between a part that starts at previousStart with previousTake and one that
// starts at nextStart with nextTake, at rate: channel files where the FAMILY_UIDs are the same and
// not empty, the FILE_SET_INDEX values both given and different, and the starts the same time of
// day (together: none where that cannot be told); another channel where expectedOtherChannel says
// so, each named by its FILE_SET_INDEX where their file set tells them apart, and its tracks;
// another take where both give a SCENE and a TAKE and either differs.
inline wave::SeamCause expectedSeamCause(std::optional<std::uint64_t> previousStart,
                                         const wave::IxmlTake& previousTake,
                                         std::optional<std::uint64_t> nextStart,
                                         const wave::IxmlTake& nextTake, std::uint32_t rate) {
    using Wide = __int128;
    const Wide day = Wide{rate} * 86400;
    bool together = false;
    if (previousStart && nextStart) {
        const Wide apart = Wide{*nextStart} - Wide{*previousStart};
        together = day == 0 ? apart == 0 : apart % day == 0;
    }
    const bool indexed = previousTake.familyUid.size() > 0 &&
                         previousTake.familyUid == nextTake.familyUid &&
                         previousTake.fileSetIndex.size() > 0 && nextTake.fileSetIndex.size() > 0 &&
                         previousTake.fileSetIndex != nextTake.fileSetIndex;
    if (together && indexed)
        return {wave::SeamCause::Kind::channelFiles, {}, {}, {}, {}, {}, {}};
    if (expectedOtherChannel(previousTake, nextTake)) {
        return {wave::SeamCause::Kind::anotherChannel,
                {},
                {},
                {},
                {},
                {indexed ? previousTake.fileSetIndex : "", previousTake.tracks},
                {indexed ? nextTake.fileSetIndex : "", nextTake.tracks}};
    }
    const bool bothSlated = previousTake.scene.size() > 0 && previousTake.take.size() > 0 &&
                            nextTake.scene.size() > 0 && nextTake.take.size() > 0;
    if (bothSlated &&
        (previousTake.scene != nextTake.scene || previousTake.take != nextTake.take)) {
        return {wave::SeamCause::Kind::anotherTake,
                previousTake.scene,
                previousTake.take,
                nextTake.scene,
                nextTake.take,
                {},
                {}};
    }
    return {};
}

inline bool sameCause(const wave::SeamCause& a, const wave::SeamCause& b) {
    const auto sameChannel = [](const wave::ChannelName& x, const wave::ChannelName& y) {
        return x.fileSetIndex == y.fileSetIndex && x.tracks == y.tracks;
    };
    return a.kind == b.kind && a.previousScene == b.previousScene &&
           a.previousTake == b.previousTake && a.scene == b.scene && a.take == b.take &&
           sameChannel(a.previousChannel, b.previousChannel) && sameChannel(a.channel, b.channel);
}

// What a join should find between two parts: the seam in time (expectedSeam, where both have a
// time) and its cause; where there is none, a cause of channel files or another channel alone
// (whose times, where they meet, are told together only where both place a part); else nothing.
inline void checkSeamFinding(std::optional<wave::PartTiming> previous,
                             const wave::IxmlTake& previousTake,
                             std::optional<std::uint64_t> nextStart, const wave::IxmlTake& nextTake,
                             std::uint32_t rate) {
    const std::optional<wave::SeamFinding> found =
        wave::findSeamBetween(previous, previousTake, nextStart, nextTake, rate);
    std::optional<wave::Seam> seam;
    if (previous && nextStart)
        seam = expectedSeam(*previous, *nextStart, rate);
    using Wide = __int128;
    const auto timeOfDay = [rate](std::uint64_t t) {
        return t > 0 && Wide{t} < 2 * Wide{rate} * 86400;
    };
    const bool timed = previous && nextStart && timeOfDay(previous->start) && timeOfDay(*nextStart);
    const wave::SeamCause cause =
        expectedSeamCause(timed ? std::optional(previous->start) : std::nullopt, previousTake,
                          timed ? nextStart : std::nullopt, nextTake, rate);
    const bool channel = cause.kind == wave::SeamCause::Kind::channelFiles ||
                         cause.kind == wave::SeamCause::Kind::anotherChannel;
    const std::string where = previous && nextStart ? std::to_string(previous->start) + " and " +
                                                          std::to_string(*nextStart)
                                                    : std::string("parts without a time");
    require(
        found.has_value() == (seam || channel),
        "a join between " + where + " finds a seam where it should not, or none where it should");
    if (!found)
        return;
    require(sameSeam(found->seam, seam), "a join between " + where + " finds the seam wrongly");
    require(sameCause(found->cause, cause),
            "a join between " + where + " takes the seam's cause wrongly from the parts' iXML");
    require(found->channelSeam() == channel, "a channel seam is told wrongly");
}

// The iXML reader on the input's bytes taken as a document and as an iXML chunk, whole and
// without its first and last byte: the tokens hold (checkIxmlTokens), reading the chunk reads
// nothing outside it and gives the fields of its document, the fields hold
// (checkIxmlFieldValues), and NUL bytes after a document change none of them. Then
// wave::seamCause on the fields of the input's two halves, and starts and a rate from its last 28
// bytes (as given, and with the next part starting together with the previous one), agrees with
// expectedSeamCause.
inline void checkIxmlFields(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    for (const auto& [offset, length] :
         {std::pair<std::uint64_t, std::uint64_t>{0, size},
          std::pair<std::uint64_t, std::uint64_t>{1, size >= 2 ? size - 2 : 0}}) {
        if (offset + length > size)
            continue;
        const std::string_view document(reinterpret_cast<const char*>(bytes.data() + offset),
                                        static_cast<std::size_t>(length));
        checkIxmlTokens(document);
        const wave::IxmlFields fields = wave::readIxmlFields(document);
        checkIxmlFieldValues(fields);
        CheckedSource source(bytes);
        require(wave::readIxml(source, offset, length) == fields,
                "reading an iXML chunk gives other fields than its document");
        for (const CheckedSource::Read& r : source.reads) {
            require(r.offset >= offset && r.offset + r.length <= offset + length,
                    "the iXML fields were read from outside their chunk");
        }
        wave::IxmlFields padded =
            wave::readIxmlFields(std::string(document) + std::string(16, '\0'));
        require(padded.problem.empty() == fields.problem.empty(),
                "NUL bytes after an iXML document change whether it is walked whole");
        wave::IxmlFields plain = fields;
        padded.problem = plain.problem = {};
        require(padded == plain, "NUL bytes after an iXML document change its fields");
    }

    if (bytes.size() < 28)
        return;
    const std::size_t half = bytes.size() / 2;
    support::MemorySource source(bytes);
    const wave::IxmlTake previous = wave::ixmlTakeOf(wave::readIxml(source, 0, half));
    const wave::IxmlTake next = wave::ixmlTakeOf(wave::readIxml(source, half, bytes.size() - half));
    const std::vector<std::uint8_t> tail(bytes.end() - 28, bytes.end());
    const std::uint64_t start = support::getU64(tail, 0);
    const std::uint64_t frames = support::getU64(tail, 8);
    const std::uint32_t rate = support::getU32(tail, 24);
    const std::uint64_t span = std::max<std::uint64_t>(1, std::uint64_t{rate} * 86400 * 3);
    for (const auto& [timing, nextStart] :
         {std::pair{wave::PartTiming{start % span, frames % span},
                    support::getU64(tail, 16) % span},
          std::pair{wave::PartTiming{start % span, frames % span}, start % span},
          std::pair{wave::PartTiming{start % span, frames % span},
                    (start % span + frames % span) % span},
          std::pair{wave::PartTiming{start, frames}, start + std::uint64_t{rate} * 86400}}) {
        checkSeamFinding(timing, previous, nextStart, next, rate);
        if (!wave::findSeam(timing, nextStart, rate))
            continue;
        require(sameCause(wave::seamCause(timing, previous, nextStart, next, rate),
                          expectedSeamCause(timing.start, previous, nextStart, next, rate)),
                "the cause of the seam between " + std::to_string(timing.start) + " and " +
                    std::to_string(nextStart) + " is taken wrongly from the parts' iXML");
    }
    checkSeamFinding(std::nullopt, previous, std::nullopt, next, rate);
    // A recording is no other channel than itself.
    require(
        !wave::otherChannelOfTake(previous, previous) &&
            wave::otherChannelOfTake(previous, next) == wave::otherChannelOfTake(next, previous),
        "the channel identity of two recordings depends on their order, or a recording is "
        "another channel than itself");
}

// What appending from's points to table should give, decided by what the written chunks hold
// rather than by counting as the join does: the points of from that lie within its own frames
// (ownFrames) and whose values, moved on by frames, fit 32 bits are candidates; of those, the
// longest run from the first on that leaves the cue chunk and the adtl list, as the writer
// encodes them, within the size that is read back goes in, moved, with its texts. Returns how
// many candidates were left out for want of room.
inline std::uint64_t expectedAppend(wave::Markers& table, const wave::Markers& from,
                                    std::uint64_t frames, std::uint64_t ownFrames) {
    using Wide = unsigned __int128;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < from.points.size(); ++i) {
        const wave::CuePoint& point = from.points[i];
        const Wide last = std::max(Wide{point.position}, Wide{point.sampleOffset}) + frames;
        if (point.position <= ownFrames && point.sampleOffset <= ownFrames && last <= 0xFFFFFFFF)
            candidates.push_back(i);
    }
    // table with the first count candidates in.
    const auto with = [&](std::size_t count) {
        wave::Markers out = table;
        std::vector<std::optional<std::uint32_t>> index(from.points.size());
        for (std::size_t i = 0; i < count; ++i) {
            wave::CuePoint point = from.points[candidates[i]];
            point.position = static_cast<std::uint32_t>(point.position + frames);
            point.sampleOffset = static_cast<std::uint32_t>(point.sampleOffset + frames);
            index[candidates[i]] = static_cast<std::uint32_t>(out.points.size());
            out.points.push_back(point);
        }
        for (wave::CueText text : from.texts) {
            if (index[text.point]) {
                text.point = *index[text.point];
                out.texts.push_back(text);
            }
        }
        return out;
    };
    const auto fits = [](const wave::Markers& markers) {
        const auto sizeOf = [](const auto& body) { return body ? body->size() : 0; };
        return sizeOf(wave::encodeCueChunk(markers)) <= wave::maxMarkerChunkSize &&
               sizeOf(wave::encodeAdtlList(markers)) <= wave::maxMarkerChunkSize;
    };
    // Each candidate only adds bytes, so the runs that fit are those up to some length.
    std::size_t fitting = 0;
    std::size_t tooMany = candidates.size() + 1;
    if (!fits(with(0)))
        tooMany = 0;
    while (tooMany > 0 && fitting + 1 < tooMany) {
        const std::size_t middle = fitting + (tooMany - fitting) / 2;
        if (fits(with(middle))) {
            fitting = middle;
        } else {
            tooMany = middle;
        }
    }
    table = with(fitting);
    return candidates.size() - fitting;
}

// left joined with right (a recording read from the same bytes, its bext TimeReference perhaps
// changed, so that both give ixmlTake): left's bext and iXML, and in the PCM family left's points
// that lie within its own frames, a labelled point at the seam when right does not start where
// left ends (its cause as their iXML says), then right's points within its own frames, moved by
// the frames of left that were kept.
inline void checkJoinedMarkers(const wave::WaveFile& joined, const wave::JoinFindings& found,
                               const wave::WaveFile& left, const wave::WaveFile& right,
                               std::uint64_t leftSize, const wave::IxmlTake& ixmlTake) {
    const bool appended = !right.data.ranges().empty();
    // The joined recording keeps left's chunks, as left read them, and no other; its bext as
    // written once later samples follow.
    require(joined.chunks.list.size() == left.chunks.list.size() &&
                joined.chunks.notRecorded == left.chunks.notRecorded,
            "joining changed the first recording's chunk list");
    for (std::size_t i = 0; i < left.chunks.list.size(); ++i) {
        const wave::RecordingChunk& had = left.chunks.list[i];
        const wave::RecordingChunk& got = joined.chunks.list[i];
        std::vector<std::uint8_t> expected = support::memoryBytes(left, had.body);
        if (had.id == wave::fourCC("bext") && !left.samplesAppended)
            expected = expectedBext(std::move(expected), left.bextVersion, appended);
        require(got.id == had.id && got.form == had.form && got.afterSamples == had.afterSamples &&
                    support::memoryBytes(joined, got.body) == expected,
                "joining did not keep the first recording's chunks");
    }
    require(joined.bextVersion == left.bextVersion, "joining did not keep the left bext's version");
    checkMarkers(joined.markers);
    const std::uint16_t blockAlign = left.format.blockAlign;
    const std::uint32_t rate = left.format.samplesPerSec;
    wave::Markers expected = left.markers;
    std::optional<wave::Seam> seam;
    std::uint64_t leftOut = 0;
    if (left.format.isPcmFamily() && blockAlign > 0) {
        const std::uint64_t leftFrames = leftSize / blockAlign;
        // Left's own points past its frames go, with their texts; the rest keep their order.
        expected = {};
        std::vector<std::optional<std::uint32_t>> index(left.markers.points.size());
        for (std::size_t i = 0; i < left.markers.points.size(); ++i) {
            const wave::CuePoint& point = left.markers.points[i];
            if (point.position <= leftFrames && point.sampleOffset <= leftFrames) {
                index[i] = static_cast<std::uint32_t>(expected.points.size());
                expected.points.push_back(point);
            }
        }
        for (wave::CueText text : left.markers.texts) {
            if (index[text.point]) {
                text.point = *index[text.point];
                expected.texts.push_back(text);
            }
        }
        const std::optional<std::uint64_t>& leftStart = left.lastPart.timeReference;
        const std::optional<std::uint64_t>& rightStart = right.lastPart.timeReference;
        if (leftStart && rightStart) {
            seam = expectedSeam({*leftStart, left.data.size() / blockAlign}, *rightStart, rate);
        }
        if (seam) {
            const std::string label =
                std::string(seam->kind == wave::Seam::Kind::gap ? "gap" : "overlap") + " of " +
                std::to_string(seam->frames) + (seam->frames == 1 ? " sample" : " samples") +
                " before " + right.name;
            require(found.seam && sameCause(found.seam->cause,
                                            expectedSeamCause(*leftStart, ixmlTake, *rightStart,
                                                              ixmlTake, rate)),
                    "joining took the seam's cause wrongly from the parts' iXML");
            wave::Markers marker;
            marker.points.push_back({0, wave::fourCC("data"), 0, 0, 0});
            marker.texts.push_back({wave::fourCC("labl"), 0, label + '\0'});
            leftOut += expectedAppend(expected, marker, leftFrames, 0);
        }
        leftOut +=
            expectedAppend(expected, right.markers, leftFrames, right.data.size() / blockAlign);
    }
    // Both parts give the same iXML: one channel, so the seam is one in time alone.
    require(sameSeam(found.seam ? found.seam->seam : std::nullopt, seam) &&
                found.seam.has_value() == seam.has_value(),
            "joining found the seam wrongly");
    require(joined.markers.points == expected.points, "joining moved the cue points wrongly");
    require(joined.markers.texts == expected.texts, "joining lost, invented or moved cue texts");
    require(found.pointsLeftOut.tableFull == leftOut,
            "joining counted the cue points left out wrongly");
}

// A copy of the input whose bext TimeReference is another value taken from the input: as it is,
// or brought below three days of samples so that it may place the part. Nothing when the input's
// bext holds no TimeReference.
inline std::optional<std::vector<std::uint8_t>> withOtherTimeReference(
    std::span<const std::uint8_t> bytes, const wave::FileLayout& layout) {
    if (!layout.recorder.timeReference || bytes.size() < 8)
        return std::nullopt;
    const std::uint64_t raw =
        support::getU64(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end()), 0);
    const std::uint64_t span = std::uint64_t{layout.format.samplesPerSec} * 86400 * 3;
    const std::uint64_t value = (raw & 1) != 0 || span == 0 ? raw : (raw >> 1) % span;
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const std::size_t at =
        static_cast<std::size_t>(support::firstBody(layout, wave::fourCC("bext"))->offset + 338);
    for (std::size_t i = 0; i < 8; ++i) copy[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return copy;
}

// wave::rewriteTrackList on the input taken as an iXML document: either a problem is given, or
// the rewritten document reads back (readIxmlFields) as exactly the tracks asked for, and
// rewriting it again changes nothing.
inline void checkTrackListRewrite(std::span<const std::uint8_t> bytes) {
    const std::string_view document(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<wave::IxmlTrack> tracks = {{"1", "", "BOOM", "M"},
                                                 {"7", "", "Lav & 2 <\"x\">", ""}};
    const wave::TrackListRewrite rewrite = wave::rewriteTrackList(document, tracks);
    if (!rewrite.document) {
        require(!rewrite.problem.empty(), "a TRACK_LIST rewrite refused without a problem");
        return;
    }
    std::vector<wave::IxmlTrack> expected = tracks;
    expected[0].interleaveIndex = "1";
    expected[1].interleaveIndex = "2";
    require(wave::readIxmlFields(*rewrite.document).tracks == expected,
            "a rewritten TRACK_LIST does not read back as the tracks written");
    const wave::TrackListRewrite again = wave::rewriteTrackList(*rewrite.document, tracks);
    require(again.document == rewrite.document, "a TRACK_LIST rewrite is not stable");
}

// The tracks the input gives as an iXML document, in a document of their own
// (wave::trackListDocument): it is walked whole and reads back as those tracks, numbered from 1,
// where every field prints as ASCII (others are written as XML text changes them). The
// CHANNEL_INDEX values, in wave::channelIndexBefore, are ordered strictly: never before themselves,
// never both ways, and transitively (on the first 24).
inline void checkTrackListDocument(std::span<const std::uint8_t> bytes) {
    const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<wave::IxmlTrack> tracks = wave::readIxmlFields(input).tracks;
    const std::string document = wave::trackListDocument(tracks);
    const wave::IxmlFields fields = wave::readIxmlFields(document);
    require(fields.problem.empty(), "a document of its own for tracks cannot be walked");
    require(
        fields.tracks.size() == tracks.size() && fields.trackCount == std::to_string(tracks.size()),
        "a document of its own does not list its tracks");
    const auto prints = [](const std::string& value) {
        return std::all_of(value.begin(), value.end(),
                           [](char c) { return c >= 0x20 && c <= 0x7E; });
    };
    bool allPrint = true;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        wave::IxmlTrack& track = tracks[i];
        allPrint =
            allPrint && prints(track.channelIndex) && prints(track.name) && prints(track.function);
        track.interleaveIndex = std::to_string(i + 1);
    }
    if (allPrint)
        require(fields.tracks == tracks, "a document of its own changes the tracks it lists");
    const std::size_t ordered = std::min<std::size_t>(tracks.size(), 24);
    for (std::size_t a = 0; a < ordered; ++a) {
        const std::string& x = tracks[a].channelIndex;
        require(!wave::channelIndexBefore(x, x), "a CHANNEL_INDEX comes before itself");
        for (std::size_t b = 0; b < ordered; ++b) {
            const std::string& y = tracks[b].channelIndex;
            const bool xy = wave::channelIndexBefore(x, y);
            require(!(xy && wave::channelIndexBefore(y, x)), "CHANNEL_INDEX order both ways");
            for (std::size_t c = 0; c < ordered && xy; ++c) {
                const std::string& z = tracks[c].channelIndex;
                require(!wave::channelIndexBefore(y, z) || wave::channelIndexBefore(x, z),
                        "CHANNEL_INDEX order not transitive");
            }
        }
    }
}

// What became of one input.
struct WaveOutcome {
    bool accepted = false;
    std::string error;  // the FormatError message when rejected
};

inline WaveOutcome checkWave(std::span<const std::uint8_t> bytes) {
    const std::uint64_t fileSize = bytes.size();
    checkIxmlFields(bytes);
    checkTrackListRewrite(bytes);
    checkTrackListDocument(bytes);

    // The walker alone, through a source that watches its reads.
    CheckedSource source(bytes);
    std::optional<wave::FileLayout> layout;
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
        loaded = support::fromBytes("fuzz.wav", copy);
    } catch (const wave::FormatError& e) {
        require(!layout && error == e.what(),
                "support::fromBytes and readLayout disagree about this input");
    }
    if (!layout) {
        require(!loaded, "support::fromBytes accepts what readLayout rejects");
        return {false, error};
    }
    require(loaded.has_value(), "support::fromBytes rejects what readLayout accepts");

    const wave::FileLayout& found = *layout;
    const wave::FileLayout& header = found;
    const std::uint64_t dataOffset = found.data.offset;
    const std::uint64_t dataSize = found.data.length;
    require(dataOffset >= 44, "the samples start at " + std::to_string(dataOffset) +
                                  ", inside the smallest possible header");
    require(dataOffset <= fileSize && dataSize <= fileSize - dataOffset,
            "the samples [" + std::to_string(dataOffset) + ", +" + std::to_string(dataSize) +
                ") lie outside a " + std::to_string(fileSize) + "-byte file");
    // Of the samples, the walker reads only the three bytes where an ID3v1 tag would start, and
    // the bytes at the declared end of samples that run on past it, as far as it looks for zero
    // bytes that pad a block.
    const wave::SampleExtent& extent = header.findings.data;
    const std::uint64_t runsOnFrom = dataOffset + extent.declared;
    for (const CheckedSource::Read& read : source.reads) {
        const bool overlaps =
            read.offset < dataOffset + dataSize && dataOffset < read.offset + read.length;
        const bool tagCheck = fileSize >= 128 && read.offset == fileSize - 128 && read.length == 3;
        const bool runOnCheck = extent.kind == wave::SampleExtent::Kind::runsOn &&
                                read.offset >= runsOnFrom &&
                                read.offset + read.length <= runsOnFrom + 1 + 4096;
        if (overlaps && !tagCheck && !runOnCheck)
            throw CheckFailure("the walker read sample bytes at " + std::to_string(read.offset));
    }
    const std::optional<wave::SourceRange> fmtBody =
        support::firstBody(found, wave::fourCC("fmt "));
    require(fmtBody ? fmtBody->length >= 16 : found.chunks.notRecorded > 0,
            "an accepted fmt chunk is shorter than 16 bytes");
    // The extra format bytes kept are as many as their size field (fmt body bytes 16-17) counts:
    // none for PCM or a body without that field.
    if (fmtBody) {
        const auto at = static_cast<std::size_t>(fmtBody->offset);
        const bool counted = header.format.formatTag != 1 && fmtBody->length >= 18;
        const std::size_t declared =
            counted ? std::size_t{bytes[at + 16]} | std::size_t{bytes[at + 17]} << 8 : 0;
        require(header.format.extra.size() == declared,
                "the extra format bytes do not match their declared count");
    }
    const std::uint16_t tag = header.format.formatTag;
    if (tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE) {
        require(header.format.channels != 0 && header.format.blockAlign != 0,
                "a PCM-family format with 0 channels or a block alignment of 0 was accepted");
    }
    if (tag == 0xFFFE)
        require(header.format.extra.size() >= 22, "an extensible format with a short extension");

    const wave::WaveFile& a = *loaded;
    require(sameFormat(a.format, header.format) && a.format.extra == header.format.extra &&
                a.fact.chunkSize == header.fact.chunkSize &&
                a.fact.sampleLength == header.fact.sampleLength,
            "support::fromBytes and readLayout read different headers");
    const std::vector<std::uint8_t> samples = sampleBytes(a);
    require(samples.size() == dataSize,
            "the recording holds another amount of samples than the layout says");
    require(std::equal(samples.begin(), samples.end(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(dataOffset)),
            "the recording's samples are not the file's bytes at the data offset");

    checkChunkList(bytes, found);
    for (const wave::RecordingChunk& chunk : found.chunks.list)
        checkChunkRange(chunk.body.front(), found, fileSize, wave::quoted(chunk.id));
    const auto sameChunks = [](const wave::RecordingChunks& x0, const wave::RecordingChunks& y0) {
        return x0.notRecorded == y0.notRecorded && x0.list.size() == y0.list.size() &&
               std::equal(x0.list.begin(), x0.list.end(), y0.list.begin(),
                          [](const wave::RecordingChunk& x, const wave::RecordingChunk& y) {
                              return x.id == y.id && x.form == y.form &&
                                     x.afterSamples == y.afterSamples && x.body.size() == 1 &&
                                     y.body.size() == 1 &&
                                     x.body.front().offset == y.body.front().offset &&
                                     x.body.front().length == y.body.front().length;
                          });
    };
    require(sameChunks(a.chunks, found.chunks) && a.markers == header.markers &&
                a.lastPart.timeReference == header.recorder.timeReference &&
                a.bextVersion == header.recorder.bextVersion &&
                sameFindings(a.readFindings, header.findings) &&
                a.lastPart.ixml == header.recorder.ixmlTake,
            "support::fromBytes and readLayout read different metadata");
    const std::optional<wave::SourceRange> ixmlBody =
        support::firstBody(found, wave::fourCC("iXML"));
    const std::optional<wave::SourceRange> bextBody =
        support::firstBody(found, wave::fourCC("bext"));
    // The iXML fields are those of the first iXML chunk, or none.
    const auto ixmlDocument = [&] {
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(ixmlBody->length, wave::ixmlScanLimit));
        return std::string_view(reinterpret_cast<const char*>(bytes.data() + ixmlBody->offset),
                                length);
    };
    const wave::IxmlTake ixmlTake =
        ixmlBody ? wave::ixmlTakeOf(wave::readIxmlFields(ixmlDocument())) : wave::IxmlTake{};
    require(header.recorder.ixmlTake == ixmlTake,
            "the iXML fields are not the ones its chunk gives");
    // The TimeReference and version are the bext body's bytes 338 to 347, where it holds them.
    if (bextBody) {
        const auto field = [&](std::uint64_t at, std::size_t size) -> std::optional<std::uint64_t> {
            if (bextBody->length < at + size)
                return std::nullopt;
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < size; ++i)
                value |= std::uint64_t{bytes[static_cast<std::size_t>(bextBody->offset + at + i)]}
                         << (8 * i);
            return value;
        };
        require(header.recorder.timeReference == field(338, 8) &&
                    header.recorder.bextVersion == field(346, 2).value_or(0),
                "the bext TimeReference or version is not the bytes that hold it");
    } else {
        require(!header.recorder.timeReference && header.recorder.bextVersion == 0,
                "a TimeReference or bext version without a bext chunk");
    }
    const bool pcm = header.format.isPcmFamily();
    require(a.lastPart.frames == (pcm ? dataSize / header.format.blockAlign : 0),
            "a recording's part timing is not its TimeReference and frames");
    // A data size of 0 under a RIFF size that gives no end is an unfinished recording, unless its
    // size wrapped past 4 GiB.
    const std::uint64_t riffEnd = std::uint64_t{header.riff.chunkSize} + 8;
    const bool plainRiff = header.riff.chunkId == wave::fourCC("RIFF");
    const std::uint64_t end =
        fileSize - (endsInTag(bytes) && fileSize - 128 >= dataOffset ? 128 : 0);
    const bool riffGivesNoEnd =
        riffEnd <= dataOffset || header.riff.chunkSize == 0xFFFFFFFF || riffEnd > fileSize;
    // An ID3v1 tag at the end is no part of its samples; with nothing before it there are none.
    if (plainRiff && dataSizeField(bytes, header) == 0 && riffGivesNoEnd && dataOffset < end &&
        end - dataOffset < (std::uint64_t{1} << 32)) {
        require(header.findings.data.kind == wave::SampleExtent::Kind::unfinished,
                "a recording with no data size and a RIFF size that gives no end was not taken "
                "as unfinished");
    }
    checkFindings(bytes, found);
    checkMarkers(header.markers);
    checkWalkPastSamples(bytes, found);
    checkSeamArithmetic(bytes);

    // Saving writes a header that reads back to the same recording.
    checkRoundTrip(a, samples, a.lastPart.timeReference, false);
    checkRoundTrip(a, samples, a.lastPart.timeReference, true);

    // Joined with itself, and with a copy that starts elsewhere on the day's timeline: whole
    // blocks of the left copy, then all of the right one.
    std::optional<wave::WaveFile> other;
    if (const auto moved = withOtherTimeReference(bytes, found)) {
        try {
            other = support::fromBytes("fuzz.wav", *moved);
        } catch (const wave::FormatError& e) {
            throw CheckFailure(
                std::string("a changed bext TimeReference makes the file unreadable: ") + e.what());
        }
    }
    for (const wave::WaveFile* right :
         {&a, other ? &*other : static_cast<const wave::WaveFile*>(nullptr)}) {
        if (right == nullptr)
            continue;
        std::optional<wave::WaveFile> joined = a;
        wave::JoinFindings joinFound;
        try {
            joinFound = joined->append(wave::WaveFile(*right));
        } catch (const wave::JoinError&) {
            require(right == &a, "a changed bext TimeReference makes the file unjoinable");
            continue;
        }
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
        checkJoinedMarkers(*joined, joinFound, a, *right, leftSize, ixmlTake);
        require(joined->samplesAppended == !samples.empty() &&
                    joined->ownSamplesCut == (leftSize != samples.size()),
                "joining did not note whether later samples were appended or its own cut");
        checkRoundTrip(*joined, both, a.lastPart.timeReference, false);
    }
    return {true, {}};
}

}  // namespace fuzzcheck
