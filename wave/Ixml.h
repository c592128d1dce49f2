// The few fields of a recorder's iXML chunk that say why two parts of a take may not meet: the
// scene and take, and the file set that groups the channel files recorded together. They are
// read from the chunk's bytes a piece at a time, never the whole chunk, and only from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wave/ByteSource.h"

namespace wave {

// What a recording's iXML says about its take. A field is empty where the chunk does not give it
// readably.
struct IxmlTake {
    std::string scene;         // SCENE
    std::string take;          // TAKE
    std::string familyUid;     // FAMILY_UID of its FILE_SET
    std::string fileSetIndex;  // FILE_SET_INDEX of its FILE_SET

    bool operator==(const IxmlTake&) const = default;
};

// Only this many bytes at the start of an iXML chunk are looked at.
inline constexpr std::uint64_t ixmlScanLimit = 1024 * 1024;
// A value with more bytes than this between its tags is not read.
inline constexpr std::size_t ixmlMaxValueBytes = 256;
// A scene or take is read when it has at most this many characters, so that a warning can show it.
inline constexpr std::size_t ixmlMaxShownLength = 32;

// Reads the fields from the iXML chunk body of size bytes at offset in source. For each field NAME
// the first "<NAME>" in the first ixmlScanLimit bytes decides: its value is the text after it up
// to the next '<', which must start "</NAME>", and it has at most ixmlMaxValueBytes bytes. Of
// that text the five predefined XML entities are replaced (any other '&' makes it unreadable) and
// the spaces, tabs, CRs and LFs around it are trimmed; what is left is the field when it is
// printable ASCII and not empty, and for SCENE and TAKE at most ixmlMaxShownLength characters.
// Reads nothing outside the body, and stops once every field is decided.
IxmlTake readIxmlTake(ByteSource& source, std::uint64_t offset, std::uint64_t size);

}  // namespace wave
