#include "driver/Run.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/Failure.h"
#include "driver/Messages.h"
#include "driver/Options.h"
#include "driver/OutputTarget.h"
#include "driver/PlaceMarks.h"
#include "driver/PlaylistEntries.h"
#include "driver/Recordings.h"
#include "driver/RunConsole.h"
#include "driver/RunWarnings.h"
#include "driver/StrictRule.h"
#include "driver/TimedTake.h"
#include "os/ConsoleText.h"
#include "wave/ChannelSet.h"
#include "wave/OutputPlan.h"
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

using text::Fixed;

void printLine(os::Console& console, const std::string& text) {
    console.write(text + std::string(console.lineEnd()));
}

// One run over a playlist and an output name, in the phases that run() calls in order. Each phase
// either succeeds or raises a Failure (guard_ maps what a step raises to one); report turns a
// Failure into the console line and the exit status. An output named "-" is standard output: the
// run's lines then go to standard error (lines_), so that standard output carries the recording
// alone. Every text printed is made in driver/Messages.h, the warnings about the recordings by
// warnings_.
class Job {
public:
    Job(os::FileSystem& files, os::Console& console, const Clock& clock, const Options& options)
        : files_(files),
          clock_(clock),
          options_(options),
          toStandardOutput_(outputName_ == standardOutputName),
          guard_(outputName_),
          lines_(console, toStandardOutput_),
          recordings_(files, playlistName_, target_, !options_.channels),
          warnings_(os::escapedText(outputName_)),
          playlist_(files, lines_, guard_, playlistName_),
          marks_(options_.mark, lines_, guard_) {}

    // Takes standard output as the output when it is named, before anything is read, so that a
    // terminal is refused before the playlist is touched. A named output is made by the save.
    void openOutput() {
        if (toStandardOutput_)
            guard_.aboutOutput([&] { standardOutput_ = files_.openStandardOutput(); });
    }

    // Opens the playlist and refuses an output that would replace it.
    void openPlaylist() { playlist_.open(namedOutput()); }

    // Loads the recording named on the first line, which must name one.
    wave::WaveFile loadFirst() {
        const std::string first = playlist_.first();
        if (first.empty()) {
            throw Failure{playlistName_, text::fixed(playlist_.atEnd() ? Fixed::playlistEmpty
                                                                       : Fixed::firstLineEmpty)};
        }
        Recordings::Loaded loaded =
            guard_.run(first, [&] { return recordings_.loadFirst(first, namedOutput()); });
        guard_.aboutOutput(
            [&] { warn(warnings_.first(os::escapedText(first), loaded.recording.readFindings)); });
        strict_.read(loaded.recording.readFindings);
        firstName_ = first;
        firstLine_ = playlist_.line();
        firstIdentity_ = loaded.identity;
        return std::move(loaded.recording);
    }

    // Joins each later entry to result in playlist order, one line each; an entry that fails is
    // left out.
    void joinInOrder(wave::WaveFile& result) {
        eachLaterEntry([&](const std::string& entry, wave::WaveFile&& next) {
            // The running result changes only once the entry is found to fit it. It keeps its
            // first entry's name until it is saved under the output's.
            // entry is the name as shown; the cue labels take the name as given.
            const std::string given = next.name;
            const std::uint64_t at = result.frames();
            const wave::JoinFindings found =
                options_.mark ? result.append(std::move(next), wave::WaveFile::Seams::report)
                              : result.append(std::move(next));
            marks_.entryStarts(result, at, firstName_, given, found.seam);
            strict_.appended(found);
            return warnings_.appended(entry, found);
        });
    }

    // --timecode: reads every entry, places each readable one at its time reference relative to
    // the first entry's, joins them in time order into result (which starts as the first entry),
    // then prints the lines in playlist order. A part is read twice, to be placed and to be
    // joined; the second time it must still be the file that was read first.
    void placeByTimecode(wave::WaveFile& result) {
        std::optional<TimedTake> take;
        guard_.run(firstName_, [&] {
            take.emplace(result, firstName_, os::escapedText(firstName_), firstLine_,
                         firstIdentity_);
        });
        // The entries (by their place in the take's) whose copies were cut short: counted under
        // --strict where they are taken.
        std::vector<std::size_t> cutShort;
        while (const auto entry = playlist_.next()) {
            guard_.aboutOutput([&] {
                const std::string shown = os::escapedText(*entry);
                refusingEntry(
                    [&] {
                        const Recordings::Loaded read = recordings_.read(*entry);
                        std::vector<std::string> warnings =
                            text::readWarnings(shown, read.recording.readFindings);
                        if (auto notice = warnings_.outputAsEntry(shown, read.isOutput))
                            warnings.push_back(std::move(*notice));
                        if (isCopyCutShort(read.recording.readFindings))
                            cutShort.push_back(take->entries().size());
                        take->add(*entry, shown, playlist_.line(), read.identity, read.recording,
                                  std::move(warnings));
                    },
                    [&](const char* reason) { take->addUnread(*entry, shown, reason); },
                    // No entry line has been printed yet.
                    [] {});
            });
        }
        if (const std::optional<std::string> reason =
                guard_.aboutOutput([&] { return take->place(); }))
            throw Failure{firstName_, *reason};
        // The take's first recording, whose chunks it carries, is its earliest part.
        warnings_.carriedBy(take->earliest().shown);
        guard_.aboutOutput([&] {
            take->join(
                result,
                [this](const TimedTake::Entry& entry) {
                    return guard_.run(entry.name, [&] {
                        return recordings_.loadAgain(entry.name, entry.identity);
                    });
                },
                [this](TimedTake::Entry& entry, const wave::JoinFindings& found) {
                    for (std::string& text : warnings_.appendedInTime(entry.shown, found))
                        entry.warnings.push_back(std::move(text));
                },
                marks_.labels(), options_.mark);
        });
        strict_.add(StrictCause::entryRefused, take->refused());
        const std::vector<TimedTake::Entry>& entries = take->entries();
        const std::string taken = text::fixed(Fixed::entryOk);
        for (const std::size_t index : cutShort) {
            if (entries[index].verdict == taken)
                strict_.add(StrictCause::copyCutShort);
        }
        // The first entry has no line of its own; its warnings come first.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                lines_.line(text::entryLineStart(entries[i].shown) + entries[i].verdict);
            guard_.aboutOutput([&] { warn(entries[i].warnings); });
        }
    }

    // Puts the first recording's channels (first, the recording loaded from the entry named
    // firstName) and then each later entry's side by side, one line for each later entry; an entry
    // that fails is left out. A first recording that cannot be the first of a channel set fails
    // the run. Once every entry is in, the families listed out of the recorder's order are said,
    // then each entry shorter than the longest is said to be padded.
    wave::ChannelSet combineChannels(wave::WaveFile&& first) {
        wave::ChannelSet set;
        const std::string firstName = first.name;
        const std::string shownFirst = os::escapedText(firstName);
        const wave::ChannelSet::AddFindings found =
            guard_.run(firstName, [&] { return set.add(std::move(first)); });
        guard_.aboutOutput([&] { warn(warnings_.firstChannels(shownFirst, found)); });
        eachLaterEntry([&](const std::string& entry, wave::WaveFile&& next) {
            const wave::ChannelSet::AddFindings added = set.add(std::move(next));
            strict_.read(added.read);
            return warnings_.channels(entry, added);
        });
        guard_.aboutOutput([&] {
            for (const wave::ChannelOrderFinding& order : set.orderFindings())
                lines_.warn(text::channelsOutOfOrder(order));
            for (const wave::ChannelSet::Part& part : set.parts()) {
                if (part.frames < set.frames()) {
                    lines_.warn(text::paddedWithSilence(os::escapedText(part.name), part.frames,
                                                        set.frames()));
                }
            }
        });
        return set;
    }

    // Under --strict, a run that refused an entry, cut a playlist line or took a copy cut short
    // fails here, once every entry has its line.
    void requireEverything() {
        if (!options_.strict)
            return;
        strict_.playlist(playlist_.linesCut());
        const auto causes = strict_.found();
        if (!causes.empty())
            throw Failure{outputName_, text::failsUnderStrict(causes)};
    }

    // Saves the result (under --dry-run, checks only that it could be), with its progress on the
    // console's status line while that takes long; the line is gone once the save has ended,
    // however it ended.
    void save(wave::WaveFile& result) {
        marks_.addTo(result, firstName_, outputName_);
        const wave::OutputPlan plan = guard_.aboutOutput([&] { return wave::planOutput(result); });
        result.setName(outputName_);
        savePlan(plan);
    }
    void save(const wave::ChannelSet& set) {
        savePlan(guard_.aboutOutput([&] { return set.plan(); }));
    }

    // The failure's line, unless it is silent; the exit status.
    int report(const Failure& failure) {
        if (!failure.silent)
            lines_.line(text::failure(failure.subject, failure.reason));
        return statusFailed;
    }

private:
    // The output's name, when it names a file (not standard output).
    std::optional<std::string> namedOutput() const {
        if (toStandardOutput_)
            return std::nullopt;
        return outputName_;
    }

    // Saves the output that plan describes: says which of the first entry's chunks it leaves out,
    // then writes it. A named output is made durable where the output's file calls for it
    // (OutputTarget).
    void savePlan(const wave::OutputPlan& plan) {
        guard_.aboutOutput([&] {
            if (const auto text = warnings_.chunksLeftOut(plan))
                lines_.warn(*text);
        });
        if (options_.dryRun) {
            // Standard output was taken without a byte written; a file is checked, not made.
            if (!standardOutput_)
                guard_.aboutOutput([&] { files_.checkOutput(outputName_); });
            return;
        }
        SaveProgress progress(lines_.console(), clock_,
                              toStandardOutput_ ? text::fixed(Fixed::toStandardOutput)
                                                : os::escapedText(outputName_));
        const wave::WriteProgress told = [&progress](std::uint64_t written, std::uint64_t total) {
            progress.update(written, total);
        };
        guard_.aboutOutput([&] {
            if (standardOutput_) {
                wave::writeOutput(plan, *standardOutput_, told);
                return;
            }
            const std::unique_ptr<os::OutputFile> out = files_.createOutput(outputName_);
            if (target_.makesDurable(out->replaced()))
                out->makeDurable();
            wave::writeOutput(plan, *out, told);
        });
        progress.finish();
    }

    // Loads each later entry and hands it to add (its name as the lines show it, the recording),
    // which gives the warnings about it or raises the error that refuses it: one line per entry,
    // "ok." or "error: " and the reason, then the warnings.
    template <class Add>
    void eachLaterEntry(Add add) {
        while (const auto entry = playlist_.next()) {
            // The line is written whole, in one write, once the entry is done.
            const std::string shown = os::escapedText(*entry);
            const std::string start = text::entryLineStart(shown);
            guard_.aboutOutput([&] {
                std::vector<std::string> warnings;
                refusingEntry(
                    [&] {
                        Recordings::Loaded loaded = recordings_.load(*entry);
                        warnings = add(shown, std::move(loaded.recording));
                        if (auto notice = warnings_.outputAsEntry(shown, loaded.isOutput))
                            warnings.push_back(std::move(*notice));
                        lines_.line(start + text::fixed(Fixed::entryOk));
                    },
                    [&](const char* reason) {
                        // Printed as the system gives it: its own line end, if any, stays.
                        lines_.line(start + text::refused(reason));
                        strict_.add(StrictCause::entryRefused);
                    },
                    // The line ends with the failure that stops the run.
                    [&] { lines_.print(start); });
                // After the entry's line, on standard error.
                warn(warnings);
            });
        }
    }

    void warn(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) lines_.warn(text);
    }

    os::FileSystem& files_;
    const Clock& clock_;
    const Options options_;
    const std::string& playlistName_ = options_.playlist;
    const std::string& outputName_ = options_.output;
    const bool toStandardOutput_;
    const Guard guard_;
    RunConsole lines_;
    OutputTarget target_;
    Recordings recordings_;
    RunWarnings warnings_;
    PlaylistEntries playlist_;
    PlaceMarks marks_;
    std::unique_ptr<os::OutputFile> standardOutput_;  // when toStandardOutput_, once opened
    // What fails the run under --strict, as it is found.
    StrictTally strict_;
    // The first entry, as its line would name it, its playlist line and its file.
    std::string firstName_;
    std::uint64_t firstLine_ = 1;
    os::FileIdentity firstIdentity_;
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
            printLine(console, text::version(BRELLIX_VERSION));
            return statusAnswered;
        case Action::help:
            for (const std::string& line : text::help(optionHelpLines())) printLine(console, line);
            return statusAnswered;
        case Action::unknownOption:
            printLine(console, text::unknownOption(command.unknownOption));
            printLine(console, text::fixed(Fixed::usage));
            return statusUsage;
        case Action::usage:
            printLine(console, text::fixed(Fixed::usage));
            return statusUsage;
        case Action::run:
            break;
    }
    const Options& options = command.options;
    if (options.channels && (options.timecode || options.mark)) {
        printLine(console, text::notWithChannels(options.timecode ? "--timecode" : "--mark"));
        printLine(console, text::fixed(Fixed::usage));
        return statusUsage;
    }
    Job job(files, console, clock, options);
    // From here on a run that is interrupted has an output it did not write.
    console.setInterruptedLine(
        text::interrupted(options.output, options.output == standardOutputName));
    try {
        job.openOutput();
        job.openPlaylist();
        wave::WaveFile result = job.loadFirst();
        if (options.channels) {
            const wave::ChannelSet set = job.combineChannels(std::move(result));
            job.requireEverything();
            job.save(set);
        } else {
            if (options.timecode) {
                job.placeByTimecode(result);
            } else {
                job.joinInOrder(result);
            }
            job.requireEverything();
            job.save(result);
        }
    } catch (const Failure& failure) {
        return job.report(failure);
    }
    return statusWritten;
}

}  // namespace driver
