#include "driver/Run.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/Options.h"
#include "driver/Playlist.h"
#include "driver/TimedTake.h"
#include "os/ConsoleText.h"
#include "wave/ChannelSet.h"
#include "wave/ChunkKinds.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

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

const char* const helpHead[] = {
    usageLine,
    "       Brellix.exe [options] [--] playlist.txt outfile.wav",
    "Joins WAV recordings end to end. playlist.txt names one WAV file per line;",
    "outfile.wav gets the first recording with the sample bytes of every later one",
    "of the same format appended, copied byte for byte, never decoded. A playlist",
    "named - is read from standard input, an outfile.wav named - is written to",
    "standard output (./- names a file called -). One line is printed per appended",
    "recording, on standard error when the WAV goes to standard output.",
    "Options (before the names; -- ends them):",
};
const char* const helpTail[] = {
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

// entry as the console shows it.
std::string shownName(const std::string& entry) {
    return os::escapedText(entry);
}

// One run over a playlist and an output name, in its phases. Each phase either succeeds or raises
// a Failure; report turns a Failure into the console line and the exit status. An output named "-"
// is standard output: the run's lines then go to standard error, so that standard output carries
// the recording alone.
class Job {
public:
    Job(os::FileSystem& files, os::Console& console, const Clock& clock, const Options& options)
        : files_(files),
          console_(console),
          clock_(clock),
          options_(options),
          shownPlaylist_(os::escapedText(playlistName_)),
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
            try {
                if (playlistName_ == standardInputName) {
                    playlist_ = files_.openStandardInput();
                    return;
                }
                playlist_ = files_.openStream(playlistName_);
            } catch (const os::WrongKind& error) {
                throw os::WrongKind(std::string(error.what()) + ", not a playlist");
            }
            if (!toStandardOutput_ && playlist_->isSameFileAs(outputName_))
                throw Failure{outputName_, "the output would overwrite the playlist"};
        });
        reader_.emplace(
            [this](char* buffer, std::size_t count) { return playlist_->readSome(buffer, count); });
        // A recording given in the playlist's place is refused before any of it is read as names.
        const PlaylistReader::Start start =
            guarded(playlistName_, [&] { return reader_->start(); });
        if (start == PlaylistReader::Start::waveFile)
            throw Failure{playlistName_, "is a WAV file, not a playlist"};
        if (start == PlaylistReader::Start::riffFile)
            throw Failure{playlistName_, "is a RIFF file, not a playlist"};
    }

    // Loads the recording named on the first line, which must name one.
    wave::WaveFile loadFirst() {
        const std::string first =
            fromPlaylist([&] { return files_.entryName(reader_->nextEntry()); });
        if (first.empty()) {
            throw Failure{playlistName_, reader_->atEnd()
                                             ? "the playlist is empty"
                                             : "the first line of the playlist is empty"};
        }
        wave::WaveFile loaded = guarded(first, [&] {
            // Which file the output names is noted before any recording is opened; standard
            // output names none.
            if (!toStandardOutput_)
                output_ = files_.identityOf(outputName_);
            return load(first);
        });
        guarded(outputName_, [&] {
            const std::string shown = os::escapedText(first);
            for (const std::string& text : warningsAbout(shown, loaded.readFindings, nullptr))
                console_.warn(text);
            becamePart(shown, nullptr);
            firstEntry_ = shown;
        });
        firstName_ = first;
        return loaded;
    }

    // Joins the entries: in playlist order, or placed by their time references.
    void joinRest(wave::WaveFile& result) {
        if (options_.timecode) {
            placeByTimecode(result);
        } else {
            appendRest(result);
        }
    }

    // Joins each later entry to result, one line each; an entry that fails is left out.
    void appendRest(wave::WaveFile& result) {
        eachLaterEntry([&](const std::string& entry, wave::WaveFile&& next) {
            // The running result changes only once the entry is found to fit it. It keeps its
            // first entry's name until it is saved under the output's.
            // entry is the name as shown; the cue labels take the name as given.
            const std::string given = next.name;
            const std::uint64_t at = result.frames();
            const wave::JoinFindings found = options_.mark
                                                 ? result.append(std::move(next), Seams::report)
                                                 : result.append(std::move(next));
            if (options_.mark)
                markStart(result, at, given, found.seam);
            std::vector<std::string> warnings = warningsAbout(entry, found.read, &found);
            becamePart(entry, &found);
            return warnings;
        });
    }

    // Puts the first recording's channels (first, the recording loaded from the entry named
    // firstName) and then each later entry's side by side, one line for each later entry; an entry
    // that fails is left out. A first recording that cannot be the first of a channel set fails
    // the run. Once every entry is in, each shorter than the longest is said to be padded.
    wave::ChannelSet combineChannels(wave::WaveFile&& first) {
        wave::ChannelSet set;
        const std::string firstName = first.name;
        const std::string shownFirst = os::escapedText(firstName);
        const wave::ChannelSet::AddFindings found =
            guarded(firstName, [&] { return set.add(std::move(first)); });
        guarded(outputName_, [&] {
            for (const std::string& text : channelWarnings(shownFirst, nullptr, found))
                console_.warn(text);
            if (!set.ixmlLeftOut().empty()) {
                console_.warn(shownFirst + ": its iXML chunk is left out: " +
                              os::escapedText(set.ixmlLeftOut()));
            }
        });
        eachLaterEntry([&](const std::string& entry, wave::WaveFile&& next) {
            const wave::ChannelSet::AddFindings added = set.add(std::move(next));
            return channelWarnings(entry, &added.read, added);
        });
        guarded(outputName_, [&] {
            for (const wave::ChannelSet::Part& part : set.parts()) {
                if (part.frames < set.frames()) {
                    console_.warn(os::escapedText(part.name) + ": its " + framesText(part.frames) +
                                  (part.frames == 1 ? " is" : " are") + " padded with " +
                                  framesText(set.frames() - part.frames) + " of silence to the " +
                                  framesText(set.frames()) + " of the longest entry");
                }
            }
        });
        return set;
    }

    // Under --strict, a run that refused any entry fails here, once every entry has its line.
    void requireEveryEntry() const {
        if (!options_.strict || refused_ == 0)
            return;
        throw Failure{outputName_, std::to_string(refused_) +
                                       (refused_ == 1 ? " entry" : " entries") +
                                       " refused; nothing was written (--strict)"};
    }

    // Saves the result (under --dry-run, checks only that it could be), with its progress on the
    // console's status line while that takes long; the line is gone once the save has ended,
    // however it ended. An output that replaces a recording that was opened, or a file that it did
    // not name when the run started (which could be one), is made durable, so that a crash after
    // the rename cannot leave neither the old recording nor the new one.
    void save(wave::WaveFile& result) {
        addPlaceLabels(result);
        guarded(outputName_, [&] {
            const wave::ChunkChoice choice = wave::chooseChunks(
                result.chunks, result.samplesChanged(), wave::savedAsRf64(result));
            if (const auto text = wave::leftOutWarning(firstEntry_, choice))
                console_.warn(*text);
        });
        result.setName(outputName_);
        save([&](os::OutputFile& out, const wave::WriteProgress& told) { result.save(out, told); });
    }
    void save(const wave::ChannelSet& set) {
        guarded(outputName_, [&] {
            if (const auto text = wave::leftOutWarning(firstEntry_, set.chunkChoice()))
                console_.warn(*text);
        });
        save([&](os::OutputFile& out, const wave::WriteProgress& told) { set.save(out, told); });
    }

    // One line "error: <subject>: <reason>"; a system text's own line end is dropped here. A
    // silent failure prints nothing.
    int report(Failure failure) {
        if (failure.silent)
            return statusFailed;
        std::string& reason = failure.reason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        line("error: " + os::escapedText(failure.subject) + ": " + reason);
        return statusFailed;
    }

    void line(const std::string& text) { print(text + std::string(console_.lineEnd())); }

private:
    // Saves the output that write writes and commits.
    template <class Write>
    void save(Write write) {
        if (options_.dryRun) {
            // Standard output was taken without a byte written; a file is checked, not made.
            if (!standardOutput_)
                guarded(outputName_, [&] { files_.checkOutput(outputName_); });
            return;
        }
        SaveProgress progress(
            console_, clock_,
            toStandardOutput_ ? "to standard output" : os::escapedText(outputName_));
        const wave::WriteProgress told = [&progress](std::uint64_t written, std::uint64_t total) {
            progress.update(written, total);
        };
        guarded(outputName_, [&] {
            if (standardOutput_) {
                write(*standardOutput_, told);
                return;
            }
            const std::unique_ptr<os::OutputFile> out = files_.createOutput(outputName_);
            if (const std::optional<os::FileIdentity> replaced = out->replaced()) {
                if (outputOpened_ || !output_ || !replaced->isSameFileAs(*output_))
                    out->makeDurable();
            }
            write(*out, told);
        });
    }

    // Loads each later entry and hands it to add (its name as the lines show it, the recording),
    // which gives the warnings about it or raises the error that refuses it: one line per entry,
    // "ok." or "error: " and the reason, then the warnings. An entry taken that is the output's
    // file is said once: its old contents are in the output.
    template <class Add>
    void eachLaterEntry(Add add) {
        while (const auto entry = fromPlaylist([&]() -> std::optional<std::string> {
                   if (auto line = reader_->nextListedEntry())
                       return files_.entryName(std::move(*line));
                   return std::nullopt;
               })) {
            // The line is written whole, in one write, once the entry is done.
            const std::string shown = os::escapedText(*entry);
            const std::string prefix = "Concatting file " + shown + ": ";
            guarded(outputName_, [&] {
                std::vector<std::string> warnings;
                try {
                    warnings = add(shown, load(*entry));
                    if (loadedOutput_ && !outputAsEntrySaid_) {
                        warnings.push_back(shown +
                                           ": is the output file too; its old contents are joined "
                                           "in before it is replaced");
                        outputAsEntrySaid_ = true;
                    }
                    line(prefix + "ok.");
                } catch (const std::bad_alloc&) {
                    // The line ends with the failure that stops the run.
                    print(prefix);
                    throw;
                } catch (const std::exception& error) {
                    // Printed as the system gives it: its own line end, if any, stays.
                    line(prefix + "error: " + error.what());
                    ++refused_;
                }
                // After the entry's line, on standard error.
                for (const std::string& text : warnings) console_.warn(text);
            });
        }
    }

    // The run's text: on standard output, or on standard error while standard output carries the
    // recording.
    void print(const std::string& text) {
        if (toStandardOutput_) {
            console_.writeToStandardError(text);
        } else {
            console_.write(text);
        }
    }

    using Seams = wave::WaveFile::Seams;

    // --mark: the first recording starts at frame 0 (said before the others, whose places follow).
    // entry starts at frame at of result, after a seam there when seam is set.
    void markStart(const wave::WaveFile& result, std::uint64_t at, const std::string& entry,
                   const std::optional<wave::SeamFinding>& seam) {
        if (!wave::isPcmFamily(result.format.formatTag))
            return;
        if (labels_.empty())
            labels_.add(0, placeName(firstName_));
        if (seam)
            labels_.add(at, wave::seamLabel(seam->seam, entry));
        labels_.add(at, placeName(entry));
    }

    // The cue points of the places the join made, after the recordings' own.
    void addPlaceLabels(wave::WaveFile& result) {
        if (options_.mark && !wave::isPcmFamily(result.format.formatTag)) {
            guarded(outputName_, [&] {
                console_.warn(os::escapedText(outputName_) +
                              ": the starts of the recordings are not marked: a cue point cannot "
                              "name a place in samples of this format without decoding them");
            });
            return;
        }
        if (options_.mark && labels_.empty())
            labels_.add(0, placeName(firstName_));
        if (labels_.empty())
            return;
        const std::uint64_t leftOut =
            wave::appendMoved(result.markers, labels_.markers(), 0).noRoom;
        if (const std::size_t pastReach = labels_.pastReach(); pastReach > 0) {
            guarded(outputName_, [&] {
                console_.warn(
                    pointsLeftOut(os::escapedText(outputName_), pastReach, pastReachText));
            });
        }
        if (leftOut > 0) {
            guarded(outputName_, [&] {
                console_.warn(os::escapedText(outputName_) + ": " + std::to_string(leftOut) +
                              " cue points were left out: the marker table is full");
            });
        }
    }

    // --timecode: reads every entry, places each readable one at its time reference relative to
    // the first entry's, joins them in time order into result (which starts as the first entry),
    // then prints the lines in playlist order. A part is read twice, to be placed and to be
    // joined; the second time it must still be the file that was read first.
    void placeByTimecode(wave::WaveFile& result) {
        std::optional<TimedTake> take;
        guarded(firstName_, [&] { take.emplace(result, firstName_, shownName(firstName_)); });
        while (const auto entry = fromPlaylist([&]() -> std::optional<std::string> {
                   if (auto line = reader_->nextListedEntry())
                       return files_.entryName(std::move(*line));
                   return std::nullopt;
               })) {
            guarded(outputName_, [&] {
                const std::string shown = shownName(*entry);
                try {
                    os::InputFile file = open(*entry);
                    notePossibleOutput(file);
                    const os::FileIdentity identity = file.identity();
                    const wave::WaveFile read(std::move(file), *entry, false);
                    std::vector<std::string> warnings =
                        warningsAbout(shown, read.readFindings, nullptr);
                    if (loadedOutput_ && !outputAsEntrySaid_) {
                        warnings.push_back(shown +
                                           ": is the output file too; its old contents are joined "
                                           "in before it is replaced");
                        outputAsEntrySaid_ = true;
                    }
                    take->add(*entry, shown, identity, read, std::move(warnings));
                } catch (const std::bad_alloc&) {
                    // Stops the run; no entry line has been printed yet.
                    throw;
                } catch (const std::exception& error) {
                    take->addUnread(*entry, shown, error.what());
                }
            });
        }
        if (const std::optional<std::string> reason =
                guarded(outputName_, [&] { return take->place(); }))
            throw Failure{firstName_, *reason};
        // The take's first recording, whose chunks it carries, is its earliest part.
        firstEntry_ = take->earliest().shown;
        guarded(outputName_, [&] {
            take->join(
                result, [this](const TimedTake::Entry& entry) { return loadAgain(entry); },
                [this](TimedTake::Entry& entry, const wave::JoinFindings& found) {
                    for (std::string& text : warningsAbout(entry.shown, {}, &found))
                        entry.warnings.push_back(std::move(text));
                    becamePart(entry.shown, &found);
                },
                labels_, options_.mark);
        });
        refused_ += take->refused();
        // The first entry has no line of its own; its warnings come first.
        const std::vector<TimedTake::Entry>& entries = take->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                line("Concatting file " + entries[i].shown + ": " + entries[i].verdict);
            guarded(outputName_, [&] {
                for (const std::string& text : entries[i].warnings) console_.warn(text);
            });
        }
    }

    // The recording of entry, read again to be joined: it must still be the file that was
    // placed.
    wave::WaveFile loadAgain(const TimedTake::Entry& entry) {
        os::InputFile file = guarded(entry.name, [&] { return open(entry.name); });
        if (file.identity() != entry.identity)
            throw Failure{entry.name, "changed after it was read"};
        if (!wave::leavesReserve(file))
            holding_ = false;
        return guarded(entry.name,
                       [&] { return wave::WaveFile(std::move(file), entry.name, holding_); });
    }

    // Notes whether file is the one the output named when the run started.
    void notePossibleOutput(const os::InputFile& file) {
        loadedOutput_ = output_ && file.identity().isSameFileAs(*output_);
        if (loadedOutput_)
            outputOpened_ = true;
    }

    // Loads the recording that entry name names. Recordings are held open from load to copy while
    // descriptors last: once an open leaves no more than wave::descriptorReserve, or finds none
    // (TooManyOpenFiles), every later recording is closed once loaded and opened again to be
    // copied. Each recording opened is compared with the file that the output named when the run
    // started.
    wave::WaveFile load(const std::string& name) {
        os::InputFile file = open(name);
        if (!wave::leavesReserve(file))
            holding_ = false;
        notePossibleOutput(file);
        return wave::WaveFile(std::move(file), name, holding_);
    }

    // Opens the recording name names. Where that fails while a file of that name stands beside
    // the playlist, the reason says so: names are not read from the playlist's folder.
    os::InputFile open(const std::string& name) {
        try {
            return wave::openInput(files_, name);
        } catch (const os::TooManyOpenFiles&) {
            holding_ = false;
            throw;
        } catch (const os::IoError& error) {
            const std::optional<std::string> beside = besidePlaylist(name);
            if (!beside)
                throw;
            // Before the system text's own line end, if it has one.
            std::string reason = error.what();
            std::size_t end = reason.size();
            while (end > 0 && (reason[end - 1] == '\n' || reason[end - 1] == '\r')) --end;
            reason.insert(end, " (" + os::escapedText(*beside) +
                                   " is beside the playlist; names are read from the working "
                                   "directory)");
            throw os::IoError(reason);
        }
    }

    // The name of the file beside the playlist that name would name were it read from the
    // playlist's folder, when there is such a file and name names another one (or none).
    std::optional<std::string> besidePlaylist(const std::string& name) {
        if (playlistName_ == standardInputName || !os::isRelativePath(name))
            return std::nullopt;
        const std::string_view folder = os::splitPath(playlistName_).before;
        if (folder.empty())
            return std::nullopt;
        std::string beside = std::string(folder) + name;
        const std::optional<os::FileIdentity> there = files_.identityOf(beside);
        if (!there)
            return std::nullopt;
        const std::optional<os::FileIdentity> here = files_.identityOf(name);
        if (here && here->isSameFileAs(*there))
            return std::nullopt;
        return beside;
    }

    // What reading entry found (read): the samples it took where the data chunk's size does not
    // give them, and the bytes left out after them.
    static std::vector<std::string> readWarnings(const std::string& entry,
                                                 const wave::ReadFindings& read) {
        std::vector<std::string> warnings;
        if (read.data.kind != wave::SampleExtent::Kind::declared)
            warnings.push_back(entry + ": " + extentWarning(read.data));
        if (read.leftOut.kind != wave::LeftOutBytes::Kind::none || read.leftOut.id3v1Tag)
            warnings.push_back(entry + ": " + leftOutWarning(read.leftOut));
        return warnings;
    }

    // What to warn about entry (as it is shown) once it has become a part of the output (read:
    // what reading it found): appended with what found says, or as the first entry (found null).
    std::vector<std::string> warningsAbout(const std::string& entry, const wave::ReadFindings& read,
                                           const wave::JoinFindings* found) const {
        std::vector<std::string> warnings = readWarnings(entry, read);
        if (found) {
            if (const auto& seam = found->seam)
                warnings.push_back(seamWarning(entry, seam->seam, seam->cause));
            if (found->ownPointsPastEnd > 0) {
                warnings.push_back(
                    pointsLeftOut(firstEntry_, found->ownPointsPastEnd, pastEndText));
            }
            if (const std::string text = rightPointsWarning(entry, *found); !text.empty())
                warnings.push_back(text);
            const std::uint64_t leftOut = found->pointsLeftOut.tableFull;
            if (leftOut > 0 && !markerTableFullSaid_) {
                warnings.push_back(entry + ": " + std::to_string(leftOut) +
                                   " cue points were left out: the marker table is full");
            }
            if (found->frameCountUnknown && !noFactSaid_) {
                warnings.push_back(os::escapedText(outputName_) +
                                   ": written without a fact chunk: the frames of its format "
                                   "cannot be counted from its bytes");
            }
        }
        return warnings;
    }

    static constexpr const char* pastEndText = "past the end of its samples";
    static constexpr const char* pastReachText = "past the last frame a cue point can name";

    // "NAME: 3 cue points are left out (why)".
    static std::string pointsLeftOut(const std::string& entry, std::uint64_t count,
                                     const std::string& why) {
        return entry + ": " + std::to_string(count) +
               (count == 1 ? " cue point is left out (" : " cue points are left out (") + why + ")";
    }

    // The one line about an appended entry's cue points that were left out (the marker table
    // being full aside), empty when none was: why, and how many for each reason when they differ.
    static std::string rightPointsWarning(const std::string& entry,
                                          const wave::JoinFindings& found) {
        if (found.pointsLeftOut.notCountable > 0) {
            return pointsLeftOut(
                entry, found.pointsLeftOut.notCountable,
                "the frames of its format cannot be counted, so their places are not known");
        }
        const std::uint64_t pastEnd = found.pointsLeftOut.pastEnd;
        const std::uint64_t pastReach = found.pointsLeftOut.pastReach;
        if (pastEnd > 0 && pastReach > 0) {
            return pointsLeftOut(entry, pastEnd + pastReach,
                                 std::to_string(pastEnd) + " " + pastEndText + ", " +
                                     std::to_string(pastReach) + " " + pastReachText);
        }
        if (pastEnd > 0)
            return pointsLeftOut(entry, pastEnd, pastEndText);
        if (pastReach > 0)
            return pointsLeftOut(entry, pastReach, pastReachText);
        return {};
    }

    // entry has become a part of the output (appended with what found says, or as the first
    // entry): the next one's start is compared with it, and a full marker table is said once.
    void becamePart(const std::string& entry, const wave::JoinFindings* found) {
        previousPart_ = entry;
        if (found && found->pointsLeftOut.tableFull > 0)
            markerTableFullSaid_ = true;
        if (found && found->frameCountUnknown)
            noFactSaid_ = true;
    }

    // What to warn about entry once its channels are in (read: what reading it found, none for
    // the first entry, whose reading was said when it was loaded).
    std::vector<std::string> channelWarnings(const std::string& entry,
                                             const wave::ReadFindings* read,
                                             const wave::ChannelSet::AddFindings& found) const {
        std::vector<std::string> warnings;
        if (read)
            warnings = readWarnings(entry, *read);
        if (found.bytesLeftOut > 0) {
            warnings.push_back(entry + ": the last " + std::to_string(found.bytesLeftOut) +
                               " bytes of its samples (less than one sample frame) are left out");
        }
        std::vector<std::string> differs;
        if (found.otherFamily) {
            differs.push_back("its iXML FAMILY_UID is " +
                              os::escapedText(found.otherFamily->first) + ", the first's " +
                              os::escapedText(found.otherFamily->second));
        }
        if (found.otherTimeReference) {
            differs.push_back("its bext TimeReference is " +
                              std::to_string(found.otherTimeReference->first) + ", the first's " +
                              std::to_string(found.otherTimeReference->second));
        }
        if (!differs.empty()) {
            std::string text = entry + ": not a channel file of the first entry's take (";
            for (std::size_t i = 0; i < differs.size(); ++i)
                text += (i > 0 ? "; " : "") + differs[i];
            warnings.push_back(text + "); its channels are combined as given");
        }
        if (found.firstPointsPastEnd > 0)
            warnings.push_back(pointsLeftOut(firstEntry_, found.firstPointsPastEnd, pastEndText));
        if (found.markersLeftOut > 0) {
            warnings.push_back(entry + ": its " + std::to_string(found.markersLeftOut) +
                               (found.markersLeftOut == 1 ? " cue point is" : " cue points are") +
                               " left out (the output keeps the first entry's)");
        }
        return warnings;
    }

    static std::string framesText(std::uint64_t frames) {
        return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    }

    // Samples taken where the data chunk's size does not give them: why, and what was taken.
    static std::string extentWarning(const wave::SampleExtent& extent) {
        using Kind = wave::SampleExtent::Kind;
        const std::string taken = std::to_string(extent.taken);
        const std::string partial = extent.partialFrame == 0
                                        ? std::string()
                                        : ", and the last " + std::to_string(extent.partialFrame) +
                                              " bytes (less than one sample frame) are left out";
        if (extent.kind == Kind::unfinished) {
            const std::string head =
                "unfinished recording (its header gives no size); the " + taken;
            if (extent.partialFrame == 0)
                return head + " bytes to the end of the file are taken as its samples";
            return head + " bytes after its header are taken as its samples" + partial;
        }
        const std::string declared = "the data chunk declares " + std::to_string(extent.declared);
        std::string why;
        if (extent.kind == Kind::runsOn) {
            why = declared + " bytes but more samples follow";
        } else if (extent.kind == Kind::wrapped) {
            why = declared + " bytes, its size wrapped past 4 GiB";
        } else {
            why = declared + " bytes but the file holds " +
                  std::to_string(extent.taken + extent.partialFrame) + ", a copy cut short";
        }
        return why + "; the " + taken + " bytes after its header are taken as its samples" +
               partial;
    }

    // The bytes at the end of the file that are neither samples nor a chunk, left out. A chunk
    // cut short has an identifier that prints.
    static std::string leftOutWarning(const wave::LeftOutBytes& leftOut) {
        using Kind = wave::LeftOutBytes::Kind;
        std::string what;
        if (leftOut.kind == Kind::notAChunk) {
            what = "bytes that are no chunk";
        } else if (leftOut.kind == Kind::pastRiffEnd) {
            what = "bytes past the end of the RIFF chunk";
        } else if (leftOut.kind == Kind::chunkCutShort) {
            const wave::FourCC& id = leftOut.chunk.chunkId;
            what = "a \"" + os::escapedText(std::string(id.begin(), id.end())) +
                   "\" chunk cut short (it declares " + std::to_string(leftOut.chunk.chunkSize) +
                   " bytes, the file holds " + std::to_string(leftOut.chunkHeld) + ")";
        }
        if (leftOut.id3v1Tag)
            what += what.empty() ? "an ID3v1 tag" : ", then an ID3v1 tag";
        const std::uint64_t count = leftOut.count + (leftOut.id3v1Tag ? wave::id3v1TagSize : 0);
        return "the last " + std::to_string(count) + " bytes of the file are left out: " + what;
    }

    // The seam's line: what the parts' iXML says of it where it says anything, else whether a part
    // may be missing (a gap) or the parts are out of order (an overlap).
    std::string seamWarning(const std::string& entry, const wave::Seam& seam,
                            const wave::SeamCause& cause) const {
        using Cause = wave::SeamCause::Kind;
        if (cause.kind == Cause::channelFiles) {
            return entry + ": starts together with " + previousPart_ +
                   ": both are channel files of one take (iXML FILE_SET), not parts of it in time";
        }
        const bool gap = seam.kind == wave::Seam::Kind::gap;
        std::string hint = gap ? "a part may be missing" : "parts out of order or repeated?";
        if (cause.kind == Cause::anotherTake) {
            hint = "another take: scene " + os::escapedText(cause.scene) + " take " +
                   os::escapedText(cause.take) + " after scene " +
                   os::escapedText(cause.previousScene) + " take " +
                   os::escapedText(cause.previousTake);
        }
        return entry + ": starts " + wave::sampleCount(seam.samples) + " (" +
               durationText(seam.samples, seam.samplesPerSec) + ") " + (gap ? "after" : "before") +
               " the end of " + previousPart_ + "; " + hint;
    }

    // Reads from the playlist with read, a failure being one about the playlist. The warnings
    // about the lines that the reading finished come first, on standard error (also when it
    // fails): before the entry that it gives is loaded.
    template <class Read>
    auto fromPlaylist(Read read) -> decltype(read()) {
        try {
            auto entry = guarded(playlistName_, read);
            warnAboutLines();
            return entry;
        } catch (const Failure&) {
            warnAboutLines();
            throw;
        }
    }

    void warnAboutLines() {
        if (!reader_->hasWarnings())
            return;  // a plain playlist's case, once an entry
        guarded(outputName_, [&] {
            for (const LineWarning& warning : reader_->takeWarnings())
                console_.warn(shownPlaylist_ + ": " + warning.text());
        });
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

    os::FileSystem& files_;
    os::Console& console_;
    const Clock& clock_;
    const Options options_;
    const std::string& playlistName_ = options_.playlist;
    const std::string& outputName_ = options_.output;
    const std::string shownPlaylist_;  // as the console shows it
    const bool toStandardOutput_;
    std::unique_ptr<os::OutputFile> standardOutput_;  // when toStandardOutput_, once opened
    std::unique_ptr<os::InputStream> playlist_;
    std::optional<PlaylistReader> reader_;
    // The file that the output named when the run started, and whether a recording opened was it.
    std::optional<os::FileIdentity> output_;
    bool outputOpened_ = false;
    // Whether the recording loaded last is the output's file, and whether a later entry that is
    // has been warned about (once a run).
    bool loadedOutput_ = false;
    bool outputAsEntrySaid_ = false;
    // Whether recordings are still held open from load to copy.
    bool holding_ = true;
    // The last entry that became a part of the output, as its line names it.
    std::string previousPart_;
    // The run says once that the marker table is full, and once that the output has no fact chunk.
    bool markerTableFullSaid_ = false;
    bool noFactSaid_ = false;
    // The first entry, whose chunks and cue points the output carries.
    std::string firstEntry_;
    // The entries after the first that were refused (an "error:" line).
    std::uint64_t refused_ = 0;
    // The first entry, as its line would name it.
    std::string firstName_;
    // The places the join marks with cue points.
    wave::PlaceLabels labels_;
};

}  // namespace

bool writesToStandardOutput(const std::vector<std::string>& arguments) {
    const CommandLine command = parseCommandLine(arguments);
    return command.action == CommandLine::Action::run &&
           command.options.output == standardOutputName;
}

int run(const std::vector<std::string>& arguments, os::FileSystem& files, os::Console& console,
        const Clock& clock) {
    const CommandLine command = parseCommandLine(arguments);
    using Action = CommandLine::Action;
    switch (command.action) {
        case Action::version:
            printLine(console, "Brellix " BRELLIX_VERSION);
            return statusAnswered;
        case Action::help:
            for (const char* line : helpHead) printLine(console, line);
            for (const std::string& line : optionHelpLines()) printLine(console, line);
            for (const char* line : helpTail) printLine(console, line);
            return statusAnswered;
        case Action::unknownOption:
            printLine(console, "error: unknown option " + os::escapedText(command.unknownOption));
            printLine(console, usageLine);
            return statusUsage;
        case Action::usage:
            printLine(console, usageLine);
            return statusUsage;
        case Action::run:
            break;
    }
    const Options& options = command.options;
    if (options.channels && (options.timecode || options.mark)) {
        printLine(console, std::string("error: ") + (options.timecode ? "--timecode" : "--mark") +
                               " joins recordings end to end; --channels puts them side by side");
        printLine(console, usageLine);
        return statusUsage;
    }
    Job job(files, console, clock, options);
    // From here on a run that is interrupted has an output it did not write. Standard output
    // may have taken a part of the recording by then, which cannot be taken back.
    console.setInterruptedLine(
        "error: " + os::escapedText(options.output) + ": interrupted" +
        (options.output == standardOutputName ? "" : "; nothing was written"));
    try {
        job.openOutput();
        job.openPlaylist();
        wave::WaveFile result = job.loadFirst();
        if (options.channels) {
            const wave::ChannelSet set = job.combineChannels(std::move(result));
            job.requireEveryEntry();
            job.save(set);
        } else {
            job.joinRest(result);
            job.requireEveryEntry();
            job.save(result);
        }
    } catch (const Failure& failure) {
        return job.report(failure);
    }
    return statusWritten;
}

}  // namespace driver
