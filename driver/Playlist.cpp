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

void PlaylistReader::skipByteOrderMark() {
    // Byte by byte, so that a short first line is never held up waiting for three bytes.
    static constexpr char mark[] = {'\xEF', '\xBB', '\xBF'};
    for (std::size_t i = 0; i < sizeof mark; ++i) {
        if (!haveRaw(i + 1) || raw[rawPos + i] != mark[i]) {
            return;
        }
    }
    rawPos += sizeof mark;
}

int PlaylistReader::nextChar() {
    if (streamEnded) {
        return -1;
    }
    if (!started) {
        started = true;
        skipByteOrderMark();
    }
    if (!haveRaw(1)) {
        streamEnded = true;
        return -1;
    }
    const auto c = static_cast<unsigned char>(raw[rawPos++]);
    if (c == endOfText) {
        streamEnded = true;
        return -1;
    }
    // A CR needs the byte after it to tell CR LF from a lone CR.
    if (c == '\r' && haveRaw(1) && raw[rawPos] == '\n') {
        ++rawPos;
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
