#include "wave/TrackList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "os/Utf8.h"

namespace wave {

namespace {

// The parts of a document that a TRACK_LIST rewrite works on: the BWFXML element and its
// TRACK_LIST and FILE_SET children.
struct Outline {
    std::optional<std::string> problem;
    std::optional<IxmlElement> root;
    std::vector<IxmlElement> trackLists;
    std::vector<IxmlElement> fileSets;
};

Outline outline(std::string_view document) {
    Outline found;
    found.problem =
        walkIxml(document, [&](const IxmlElement& element, std::span<const IxmlElement> above) {
            if (above.empty()) {
                found.root = element;
            } else if (above.size() == 1 && above[0].name == "BWFXML") {
                if (element.name == "TRACK_LIST")
                    found.trackLists.push_back(element);
                else if (element.name == "FILE_SET")
                    found.fileSets.push_back(element);
            }
        });
    if (!found.problem && found.root->name != "BWFXML")
        found.problem = "the root element is " + std::string(found.root->name) + ", not BWFXML";
    // An empty root (<BWFXML/>) has no content to add a list to.
    if (!found.problem && found.root->contentBegin == found.root->end)
        found.problem = "the BWFXML element is empty";
    return found;
}

std::string trackListText(std::span<const IxmlTrack> tracks, std::string_view lineEnd) {
    std::string text = "<TRACK_LIST>";
    text += lineEnd;
    const auto field = [&](std::string_view name, std::string_view value) {
        text += '<';
        text += name;
        text += '>';
        text += xmlText(value);
        text += "</";
        text += name;
        text += '>';
        text += lineEnd;
    };
    field("TRACK_COUNT", std::to_string(tracks.size()));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const IxmlTrack& track = tracks[i];
        text += "<TRACK>";
        text += lineEnd;
        field("CHANNEL_INDEX", track.channelIndex);
        field("INTERLEAVE_INDEX", std::to_string(i + 1));
        field("NAME", track.name);
        if (!track.function.empty())
            field("FUNCTION", track.function);
        text += "</TRACK>";
        text += lineEnd;
    }
    text += "</TRACK_LIST>";
    return text;
}

// Where a removed element's line ends: after the spaces and tabs that follow it and one line end.
std::size_t afterLine(std::string_view document, std::size_t end) {
    while (end < document.size() && (document[end] == ' ' || document[end] == '\t')) ++end;
    if (document.substr(end).starts_with("\r\n"))
        return end + 2;
    if (end < document.size() && document[end] == '\n')
        return end + 1;
    return end;
}

}  // namespace

TrackListPlace placeTrackList(std::string_view document) {
    TrackListPlace place;
    const Outline found = outline(document);
    if (found.problem) {
        place.problem = found.problem;
        return place;
    }
    const std::size_t firstLineEnd = document.find('\n');
    place.lineEnd = firstLineEnd != std::string_view::npos && firstLineEnd > 0 &&
                            document[firstLineEnd - 1] == '\r'
                        ? "\r\n"
                        : "\n";
    // The cuts, in document order: each removes [from, to), the one that holds the new list
    // (listAt) ending the bytes before it.
    struct Cut {
        std::size_t from;
        std::size_t to;
        bool listAt = false;
    };
    std::vector<Cut> cuts;
    for (const IxmlElement& list : found.trackLists) {
        if (&list == &found.trackLists.front()) {
            cuts.push_back({list.begin, list.end, true});
        } else {
            cuts.push_back({list.begin, afterLine(document, list.end)});
        }
    }
    for (const IxmlElement& set : found.fileSets)
        cuts.push_back({set.begin, afterLine(document, set.end)});
    std::size_t position = 0;
    if (found.trackLists.empty()) {
        // The new list goes last in BWFXML, on a line of its own.
        const std::size_t rootEnd = found.root->contentEnd;
        cuts.push_back({rootEnd, rootEnd, true});
        place.after = place.lineEnd;
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.from < b.from; });
    std::string* out = &place.before;
    for (const Cut& cut : cuts) {
        // Children of one element do not overlap; a cut that reaches into the next one's line
        // end only shortens it.
        const std::size_t from = std::max(cut.from, position);
        out->append(document.substr(position, from - position));
        if (cut.listAt)
            out = &place.after;
        position = std::max(position, cut.to);
    }
    out->append(document.substr(position));
    return place;
}

std::string TrackListPlace::with(std::span<const IxmlTrack> tracks) const {
    std::string out;
    out.reserve(before.size() + after.size() + 128 * tracks.size());
    out += before;
    out += trackListText(tracks, lineEnd);
    out += after;
    return out;
}

TrackListRewrite rewriteTrackList(std::string_view document, std::span<const IxmlTrack> tracks) {
    const TrackListPlace place = placeTrackList(document);
    if (place.problem)
        return {std::nullopt, *place.problem};
    return {place.with(tracks), {}};
}

std::string trackListDocument(std::span<const IxmlTrack> tracks) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n";
    document += "<IXML_VERSION>2.10</IXML_VERSION>\n";
    document += trackListText(tracks, "\n");
    document += "\n</BWFXML>\n";
    return document;
}

std::string xmlText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '&' || byte == '<' || byte == '>') {
            out += byte == '&' ? "&amp;" : byte == '<' ? "&lt;" : "&gt;";
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
            ++i;
            continue;
        }
        // A character of valid UTF-8 stays; each byte of anything else is '?'.
        const os::Utf8Character character = os::utf8CharacterAt(text, i);
        if (character.codePoint)
            out.append(text.substr(i, character.length));
        else
            out += '?';
        i += character.length;
    }
    return out;
}

}  // namespace wave
