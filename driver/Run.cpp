#include "driver/Run.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "driver/Playlist.h"
#include "os/File.h"
#include "wave/WaveFile.h"

namespace driver {

namespace {

constexpr int statusWritten = 0;
constexpr int statusUsage = 1;
constexpr int statusFailed = 2;

void printLine(const std::string& text) {
    os::writeOut(text + std::string(os::lineEnd));
}

// One line "error: <name>: <reason>"; a system text's own line end is dropped here.
int fail(const std::string& name, std::string reason) {
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    printLine("error: " + name + ": " + reason);
    return statusFailed;
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        printLine("Usage: Brellix.exe playlist.txt outfile.wav");
        return statusUsage;
    }
    const std::string& playlistName = arguments[0];
    const std::string& outputName = arguments[1];

    // The playlist stays open until the end of the run.
    std::optional<os::File> playlist;
    try {
        playlist.emplace(os::File::openStream(playlistName));
    } catch (const std::exception& error) {
        return fail(playlistName, error.what());
    }
    if (playlist->isSameFileAs(outputName)) {
        return fail(outputName, "the output would overwrite the playlist");
    }
    PlaylistReader reader(
        [&playlist](char* buffer, std::size_t count) { return playlist->readSome(buffer, count); });

    try {
        const std::string first = reader.nextEntry();
        if (first.empty()) {
            return fail(playlistName, reader.atEnd() ? "the playlist is empty"
                                                     : "the first line of the playlist is empty");
        }
        std::unique_ptr<wave::WaveFile> result;
        try {
            result = std::make_unique<wave::WaveFile>(first);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            return fail(first, error.what());
        }

        while (!reader.atEnd()) {
            const std::string entry = reader.nextEntry();
            if (entry.empty())
                continue;
            os::writeOut("Concatting file " + entry + ": ");
            try {
                const wave::WaveFile next(entry);
                // The running result changes only once the join has succeeded.
                result = std::make_unique<wave::WaveFile>(std::move(*result).join(next));
                printLine("ok.");
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& error) {
                // Printed as the system gives it: its own line end, if any, stays.
                printLine(std::string("error: ") + error.what());
            }
        }

        result->setName(outputName);
        try {
            result->save();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            return fail(outputName, error.what());
        }
    } catch (const std::bad_alloc&) {
        return fail(outputName, "out of memory; nothing was written");
    } catch (const std::exception& error) {
        // Only reading the playlist itself can fail here.
        return fail(playlistName, error.what());
    }
    return statusWritten;
}

}  // namespace driver
