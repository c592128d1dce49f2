#include "driver/Run.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/Playlist.h"
#include "wave/WaveFile.h"

namespace driver {

namespace {

constexpr int statusWritten = 0;
constexpr int statusUsage = 1;
constexpr int statusFailed = 2;

void printLine(os::Console& console, const std::string& text) {
    console.write(text + std::string(console.lineEnd()));
}

// Why a run ends with nothing written: the name it concerns and the reason.
struct Failure {
    std::string subject;
    std::string reason;
};

// The file system as the run uses it: every call goes to files, and each recording opened is
// compared with the file that the output names. An output that replaces one of those recordings
// is made durable, so that a crash after the rename cannot leave neither the old recording nor the
// new one.
class EntryWatch : public os::FileSystem {
public:
    explicit EntryWatch(os::FileSystem& files) : files_(files) {}

    // Notes the file that output names now, before any recording is opened.
    void watchFor(const std::string& output) { output_ = files_.identityOf(output); }

    std::unique_ptr<os::InputStream> openStream(const std::string& name) override {
        return files_.openStream(name);
    }

    std::unique_ptr<os::RandomAccessFile> openRead(const std::string& name) override {
        std::unique_ptr<os::RandomAccessFile> file = files_.openRead(name);
        if (output_ && !outputOpened_ && file->identity().isSameFileAs(*output_))
            outputOpened_ = true;
        return file;
    }

    // Durable when the output replaces a recording that was opened, or a file that it did not
    // name when the run started, which could be one.
    std::unique_ptr<os::OutputFile> createOutput(const std::string& target) override {
        std::unique_ptr<os::OutputFile> out = files_.createOutput(target);
        if (const std::optional<os::FileIdentity> replaced = out->replaced()) {
            if (outputOpened_ || !output_ || !replaced->isSameFileAs(*output_))
                out->makeDurable();
        }
        return out;
    }

    std::string entryName(std::string line) const override {
        return files_.entryName(std::move(line));
    }

    std::optional<os::FileIdentity> identityOf(const std::string& name) override {
        return files_.identityOf(name);
    }

private:
    os::FileSystem& files_;
    std::optional<os::FileIdentity> output_;  // the file the output named when the run started
    bool outputOpened_ = false;               // whether a recording opened was that file
};

// One run over a playlist and an output name, in its phases. Each phase either succeeds or raises
// a Failure; report turns a Failure into the console line and the exit status.
class Job {
public:
    Job(os::FileSystem& files, os::Console& console, std::string playlistName,
        std::string outputName)
        : files_(files),
          console_(console),
          playlistName_(std::move(playlistName)),
          outputName_(std::move(outputName)) {}

    // Opens the playlist, which stays open until the end of the run, and refuses an output that
    // would replace it.
    void openPlaylist() {
        guarded(playlistName_, [&] {
            playlist_ = files_.openStream(playlistName_);
            if (playlist_->isSameFileAs(outputName_))
                throw Failure{outputName_, "the output would overwrite the playlist"};
        });
        reader_.emplace(
            [this](char* buffer, std::size_t count) { return playlist_->readSome(buffer, count); });
    }

    // Loads the recording named on the first line, which must name one.
    wave::WaveFile loadFirst() {
        const std::string first =
            guarded(playlistName_, [&] { return files_.entryName(reader_->nextEntry()); });
        if (first.empty()) {
            throw Failure{playlistName_, reader_->atEnd()
                                             ? "the playlist is empty"
                                             : "the first line of the playlist is empty"};
        }
        return guarded(first, [&] {
            files_.watchFor(outputName_);
            return wave::WaveFile(files_, first);
        });
    }

    // Joins each later entry to result, one line each; an entry that fails is left out.
    void appendRest(wave::WaveFile& result) {
        while (const auto entry = guarded(playlistName_, [&]() -> std::optional<std::string> {
                   if (auto line = reader_->nextListedEntry())
                       return files_.entryName(std::move(*line));
                   return std::nullopt;
               })) {
            // The line is written whole, in one write, once the entry is done.
            const std::string prefix = "Concatting file " + *entry + ": ";
            guarded(outputName_, [&] {
                try {
                    wave::WaveFile next(files_, *entry);
                    // The running result changes only once the join has succeeded.
                    result = std::move(result).join(std::move(next));
                    // join names the result after both operands, so the running name would grow
                    // by a whole entry name per entry; the output's name replaces it in the end
                    // anyway, so it takes that name now.
                    result.setName(outputName_);
                    line(prefix + "ok.");
                } catch (const std::bad_alloc&) {
                    // The line ends with the failure that stops the run.
                    console_.write(prefix);
                    throw;
                } catch (const std::exception& error) {
                    // Printed as the system gives it: its own line end, if any, stays.
                    line(prefix + "error: " + error.what());
                }
            });
        }
    }

    void save(wave::WaveFile& result) {
        result.setName(outputName_);
        guarded(outputName_, [&] { result.save(files_); });
    }

    // One line "error: <subject>: <reason>"; a system text's own line end is dropped here.
    int report(Failure failure) {
        std::string& reason = failure.reason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        line("error: " + failure.subject + ": " + reason);
        return statusFailed;
    }

    void line(const std::string& text) { printLine(console_, text); }

private:
    // Runs step; a failure in it becomes a Failure about subject, and running out of memory
    // anywhere one about the output, which is then not written.
    template <class Step>
    auto guarded(const std::string& subject, Step step) -> decltype(step()) {
        try {
            return step();
        } catch (const std::bad_alloc&) {
            throw Failure{outputName_, "out of memory; nothing was written"};
        } catch (const std::exception& error) {
            throw Failure{subject, error.what()};
        }
    }

    EntryWatch files_;
    os::Console& console_;
    const std::string playlistName_;
    const std::string outputName_;
    std::unique_ptr<os::InputStream> playlist_;
    std::optional<PlaylistReader> reader_;
};

}  // namespace

int run(const std::vector<std::string>& arguments, os::FileSystem& files, os::Console& console) {
    if (arguments.size() != 2) {
        printLine(console, "Usage: Brellix.exe playlist.txt outfile.wav");
        return statusUsage;
    }
    Job job(files, console, arguments[0], arguments[1]);
    try {
        job.openPlaylist();
        wave::WaveFile result = job.loadFirst();
        job.appendRest(result);
        job.save(result);
    } catch (const Failure& failure) {
        return job.report(failure);
    }
    return statusWritten;
}

}  // namespace driver
