// Cue points and their labels: the "cue " chunk and the "LIST"/"adtl" list of a WAV file, read,
// joined and written again.
//
// In memory a label names its cue point by position in the table, not by the id the file gave:
// ids are renumbered 1, 2, 3, ... in table order whenever the table is written, so joining
// tables never has to rewrite (or re-check) the ids of the points already there.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wave/Records.h"

namespace wave {

// One cue point less its id: the other five fields of its 24 bytes in a cue chunk.
struct CuePoint {
    std::uint32_t position = 0;       // dwPosition: the sample frame in play order
    FourCC chunkId = fourCC("data");  // fccChunk: the chunk the point lies in
    std::uint32_t chunkStart = 0;     // dwChunkStart
    std::uint32_t blockStart = 0;     // dwBlockStart: byte offset of the block holding it
    std::uint32_t sampleOffset = 0;   // dwSampleOffset: the sample frame from that block

    bool operator==(const CuePoint&) const = default;
};

// A "labl", "note" or "ltxt" sub-chunk of an adtl list.
struct CueText {
    FourCC kind = fourCC("labl");
    std::uint32_t point = 0;  // index of its cue point in Markers::points
    // The sub-chunk's bytes after the cue point id, as read: for labl and note a text with its
    // terminating NUL; for ltxt the sample length, purpose, country, language, dialect and code
    // page fields, then the text.
    std::string body;

    bool operator==(const CueText&) const = default;
};

// A recording's cue points in table order, and the texts that name them in list order.
// Every text's point is an index into points.
struct Markers {
    std::vector<CuePoint> points;
    std::vector<CueText> texts;

    bool empty() const { return points.empty() && texts.empty(); }
    bool operator==(const Markers&) const = default;
};

// A cue point or text as its chunk holds it, with the id that ties the two together.
struct CueEntry {
    std::uint32_t id = 0;
    CuePoint point;
};

struct CueTextEntry {
    std::uint32_t id = 0;
    CueText text;  // its point not yet known
};

// Cue and adtl chunks are read only up to this size: a recording's markers never cost more
// memory than that, whatever its chunk sizes claim. A joined table is held to it too.
inline constexpr std::uint64_t maxMarkerChunkSize = 1024 * 1024;

// The points of a cue chunk body, or nothing when it is malformed: shorter than its count, or
// than the count's own 4 bytes. Bytes after the table are ignored.
std::optional<std::vector<CueEntry>> parseCueChunk(std::span<const std::uint8_t> body);

// The labl, note and ltxt sub-chunks of a LIST body (the form type "adtl" included), or nothing
// when a sub-chunk runs past the list or is too short for its fixed fields. Other sub-chunks are
// skipped.
std::optional<std::vector<CueTextEntry>> parseAdtlList(std::span<const std::uint8_t> body);

// Ties texts to points by id. When several points share an id, its texts name the first of
// them; a text whose id names no point is dropped. Points and texts keep their order.
Markers linkMarkers(std::vector<CueEntry> entries, std::vector<CueTextEntry> texts);

// The points of a table that appendMoved left out, by why.
struct PointsLeftOut {
    std::size_t pastEnd = 0;    // past the end of their own recording's samples
    std::size_t pastReach = 0;  // their moved place would not fit in 32 bits
    std::size_t noRoom = 0;     // the table was full
    std::size_t total() const { return pastEnd + pastReach + noRoom; }
    bool operator==(const PointsLeftOut&) const = default;
};

// Appends from's points with dwPosition and dwSampleOffset moved on by frames, and their texts.
// A point past the end of from's own samples (either value greater than ownFrames) is dropped,
// and so is one whose moved values would not fit in 32 bits, each with its texts. The table
// stops growing where its cue chunk or adtl list would pass maxMarkerChunkSize: that point and
// every later one of from are dropped, so that a saved table is read back whole. Returns how many
// points were left out, and why.
PointsLeftOut appendMoved(Markers& into, const Markers& from, std::uint64_t frames,
                          std::uint64_t ownFrames = std::numeric_limits<std::uint64_t>::max());

// Drops the points that lie past frames (dwPosition or dwSampleOffset greater), with their texts;
// returns how many.
std::size_t dropPointsPast(Markers& markers, std::uint64_t frames);

// Drops the points that lie before frames (dwPosition less), with their texts, and moves the others
// back by frames (dwSampleOffset no further than to 0). Returns how many points were dropped.
std::size_t dropPointsBefore(Markers& markers, std::uint64_t frames);

// Labelled cue points that a join adds at the places it makes, given in the order of their frames.
// A label given for the frame of the one before it joins that one's label ("A; B"), so that each
// place has one point.
class PlaceLabels {
public:
    void add(std::uint64_t frame, const std::string& label);
    bool empty() const { return places_.empty(); }
    // One point per place, each with its labl text, in frame order; a place past the frames that
    // a 32-bit cue position can name is left out.
    Markers markers() const;
    // How many places markers() leaves out for lying past that frame.
    std::size_t pastReach() const;

private:
    struct Place {
        std::uint64_t frame;
        std::string label;
    };
    std::vector<Place> places_;
};

// The body of a "cue " chunk holding markers' points with ids 1, 2, 3, ..., or nothing when
// there are no points. Raises std::length_error when it would not fit a 32-bit chunk size.
std::optional<std::vector<std::uint8_t>> encodeCueChunk(const Markers& markers);

// The body of a "LIST" chunk of form type "adtl" holding markers' texts, each naming its point's
// id, each sub-chunk padded to an even size; nothing when there are no texts. Raises
// std::length_error when it would not fit a 32-bit chunk size.
std::optional<std::vector<std::uint8_t>> encodeAdtlList(const Markers& markers);

}  // namespace wave
