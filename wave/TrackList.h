// The TRACK_LIST of an iXML document (the recorder's list of the file's channels: a TRACK each,
// with its input, its place in the file and its name), read and written by hand: a document of
// one BWFXML element is walked tag by tag, with comments, CDATA sections and processing
// instructions stepped over, and every other byte left as it stands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wave {

// One TRACK: its fields as the document's text has them (entities as written, the whitespace
// around them trimmed); empty where it gives none.
struct IxmlTrack {
    std::string channelIndex;     // CHANNEL_INDEX: the recorder's input
    std::string interleaveIndex;  // INTERLEAVE_INDEX: the channel in the file, from 1
    std::string name;             // NAME
    std::string function;         // FUNCTION
    bool operator==(const IxmlTrack&) const = default;
};

// A field longer than this is not read (its track gives none).
inline constexpr std::size_t trackFieldMaxBytes = 256;
// Only the first this many TRACK elements of a list are read.
inline constexpr std::size_t trackListMaxTracks = 4096;

// The TRACK elements of the first TRACK_LIST in the BWFXML element, in order; none when the
// document has none, or is not one whose tags hold together.
std::vector<IxmlTrack> readTrackList(std::string_view document);

// A document rewritten, or why it was not.
struct TrackListRewrite {
    std::optional<std::string> document;
    std::string problem;  // when there is no document: what stopped the walk
};

// document with its TRACK_LIST (the first child of BWFXML of that name; any later one goes) made
// to list tracks, in order: TRACK_COUNT, then one TRACK each with its CHANNEL_INDEX, an
// INTERLEAVE_INDEX counting from 1, its NAME, and its FUNCTION where it has one (the fields are
// written as given: XML text). Where the document has no TRACK_LIST the new one goes last in
// BWFXML. Every FILE_SET child of BWFXML is removed. Lines end as the document's first line does.
// Gives a problem instead when the document's tags do not hold together: no BWFXML element, a
// tag, comment or section not closed, an end tag that closes no open element, or elements nested
// deeper than any iXML.
TrackListRewrite rewriteTrackList(std::string_view document, std::span<const IxmlTrack> tracks);

// text as XML character data: '&', '<' and '>' as entities, and each control byte and each byte of
// invalid UTF-8 as '?'.
std::string xmlText(std::string_view text);

}  // namespace wave
