// The checks that the playlist fuzzer makes on each input, shared with the test that replays the
// seed corpus. The first byte of an input is a selector (see checkPlaylist); the rest is the
// playlist, which the driver runs on over files in memory. The run must end (a run that does not
// is a fuzzer timeout), every entry must be one fgets read (at most 510 characters, no NUL, no line
// feed, no end-of-text byte), the warnings must be those that the playlist's lines call for
// (worked out here on the whole playlist at once), a RIFF file must be refused before any entry,
// nothing printed may carry a control byte but the line ends, and the run must not depend on how
// the bytes arrive. A broken rule raises CheckFailure.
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

// The text of a playlist up to its first Ctrl-Z, as the lines are read from it: UTF-8 (a UTF-16
// playlist decoded, a lone surrogate or a last odd byte as U+FFFD), the byte-order mark left out,
// CR LF as LF. After the Ctrl-Z, if there is one: its bytes, and whether one of its characters is
// not a line end.
struct PlaylistText {
    std::string text;
    bool endOfText = false;
    std::uint64_t bytesAfter = 0;
    bool textAfter = false;
};

inline void appendUtf8(std::uint32_t point, std::string& out) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

inline PlaylistText playlistText(std::span<const std::uint8_t> bytes) {
    PlaylistText result;
    const bool utf16 = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                             (bytes[0] == 0xFE && bytes[1] == 0xFF));
    const auto isLineEnd = [](std::uint32_t c) { return c == '\r' || c == '\n'; };
    std::string raw;
    if (!utf16) {
        std::span<const std::uint8_t> body = bytes;
        if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF)
            body = body.subspan(3);
        const auto stop = std::find(body.begin(), body.end(), std::uint8_t{0x1A});
        raw.assign(body.begin(), stop);
        if (stop != body.end()) {
            result.endOfText = true;
            result.bytesAfter = static_cast<std::uint64_t>(body.end() - stop - 1);
            result.textAfter = !std::all_of(stop + 1, body.end(), isLineEnd);
        }
    } else {
        const bool big = bytes[0] == 0xFE;
        std::vector<std::uint32_t> units;
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
            units.push_back(big ? bytes[at] << 8 | bytes[at + 1] : bytes[at] | bytes[at + 1] << 8);
        const bool oddByte = bytes.size() % 2 == 1;
        const auto stop = std::find(units.begin(), units.end(), 0x1Au);
        if (stop != units.end()) {
            result.endOfText = true;
            result.bytesAfter = 2 * static_cast<std::uint64_t>(units.end() - stop - 1) + oddByte;
            result.textAfter = oddByte || !std::all_of(stop + 1, units.end(), isLineEnd);
        }
        for (auto unit = units.begin(); unit != stop; ++unit) {
            const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
            const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
            if (high && unit + 1 != stop && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF) {
                appendUtf8(0x10000 + ((*unit - 0xD800) << 10) + (unit[1] - 0xDC00), raw);
                ++unit;
            } else {
                appendUtf8(high || low ? 0xFFFD : *unit, raw);
            }
        }
        if (oddByte && stop == units.end())
            appendUtf8(0xFFFD, raw);
    }
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (!(raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n'))
            result.text += raw[at];
    }
    return result;
}

// What a RIFF file's first bytes are: "RIFF", "RF64" or "BW64", a size, a form type.
enum class RiffStart { none, wave, other };
inline RiffStart riffStart(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12)
        return RiffStart::none;
    const std::string head(bytes.begin(), bytes.begin() + 4);
    if (head != "RIFF" && head != "RF64" && head != "BW64")
        return RiffStart::none;
    return std::string(bytes.begin() + 8, bytes.begin() + 12) == "WAVE" ? RiffStart::wave
                                                                        : RiffStart::other;
}

// Whether a playlist without a byte-order mark starts with two ASCII characters in UTF-16 of
// either byte order (a character byte is 1 to 0x7F but a line feed or a Ctrl-Z).
inline bool looksLikeUtf16WithoutMark(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF))
        return false;
    const auto character = [](std::uint8_t b) {
        return b >= 1 && b < 0x80 && b != '\n' && b != 0x1A;
    };
    return (character(bytes[0]) && bytes[1] == 0 && character(bytes[2]) && bytes[3] == 0) ||
           (bytes[0] == 0 && character(bytes[1]) && bytes[2] == 0 && character(bytes[3]));
}

// text with each byte below 0x20, 0x7F, and each byte that does not belong to a well-formed UTF-8
// sequence (Unicode's table 3-7) as \xNN.
inline std::string escapedForConsole(const std::string& text) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const auto in = [](std::uint8_t b, std::uint8_t low, std::uint8_t high) {
        return b >= low && b <= high;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t b = at(i);
        std::size_t length = 0;
        if (b >= 0x20 && b < 0x7F) {
            length = 1;
        } else if (in(b, 0xC2, 0xDF)) {
            length = i + 1 < text.size() && in(at(i + 1), 0x80, 0xBF) ? 2 : 0;
        } else if (in(b, 0xE0, 0xEF)) {
            const std::uint8_t low = b == 0xE0 ? 0xA0 : 0x80;
            const std::uint8_t high = b == 0xED ? 0x9F : 0xBF;
            length = i + 2 < text.size() && in(at(i + 1), low, high) && in(at(i + 2), 0x80, 0xBF)
                         ? 3
                         : 0;
        } else if (in(b, 0xF0, 0xF4)) {
            const std::uint8_t low = b == 0xF0 ? 0x90 : 0x80;
            const std::uint8_t high = b == 0xF4 ? 0x8F : 0xBF;
            length = i + 3 < text.size() && in(at(i + 1), low, high) && in(at(i + 2), 0x80, 0xBF) &&
                             in(at(i + 3), 0x80, 0xBF)
                         ? 4
                         : 0;
        }
        if (length == 0) {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
            length = 1;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

// The warnings (as the console gets them) that the playlist named name gives when all of it is
// read, or only its first read (firstReadOnly: a run that stops at an empty first entry). Lines
// are the text's, split at LF; one warning a line, the first of: a Ctrl-Z followed by anything but
// line ends, a NUL that is not the line's last character, a line longer than 510 characters (as
// many names as it has pieces of 510 that do not start with a NUL). Before it, on the first line
// that has a CR followed by a character, the one warning about classic Mac line ends; and on line
// 1 of a playlist that looks like UTF-16 without a byte-order mark the warning that says so, which
// stands for every NUL and carriage return warning. The name is shown escaped.
inline std::string expectedWarnings(std::span<const std::uint8_t> bytes, const std::string& name,
                                    bool firstReadOnly) {
    const PlaylistText playlist = playlistText(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = playlist.text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(playlist.text.substr(start, end - start));
    lines.push_back(playlist.text.substr(start));
    const std::size_t endOfTextLine = lines.size();  // the Ctrl-Z's, if there is one
    if (firstReadOnly) {
        // The first read meets the first line's end when the line and its line feed, if any, fit
        // in its 510 characters without filling them.
        const bool ended = lines.size() > 1 ? lines[0].size() <= 509 : lines[0].size() < 510;
        lines.resize(ended ? 1 : 0);
    }
    const bool utf16 = looksLikeUtf16WithoutMark(bytes);
    bool carriageReturnSaid = false;
    std::string warnings;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string at = escapedForConsole(name) + ": line " + std::to_string(i + 1);
        const std::size_t carriageReturn = line.find('\r');
        if (!utf16 && !carriageReturnSaid && carriageReturn != std::string::npos &&
            carriageReturn + 1 < line.size()) {
            warnings += "warning: " + at +
                        ": a carriage return without a line feed does not end a line (classic "
                        "Mac line ends); the text around it is read as one line\n";
            carriageReturnSaid = true;
        }
        if (i == 0 && utf16) {
            warnings += "warning: " + escapedForConsole(name) +
                        ": the playlist looks like UTF-16 without a byte-order mark; it is read "
                        "as UTF-8, in which a NUL byte ends each name (save it as UTF-8, or as "
                        "UTF-16 with a byte-order mark)\n";
        }
        const std::size_t nul = line.find('\0');
        std::string text;
        if (i + 1 == endOfTextLine && playlist.endOfText && playlist.textAfter) {
            text = at + ": reading stops at a Ctrl-Z (0x1A) byte; the " +
                   std::to_string(playlist.bytesAfter) +
                   (playlist.bytesAfter == 1 ? " byte after it is" : " bytes after it are") +
                   " ignored";
        } else if (nul != std::string::npos && nul + 1 < line.size()) {
            if (!utf16)
                text = at +
                       ": a NUL byte ends the name; the rest of the line is ignored (one name per "
                       "line, no NUL separators)";
        } else if (line.size() > 510) {
            std::size_t names = 0;
            for (std::size_t piece = 0; piece < line.size(); piece += 510)
                names += line[piece] != '\0';
            text = at + " is longer than 510 characters; it is read as " + std::to_string(names) +
                   (names == 1 ? " name" : " names");
        }
        if (!text.empty())
            warnings += "warning: " + text + "\n";
    }
    return warnings;
}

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

    // Nothing printed moves the cursor or changes the terminal: a control byte is a line end.
    for (const std::string* text : {&run.printed, &run.warnings}) {
        for (std::size_t at = 0; at < text->size(); ++at) {
            const auto byte = static_cast<std::uint8_t>((*text)[at]);
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
                throw CheckFailure("a control byte " + std::to_string(byte) + " was printed");
        }
    }
    run.entries = files.openedRecordings;
    const std::size_t loaded = run.entries.size();
    // A RIFF file is refused before anything of it is read as an entry.
    if (const RiffStart riff = riffStart(bytes); riff != RiffStart::none) {
        const std::string expected = "error: " + escapedForConsole(playlistName) + ": is a " +
                                     (riff == RiffStart::wave ? "WAV" : "RIFF") +
                                     " file, not a playlist\n";
        require(run.status == 2 && loaded == 0 && run.printed == expected && run.warnings.empty(),
                "a RIFF file was not refused as the playlist: \"" + run.printed + "\"");
        return run;
    }
    // Every entry is opened once, held open from load to copy, and its two sample bytes saved.
    // A complete recording without recorder metadata, joined to itself: nothing to warn about but
    // the playlist's lines.
    const std::string expected = expectedWarnings(bytes, playlistName, loaded == 0);
    if (run.warnings != expected)
        throw CheckFailure("the run warned \"" + run.warnings + "\", not \"" + expected + "\"");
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
