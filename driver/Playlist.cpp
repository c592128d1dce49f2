#include "driver/Playlist.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace driver {

namespace {

// fgets(buffer, 511, stream) stores at most 510 characters per call.
constexpr std::size_t maxReadChars = 510;
constexpr std::size_t rawBufferSize = 64 * 1024;
constexpr unsigned char endOfText = 0x1A;  // Ctrl-Z: the end of a text-mode stream

unsigned char byteAt(const std::vector<char>& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

PlaylistReader::PlaylistReader(ReadBytes readBytes)
    : source(std::move(readBytes)), raw(rawBufferSize) {}

bool PlaylistReader::haveRaw(std::size_t count) {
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
            return;
        }
    }
    rawPos += sizeof mark;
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
        utf16.take(static_cast<std::uint16_t>(encoding == Encoding::utf16LittleEndian
                                                  ? first | second << 8
                                                  : first << 8 | second),
                   decoded);
        return true;
    }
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
        return -1;
    }
    // A CR needs the character after it to tell CR LF from a lone CR.
    if (c == '\r' && haveText(1) && peekText() == '\n') {
        takeText();
        return '\n';
    }
    return c;
}

std::string PlaylistReader::nextEntry() {
    std::string read;
    while (read.size() < maxReadChars) {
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
    const std::size_t nul = read.find('\0');
    if (nul != std::string::npos) {
        read.resize(nul);
    } else if (!read.empty() && read.back() == '\n') {
        read.pop_back();
    }
    return read;
}

std::optional<std::string> PlaylistReader::nextListedEntry() {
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
