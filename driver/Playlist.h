// Reads playlist entries the way a C text stream read with fgets(buffer, 511, stream) gives them,
// the same on every platform: the file is read in binary and the text-mode rules are applied here.
// A playlist that starts with a UTF-16 byte-order mark is decoded to UTF-8 as it is read, and the
// same rules then apply to the UTF-8 bytes. What the rules leave unread on a line (after a NUL,
// after a Ctrl-Z, past 510 characters) is noted as a LineWarning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/Utf16.h"

namespace driver {

// fgets(buffer, 511, stream) stores at most 510 characters per call.
inline constexpr std::size_t maxPlaylistReadChars = 510;

// A physical line of the playlist (counted from 1, by line feeds in the text after any UTF-16
// decoding) with bytes that its reads leave out or cut up, one per line: the first that applies of
// a Ctrl-Z followed by anything but line ends (the reading stops there), a NUL followed by more
// characters on its line (the name ends at the NUL), and a line longer than 510 characters (read
// as several names). Two more are said once for the whole playlist, each on the line where it is
// found and before that line's own: a carriage return followed on its line by a character other
// than a line feed (classic Mac line ends, which are no line ends here), and, on line 1, a
// playlist whose first bytes look like UTF-16 without a byte-order mark (it is read as UTF-8, so
// its NUL bytes end the names: no NUL or carriage return warning is given for it).
struct LineWarning {
    enum class Kind { endOfText, nul, longLine, loneCarriageReturn, utf16WithoutMark };
    Kind kind;
    std::uint64_t line;
    // endOfText: the bytes of the playlist after the Ctrl-Z; longLine: the names the line gave.
    std::uint64_t count = 0;

    bool operator==(const LineWarning&) const = default;
};

// The lines whose text the reading lost or split, counted as each line's end is read: cut short
// where a Ctrl-Z or a NUL has more text after it (the lines of those warnings, and the lines whose
// NUL warning the one about UTF-16 without a byte-order mark stands for), too long where a line
// longer than 510 characters is read as several names. A NUL or Ctrl-Z followed by line ends
// alone loses nothing.
struct LinesCut {
    std::uint64_t cutShort = 0;
    std::uint64_t tooLong = 0;
    bool operator==(const LinesCut&) const = default;
};

class PlaylistReader {
public:
    // Delivers up to count raw bytes of the playlist into buffer; 0 at its end. Failures are
    // raised as exceptions and pass through nextEntry.
    using ReadBytes = std::function<std::size_t(char* buffer, std::size_t count)>;

    explicit PlaylistReader(ReadBytes readBytes);

    // What the first bytes show the playlist to be when it is no text at all: a RIFF file ("RIFF",
    // "RF64" or "BW64", a size and a form type), a WAV file when the form is "WAVE". Looks at no
    // more bytes than it must and takes none: it is asked before the first entry is read.
    enum class Start { text, waveFile, riffFile };
    Start start();

    // The next read of at most 510 characters, cut at its first NUL byte and less its line feed.
    std::string nextEntry();
    // The next entry that names something: empty reads are passed over. None once the playlist
    // has ended.
    std::optional<std::string> nextListedEntry();
    // Set once a read has met the end of the playlist (its end or a 0x1A byte).
    bool atEnd() const;
    // The physical line (from 1) that the last read came from.
    std::uint64_t lastReadLine() const { return lastReadLine_; }
    // The warnings about the lines whose end has been read since the last call, in line order. A
    // line's warning comes with the read that meets its end: a Ctrl-Z after the text before it is
    // read (all that follows it is read first, to be counted), a line longer than 510 characters
    // only with its last read.
    std::vector<LineWarning> takeWarnings();
    bool hasWarnings() const { return !lineWarnings.empty(); }
    // The lines cut short or too long among those whose end has been read.
    const LinesCut& linesCut() const { return cut; }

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
    // Reads the playlist to its end after a 0x1A, counting its bytes; notes them when any of them
    // is not a line end.
    void skipAfterEndOfText();
    // Notes, with no byte-order mark at the start, whether the first bytes look like UTF-16 text
    // without one; never waits for a byte past a line feed.
    void checkForUtf16WithoutMark();
    // Notes a read of characters (its line feed not counted) in which nul is the place of the
    // first NUL (npos for none); named when it gave a name, and endsLine when it met the end of
    // its line.
    void noteRead(std::size_t characters, std::size_t nul, bool named, bool endsLine);
    // The line's end has been read: its warning, if any, and the next line.
    void endLine();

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
    bool utf16WithoutMark = false;
    bool afterLoneCarriageReturn = false;  // the last character was a CR not followed by LF
    bool loneCarriageReturnSaid = false;
    bool streamEnded = false;
    bool endOfFile = false;

    // The physical line being read.
    struct Line {
        std::uint64_t number = 1;
        std::uint64_t characters = 0;     // read so far, its line end not counted
        std::uint64_t names = 0;          // reads of it that gave a name
        bool nulFollowed = false;         // a NUL on it has characters after it
        bool nulLast = false;             // the last read was full and ended with a NUL
        bool loneCarriageReturn = false;  // a CR on it is followed by another character
    };
    Line currentLine;
    std::uint64_t lastReadLine_ = 1;
    // The bytes after a 0x1A, when any of them is not a line end.
    std::optional<std::uint64_t> bytesAfterEndOfText;
    std::vector<LineWarning> lineWarnings;
    LinesCut cut;
};

}  // namespace driver
