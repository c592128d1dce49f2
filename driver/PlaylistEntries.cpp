/*
 * Turns a playlist's lines into entry names, one call at a time. open() has to come first: it sets
 * stream_, then reader_, which pulls its bytes through stream_, and the other methods use reader_
 * without checking that it exists. first() and next() both go through read(), which runs the
 * reader under the guard and then passes on the warnings it gathered.
 */
#include "driver/PlaylistEntries.h"

#include <utility>
#include <vector>

#include "driver/Messages.h"
#include "driver/Options.h"
#include "os/ConsoleText.h"

namespace driver {

using text::Fixed;

PlaylistEntries::PlaylistEntries(os::FileSystem& files, RunConsole& lines, const Guard& guard,
                                 std::string name)
    : files_(files),
      lines_(lines),
      guard_(guard),
      name_(std::move(name)),
      shown_(os::escapedText(name_)) {}

void PlaylistEntries::open(const std::optional<std::string>& output) {
    guard_.run(name_, [&] {
        try {
            if (name_ == standardInputName) {
                stream_ = files_.openStandardInput();
                // Leaves only the lambda, skipping the comparison with the output; the reader is
                // still set up below.
                return;
            }
            stream_ = files_.openStream(name_);
        } catch (const os::WrongKind& error) {
            // Thrown inside guard_.run, so the guard meets the same type, only with a longer
            // reason.
            throw os::WrongKind(std::string(error.what()) + text::fixed(Fixed::notAPlaylist));
        }
        if (output && stream_->isSameFileAs(*output))
            throw Failure{*output, text::fixed(Fixed::overwritesPlaylist)};
    });
    // The lambda keeps this, so the object must stay where it is once opened.
    reader_.emplace(
        [this](char* buffer, std::size_t count) { return stream_->readSome(buffer, count); });
    const PlaylistReader::Start start = guard_.run(name_, [&] { return reader_->start(); });
    if (start == PlaylistReader::Start::waveFile)
        throw Failure{name_, text::fixed(Fixed::waveNotPlaylist)};
    if (start == PlaylistReader::Start::riffFile)
        throw Failure{name_, text::fixed(Fixed::riffNotPlaylist)};
}

std::string PlaylistEntries::first() {
    return read([&] { return files_.entryName(reader_->nextEntry()); });
}

std::optional<std::string> PlaylistEntries::next() {
    return read([&]() -> std::optional<std::string> {
        if (auto line = reader_->nextListedEntry())
            return files_.entryName(std::move(*line));
        return std::nullopt;
    });
}

template <class Read>
auto PlaylistEntries::read(Read read) -> decltype(read()) {
    try {
        auto entry = guard_.run(name_, read);
        warnAboutLines();
        return entry;
    } catch (const Failure&) {
        // Runs before the rethrow, since lines read before the failure may have left warnings
        // behind.
        warnAboutLines();
        throw;
    }
}

void PlaylistEntries::warnAboutLines() {
    if (!reader_->hasWarnings())
        return;  // a plain playlist's case, once an entry
    guard_.aboutOutput([&] {
        for (const LineWarning& warning : reader_->takeWarnings())
            lines_.warn(text::lineWarning(shown_, warning));
    });
}

}  // namespace driver
