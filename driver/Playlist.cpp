#include "driver/Playlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace driver {

namespace {

constexpr std::size_t rawBufferSize = 64 * 1024;
constexpr unsigned char endOfText = 0x1A;  // Ctrl-Z: the end of a text-mode stream

// The cast matters where char is signed: byte 0xFF would otherwise be -1 and match neither the
// mark bytes nor the shifts below.
unsigned char byteAt(const std::vector<char>& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

PlaylistReader::PlaylistReader(ReadBytes readBytes)
    : source(std::move(readBytes)), raw(rawBufferSize) {}

PlaylistReader::Start PlaylistReader::start() {
    static constexpr std::string_view forms[] = {"RIFF", "RF64", "BW64"};
    // Byte by byte, so that a short first line is not held up: the first read takes every byte
    // up to a line feed anyway. Only the size after a form's four letters may be waited for.
    for (std::size_t length = 1; length <= 4; ++length) {
        if (!haveRaw(length))
            return Start::text;
        const std::string_view head(raw.data() + rawPos, length);
        if (std::none_of(std::begin(forms), std::end(forms),
                         [head](std::string_view form) { return form.starts_with(head); }))
            return Start::text;
    }
    if (!haveRaw(12))
        return Start::text;
    return std::string_view(raw.data() + rawPos + 8, 4) == "WAVE" ? Start::waveFile
                                                                  : Start::riffFile;
}

bool PlaylistReader::haveRaw(std::size_t count) {
    // The source may deliver less than asked, so this repeats until count bytes are there. count
    // must not exceed the buffer's size, or no room would be left to read into.
    while (rawEnd - rawPos < count) {
        if (rawDone) {
            return false;
        }
        if (rawPos == rawEnd) {
            rawPos = rawEnd = 0;
        } else if (rawEnd == raw.size()) {
            // Only a few lookahead bytes are ever wanted, so moving the tail down leaves room.
            std::memmove(raw.data(), raw.data() + rawPos, rawEnd - rawPos);
            rawEnd -= rawPos;
            rawPos = 0;
        }
        const std::size_t room = raw.size() - rawEnd;
        const std::size_t got = source(raw.data() + rawEnd, room);
        if (got > room) {
            throw std::logic_error("playlist source delivered more bytes than asked for");
        }
        // The end is remembered, so the source is not called again after it has returned 0.
        if (got == 0) {
            rawDone = true;
            return false;
        }
        rawEnd += got;
    }
    return true;
}

void PlaylistReader::readByteOrderMark() {
    // Byte by byte, so that a short first line is never held up waiting for bytes it does not
    // have. A first byte FF or FE belongs to a line that needs at least one byte more anyway.
    if (!haveRaw(1))
        return;
    const unsigned char first = byteAt(raw, rawPos);
    if (first == 0xFF || first == 0xFE) {
        const unsigned char second = first == 0xFF ? 0xFE : 0xFF;
        if (haveRaw(2) && byteAt(raw, rawPos + 1) == second) {
            rawPos += 2;
            encoding = first == 0xFF ? Encoding::utf16LittleEndian : Encoding::utf16BigEndian;
        }
        return;
    }
    static constexpr char mark[] = {'\xEF', '\xBB', '\xBF'};
    for (std::size_t i = 0; i < sizeof mark; ++i) {
        if (!haveRaw(i + 1) || raw[rawPos + i] != mark[i]) {
            checkForUtf16WithoutMark();
            return;
        }
    }
    rawPos += sizeof mark;
}

void PlaylistReader::checkForUtf16WithoutMark() {
    // Two ASCII characters in UTF-16, either byte order: a character byte, a zero byte, a
    // character byte, a zero byte, or the other way round. A byte is looked at only while no line
    // feed or Ctrl-Z has come before it: the first read takes those bytes anyway.
    const auto isCharacter = [](unsigned char byte) {
        return byte >= 0x01 && byte <= 0x7F && byte != '\n' && byte != endOfText;
    };
    unsigned char bytes[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0 && (bytes[i - 1] == '\n' || bytes[i - 1] == endOfText))
            return;
        if (!haveRaw(i + 1))
            return;
        bytes[i] = byteAt(raw, rawPos + i);
    }
    const bool littleEndian =
        isCharacter(bytes[0]) && bytes[1] == 0 && isCharacter(bytes[2]) && bytes[3] == 0;
    const bool bigEndian =
        bytes[0] == 0 && isCharacter(bytes[1]) && bytes[2] == 0 && isCharacter(bytes[3]);
    utf16WithoutMark = littleEndian || bigEndian;
}

bool PlaylistReader::decodeUnit() {
    if (decodingDone)
        return false;
    decoded.erase(0, decodedPos);
    decodedPos = 0;
    if (haveRaw(2)) {
        const unsigned first = byteAt(raw, rawPos);
        const unsigned second = byteAt(raw, rawPos + 1);
        rawPos += 2;
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        utf16.take(static_cast<std::uint16_t>(encoding == Encoding::utf16LittleEndian
                                                  ? first | second << 8
                                                  : first << 8 | second),
                   decoded);
        // True says that a unit was consumed, not that decoded grew; haveText measures the text
        // again after each call.
        return true;
    }
    // haveRaw(2) has failed, so at most one byte is left: half a code unit, which the decoder is
    // told about.
    const bool oddByte = rawEnd - rawPos == 1;
    rawPos = rawEnd;
    utf16.finish(oddByte, decoded);
    decodingDone = true;
    return !decoded.empty();
}

bool PlaylistReader::haveText(std::size_t count) {
    if (encoding == Encoding::utf8)
        return haveRaw(count);
    while (decoded.size() - decodedPos < count) {
        if (!decodeUnit())
            return false;
    }
    return true;
}

unsigned char PlaylistReader::peekText() const {
    return encoding == Encoding::utf8 ? byteAt(raw, rawPos)
                                      : static_cast<unsigned char>(decoded[decodedPos]);
}

unsigned char PlaylistReader::takeText() {
    const unsigned char c = peekText();
    if (encoding == Encoding::utf8) {
        ++rawPos;
    } else {
        ++decodedPos;
    }
    return c;
}

int PlaylistReader::nextChar() {
    if (streamEnded) {
        return -1;
    }
    if (!started) {
        started = true;
        readByteOrderMark();
    }
    if (!haveText(1)) {
        streamEnded = true;
        return -1;
    }
    const unsigned char c = takeText();
    if (c == endOfText) {
        streamEnded = true;
        skipAfterEndOfText();
        return -1;
    }
    // A CR needs the character after it to tell CR LF from a lone CR.
    if (c == '\r' && haveText(1) && peekText() == '\n') {
        takeText();
        afterLoneCarriageReturn = false;
        return '\n';
    }
    if (afterLoneCarriageReturn && c != '\n')
        currentLine.loneCarriageReturn = true;
    afterLoneCarriageReturn = c == '\r';
    return c;
}

void PlaylistReader::skipAfterEndOfText() {
    // Whole characters (code units of UTF-16) as they come; a line end is CR or LF.
    const std::size_t unit = encoding == Encoding::utf8 ? 1 : 2;
    const bool bigEndian = encoding == Encoding::utf16BigEndian;
    std::uint64_t count = 0;
    bool text = false;
    while (haveRaw(unit)) {
        // Rounds down to whole units: of 5 bytes in UTF-16, 4 are handled now and the fifth waits
        // for its partner.
        const std::size_t whole = (rawEnd - rawPos) / unit * unit;
        for (std::size_t at = rawPos; at < rawPos + whole && !text; at += unit) {
            const unsigned first = byteAt(raw, at);
            const unsigned second = unit == 2 ? byteAt(raw, at + 1) : 0u;
            const unsigned value = unit == 1   ? first
                                   : bigEndian ? first << 8 | second
                                               : first | second << 8;
            // Whole units are compared because the single UTF-16 unit 0x0D0A consists of the bytes
            // 0D and 0A yet is no line end. Once text is found the scan stops, but counting goes
            // on.
            text = value != '\r' && value != '\n';
        }
        rawPos += whole;
        count += whole;
    }
    // A last byte that makes no code unit.
    if (rawEnd > rawPos) {
        count += rawEnd - rawPos;
        text = true;
        rawPos = rawEnd;
    }
    if (text)
        bytesAfterEndOfText = count;
}

std::string PlaylistReader::nextEntry() {
    std::string read;
    while (read.size() < maxPlaylistReadChars) {
        const int c = nextChar();
        if (c < 0) {
            endOfFile = true;
            break;
        }
        read.push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
    }
    const bool lineFeed = !read.empty() && read.back() == '\n';
    const std::size_t characters = read.size() - (lineFeed ? 1 : 0);
    const std::size_t nul = read.find('\0');
    if (nul != std::string::npos) {
        read.resize(nul);
    } else if (lineFeed) {
        read.pop_back();
    }
    noteRead(characters, nul, !read.empty(), lineFeed || endOfFile);
    return read;
}

void PlaylistReader::noteRead(std::size_t characters, std::size_t nul, bool named, bool endsLine) {
    Line& line = currentLine;
    lastReadLine_ = line.number;
    // A NUL that ended a full read is followed by whatever this read has of the line.
    if (line.nulLast && characters > 0)
        line.nulFollowed = true;
    line.nulLast = false;
    if (nul != std::string::npos) {
        if (nul + 1 < characters) {
            line.nulFollowed = true;
        } else if (!endsLine) {
            line.nulLast = true;
        }
    }
    line.characters += characters;
    if (named)
        ++line.names;
    if (endsLine)
        endLine();
}

void PlaylistReader::endLine() {
    const Line& line = currentLine;
    // UTF-16 read as UTF-8 has a NUL after each CR: its own warning says why.
    if (line.loneCarriageReturn && !loneCarriageReturnSaid && !utf16WithoutMark) {
        lineWarnings.push_back({LineWarning::Kind::loneCarriageReturn, line.number});
        loneCarriageReturnSaid = true;
    }
    if (line.number == 1 && utf16WithoutMark)
        lineWarnings.push_back({LineWarning::Kind::utf16WithoutMark, line.number});
    if (bytesAfterEndOfText) {
        lineWarnings.push_back({LineWarning::Kind::endOfText, line.number, *bytesAfterEndOfText});
        bytesAfterEndOfText.reset();
        ++cut.cutShort;
    } else if (line.nulFollowed) {
        if (!utf16WithoutMark)
            lineWarnings.push_back({LineWarning::Kind::nul, line.number});
        ++cut.cutShort;
    } else if (line.characters > maxPlaylistReadChars) {
        lineWarnings.push_back({LineWarning::Kind::longLine, line.number, line.names});
        ++cut.tooLong;
    }
    currentLine = Line{line.number + 1};
}

std::vector<LineWarning> PlaylistReader::takeWarnings() {
    // Leaves an empty list behind, so each warning is handed out once.
    return std::exchange(lineWarnings, {});
}

std::optional<std::string> PlaylistReader::nextListedEntry() {
    // A last line without a line feed gives its name and sets the end in the same read; the name
    // is still returned, and the next call stops here.
    while (!atEnd()) {
        std::string entry = nextEntry();
        if (!entry.empty())
            return entry;
    }
    return std::nullopt;
}

bool PlaylistReader::atEnd() const {
    return endOfFile;
}

}  // namespace driver
