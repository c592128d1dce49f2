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

#ifndef BRELLIX_VERSION
#error "BRELLIX_VERSION must be the project version"
#endif

constexpr int statusWritten = 0;
constexpr int statusAnswered = 0;  // --help, --version
constexpr int statusUsage = 1;
constexpr int statusFailed = 2;

// The playlist name that stands for standard input, and the output name for standard output.
const std::string standardInputName = "-";
const std::string standardOutputName = "-";

const char* const usageLine = "Usage: Brellix.exe playlist.txt outfile.wav";

const char* const helpLines[] = {
    usageLine,
    "Joins WAV recordings end to end. playlist.txt names one WAV file per line;",
    "outfile.wav gets the first recording with the sample bytes of every later one",
    "of the same format appended, copied byte for byte, never decoded. A playlist",
    "named - is read from standard input, an outfile.wav named - is written to",
    "standard output (./- names a file called -). One line is printed per appended",
    "recording, on standard error when the WAV goes to standard output.",
    "  --help     prints this text",
    "  --version  prints the version",
    "The manual: man brellix (brellix.html beside Brellix.exe on Windows).",
};

void printLine(os::Console& console, const std::string& text) {
    console.write(text + std::string(console.lineEnd()));
}

// Why a run ends without its output (a named output is not written at all; standard output may
// have taken a part of the recording): the name it concerns and the reason. A reader of standard
// output that has gone is told nothing (silent): it stopped reading on purpose.
struct Failure {
    std::string subject;
    std::string reason;
    bool silent = false;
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

    std::unique_ptr<os::InputStream> openStandardInput() override {
        return files_.openStandardInput();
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

    std::unique_ptr<os::OutputFile> openStandardOutput() override {
        return files_.openStandardOutput();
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
// a Failure; report turns a Failure into the console line and the exit status. An output named "-"
// is standard output: the run's lines then go to standard error, so that standard output carries
// the recording alone.
class Job {
public:
    Job(os::FileSystem& files, os::Console& console, const Clock& clock, std::string playlistName,
        std::string outputName)
        : files_(files),
          console_(console),
          clock_(clock),
          playlistName_(std::move(playlistName)),
          outputName_(std::move(outputName)),
          toStandardOutput_(outputName_ == standardOutputName) {}

    // Takes standard output as the output when it is named, before anything is read, so that a
    // terminal is refused before the playlist is touched. A named output is made by the save.
    void openOutput() {
        if (toStandardOutput_)
            guarded(outputName_, [&] { standardOutput_ = files_.openStandardOutput(); });
    }

    // Opens the playlist, which stays open until the end of the run, and refuses an output that
    // would replace it. "-" is standard input, read as it arrives; it is no file the output could
    // replace, and standard output replaces no file.
    void openPlaylist() {
        guarded(playlistName_, [&] {
            if (playlistName_ == standardInputName) {
                playlist_ = files_.openStandardInput();
                return;
            }
            playlist_ = files_.openStream(playlistName_);
            if (!toStandardOutput_ && playlist_->isSameFileAs(outputName_))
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
        wave::WaveFile loaded = guarded(first, [&] {
            if (!toStandardOutput_)
                files_.watchFor(outputName_);
            return wave::WaveFile(files_, first);
        });
        guarded(outputName_, [&] {
            for (const std::string& text : warningsAfter(first, unfinishedBytes(loaded), nullptr))
                console_.warn(text);
        });
        return loaded;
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
                std::vector<std::string> warnings;
                try {
                    wave::WaveFile next(files_, *entry);
                    const std::optional<std::uint64_t> unfinished = unfinishedBytes(next);
                    // The running result changes only once the join has succeeded.
                    result = std::move(result).join(std::move(next));
                    // join names the result after both operands, so the running name would grow
                    // by a whole entry name per entry; the output's name replaces it in the end
                    // anyway, so it takes that name now.
                    result.setName(outputName_);
                    warnings = warningsAfter(*entry, unfinished, &result);
                    line(prefix + "ok.");
                } catch (const std::bad_alloc&) {
                    // The line ends with the failure that stops the run.
                    print(prefix);
                    throw;
                } catch (const std::exception& error) {
                    // Printed as the system gives it: its own line end, if any, stays.
                    line(prefix + "error: " + error.what());
                }
                // After the entry's line, on standard error.
                for (const std::string& text : warnings) console_.warn(text);
            });
        }
    }

    // Saves the result, with its progress on the console's status line while that takes long;
    // the line is gone once the save has ended, however it ended.
    void save(wave::WaveFile& result) {
        result.setName(outputName_);
        SaveProgress progress(console_, clock_, outputName_);
        const wave::WriteProgress told = [&progress](std::uint64_t written, std::uint64_t total) {
            progress.update(written, total);
        };
        guarded(outputName_, [&] {
            if (standardOutput_) {
                result.save(files_, *standardOutput_, told);
            } else {
                result.save(files_, told);
            }
        });
    }

    // One line "error: <subject>: <reason>"; a system text's own line end is dropped here. A
    // silent failure prints nothing.
    int report(Failure failure) {
        if (failure.silent)
            return statusFailed;
        std::string& reason = failure.reason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        line("error: " + failure.subject + ": " + reason);
        return statusFailed;
    }

    void line(const std::string& text) { print(text + std::string(console_.lineEnd())); }

private:
    // The run's text: on standard output, or on standard error while standard output carries the
    // recording.
    void print(const std::string& text) {
        if (toStandardOutput_) {
            console_.writeToStandardError(text);
        } else {
            console_.write(text);
        }
    }

    // The sample bytes of an unfinished recording, taken to the end of its file; none for any
    // other.
    static std::optional<std::uint64_t> unfinishedBytes(const wave::WaveFile& loaded) {
        return loaded.unfinished ? std::optional(loaded.data.size()) : std::nullopt;
    }

    // What to warn about once entry has become a part of the output (unfinished: its sample bytes
    // when it was an unfinished recording): joined as joined says, or as the first entry (joined
    // null). The entry becomes the part that the next one's start is compared with.
    std::vector<std::string> warningsAfter(const std::string& entry,
                                           std::optional<std::uint64_t> unfinished,
                                           const wave::WaveFile* joined) {
        std::vector<std::string> warnings;
        if (unfinished) {
            warnings.push_back(entry + ": unfinished recording (its header gives no size); the " +
                               std::to_string(*unfinished) +
                               " bytes to the end of the file are taken as its samples");
        }
        if (joined) {
            if (const auto& seam = joined->findings.seam)
                warnings.push_back(seamWarning(entry, *seam));
            const std::uint64_t leftOut = joined->findings.markersLeftOut;
            if (leftOut > 0 && !markerTableFullSaid_) {
                warnings.push_back(entry + ": " + std::to_string(leftOut) +
                                   " cue points were left out: the marker table is full");
                markerTableFullSaid_ = true;
            }
        }
        previousPart_ = entry;
        return warnings;
    }

    std::string seamWarning(const std::string& entry, const wave::Seam& seam) const {
        const bool gap = seam.kind == wave::Seam::Kind::gap;
        return entry + ": starts " + std::to_string(seam.samples) + " samples (" +
               secondsText(seam.samples, seam.samplesPerSec) + " s) " + (gap ? "after" : "before") +
               " the end of " + previousPart_ +
               (gap ? "; a part may be missing" : "; parts out of order or repeated?");
    }

    // samples / samplesPerSec with three decimals, rounded half up; samplesPerSec is never 0.
    // A seam is at most half a day, so samples * 1000 fits in 64 bits.
    static std::string secondsText(std::uint64_t samples, std::uint32_t samplesPerSec) {
        const std::uint64_t millis = (samples * 1000 + samplesPerSec / 2) / samplesPerSec;
        std::string fraction = std::to_string(millis % 1000);
        fraction.insert(0, 3 - fraction.size(), '0');
        return std::to_string(millis / 1000) + "." + fraction;
    }

    // Runs step; a failure in it becomes a Failure about subject, and running out of memory
    // anywhere one about the output, which is then not written.
    template <class Step>
    auto guarded(const std::string& subject, Step step) -> decltype(step()) {
        try {
            return step();
        } catch (const std::bad_alloc&) {
            throw Failure{outputName_, "out of memory; nothing was written"};
        } catch (const os::BrokenPipe&) {
            throw Failure{subject, {}, true};
        } catch (const std::exception& error) {
            throw Failure{subject, error.what()};
        }
    }

    EntryWatch files_;
    os::Console& console_;
    const Clock& clock_;
    const std::string playlistName_;
    const std::string outputName_;
    const bool toStandardOutput_;
    std::unique_ptr<os::OutputFile> standardOutput_;  // when toStandardOutput_, once opened
    std::unique_ptr<os::InputStream> playlist_;
    std::optional<PlaylistReader> reader_;
    // The last entry that became a part of the output, as its line names it.
    std::string previousPart_;
    // The run says once that the marker table is full.
    bool markerTableFullSaid_ = false;
};

}  // namespace

int run(const std::vector<std::string>& arguments, os::FileSystem& files, os::Console& console,
        const Clock& clock) {
    if (arguments.size() == 1 && arguments[0] == "--version") {
        printLine(console, "Brellix " BRELLIX_VERSION);
        return statusAnswered;
    }
    if (arguments.size() == 1 && arguments[0] == "--help") {
        for (const char* line : helpLines) printLine(console, line);
        return statusAnswered;
    }
    if (arguments.size() != 2) {
        printLine(console, usageLine);
        return statusUsage;
    }
    Job job(files, console, clock, arguments[0], arguments[1]);
    try {
        job.openOutput();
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
