// The checks that the playlist fuzzer makes on each input, shared with the test that replays the
// seed corpus. The first byte of an input is a selector (see checkPlaylist); the rest is the
// playlist, which the driver runs on over files in memory. The run must end (a run that does not
// is a fuzzer timeout), every entry must be one fgets read (at most 510 characters, no NUL, no line
// feed, no end-of-text byte), and the run must not depend on how the bytes arrive. A broken rule
// raises CheckFailure.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "fuzz/CheckFailure.h"
#include "support/MemoryFileSystem.h"

namespace fuzzcheck {

// Piece sizes around the reader's limits: single bytes, the 510-character read, its buffer.
inline constexpr std::array<std::size_t, 16> playlistPieceSizes = {
    1, 2, 3, 4, 7, 64, 509, 510, 511, 512, 1021, 4096, 65535, 65536, 65537, 0};

// What a run of the driver over a playlist shows: its status, what it printed and warned and the
// entries it loaded, in order.
struct PlaylistRun {
    int status = 0;
    std::string printed;
    std::string warnings;
    std::vector<std::string> entries;
    bool operator==(const PlaylistRun&) const = default;
};

// Runs the driver on bytes as the playlist, delivered at most piece bytes at a time (0: as many
// as asked for), with every entry naming the same small recording.
inline PlaylistRun runPlaylist(std::span<const std::uint8_t> bytes, std::size_t piece) {
    // No entry holds a line feed, so no entry names the playlist or the output.
    const std::string playlistName = "play\nlist";
    const std::string outputName = "out\nput";
    support::MemoryFileSystem files;
    files.put(playlistName, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    files.anyOtherRecording = std::vector<std::uint8_t>{
        'R', 'I', 'F', 'F', 38,  0,   0,   0,   'W', 'A', 'V', 'E', 'f',  'm', 't', ' ',
        16,  0,   0,   0,   1,   0,   1,   0,   64,  31,  0,   0,   64,   31,  0,   0,
        1,   0,   8,   0,   'd', 'a', 't', 'a', 2,   0,   0,   0,   0x80, 0x7F};
    files.readPiece = piece;
    support::CapturingConsole console;
    PlaylistRun run;
    run.status = driver::run({playlistName, outputName}, files, console);
    run.printed = std::move(console.printed);
    run.warnings = std::move(console.warnings);
    require(!files.readAfterEnd, "the playlist was read again after it reported its end");
    // A complete recording without recorder metadata, joined to itself: nothing to warn about.
    if (!run.warnings.empty())
        throw CheckFailure("a run of plain recordings warned: " + run.warnings);

    // Every entry is opened once, held open from load to copy, and its two sample bytes saved.
    run.entries = files.openedRecordings;
    const std::size_t loaded = run.entries.size();
    require(run.status == (loaded == 0 ? 2 : 0), "a run with " + std::to_string(loaded) +
                                                     " entries ended with status " +
                                                     std::to_string(run.status));
    const auto output = files.contents(outputName);
    require(loaded == 0 ? !output : output && output->size() == 44 + 2 * loaded,
            "the entries saved are not the entries loaded");
    // Every read but the last takes at least one byte, so there cannot be more entries.
    if (run.entries.size() > bytes.size() + 2) {
        throw CheckFailure("the driver read " + std::to_string(run.entries.size()) +
                           " entries from " + std::to_string(bytes.size()) + " bytes");
    }
    for (const std::string& entry : run.entries) {
        if (entry.empty() || entry.size() > 510)
            throw CheckFailure("an entry of " + std::to_string(entry.size()) + " characters");
        require(entry.find('\0') == std::string::npos, "an entry holds a NUL byte");
        require(entry.find('\n') == std::string::npos, "an entry holds a line feed");
        require(entry.find('\x1A') == std::string::npos, "an entry holds the end-of-text byte");
    }
    return run;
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

    const PlaylistRun inPieces = runPlaylist(playlist, piece);
    if (piece != 0 && runPlaylist(playlist, 0) != inPieces) {
        throw CheckFailure("the run changes when the playlist arrives in pieces of " +
                           std::to_string(piece) + " bytes");
    }
}

}  // namespace fuzzcheck
