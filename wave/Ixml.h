// A recorder's iXML chunk: one XML document whose BWFXML element describes the take (its scene and
// take, the file set that groups the channel files recorded together, the tracks, the speed, the
// history). Every field the tool uses is read here, by one tokenizer that steps over comments,
// processing instructions and a document type declaration, and takes a CDATA section as text:
// a tag inside any of them is no tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wave/ByteSource.h"

namespace wave {

// Only this many bytes at the start of an iXML chunk are read.
inline constexpr std::uint64_t ixmlScanLimit = 1024 * 1024;
// A field whose text (entities replaced, white space around it trimmed) is longer than this is
// not read.
inline constexpr std::size_t ixmlMaxValueBytes = 256;
// A scene or take is read when it has at most this many characters, so that a warning can show it.
inline constexpr std::size_t ixmlMaxShownLength = 32;
// Only the first this many TRACK elements of a list are read.
inline constexpr std::size_t trackListMaxTracks = 4096;
// Deeper nesting than this is no recorder's iXML.
inline constexpr std::size_t ixmlMaxDepth = 64;

// A piece of a document: a tag or character data, with the offsets of its first byte and of the
// byte after its last.
struct IxmlToken {
    enum class Kind {
        startTag,  // <NAME ...>
        emptyTag,  // <NAME .../>
        endTag,    // </NAME>
        text,      // character data as written: entities not yet replaced
        cdata,     // a CDATA section: its content, taken as it stands
    };
    Kind kind = Kind::text;
    std::string_view name;  // a tag's name
    std::string_view text;  // character data
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Cuts a document into tokens, in order. Comments, processing instructions and declarations (a
// document type, with its internal subset) are stepped over.
class IxmlTokenizer {
public:
    explicit IxmlTokenizer(std::string_view document) : document_(document) {}
    // The next token; none at the end of the document, or where what follows cannot be read as a
    // token (problem() then says what and where).
    std::optional<IxmlToken> next();
    // Why the last next() gave none before the end; empty when it reached the end.
    const std::string& problem() const { return problem_; }

private:
    std::optional<IxmlToken> fail(std::string what);
    // Steps over what starts at position_ and ends with end; false when it is not closed.
    bool stepOver(std::string_view end, const char* what);
    bool stepOverDeclaration();

    std::string_view document_;
    std::size_t position_ = 0;
    std::string problem_;
};

// An element of a document: its name, where its start tag begins, where its content begins and
// ends, and where its end tag ends (all offsets into the document). An empty element (<NAME/>)
// has empty content.
struct IxmlElement {
    std::string_view name;
    std::size_t begin = 0;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

// Walks document's elements: closed is told each one as it closes, with the elements it stands
// in (the root first). Gives what stopped the walk, if anything: a token that cannot be read, an
// end tag that closes no open element, an element not closed, a second root element, no element
// at all, or elements nested more than ixmlMaxDepth deep. Character data outside the root (the
// NUL bytes some recorders pad the chunk with) is no fault.
using IxmlClosed = std::function<void(const IxmlElement&, std::span<const IxmlElement> above)>;
std::optional<std::string> walkIxml(std::string_view document, const IxmlClosed& closed);

// The text of element, a field: its character data with the five predefined entities and the
// numeric character references replaced and the white space around it (spaces, tabs, CRs and
// LFs) trimmed. None where the element holds another element, an entity that cannot be replaced,
// or no text, or text longer than ixmlMaxValueBytes.
std::optional<std::string> ixmlFieldText(std::string_view document, const IxmlElement& element);

// One TRACK of a TRACK_LIST; a field is empty where the track gives none.
struct IxmlTrack {
    std::string channelIndex;     // CHANNEL_INDEX: the recorder's input
    std::string interleaveIndex;  // INTERLEAVE_INDEX: the channel in the file, from 1
    std::string name;             // NAME
    std::string function;         // FUNCTION
    bool operator==(const IxmlTrack&) const = default;
};

// The fields of a document, each the text (ixmlFieldText) of the first element of its name at its
// place in the BWFXML element, and empty where there is none or it gives no text. Where the
// document cannot be walked whole, the fields are those of the elements that closed before the
// fault.
struct IxmlFields {
    std::string tape;                 // TAPE
    std::string scene;                // SCENE
    std::string take;                 // TAKE
    std::string note;                 // NOTE
    std::string circled;              // CIRCLED
    std::string fileUid;              // FILE_UID
    std::string familyUid;            // FILE_SET's FAMILY_UID
    std::string fileSetIndex;         // FILE_SET's FILE_SET_INDEX
    std::string totalFiles;           // FILE_SET's TOTAL_FILES
    std::string timecodeRate;         // SPEED's TIMECODE_RATE
    std::string timecodeFlag;         // SPEED's TIMECODE_FLAG
    std::string timestampSampleRate;  // SPEED's TIMESTAMP_SAMPLE_RATE
    std::string parentUid;            // HISTORY's PARENT_UID
    std::string parentFilename;       // HISTORY's PARENT_FILENAME
    std::string trackCount;           // TRACK_LIST's TRACK_COUNT
    // The TRACK elements of the first TRACK_LIST, in order (at most trackListMaxTracks).
    std::vector<IxmlTrack> tracks;
    // What stopped the walk before the end of the document; empty when it was walked whole.
    std::string problem;

    bool operator==(const IxmlFields&) const = default;
};

IxmlFields readIxmlFields(std::string_view document);

// The track of a file's channel (from 1) in the tracks its iXML lists: the one whose
// INTERLEAVE_INDEX says so, else the one in that place where it says nothing; null for none.
const IxmlTrack* ixmlTrackOfChannel(std::span<const IxmlTrack> tracks, std::size_t channel);

// Reads the fields of the iXML chunk body of size bytes at offset in source, of which only the
// first ixmlScanLimit bytes are read. Reads nothing outside the body.
IxmlFields readIxml(ByteSource& source, std::uint64_t offset, std::uint64_t size);

// A track as its take knows it: the recorder's input (CHANNEL_INDEX) and the track's NAME, each
// empty where the TRACK_LIST gives none.
struct TrackIdentity {
    std::string channelIndex;
    std::string name;

    bool operator==(const TrackIdentity&) const = default;
};

// What a recording's iXML says about its take and the channel of it that the file holds, for the
// seam check, the placing by time and the channel files. A scene, take, family or index is empty
// where the chunk does not give it, or not as printable ASCII (and for a scene or take, of at most
// ixmlMaxShownLength characters, so that a warning can show it).
struct IxmlTake {
    std::string scene;         // SCENE
    std::string take;          // TAKE
    std::string familyUid;     // FAMILY_UID of its FILE_SET
    std::string fileSetIndex;  // FILE_SET_INDEX of its FILE_SET
    // The file's channels as its TRACK_LIST gives them, from the first, each its track
    // (ixmlTrackOfChannel) or an empty identity where none is that channel's: as many as the list
    // has tracks; none without a TRACK_LIST.
    std::vector<TrackIdentity> tracks;

    bool operator==(const IxmlTake&) const = default;
};

IxmlTake ixmlTakeOf(const IxmlFields& fields);

}  // namespace wave
