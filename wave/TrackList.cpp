#include "wave/TrackList.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace wave {

namespace {

// Deeper nesting than this is no recorder's iXML.
constexpr std::size_t maxDepth = 64;

// An element of the document: its name, where its start tag begins, where its content begins and
// ends, and where its end tag ends (all offsets into the document). A self-closing element has
// empty content.
struct Element {
    std::string_view name;
    std::size_t begin = 0;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Walks document's tags; closed is told each element as it closes, with the names of the elements
// it stands in (the root first). Gives what stopped the walk, if anything; the document must hold
// exactly one root element.
using Closed = std::function<void(const Element&, std::span<const Element> ancestors)>;

std::optional<std::string> walk(std::string_view document, const Closed& closed) {
    std::vector<Element> open;
    std::size_t roots = 0;
    const auto at = [](std::size_t offset) { return " at byte " + std::to_string(offset); };
    for (std::size_t i = document.find('<'); i != std::string_view::npos;
         i = document.find('<', i)) {
        const std::string_view rest = document.substr(i);
        const auto skipTo = [&](std::string_view end,
                                const char* what) -> std::optional<std::string> {
            const std::size_t found = document.find(end, i);
            if (found == std::string_view::npos)
                return std::string(what) + " is not closed" + at(i);
            i = found + end.size();
            return std::nullopt;
        };
        std::optional<std::string> problem;
        if (rest.starts_with("<!--")) {
            problem = skipTo("-->", "a comment");
        } else if (rest.starts_with("<![CDATA[")) {
            problem = skipTo("]]>", "a CDATA section");
        } else if (rest.starts_with("<?")) {
            problem = skipTo("?>", "a processing instruction");
        } else if (rest.starts_with("<!")) {
            return "a declaration" + at(i) + " (a document type is not read)";
        } else if (rest.starts_with("</")) {
            const std::size_t close = document.find('>', i);
            if (close == std::string_view::npos)
                return "an end tag is not closed" + at(i);
            std::string_view name = document.substr(i + 2, close - i - 2);
            name = name.substr(0, name.find_last_not_of(" \t\r\n") + 1);
            if (open.empty() || open.back().name != name)
                return "an end tag closes no open element" + at(i);
            Element element = open.back();
            open.pop_back();
            element.contentEnd = i;
            element.end = close + 1;
            closed(element, open);
            i = close + 1;
        } else {
            // A start tag: its name, then attributes up to the '>' outside quotes.
            std::size_t j = i + 1;
            while (j < document.size() && !isNameEnd(document[j])) ++j;
            if (j == i + 1)
                return "a '<' starts no tag" + at(i);
            Element element;
            element.name = document.substr(i + 1, j - i - 1);
            element.begin = i;
            char quote = 0;
            for (; j < document.size(); ++j) {
                const char c = document[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '<') {
                    return "a tag is not closed" + at(i);
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= document.size())
                return "a tag is not closed" + at(i);
            if (open.empty() && ++roots > 1)
                return "a second root element" + at(i);
            const bool selfClosing = document[j - 1] == '/' && quote == 0;
            element.contentBegin = j + 1;
            if (selfClosing) {
                element.contentEnd = j + 1;
                element.end = j + 1;
                closed(element, open);
            } else {
                if (open.size() == maxDepth)
                    return "elements nested more than " + std::to_string(maxDepth) + " deep" +
                           at(i);
                open.push_back(element);
            }
            i = j + 1;
        }
        if (problem)
            return problem;
    }
    if (!open.empty())
        return "the element " + std::string(open.back().name) + " is not closed";
    if (roots == 0)
        return "no element";
    return std::nullopt;
}

// The content of a field element, trimmed, when it is text alone of at most trackFieldMaxBytes.
std::string fieldText(std::string_view document, const Element& element) {
    std::string_view text =
        document.substr(element.contentBegin, element.contentEnd - element.contentBegin);
    const char* const space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(space) + 1 - first);
    if (text.find('<') != std::string_view::npos || text.size() > trackFieldMaxBytes)
        return {};
    return std::string(text);
}

// The parts of a document that a TRACK_LIST rewrite works on: the BWFXML element, its
// TRACK_LIST and FILE_SET children, and the tracks of its first TRACK_LIST.
struct Outline {
    std::optional<std::string> problem;
    std::optional<Element> root;
    std::vector<Element> trackLists;
    std::vector<Element> fileSets;
    std::vector<IxmlTrack> tracks;
};

Outline outline(std::string_view document) {
    Outline found;
    // The track being read, and whether the first TRACK_LIST has closed.
    IxmlTrack track;
    bool firstListClosed = false;
    found.problem = walk(document, [&](const Element& element, std::span<const Element> above) {
        const std::size_t depth = above.size();
        if (depth == 0) {
            found.root = element;
            return;
        }
        if (above[0].name != "BWFXML")
            return;
        if (depth == 1) {
            if (element.name == "TRACK_LIST") {
                found.trackLists.push_back(element);
                firstListClosed = true;
            } else if (element.name == "FILE_SET") {
                found.fileSets.push_back(element);
            }
            return;
        }
        if (firstListClosed || above[1].name != "TRACK_LIST")
            return;
        if (depth == 2 && element.name == "TRACK") {
            if (found.tracks.size() < trackListMaxTracks)
                found.tracks.push_back(std::move(track));
            track = {};
            return;
        }
        if (depth != 3 || above[2].name != "TRACK")
            return;
        std::string* field = element.name == "CHANNEL_INDEX"      ? &track.channelIndex
                             : element.name == "INTERLEAVE_INDEX" ? &track.interleaveIndex
                             : element.name == "NAME"             ? &track.name
                             : element.name == "FUNCTION"         ? &track.function
                                                                  : nullptr;
        if (field != nullptr && field->empty())
            *field = fieldText(document, element);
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
        text += value;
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

std::vector<IxmlTrack> readTrackList(std::string_view document) {
    Outline found = outline(document);
    if (found.problem)
        return {};
    return std::move(found.tracks);
}

TrackListRewrite rewriteTrackList(std::string_view document, std::span<const IxmlTrack> tracks) {
    const Outline found = outline(document);
    if (found.problem)
        return {std::nullopt, *found.problem};
    const std::size_t firstLineEnd = document.find('\n');
    const std::string_view lineEnd = firstLineEnd != std::string_view::npos && firstLineEnd > 0 &&
                                             document[firstLineEnd - 1] == '\r'
                                         ? "\r\n"
                                         : "\n";
    // The cuts, in document order: each removes [from, to) and puts text there.
    struct Cut {
        std::size_t from;
        std::size_t to;
        std::string text;
    };
    std::vector<Cut> cuts;
    for (const Element& list : found.trackLists) {
        if (&list == &found.trackLists.front()) {
            cuts.push_back({list.begin, list.end, trackListText(tracks, lineEnd)});
        } else {
            cuts.push_back({list.begin, afterLine(document, list.end), {}});
        }
    }
    for (const Element& set : found.fileSets)
        cuts.push_back({set.begin, afterLine(document, set.end), {}});
    if (found.trackLists.empty()) {
        const std::size_t rootEnd = found.root->contentEnd;
        cuts.push_back({rootEnd, rootEnd, trackListText(tracks, lineEnd) + std::string(lineEnd)});
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.from < b.from; });
    std::string out;
    out.reserve(document.size() + 128 * tracks.size());
    std::size_t position = 0;
    for (const Cut& cut : cuts) {
        // Children of one element do not overlap; a cut that reaches into the next one's line
        // end only shortens it.
        const std::size_t from = std::max(cut.from, position);
        out.append(document.substr(position, from - position));
        out += cut.text;
        position = std::max(position, cut.to);
    }
    out.append(document.substr(position));
    return {std::move(out), {}};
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
        // A UTF-8 sequence: its lead byte gives its length; the rest must follow, each 10xxxxxx,
        // and the code point must be neither overlong, a surrogate, nor past U+10FFFF.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        bool valid =
            length > 0 && byte < 0xF5 && byte != 0xC0 && byte != 0xC1 && i + length <= text.size();
        std::uint32_t point = length == 0 ? 0 : byte & (0x7Fu >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3Fu);
        }
        if (valid && length == 3)
            valid = point >= 0x800 && (point < 0xD800 || point > 0xDFFF);
        if (valid && length == 4)
            valid = point >= 0x10000 && point <= 0x10FFFF;
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace wave
