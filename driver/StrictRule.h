// What fails a run under --strict: every entry taken, every name read whole, every sample that a
// file declares there to copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "driver/Playlist.h"
#include "wave/SampleExtent.h"
#include "wave/WaveFile.h"

namespace driver {

// Each cause that fails a run under --strict, in the order its line names them. One more cause
// is one more value here, one more row of the words in driver/Messages.cpp and, where what a
// join found decides it, one more row of StrictRule.cpp's join rules. Nothing else fails it: time
// seams, padding, gaps filled, overlaps trimmed, chunks and cue points left out with their
// warning, and what a reader takes past or short of a size (see isCopyCutShort) are said only.
enum class StrictCause {
    entryRefused,          // an entry after the first refused: its line ends "error: ..."
    playlistLineCutShort,  // a NUL or Ctrl-Z left text of a playlist line unread (LinesCut)
    playlistLineTooLong,   // a playlist line longer than 510 characters, read as several names
    copyCutShort,          // an entry taken whose file ends before a size it declares
    channelSeam,           // a plain join put another channel of the take after a part
};
inline constexpr std::size_t strictCauseCount = 5;

// Whether what reading a recording found is a copy cut short: a file that ends before the size
// its data chunk (or ds64) declares, before a chunk after its samples ends (padding chunks aside:
// they hold nothing), or before its RIFF chunk ends. A streamed size read to the end, samples past
// a declared size, a size wrapped past 4 GiB, an unfinished recording, a partial last frame, a
// missing last pad byte, an ID3v1 tag, bytes past the RIFF end of a stream, filler and bytes that
// are no chunk lose no sample a file declares.
bool isCopyCutShort(const wave::ReadFindings& read);

// The causes a run has found so far, each with its count: of entries, or of playlist lines.
class StrictTally {
public:
    void add(StrictCause cause, std::uint64_t count = 1) {
        counts_[static_cast<std::size_t>(cause)] += count;
    }
    // What reading an entry that became a part of the output found (the first entry's too).
    void read(const wave::ReadFindings& read);
    // What appending an entry to a plain join found: what reading it found, and its seam.
    void appended(const wave::JoinFindings& found);
    // The playlist's lines that its reading cut short or split.
    void playlist(const LinesCut& lines);

    std::uint64_t count(StrictCause cause) const {
        return counts_[static_cast<std::size_t>(cause)];
    }
    // The causes found, in order, each with its count.
    std::vector<std::pair<StrictCause, std::uint64_t>> found() const;

private:
    std::array<std::uint64_t, strictCauseCount> counts_{};
};

}  // namespace driver
