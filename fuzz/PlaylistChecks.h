// The checks that the playlist fuzzer makes on each input, shared with the test that replays the
// seed corpus. The first byte of an input is a selector (see checkPlaylist); the rest is the
// playlist. The driver's loop must end, every entry must be one fgets read
// (at most 510 characters, no NUL, no line feed, no end-of-text byte), and the entries must not
// depend on how the bytes arrive. A broken rule raises CheckFailure.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Playlist.h"
#include "fuzz/CheckFailure.h"

namespace fuzzcheck {

// Piece sizes around the reader's limits: single bytes, the 510-character read, its buffer.
inline constexpr std::array<std::size_t, 16> playlistPieceSizes = {
    1, 2, 3, 4, 7, 64, 509, 510, 511, 512, 1021, 4096, 65535, 65536, 65537, 0};

// Every entry the driver's loop reads (empty ones included), with bytes delivered at most piece
// at a time (0: as many as asked for).
inline std::vector<std::string> readPlaylist(std::span<const std::uint8_t> bytes,
                                             std::size_t piece) {
    std::size_t position = 0;
    bool ended = false;
    driver::PlaylistReader reader([&](char* buffer, std::size_t count) -> std::size_t {
        require(!ended, "the playlist was read again after it reported its end");
        std::size_t n = std::min(count, bytes.size() - position);
        if (piece != 0)
            n = std::min(n, piece);
        if (n != 0)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        ended = n == 0;
        return n;
    });

    // Every read but the last takes at least one byte, so this many reads is enough.
    const std::size_t maxReads = bytes.size() + 2;
    std::vector<std::string> entries{reader.nextEntry()};
    while (!reader.atEnd()) {
        if (entries.size() >= maxReads) {
            throw CheckFailure("the driver loop read " + std::to_string(entries.size()) +
                               " entries from " + std::to_string(bytes.size()) +
                               " bytes without reaching the end");
        }
        entries.push_back(reader.nextEntry());
    }
    for (const std::string& entry : entries) {
        if (entry.size() > 510)
            throw CheckFailure("an entry of " + std::to_string(entry.size()) + " characters");
        require(entry.find('\0') == std::string::npos, "an entry holds a NUL byte");
        require(entry.find('\n') == std::string::npos, "an entry holds a line feed");
        require(entry.find('\x1A') == std::string::npos, "an entry holds the end-of-text byte");
    }
    return entries;
}

// The selector byte: 0xFC to 0xFF put the playlist behind 65532 to 65535 bytes of 'x', so that
// its first bytes meet the end of the reader's 64 KiB buffer, and compare a read in one go with
// a read in 65535-byte pieces (such inputs cost a hundred times more to read, hence so few
// selectors). Any other value picks the piece size playlistPieceSizes[selector % 16] for a
// playlist read as it is.
inline void checkPlaylist(std::span<const std::uint8_t> input) {
    if (input.empty())
        return;
    const std::uint8_t selector = input[0];
    const bool behindPrefix = selector >= 0xFC;
    const std::size_t piece = behindPrefix ? 65535 : playlistPieceSizes[selector % 16];
    std::vector<std::uint8_t> playlist;
    if (behindPrefix)
        playlist.assign(65535 - (selector & 3), 'x');
    playlist.insert(playlist.end(), input.begin() + 1, input.end());

    const std::vector<std::string> inPieces = readPlaylist(playlist, piece);
    if (piece != 0 && readPlaylist(playlist, 0) != inPieces) {
        throw CheckFailure("the entries change when the playlist arrives in pieces of " +
                           std::to_string(piece) + " bytes");
    }
}

}  // namespace fuzzcheck
