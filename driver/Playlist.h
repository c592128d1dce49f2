// Reads playlist entries the way a C text stream read with fgets(buffer, 511, stream) gives them,
// the same on every platform: the file is read in binary and the text-mode rules are applied here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace driver {

class PlaylistReader {
public:
    // Delivers up to count raw bytes of the playlist into buffer; 0 at its end. Failures are
    // raised as exceptions and pass through nextEntry.
    using ReadBytes = std::function<std::size_t(char* buffer, std::size_t count)>;

    explicit PlaylistReader(ReadBytes readBytes);

    // The next read of at most 510 characters, cut at its first NUL byte and less its line feed.
    std::string nextEntry();
    // Set once a read has met the end of the playlist (its end or a 0x1A byte).
    bool atEnd() const;
};

}  // namespace driver
