// Builds WAV file images in code for tests: well-formed ones and deliberately broken ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wave/Records.h"

namespace support {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putU64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putId(Bytes& out, const std::string& id) {
    out.insert(out.end(), id.begin(), id.end());
}

inline std::uint32_t getU32(const Bytes& in, std::size_t at) {
    return std::uint32_t{in.at(at)} | std::uint32_t{in.at(at + 1)} << 8 |
           std::uint32_t{in.at(at + 2)} << 16 | std::uint32_t{in.at(at + 3)} << 24;
}

inline std::uint64_t getU64(const Bytes& in, std::size_t at) {
    return getU32(in, at) | std::uint64_t{getU32(in, at + 4)} << 32;
}

// The characters of s as bytes.
inline Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// n letters, each differing from its neighbours ("abc...zab..." from first on), so that a cut or a
// shift in the wrong place shows.
inline std::string text(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
    return s;
}

// Deterministic, position-dependent sample bytes: a shifted or dropped byte shows.
inline Bytes samples(std::size_t count, std::uint32_t seed = 1) {
    Bytes out(count);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

// The fields of a format chunk. blockAlign and avgBytesPerSec default to what PCM implies.
struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> blockAlign;
    std::optional<std::uint32_t> avgBytesPerSec;
    // Written after the 16 common bytes as cbSize + these bytes when set (tag 1 included).
    std::optional<Bytes> extra;

    std::uint16_t align() const {
        return blockAlign ? *blockAlign : static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    }

    Bytes body() const {
        Bytes out;
        putU16(out, tag);
        putU16(out, channels);
        putU32(out, rate);
        putU32(out, avgBytesPerSec ? *avgBytesPerSec : rate * align());
        putU16(out, align());
        putU16(out, bits);
        if (extra) {
            putU16(out, static_cast<std::uint32_t>(extra->size()));
            out.insert(out.end(), extra->begin(), extra->end());
        }
        return out;
    }
};

// The 22 extension bytes of WAVE_FORMAT_EXTENSIBLE for a sub-format tag (1 PCM, 3 float).
inline Bytes extensibleExtra(std::uint16_t validBits, std::uint32_t channelMask,
                             std::uint16_t subFormat = 1) {
    Bytes out;
    putU16(out, validBits);
    putU32(out, channelMask);
    putU16(out, subFormat);
    const std::uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.insert(out.end(), std::begin(tail), std::end(tail));
    return out;
}

// A cue point as a cue chunk holds it.
struct Cue {
    std::uint32_t id = 0;
    std::uint32_t position = 0;
    std::uint32_t sampleOffset = 0;
    std::uint32_t blockStart = 0;
    std::string chunk = "data";
    std::uint32_t chunkStart = 0;
};

// The body of a cue chunk; count overrides the number of points it declares.
inline Bytes cueBody(const std::vector<Cue>& points,
                     std::optional<std::uint32_t> count = std::nullopt) {
    Bytes out;
    putU32(out, count ? *count : static_cast<std::uint32_t>(points.size()));
    for (const Cue& cue : points) {
        putU32(out, cue.id);
        putU32(out, cue.position);
        putId(out, cue.chunk);
        putU32(out, cue.chunkStart);
        putU32(out, cue.blockStart);
        putU32(out, cue.sampleOffset);
    }
    return out;
}

// A chunk on its own (a sub-chunk of a list, or one to place after a file): id, size (the body's
// length unless given), body, and a pad byte after an odd body unless pad is false.
inline Bytes chunkBytes(const std::string& id, const Bytes& body,
                        std::optional<std::uint32_t> declared = std::nullopt, bool pad = true) {
    Bytes out;
    putId(out, id);
    putU32(out, declared ? *declared : static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad)
        out.insert(out.end(), wave::paddedSize(body.size()) - body.size(), 0);
    return out;
}

// A labl or note sub-chunk: the cue point id and the text with its NUL.
inline Bytes cueLabel(const std::string& kind, std::uint32_t id, const std::string& text) {
    Bytes body(4 + text.size() + 1, 0);
    for (int i = 0; i < 4; ++i)
        body[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
    std::copy(text.begin(), text.end(), body.begin() + 4);
    return chunkBytes(kind, body);
}

// An ltxt sub-chunk: a region of sampleLength frames ("rgn "), code page 1252, then the text.
inline Bytes cueRegion(std::uint32_t id, std::uint32_t sampleLength, const std::string& text) {
    Bytes body;
    putU32(body, id);
    putU32(body, sampleLength);
    putId(body, "rgn ");
    putU16(body, 1);
    putU16(body, 9);
    putU16(body, 1);
    putU16(body, 1252);
    putId(body, text);
    body.push_back(0);
    return chunkBytes("ltxt", body);
}

// The body of a LIST chunk of form type adtl holding the given sub-chunks.
inline Bytes adtlBody(std::initializer_list<Bytes> subChunks) {
    Bytes out;
    putId(out, "adtl");
    for (const Bytes& sub : subChunks) out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

// A bext chunk body as EBU Tech 3285 lays it out: a description, the TimeReference (samples since
// midnight) at byte 338, the version at 346, the five loudness values from 412 (version 2 on),
// then a coding history; size bytes in all (602 is the fixed part alone).
inline Bytes bextBody(std::uint64_t timeReference, std::uint16_t version = 1,
                      std::size_t size = 602) {
    Bytes out(std::max<std::size_t>(size, 602), 0);
    const std::string description = "Scene 12 take 3";
    std::copy(description.begin(), description.end(), out.begin());
    for (int i = 0; i < 8; ++i)
        out[338 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(timeReference >> (8 * i));
    out[346] = static_cast<std::uint8_t>(version);
    out[347] = static_cast<std::uint8_t>(version >> 8);
    // Loudness as a meter gives it: -23.00 LUFS, 6.50 LU, -1.00 dBTP, -18.00, -20.00 LUFS.
    const std::int16_t loudness[] = {-2300, 650, -100, -1800, -2000};
    for (int i = 0; i < 5; ++i) {
        const auto value = static_cast<std::uint16_t>(loudness[i]);
        out[412 + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        out[413 + 2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> 8);
    }
    const std::string history = "A=PCM,F=48000,W=16,M=stereo,T=Recorder\r\n";
    for (std::size_t i = 0; i < history.size() && 602 + i < out.size(); ++i)
        out[602 + i] = static_cast<std::uint8_t>(history[i]);
    out.resize(size);
    return out;
}

// A ds64 chunk body (of an RF64 or BW64 file): the RIFF size, the data size and the sample count
// in 64 bits, and an empty table of other chunks' sizes.
inline Bytes ds64Body(std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t sampleCount) {
    Bytes out;
    putU64(out, riffSize);
    putU64(out, dataSize);
    putU64(out, sampleCount);
    putU32(out, 0);
    return out;
}

// An iXML chunk body as a field recorder writes it: the scene and take (each left out when empty),
// when familyUid is given the file set of the channel files recorded with this one, and its one
// track (CHANNEL_INDEX channelIndex, NAME trackName).
inline Bytes ixmlBody(const std::string& scene, const std::string& take,
                      const std::string& familyUid = "", const std::string& fileSetIndex = "",
                      const std::string& channelIndex = "1",
                      const std::string& trackName = "Boom") {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n"
        "<IXML_VERSION>1.61</IXML_VERSION>\r\n<PROJECT>Harbour</PROJECT>\r\n";
    if (!scene.empty())
        xml += "<SCENE>" + scene + "</SCENE>\r\n";
    if (!take.empty())
        xml += "<TAKE>" + take + "</TAKE>\r\n";
    xml += "<TAKE_TYPE>DEFAULT</TAKE_TYPE>\r\n<NOTE></NOTE>\r\n";
    if (!familyUid.empty()) {
        xml += "<FILE_SET>\r\n<TOTAL_FILES>2</TOTAL_FILES>\r\n<FAMILY_UID>" + familyUid +
               "</FAMILY_UID>\r\n<FAMILY_NAME>" + scene + "-" + take +
               "</FAMILY_NAME>\r\n<FILE_SET_INDEX>" + fileSetIndex +
               "</FILE_SET_INDEX>\r\n</FILE_SET>\r\n";
    }
    xml += "<TRACK_LIST>\r\n<TRACK_COUNT>1</TRACK_COUNT>\r\n<TRACK>\r\n<CHANNEL_INDEX>" +
           channelIndex + "</CHANNEL_INDEX>\r\n<NAME>" + trackName +
           "</NAME>\r\n</TRACK>\r\n</TRACK_LIST>\r\n</BWFXML>\r\n";
    return asBytes(xml);
}

class WavBuilder {
public:
    // The first four bytes; "RIFF" unless changed. riffSize overrides the computed size.
    WavBuilder& form(const std::string& id) {
        formId_ = id;
        return *this;
    }
    WavBuilder& riffSize(std::uint32_t size) {
        riffSize_ = size;
        return *this;
    }
    // Any chunk: id, body, and the size field (the body's length unless given). A pad byte
    // follows an odd body unless pad is false.
    WavBuilder& chunk(const std::string& id, const Bytes& body,
                      std::optional<std::uint32_t> declared = std::nullopt, bool pad = true) {
        return raw(chunkBytes(id, body, declared, pad));
    }
    WavBuilder& fmt(const Format& format) { return chunk("fmt ", format.body()); }
    WavBuilder& fact(std::uint32_t sampleLength) {
        Bytes body;
        putU32(body, sampleLength);
        return chunk("fact", body);
    }
    WavBuilder& data(const Bytes& sampleBytes, std::optional<std::uint32_t> declared = std::nullopt,
                     bool pad = true) {
        return chunk("data", sampleBytes, declared, pad);
    }
    // Bytes placed as they are, with no chunk header.
    WavBuilder& raw(const Bytes& bytes) {
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Bytes bytes() const {
        Bytes out;
        putId(out, formId_);
        putU32(out, riffSize_ ? *riffSize_ : static_cast<std::uint32_t>(4 + body_.size()));
        putId(out, "WAVE");
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    std::string formId_ = "RIFF";
    std::optional<std::uint32_t> riffSize_;
    Bytes body_;
};

// A LIST/INFO chunk body as ffmpeg writes it (26 bytes): an ISFT string naming the software.
inline Bytes ffmpegInfoList() {
    Bytes body = asBytes("INFOISFT");
    putU32(body, 14);
    const Bytes software = asBytes(std::string("Lavf59.27.100") + '\0');
    body.insert(body.end(), software.begin(), software.end());
    return body;
}

// A canonical 44-byte-header PCM file.
inline Bytes pcmWave(const Bytes& sampleBytes, const Format& format = {}) {
    return WavBuilder().fmt(format).data(sampleBytes).bytes();
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace support
