// Reads playlist entries the way a C text stream read with fgets(buffer, 511, stream) gives them,
// the same on every platform: the file is read in binary and the text-mode rules are applied here.
// A playlist that starts with a UTF-16 byte-order mark is decoded to UTF-8 as it is read, and the
// same rules then apply to the UTF-8 bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/Utf16.h"

namespace driver {

class PlaylistReader {
public:
    // Delivers up to count raw bytes of the playlist into buffer; 0 at its end. Failures are
    // raised as exceptions and pass through nextEntry.
    using ReadBytes = std::function<std::size_t(char* buffer, std::size_t count)>;

    explicit PlaylistReader(ReadBytes readBytes);

    // The next read of at most 510 characters, cut at its first NUL byte and less its line feed.
    std::string nextEntry();
    // The next entry that names something: empty reads are passed over. None once the playlist
    // has ended.
    std::optional<std::string> nextListedEntry();
    // Set once a read has met the end of the playlist (its end or a 0x1A byte).
    bool atEnd() const;

private:
    // Makes at least count raw bytes available from rawPos on; false once the source has ended
    // short of that.
    bool haveRaw(std::size_t count);
    // Takes a byte-order mark at the very start, looking at no more bytes than it must: a UTF-8
    // one is dropped, a UTF-16 one switches to decoding.
    void readByteOrderMark();
    // Makes at least count bytes of text available: the raw bytes of a UTF-8 playlist, the UTF-8
    // that a UTF-16 one decodes to. False once the playlist has ended short of that.
    bool haveText(std::size_t count);
    unsigned char peekText() const;
    unsigned char takeText();
    // Decodes the next UTF-16 code unit (or the end of the playlist) into decoded; false once
    // there is nothing more.
    bool decodeUnit();
    // The next character of the text stream (CR LF as LF, ended by 0x1A), or -1 at its end.
    int nextChar();

    ReadBytes source;
    std::vector<char> raw;
    std::size_t rawPos = 0;  // next unread byte in raw
    std::size_t rawEnd = 0;  // end of the bytes the source has delivered into raw
    bool rawDone = false;    // the source has reported its end
    enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian };
    Encoding encoding = Encoding::utf8;
    Utf16Decoder utf16;
    std::string decoded;         // UTF-8 decoded from a UTF-16 playlist and not yet taken
    std::size_t decodedPos = 0;  // next untaken byte in decoded
    bool decodingDone = false;   // the UTF-16 code units have ended
    bool started = false;        // the byte-order mark check has been done
    bool streamEnded = false;
    bool endOfFile = false;
};

}  // namespace driver
