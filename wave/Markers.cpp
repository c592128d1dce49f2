/*
 * Turns the bodies of cue and adtl chunks into a Markers table, edits such tables and writes them
 * back as chunk bodies. The two parsers return entries that still carry the file's ids;
 * linkMarkers swaps those for indexes into points, which the later steps use unchecked. Whatever
 * drops or joins points first settles where each one lands, then has appendTexts renumber the
 * texts by that map. The two encoders derive ids from table order on their own, so they agree only
 * when given the same table.
 */
#include "wave/Markers.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "wave/LittleEndian.h"
#include "wave/Records.h"

namespace wave {

namespace {

constexpr std::size_t cuePointSize = 24;
constexpr std::uint64_t maxChunkSize = 0xFFFFFFFF;

// The bytes each kind of text holds before its variable part: the cue point id, and for ltxt the
// sample length, purpose, country, language, dialect and code page.
std::optional<std::size_t> fixedSizeOf(const FourCC& kind) {
    if (kind == fourCC("labl") || kind == fourCC("note"))
        return 4;
    if (kind == fourCC("ltxt"))
        return 20;
    return std::nullopt;
}

// The bytes a text takes in an adtl list: its sub-chunk header, the cue point id, its body and the
// pad byte.
std::uint64_t listedSize(const CueText& text) {
    return 8 + paddedSize(4 + text.body.size());
}

std::uint64_t cueChunkSize(std::size_t points) {
    // Widened before the product, so it cannot wrap where size_t has 32 bits. The 4 is the point
    // count: two points take 4 + 48 = 52 bytes.
    return 4 + std::uint64_t{cuePointSize} * points;
}

std::uint64_t adtlListSize(const std::vector<CueText>& texts) {
    std::uint64_t size = 4;
    for (const CueText& text : texts) size += listedSize(text);
    return size;
}

// In a list of new indexes, a point that was dropped.
constexpr std::uint32_t droppedPoint = std::numeric_limits<std::uint32_t>::max();

// Appends the texts of from whose points were kept, each naming its point's new index.
void appendTexts(std::vector<CueText>& into, const std::vector<CueText>& from,
                 const std::vector<std::uint32_t>& newIndex) {
    // newIndex needs an entry for every point that from's texts name, and into must be a different
    // vector, since push_back may move the elements being walked.
    for (const CueText& text : from) {
        if (newIndex[text.point] == droppedPoint)
            continue;
        into.push_back(text);
        into.back().point = newIndex[text.point];
    }
}

std::vector<std::uint8_t> reserved(std::uint64_t size, const char* what) {
    // Checked ahead of the allocation. The encoders' casts to 32 bits lean on it too: a body
    // within this bound has no count or sub-chunk size above it.
    if (size > maxChunkSize)
        throw std::length_error(std::string(what) + " would pass 4 GiB");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    return out;
}

}  // namespace

std::optional<std::vector<CueEntry>> parseCueChunk(std::span<const std::uint8_t> body) {
    if (body.size() < 4)
        return std::nullopt;
    const std::uint32_t count = u32At(body.data());
    // Dividing avoids a product that could overflow, and bounds the allocation below by the bytes
    // really present: a 52-byte body has room for (52 - 4) / 24 = 2 points, so a count of 3 is
    // refused.
    if (count > (body.size() - 4) / cuePointSize)
        return std::nullopt;
    std::vector<CueEntry> entries(count);
    const std::uint8_t* p = body.data() + 4;
    for (CueEntry& entry : entries) {
        entry.id = u32At(p);
        entry.point.position = u32At(p + 4);
        entry.point.chunkId = idAt(p + 8);
        entry.point.chunkStart = u32At(p + 12);
        entry.point.blockStart = u32At(p + 16);
        entry.point.sampleOffset = u32At(p + 20);
        p += cuePointSize;
    }
    return entries;
}

std::optional<std::vector<CueTextEntry>> parseAdtlList(std::span<const std::uint8_t> body) {
    if (body.size() < 4 || idAt(body.data()) != fourCC("adtl"))
        return std::nullopt;
    std::vector<CueTextEntry> texts;
    std::size_t at = 4;
    // The last sub-chunk may lack its pad byte; each step moves on by at least 8 bytes.
    while (at < body.size()) {
        // A tail too short for a sub-chunk header makes the whole list malformed; it is not
        // skipped.
        if (body.size() - at < 8)
            return std::nullopt;
        const FourCC kind = idAt(body.data() + at);
        const std::uint32_t size = u32At(body.data() + at + 4);
        const std::size_t payload = at + 8;
        // Compared with what remains, not as payload + size, which could wrap. The check above
        // keeps payload within the body.
        if (size > body.size() - payload)
            return std::nullopt;
        if (const auto fixed = fixedSizeOf(kind)) {
            if (size < *fixed)
                return std::nullopt;
            // Only the id is cut off, so an ltxt keeps its other fixed fields in the body. A labl
            // of size 7 gives 3 bytes. The point stays 0 until linkMarkers sets it.
            const auto text = body.subspan(payload + 4, size - 4);
            texts.push_back({u32At(body.data() + payload),
                             CueText{kind, 0, std::string(text.begin(), text.end())}});
        }
        at = payload + static_cast<std::size_t>(paddedSize(size));
    }
    return texts;
}

Markers linkMarkers(std::vector<CueEntry> entries, std::vector<CueTextEntry> texts) {
    // (id, index) sorted: the first entry of an id is the point with the lowest index.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byId;
    byId.reserve(entries.size());
    Markers markers;
    markers.points.reserve(entries.size());
    for (const CueEntry& entry : entries) {
        byId.emplace_back(entry.id, static_cast<std::uint32_t>(markers.points.size()));
        markers.points.push_back(entry.point);
    }
    std::sort(byId.begin(), byId.end());
    for (CueTextEntry& entry : texts) {
        // Index 0 sorts lowest, so the search lands on the first pair of that id. Ids 5, 3, 5 sort
        // to (3,1), (5,0), (5,2), and looking up 5 finds point 0; looking up 4 also lands on
        // (5,0), hence the id test that follows.
        const auto found = std::lower_bound(byId.begin(), byId.end(),
                                            std::pair<std::uint32_t, std::uint32_t>{entry.id, 0});
        if (found == byId.end() || found->first != entry.id)
            continue;
        entry.text.point = found->second;
        markers.texts.push_back(std::move(entry.text));
    }
    return markers;
}

PointsLeftOut appendMoved(Markers& into, const Markers& from, std::uint64_t frames,
                          std::uint64_t ownFrames) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    PointsLeftOut leftOut;
    if (from.points.empty())
        return leftOut;
    // The adtl bytes that each of from's points brings with its texts.
    std::vector<std::uint64_t> textBytes(from.points.size(), 0);
    for (const CueText& text : from.texts) textBytes[text.point] += listedSize(text);
    std::uint64_t adtlSize = adtlListSize(into.texts);
    // Where each of from's points lands in into, or dropped.
    std::vector<std::uint32_t> newIndex(from.points.size(), droppedPoint);
    for (std::size_t i = 0; i < from.points.size(); ++i) {
        CuePoint point = from.points[i];
        // A point exactly at the end is kept: with ownFrames 100, position 100 stays and 101 goes.
        if (point.position > ownFrames || point.sampleOffset > ownFrames) {
            ++leftOut.pastEnd;
            continue;
        }
        // frames is tested first so that limit - frames cannot wrap. With frames 4294967000,
        // position 295 still fits and 296 does not.
        if (frames > limit || point.position > limit - frames ||
            point.sampleOffset > limit - frames) {
            ++leftOut.pastReach;
            continue;
        }
        // Past the bound the table stops growing, so that it reads back whole.
        if (leftOut.noRoom > 0 || cueChunkSize(into.points.size() + 1) > maxMarkerChunkSize ||
            adtlSize + textBytes[i] > maxMarkerChunkSize) {
            ++leftOut.noRoom;
            continue;
        }
        // The texts themselves are appended only after the loop, so this running total stands in
        // for them.
        adtlSize += textBytes[i];
        point.position += static_cast<std::uint32_t>(frames);
        point.sampleOffset += static_cast<std::uint32_t>(frames);
        newIndex[i] = static_cast<std::uint32_t>(into.points.size());
        into.points.push_back(point);
    }
    // Waits for the whole map, because texts need not follow the order of their points.
    appendTexts(into.texts, from.texts, newIndex);
    return leftOut;
}

std::size_t dropPointsPast(Markers& markers, std::uint64_t frames) {
    const auto isPast = [frames](const CuePoint& point) {
        return point.position > frames || point.sampleOffset > frames;
    };
    // Counting first leaves a table with nothing to drop untouched, with no copying.
    const auto past = static_cast<std::size_t>(
        std::count_if(markers.points.begin(), markers.points.end(), isPast));
    if (past == 0)
        return 0;
    std::vector<std::uint32_t> newIndex(markers.points.size(), droppedPoint);
    std::vector<CuePoint> points;
    for (std::size_t i = 0; i < markers.points.size(); ++i) {
        if (isPast(markers.points[i]))
            continue;
        newIndex[i] = static_cast<std::uint32_t>(points.size());
        points.push_back(markers.points[i]);
    }
    std::vector<CueText> texts;
    appendTexts(texts, markers.texts, newIndex);
    // Replaced only once both new tables are complete, so an exception while building them leaves
    // markers as it was.
    markers.points = std::move(points);
    markers.texts = std::move(texts);
    return past;
}

std::size_t dropPointsBefore(Markers& markers, std::uint64_t frames) {
    if (frames == 0)
        return 0;
    std::vector<std::uint32_t> newIndex(markers.points.size(), droppedPoint);
    std::vector<CuePoint> points;
    for (std::size_t i = 0; i < markers.points.size(); ++i) {
        CuePoint point = markers.points[i];
        // Position alone decides. For a point that stays, frames is no greater than a 32-bit
        // position, so the cast and subtraction below lose nothing.
        if (point.position < frames)
            continue;
        point.position -= static_cast<std::uint32_t>(frames);
        // The offset may be smaller than the position: with frames 100, position 150 and offset 30
        // become 50 and 0.
        point.sampleOffset -=
            static_cast<std::uint32_t>(std::min<std::uint64_t>(point.sampleOffset, frames));
        newIndex[i] = static_cast<std::uint32_t>(points.size());
        points.push_back(point);
    }
    const std::size_t dropped = markers.points.size() - points.size();
    std::vector<CueText> texts;
    appendTexts(texts, markers.texts, newIndex);
    markers.points = std::move(points);
    markers.texts = std::move(texts);
    return dropped;
}

void PlaceLabels::add(std::uint64_t frame, const std::string& label) {
    // Only the latest place is compared, so labels must arrive in frame order; frames 10, 20, 10
    // would make three places.
    if (!places_.empty() && places_.back().frame == frame) {
        places_.back().label += "; " + label;
        return;
    }
    places_.push_back(Place{frame, label});
}

Markers PlaceLabels::markers() const {
    Markers markers;
    for (const Place& place : places_) {
        if (place.frame > std::numeric_limits<std::uint32_t>::max())
            continue;
        const auto frame = static_cast<std::uint32_t>(place.frame);
        CuePoint point;
        point.position = frame;
        point.sampleOffset = frame;
        // Uses the size before the point is pushed, which is the index that point gets; skipped
        // places leave no gap. The NUL is counted in the body.
        markers.texts.push_back(CueText{
            fourCC("labl"), static_cast<std::uint32_t>(markers.points.size()), place.label + '\0'});
        markers.points.push_back(point);
    }
    return markers;
}

std::size_t PlaceLabels::pastReach() const {
    return static_cast<std::size_t>(
        std::count_if(places_.begin(), places_.end(), [](const Place& place) {
            // The same bound as in markers(), so the count matches what that leaves out.
            return place.frame > std::numeric_limits<std::uint32_t>::max();
        }));
}

std::optional<std::vector<std::uint8_t>> encodeCueChunk(const Markers& markers) {
    if (markers.points.empty())
        return std::nullopt;
    std::vector<std::uint8_t> out = reserved(cueChunkSize(markers.points.size()), "the cue chunk");
    appendU32(out, static_cast<std::uint32_t>(markers.points.size()));
    std::uint32_t id = 0;
    for (const CuePoint& point : markers.points) {
        // Incremented before use: the point at index 0 gets id 1, as encodeAdtlList assumes.
        appendU32(out, ++id);
        appendU32(out, point.position);
        appendId(out, point.chunkId);
        appendU32(out, point.chunkStart);
        appendU32(out, point.blockStart);
        appendU32(out, point.sampleOffset);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeAdtlList(const Markers& markers) {
    if (markers.texts.empty())
        return std::nullopt;
    std::vector<std::uint8_t> out = reserved(adtlListSize(markers.texts), "the adtl list");
    appendId(out, fourCC("adtl"));
    for (const CueText& text : markers.texts) {
        // Covers the id and body but neither header nor pad byte: a 3-byte body is written with
        // size 7, then one zero byte.
        const std::uint64_t subSize = 4 + text.body.size();
        appendId(out, text.kind);
        appendU32(out, static_cast<std::uint32_t>(subSize));
        appendU32(out, text.point + 1);
        out.insert(out.end(), text.body.begin(), text.body.end());
        out.insert(out.end(), paddedSize(subSize) - subSize, 0);
    }
    return out;
}

}  // namespace wave
