// Reads playlist entries the way a C text stream read with fgets(buffer, 511, stream) gives them,
// the same on every platform: the file is read in binary and the text-mode rules are applied here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // Drops a UTF-8 byte-order mark at the very start, looking at no more bytes than it must.
    void skipByteOrderMark();
    // The next character of the text stream (CR LF as LF, ended by 0x1A), or -1 at its end.
    int nextChar();

    ReadBytes source;
    std::vector<char> raw;
    std::size_t rawPos = 0;  // next unread byte in raw
    std::size_t rawEnd = 0;  // end of the bytes the source has delivered into raw
    bool rawDone = false;    // the source has reported its end
    bool started = false;    // the byte-order mark check has been done
    bool streamEnded = false;
    bool endOfFile = false;
};

}  // namespace driver
