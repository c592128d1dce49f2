// Checks on a written WAV file that do not depend on which optional chunks the writer keeps: the
// RIFF size, every chunk's size and pad byte, the format fields and the sample bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace e2e {

struct ChunkInfo {
    std::string id;
    std::uint32_t size = 0;
    std::size_t payloadOffset = 0;
};

inline std::string idAt(const support::Bytes& file, std::size_t at) {
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Walks a RIFF/WAVE image. Fails unless the RIFF size is the file length - 8 and the chunks,
// each followed by a zero pad byte when odd, fill the rest of the file exactly.
inline testing::AssertionResult walkRiff(const support::Bytes& file,
                                         std::vector<ChunkInfo>& chunks) {
    chunks.clear();
    if (file.size() < 12)
        return testing::AssertionFailure() << "only " << file.size() << " bytes";
    if (idAt(file, 0) != "RIFF" || idAt(file, 8) != "WAVE") {
        return testing::AssertionFailure() << "starts \"" << idAt(file, 0) << "\"...\""
                                           << idAt(file, 8) << "\", not RIFF...WAVE";
    }
    if (support::getU32(file, 4) != file.size() - 8) {
        return testing::AssertionFailure() << "RIFF size " << support::getU32(file, 4)
                                           << ", file length - 8 is " << file.size() - 8;
    }
    std::size_t at = 12;
    while (at < file.size()) {
        if (file.size() - at < 8) {
            return testing::AssertionFailure() << "a partial chunk header at " << at;
        }
        ChunkInfo chunk{idAt(file, at), support::getU32(file, at + 4), at + 8};
        std::uint64_t end = std::uint64_t{chunk.payloadOffset} + chunk.size;
        if (end > file.size()) {
            return testing::AssertionFailure()
                   << "\"" << chunk.id << "\" chunk at " << at << " declares " << chunk.size
                   << " bytes, past the end of the file";
        }
        if (chunk.size % 2 == 1) {
            if (end == file.size() || file[end] != 0) {
                return testing::AssertionFailure() << "\"" << chunk.id << "\" chunk at " << at
                                                   << " has an odd size and no zero pad byte";
            }
            ++end;
        }
        chunks.push_back(chunk);
        at = static_cast<std::size_t>(end);
    }
    return testing::AssertionSuccess();
}

// The payload of the only chunk called id; nothing when there is none or more than one.
inline std::optional<support::Bytes> onlyChunk(const support::Bytes& file,
                                               const std::vector<ChunkInfo>& chunks,
                                               const std::string& id) {
    std::optional<support::Bytes> found;
    for (const auto& chunk : chunks) {
        if (chunk.id != id)
            continue;
        if (found)
            return std::nullopt;
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(chunk.payloadOffset);
        found = support::Bytes(begin, begin + chunk.size);
    }
    return found;
}

// Whether file is a well-formed WAV image holding exactly sampleBytes in format. The fmt chunk
// must carry the format's 16 common bytes and, where the format has extension bytes, exactly
// those; a format without them may be written with or without a zero cbSize.
inline testing::AssertionResult holdsSamples(const support::Bytes& file,
                                             const support::Format& format,
                                             const support::Bytes& sampleBytes) {
    std::vector<ChunkInfo> chunks;
    testing::AssertionResult walked = walkRiff(file, chunks);
    if (!walked)
        return walked;
    const auto fmt = onlyChunk(file, chunks, "fmt ");
    const auto data = onlyChunk(file, chunks, "data");
    if (!fmt || !data)
        return testing::AssertionFailure() << "not exactly one fmt and one data";
    std::size_t fmtIndex = 0;
    std::size_t dataIndex = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id == "fmt ")
            fmtIndex = i;
        if (chunks[i].id == "data")
            dataIndex = i;
    }
    if (dataIndex < fmtIndex)
        return testing::AssertionFailure() << "data comes before fmt";

    const support::Bytes body = format.body();
    const support::Bytes common(body.begin(), body.begin() + 16);
    bool fmtOk = false;
    if (format.extra && !format.extra->empty()) {
        fmtOk = *fmt == body;
    } else {
        fmtOk = *fmt == common || *fmt == support::concat({common, {0, 0}});
    }
    if (!fmtOk) {
        return testing::AssertionFailure()
               << "the fmt chunk (" << fmt->size() << " bytes) does not hold the entries' format";
    }
    testing::AssertionResult sameData = support::sameBytes(*data, sampleBytes);
    if (!sameData)
        return testing::AssertionFailure() << "the data chunk holds " << sameData.message();
    return testing::AssertionSuccess();
}

// The body of a WAV file's first chunk id; empty when there is none.
inline support::Bytes chunkOf(const support::Bytes& file, const std::string& id) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = support::getU32(file, at + 4);
        const auto body = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
        if (std::string(body - 8, body - 4) == id)
            return support::Bytes(body, body + size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// The cue points of a WAV file that a labl names: their positions and labels, in label order.
inline std::vector<std::pair<std::uint32_t, std::string>> labelledPoints(
    const support::Bytes& file) {
    const support::Bytes cue = chunkOf(file, "cue ");
    const support::Bytes list = chunkOf(file, "LIST");
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (std::size_t at = 4; at + 12 <= list.size();) {
        const std::uint32_t size = support::getU32(list, at + 4);
        const std::uint32_t id = support::getU32(list, at + 8);
        const std::string text(list.begin() + static_cast<std::ptrdiff_t>(at + 12),
                               list.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        for (std::size_t point = 4; point + 24 <= cue.size(); point += 24) {
            if (support::getU32(cue, point) == id)
                out.emplace_back(support::getU32(cue, point + 4), text.substr(0, text.find('\0')));
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

}  // namespace e2e
