// The cue points of a saved file with their labels, as the tests of joins that mark places
// compare them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/ReadInMemory.h"
#include "support/WavBuilder.h"
#include "wave/WaveFile.h"

namespace support {

// A cue point of a saved file: its position and the body of its labl as the file holds it (its
// NUL too); empty when it has none.
struct Marked {
    std::uint32_t position;
    std::string label;
    bool operator==(const Marked&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Marked& marked) {
    return os << "{" << marked.position << ", \"" << marked.label << "\"}";
}

// The cue points of file in order, each with its label; every text of the file must be a labl.
inline std::vector<Marked> markedIn(const Bytes& file) {
    const wave::WaveFile wave = support::fromBytes("out.wav", file);
    std::vector<Marked> out;
    for (const wave::CuePoint& point : wave.markers.points) out.push_back({point.position, ""});
    for (const wave::CueText& text : wave.markers.texts) {
        EXPECT_EQ(text.kind, wave::fourCC("labl"));
        out.at(text.point).label = text.body;
    }
    return out;
}

}  // namespace support
