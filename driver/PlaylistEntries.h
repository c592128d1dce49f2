// The playlist a run reads its entries from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "driver/Failure.h"
#include "driver/Playlist.h"
#include "driver/RunConsole.h"
#include "os/FileSystem.h"

namespace driver {

// The playlist, opened once and read as it arrives ("-" is standard input), each entry's name as
// the file system reads the line. The warnings about the lines that a read finishes are said
// first, on standard error (also when the read fails): before the entry it gives is loaded. Every
// failure to open or read it is a Failure about the playlist (guard).
class PlaylistEntries {
public:
    PlaylistEntries(os::FileSystem& files, RunConsole& lines, const Guard& guard, std::string name);

    // Opens it, which stays open until the end of the run, refusing a recording given in its
    // place before any of it is read as names, and an output (output: its name; none for standard
    // output, which replaces no file) that would replace it. Standard input is no file the output
    // could replace.
    void open(const std::optional<std::string>& output);
    // The entry of the first line, which may be empty. Call once, first.
    std::string first();
    // Whether the reading has met the end of the playlist.
    bool atEnd() const { return reader_->atEnd(); }
    // The next entry that names something; none at the playlist's end.
    std::optional<std::string> next();
    // The playlist line of the entry that first() or next() gave last.
    std::uint64_t line() const { return reader_->lastReadLine(); }
    // The lines read so far that the reading cut short or split.
    const LinesCut& linesCut() const { return reader_->linesCut(); }

private:
    template <class Read>
    auto read(Read read) -> decltype(read());
    void warnAboutLines();

    os::FileSystem& files_;
    RunConsole& lines_;
    const Guard& guard_;
    const std::string name_;
    const std::string shown_;  // as the console shows it
    std::unique_ptr<os::InputStream> stream_;
    std::optional<PlaylistReader> reader_;
};

}  // namespace driver
