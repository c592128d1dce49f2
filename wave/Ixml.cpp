/*
 * Reads iXML in layers: a tokenizer cuts the document into tags and character data, walkIxml pairs
 * the tags into elements, and readIxmlFields picks the known fields as their elements close.
 * Elements are told at their end tag, so children arrive before their parent, and the track
 * reading is built on that order. Tokens and elements hold views and offsets into the document,
 * which must outlive them; the fields handed back are strings of their own. A fault ends the walk
 * with a message but keeps what was gathered up to there. ixmlTakeOf then narrows the fields to
 * what describes the take and its channels.
 */
#include "wave/Ixml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "os/Utf8.h"

namespace wave {

namespace {

std::string atByte(std::size_t offset) {
    return " at byte " + std::to_string(offset);
}

// The slash is among the ends so that <NAME/> gives NAME.
bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Quoted text in a tag or a declaration, where '<', '>' and brackets are no markup: told each
// character in turn, says whether it stands in quotes (the quotes themselves included).
class Quotes {
public:
    // Only the character that opened the quotes closes them: in "it's" the apostrophe is plain
    // text. The answer depends on the characters before, so a caller must pass each one once and
    // in order.
    bool inQuotes(char c) {
        if (quote_ != 0) {
            if (c == quote_)
                quote_ = 0;
            return true;
        }
        if (c == '"' || c == '\'') {
            quote_ = c;
            return true;
        }
        return false;
    }

private:
    // The quote character that is open, or 0 outside quotes.
    char quote_ = 0;
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A code point that XML allows as a character.
bool isXmlChar(std::uint32_t point) {
    // Leaves out the other control characters, NUL among them, the surrogates 0xD800 to 0xDFFF,
    // and 0xFFFE and 0xFFFF.
    return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
           (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
}

// Appends raw character data to out with its entities replaced; false at an entity that is
// neither one of the five predefined nor a character reference to an XML character.
bool appendDecoded(std::string& out, std::string_view raw) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos)
            return false;
        const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        // Moves past the whole reference before it is replaced, so the result is not decoded
        // again: "&amp;lt;" becomes "&lt;" and not "<".
        i = semicolon + 1;
        const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                         [&](const auto& e) { return e.first == name; });
        if (entity != std::end(entities)) {
            out += entity->second;
            continue;
        }
        // Turns down unknown names and also "&;" and "&#;", and makes sure name[1] exists for the
        // next line.
        if (name.size() < 2 || name[0] != '#')
            return false;
        // Only a small x marks hex: "&#x41;" and "&#65;" both give A, while "&#X41;" is read as
        // decimal and fails on the X.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t point = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
        // from_chars stops quietly at the first character that is no digit, so end must be
        // compared to turn down "&#12a;". A number too large for 32 bits comes back as an error.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            !isXmlChar(point))
            return false;
        os::appendUtf8(point, out);
    }
    return true;
}

}  // namespace

// Moving to the end of the document makes each later next() give none as well, with the problem
// kept. The empty result lets next() return this call directly.
std::optional<IxmlToken> IxmlTokenizer::fail(std::string what) {
    problem_ = std::move(what);
    position_ = document_.size();
    return std::nullopt;
}

// position_ moves only when the end is found; otherwise fail() has already recorded the problem,
// and the caller just returns none.
bool IxmlTokenizer::stepOver(std::string_view end, const char* what) {
    const std::size_t found = document_.find(end, position_);
    if (found == std::string_view::npos) {
        fail(std::string(what) + " is not closed" + atByte(position_));
        return false;
    }
    position_ = found + end.size();
    return true;
}

// A declaration, such as <!DOCTYPE BWFXML [ ... ]>: it ends at the first '>' outside quotes and
// outside its internal subset, in which comments are stepped over too.
bool IxmlTokenizer::stepOverDeclaration() {
    // In <!DOCTYPE A [<!ENTITY b "x>y">]> the first '>' is in quotes, the second stands at depth
    // 1, and only the last, back at depth 0, ends the declaration.
    const std::size_t begin = position_;
    Quotes quotes;
    std::size_t depth = 0;
    for (std::size_t i = begin + 2; i < document_.size(); ++i) {
        const char c = document_[i];
        // Quotes are asked first so that "<!--" in a quoted value opens no comment. Comments are
        // jumped over whole, so an apostrophe in one never reaches quotes.
        if (quotes.inQuotes(c)) {
            continue;
        } else if (document_.substr(i).starts_with("<!--")) {
            const std::size_t close = document_.find("-->", i + 4);
            if (close == std::string_view::npos)
                break;
            // Lands on the '>' of "-->", and the loop's own step then passes it; otherwise that
            // '>' could end the declaration.
            i = close + 2;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        } else if (c == '>' && depth == 0) {
            position_ = i + 1;
            return true;
        }
    }
    fail("a declaration is not closed" + atByte(begin));
    return false;
}

std::optional<IxmlToken> IxmlTokenizer::next() {
    while (position_ < document_.size()) {
        const std::size_t begin = position_;
        const std::string_view rest = document_.substr(begin);
        if (rest[0] != '<') {
            // With no further '<', find gives npos and min turns it into the document's size, so
            // the text runs to the end.
            const std::size_t end = std::min(document_.find('<', begin), document_.size());
            position_ = end;
            return IxmlToken{
                IxmlToken::Kind::text, {}, document_.substr(begin, end - begin), begin, end};
        }
        // Comments and CDATA sections also start with "<!", so both must be tested before the
        // declaration below.
        if (rest.starts_with("<!--")) {
            if (!stepOver("-->", "a comment"))
                return std::nullopt;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            // The opening mark is 9 bytes long and the closing one 3. For <![CDATA[a]]> at offset
            // 0, position_ becomes 13 and the text has 13 - 3 - 9 = 1 byte. begin and end still
            // cover the marks.
            const std::size_t from = begin + 9;
            if (!stepOver("]]>", "a CDATA section"))
                return std::nullopt;
            return IxmlToken{IxmlToken::Kind::cdata,
                             {},
                             document_.substr(from, position_ - 3 - from),
                             begin,
                             position_};
        }
        if (rest.starts_with("<?")) {
            if (!stepOver("?>", "a processing instruction"))
                return std::nullopt;
            continue;
        }
        if (rest.starts_with("<!")) {
            if (!stepOverDeclaration())
                return std::nullopt;
            continue;
        }
        if (rest.starts_with("</")) {
            const std::size_t close = document_.find('>', begin);
            if (close == std::string_view::npos)
                return fail("an end tag is not closed" + atByte(begin));
            // Only white space after the name is dropped: "</NAME >" closes NAME.
            std::string_view name = document_.substr(begin + 2, close - begin - 2);
            while (!name.empty() && isXmlSpace(name.back())) name.remove_suffix(1);
            if (name.empty())
                return fail("an end tag names no element" + atByte(begin));
            position_ = close + 1;
            return IxmlToken{IxmlToken::Kind::endTag, name, {}, begin, position_};
        }
        // A start tag: its name, then attributes up to the '>' outside quotes.
        std::size_t j = begin + 1;
        while (j < document_.size() && !isNameEnd(document_[j])) ++j;
        // Catches "<>", "< A" and a '<' that is the document's last byte.
        if (j == begin + 1)
            return fail("a '<' starts no tag" + atByte(begin));
        const std::string_view name = document_.substr(begin + 1, j - begin - 1);
        Quotes quotes;
        for (; j < document_.size(); ++j) {
            const char c = document_[j];
            // Asked before the two tests below, so that '<' or '>' in an attribute value neither
            // breaks nor ends the tag.
            if (quotes.inQuotes(c)) {
                continue;
            } else if (c == '<') {
                return fail("a tag is not closed" + atByte(begin));
            } else if (c == '>') {
                break;
            }
        }
        if (j >= document_.size())
            return fail("a tag is not closed" + atByte(begin));
        position_ = j + 1;
        // The slash must stand directly before the '>'. In <A b="x/"> the byte there is the quote,
        // so this is a start tag. A name of at least one byte precedes j, so j - 1 stays inside
        // the tag.
        const bool empty = document_[j - 1] == '/';
        return IxmlToken{empty ? IxmlToken::Kind::emptyTag : IxmlToken::Kind::startTag,
                         name,
                         {},
                         begin,
                         position_};
    }
    return std::nullopt;
}

std::optional<std::string> walkIxml(std::string_view document, const IxmlClosed& closed) {
    IxmlTokenizer tokens(document);
    // The elements still open, root first. An end tag may close only the last one, which keeps the
    // nesting strict.
    std::vector<IxmlElement> open;
    std::size_t roots = 0;
    while (const std::optional<IxmlToken> token = tokens.next()) {
        switch (token->kind) {
            case IxmlToken::Kind::text:
            case IxmlToken::Kind::cdata:
                break;
            case IxmlToken::Kind::endTag: {
                if (open.empty() || open.back().name != token->name)
                    return "an end tag closes no open element" + atByte(token->begin);
                // Copied and taken off the stack before closed is called, so that the span it gets
                // holds only the elements around this one.
                IxmlElement element = open.back();
                open.pop_back();
                element.contentEnd = token->begin;
                element.end = token->end;
                closed(element, open);
                break;
            }
            case IxmlToken::Kind::startTag:
            case IxmlToken::Kind::emptyTag: {
                // roots goes up only while nothing is open, so it counts top-level elements, empty
                // ones included.
                if (open.empty() && ++roots > 1)
                    return "a second root element" + atByte(token->begin);
                // Content and element end are set to the end of the tag for now. That is already
                // right for an empty element; the end tag fills in the real values for others.
                const IxmlElement element{token->name, token->begin, token->end, token->end,
                                          token->end};
                if (token->kind == IxmlToken::Kind::emptyTag) {
                    closed(element, open);
                } else {
                    // Checked only when an element would go on the stack: 64 may be open, the
                    // start tag of a 65th stops the walk, and an empty element inside the 64th is
                    // still told.
                    if (open.size() == ixmlMaxDepth)
                        return "elements nested more than " + std::to_string(ixmlMaxDepth) +
                               " deep" + atByte(token->begin);
                    open.push_back(element);
                }
                break;
            }
        }
    }
    // next() gives none both at the end and at a fault, and this tells them apart. It comes before
    // the test for open elements, which a fault usually leaves behind and which would hide the
    // real reason.
    if (!tokens.problem().empty())
        return tokens.problem();
    if (!open.empty())
        return "the element " + std::string(open.back().name) + " is not closed";
    if (roots == 0)
        return "no element";
    return std::nullopt;
}

std::optional<std::string> ixmlFieldText(std::string_view document, const IxmlElement& element) {
    IxmlTokenizer tokens(
        document.substr(element.contentBegin, element.contentEnd - element.contentBegin));
    std::string text;
    while (const std::optional<IxmlToken> token = tokens.next()) {
        if (token->kind == IxmlToken::Kind::cdata) {
            // CDATA goes in undecoded, so "&amp;" inside it stays five characters. Pieces are
            // joined across comments: AB<!-- x -->C gives ABC.
            text += token->text;
        } else if (token->kind != IxmlToken::Kind::text || !appendDecoded(text, token->text)) {
            return std::nullopt;
        }
    }
    if (!tokens.problem().empty())
        return std::nullopt;
    const auto first = std::find_if_not(text.begin(), text.end(), isXmlSpace);
    // base() of the reverse iterator stands just after the last character that is no space. For
    // text of spaces alone, first is the end and last the beginning, which the next test catches.
    // The limit counts bytes after decoding and trimming.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isXmlSpace).base();
    if (first >= last || static_cast<std::size_t>(last - first) > ixmlMaxValueBytes)
        return std::nullopt;
    return std::string(first, last);
}

namespace {

// Where a field stands: a child of BWFXML (no parent) or of a child of BWFXML.
struct FieldPlace {
    // Empty for a direct child of BWFXML.
    std::string_view parent;
    std::string_view name;
    std::string IxmlFields::*field;
};

// A new field needs a member in IxmlFields, a row here and a higher array size; the reading loop
// and its flags follow the table.
constexpr std::array<FieldPlace, 15> fieldPlaces = {{
    {"", "TAPE", &IxmlFields::tape},
    {"", "SCENE", &IxmlFields::scene},
    {"", "TAKE", &IxmlFields::take},
    {"", "NOTE", &IxmlFields::note},
    {"", "CIRCLED", &IxmlFields::circled},
    {"", "FILE_UID", &IxmlFields::fileUid},
    {"FILE_SET", "FAMILY_UID", &IxmlFields::familyUid},
    {"FILE_SET", "FILE_SET_INDEX", &IxmlFields::fileSetIndex},
    {"FILE_SET", "TOTAL_FILES", &IxmlFields::totalFiles},
    {"SPEED", "TIMECODE_RATE", &IxmlFields::timecodeRate},
    {"SPEED", "TIMECODE_FLAG", &IxmlFields::timecodeFlag},
    {"SPEED", "TIMESTAMP_SAMPLE_RATE", &IxmlFields::timestampSampleRate},
    {"HISTORY", "PARENT_UID", &IxmlFields::parentUid},
    {"HISTORY", "PARENT_FILENAME", &IxmlFields::parentFilename},
    {"TRACK_LIST", "TRACK_COUNT", &IxmlFields::trackCount},
}};

// The fields of a TRACK, each a child of it.
struct TrackFieldPlace {
    std::string_view name;
    std::string IxmlTrack::*field;
};

constexpr std::array<TrackFieldPlace, 4> trackFieldPlaces = {{
    {"CHANNEL_INDEX", &IxmlTrack::channelIndex},
    {"INTERLEAVE_INDEX", &IxmlTrack::interleaveIndex},
    {"NAME", &IxmlTrack::name},
    {"FUNCTION", &IxmlTrack::function},
}};

}  // namespace

IxmlFields readIxmlFields(std::string_view document) {
    IxmlFields fields;
    // One flag for each row of fieldPlaces, by index. A flag of its own is needed because an empty
    // string cannot tell "not seen" from "seen without usable text".
    std::array<bool, fieldPlaces.size()> decided{};
    // The track being read, the fields it has decided, and whether the first TRACK_LIST has
    // closed (only its tracks are read).
    IxmlTrack track;
    std::array<bool, trackFieldPlaces.size()> trackDecided{};
    bool firstListClosed = false;
    const auto problem =
        walkIxml(document, [&](const IxmlElement& element, std::span<const IxmlElement> above) {
            // The root itself has nothing above it and is passed by, as is everything under a root
            // of another name.
            if (above.empty() || above[0].name != "BWFXML")
                return;
            const std::size_t depth = above.size();
            if (depth <= 2) {
                // For TIMECODE_RATE in SPEED, above holds BWFXML and SPEED, so depth is 2 and
                // parent is SPEED. At depth 1 parent is empty and matches the rows without one.
                const std::string_view parent = depth == 2 ? above[1].name : std::string_view();
                for (std::size_t i = 0; i < fieldPlaces.size(); ++i) {
                    const FieldPlace& place = fieldPlaces[i];
                    if (decided[i] || place.parent != parent || place.name != element.name)
                        continue;
                    // Set whether or not the text can be read, so a later element of the same name
                    // never fills in for a bad first one. A field absent from the first FILE_SET
                    // may still come from a second.
                    decided[i] = true;
                    fields.*place.field = ixmlFieldText(document, element).value_or("");
                }
            }
            // The list closes after all its tracks, so they are in by now. An empty TRACK_LIST
            // counts as the first one too.
            if (depth == 1 && element.name == "TRACK_LIST")
                firstListClosed = true;
            if (firstListClosed || depth < 2 || above[1].name != "TRACK_LIST")
                return;
            // The fields of this TRACK closed before it and wait in track. A track cut off by a
            // fault never gets here and is not listed.
            if (depth == 2 && element.name == "TRACK") {
                if (fields.tracks.size() < trackListMaxTracks)
                    fields.tracks.push_back(std::move(track));
                // Reset even when the track was not kept, so that no value or flag passes into the
                // next one; after the move the old strings hold no defined value.
                track = {};
                trackDecided = {};
                return;
            }
            // Takes direct children of a TRACK only; deeper elements of the same names are passed
            // by.
            if (depth != 3 || above[2].name != "TRACK")
                return;
            for (std::size_t i = 0; i < trackFieldPlaces.size(); ++i) {
                const TrackFieldPlace& place = trackFieldPlaces[i];
                if (trackDecided[i] || place.name != element.name)
                    continue;
                trackDecided[i] = true;
                track.*place.field = ixmlFieldText(document, element).value_or("");
            }
        });
    if (problem)
        fields.problem = *problem;
    return fields;
}

const IxmlTrack* ixmlTrackOfChannel(std::span<const IxmlTrack> tracks, std::size_t channel) {
    // Indexes are compared as text, so "1" is channel 1 while "01" matches none.
    const std::string index = std::to_string(channel);
    for (const IxmlTrack& track : tracks) {
        if (track.interleaveIndex == index)
            return &track;
    }
    // The place counts only for a track without an index. With indexes "2" and "", channel 2 gets
    // the first track and channel 1 gets none, since the track in its place names another channel.
    // Testing for 1 first keeps channel - 1 from wrapping at 0.
    if (channel >= 1 && channel <= tracks.size() && tracks[channel - 1].interleaveIndex.empty())
        return &tracks[channel - 1];
    return nullptr;
}

IxmlFields readIxml(ByteSource& source, std::uint64_t offset, std::uint64_t size) {
    // The smaller value is taken in 64 bits before the cast, so a huge size cannot be cut to a
    // wrong one. A longer chunk is read up to the limit, and the fields closed by then still
    // count. A size of 0 gives an empty document, whose problem is "no element".
    std::string document(static_cast<std::size_t>(std::min(size, ixmlScanLimit)), '\0');
    source.read(offset, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(document.data()),
                                                document.size()));
    return readIxmlFields(document);
}

IxmlTake ixmlTakeOf(const IxmlFields& fields) {
    // A value is kept whole or dropped, never shortened: a scene of 33 characters becomes empty,
    // so a cut name cannot pass for another.
    const auto printable = [](const std::string& value, std::size_t maxLength) {
        const bool prints =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
        return prints && value.size() <= maxLength ? value : std::string();
    };
    // Filled by position, so these lines must follow the member order of IxmlTake.
    IxmlTake take{printable(fields.scene, ixmlMaxShownLength),
                  printable(fields.take, ixmlMaxShownLength),
                  printable(fields.familyUid, ixmlMaxValueBytes),
                  printable(fields.fileSetIndex, ixmlMaxValueBytes),
                  {}};
    for (std::size_t channel = 1; channel <= fields.tracks.size(); ++channel) {
        const IxmlTrack* track = ixmlTrackOfChannel(fields.tracks, channel);
        // A channel without a track still gets an entry, which keeps channel n at index n - 1.
        // Names and inputs are passed on as read, without the printable test.
        take.tracks.push_back(track != nullptr ? TrackIdentity{track->channelIndex, track->name}
                                               : TrackIdentity{});
    }
    return take;
}

}  // namespace wave
