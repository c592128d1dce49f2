// The TRACK_LIST of an iXML document (the recorder's list of the file's channels: a TRACK each,
// with its input, its place in the file and its name) written anew: the document is walked as
// wave/Ixml.h reads it, and every byte but those of its TRACK_LIST and FILE_SET is left as it
// stands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wave/Ixml.h"

namespace wave {

// A document rewritten, or why it was not.
struct TrackListRewrite {
    std::optional<std::string> document;
    std::string problem;  // when there is no document: what stopped the walk
};

// Where a document's TRACK_LIST is written anew, as rewriteTrackList writes it: the bytes of the
// document that stay, before the new list and after it, and the line end it is written with; or,
// where the document cannot be rewritten, what stopped the walk. A document is walked once, and
// written with any tracks from that walk.
struct TrackListPlace {
    std::string before;
    std::string after;
    std::string lineEnd;
    std::optional<std::string> problem;
    // The document with its TRACK_LIST listing tracks; the place must have no problem.
    std::string with(std::span<const IxmlTrack> tracks) const;
};
TrackListPlace placeTrackList(std::string_view document);

// document with its TRACK_LIST (the first child of BWFXML of that name; any later one goes) made
// to list tracks, in order: TRACK_COUNT, then one TRACK each with its CHANNEL_INDEX, an
// INTERLEAVE_INDEX counting from 1, its NAME, and its FUNCTION where it has one (each field's text
// written as XML text, xmlText). Where the document has no TRACK_LIST the new one goes last in
// BWFXML. Every FILE_SET child of BWFXML is removed. Lines end as the document's first line does.
// Gives a problem instead when the document's tags do not hold together: no BWFXML element, a
// tag, comment or section not closed, an end tag that closes no open element, or elements nested
// deeper than any iXML (walkIxml).
TrackListRewrite rewriteTrackList(std::string_view document, std::span<const IxmlTrack> tracks);

// A document of its own for tracks, for a recording whose entries give none that can be rewritten:
// an XML declaration and BWFXML holding IXML_VERSION and the TRACK_LIST (as rewriteTrackList
// writes it), lines ending in LF.
std::string trackListDocument(std::span<const IxmlTrack> tracks);

// text as XML character data: '&', '<' and '>' as entities, and each control byte and each byte of
// invalid UTF-8 as '?'.
std::string xmlText(std::string_view text);

}  // namespace wave
