// Every text the driver prints: the help and usage lines, each playlist entry's line, the error
// lines and their reasons, the warnings and the status line of a save. Each is made here from the
// values that the run, the playlist reader and the join found; a name in a text is given as the
// console shows it (os::escapedText) unless its parameter says otherwise. A fixed text is a row
// of a table, every other a function, so that a new message is one row or one function here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/StrictRule.h"
#include "wave/ChannelSet.h"
#include "wave/ChunkKinds.h"
#include "wave/Seam.h"
#include "wave/WaveReader.h"

namespace driver {

struct LineWarning;

namespace text {

// The fixed texts.
enum class Fixed {
    usage,               // the usage line
    unexpectedFailure,   // the last resort's reason
    notAPlaylist,        // added to the file system's "is a directory" of the playlist
    overwritesPlaylist,  // the output named is the playlist's file
    waveNotPlaylist,     // the playlist is a WAV file
    riffNotPlaylist,     // the playlist is another RIFF file
    playlistEmpty,       // no first entry: the playlist has ended
    firstLineEmpty,      // no first entry: its line is empty
    outOfMemory,         // about the output, once memory has run out
    changedAfterRead,    // a part read again to be joined is another file now
    toStandardOutput,    // where the status line says the save goes, for standard output
    entryOk,             // an entry's line once it is taken
    noTimeReference,     // a part without a bext TimeReference (--timecode)
    lengthNotKnown,      // a part without a fact chunk in a format that needs one
    pointsPastEnd,       // why cue points are left out: past the end of their samples
    pointsPastReach,     // past the frame a 32-bit cue position can name
    pointsNotCountable,  // their places are unknown
};
std::string fixed(Fixed which);

// --help: the usage, what the tool does, the options' lines (one per option, as the table of
// options gives them) and where the manual is.
std::vector<std::string> help(const std::vector<std::string>& optionLines);
// --version.
std::string version(std::string_view number);

// The last resort's line, for a failure that the run did not report itself.
std::string lastResort(std::string_view reason);
// An argument in the options' place that no option is called (as given).
std::string unknownOption(const std::string& argument);
// An option that joins end to end given with --channels (option: "--timecode" or "--mark").
std::string notWithChannels(std::string_view option);
// A run ended by a failure, on subject: "error: SUBJECT: REASON", a system text's own line end
// dropped from reason. subject as given.
std::string failure(const std::string& subject, std::string reason);
// The line an interruption prints about the output (as given).
std::string interrupted(const std::string& output, bool toStandardOutput);
// The start of an entry's line; the line ends with entryOk or refused.
std::string entryLineStart(const std::string& entry);
// The end of the line of an entry that is refused, for reason.
std::string refused(const std::string& reason);
// Under --strict: the run fails for the causes found, each with its count, in their order:
// "1 entry refused, 2 playlist lines cut short; nothing was written (--strict)".
std::string failsUnderStrict(const std::vector<std::pair<StrictCause, std::uint64_t>>& causes);
// reason (the system's text for an open that failed), when a file of that name (beside, as given)
// stands beside the playlist: said before the system text's own line end, if it has one.
std::string withBesidePlaylist(std::string reason, const std::string& beside);

// A playlist line's warning after the playlist's name.
std::string lineWarning(const std::string& playlist, const LineWarning& warning);
// The warning itself: "line L: ..." (for a playlist that looks like UTF-16, without the line).
std::string lineWarningText(const LineWarning& warning);

// What reading entry found: samples taken where the data chunk's size does not give them, bytes
// left out at the end of its file, and a file that ends before its RIFF chunk. None when it found
// none of them.
std::vector<std::string> readWarnings(const std::string& entry, const wave::ReadFindings& read);

// "ENTRY: 3 cue points are left out (why)".
std::string pointsLeftOut(const std::string& entry, std::uint64_t count, std::string_view why);
// The cue points of an appended entry left out for their places: all of them when its format's
// frames cannot be counted, else those past its end and past reach, how many for each when both.
std::optional<std::string> pointsLeftOutFor(const std::string& entry, std::uint64_t pastEnd,
                                            std::uint64_t pastReach, std::uint64_t notCountable);
// subject's cue points left out because the marker table is full.
std::string markerTableFull(const std::string& subject, std::uint64_t count);
// --mark on an output whose format's frames cannot be cut.
std::string startsNotMarked(const std::string& output);
// The output written without the fact chunk that its format needs.
std::string noFactChunk(const std::string& output);
// A later entry that is the output's file.
std::string outputAsEntry(const std::string& entry);
// Under --channels, the reason that the output's file is entry: the run fails.
std::string outputWouldOverwriteEntry(const std::string& entry);

// The seam before entry, after the part before (previous): what the parts' iXML says of it where
// it says anything, else whether a part may be missing (a gap) or the parts are out of order,
// with --timecode named as the way to place them by their time.
std::string seam(const std::string& entry, const std::string& previous, const wave::Seam& seam,
                 const wave::SeamCause& cause);
// Two parts of different takes (iXML SCENE and TAKE).
std::string anotherTake(const wave::SeamCause& cause);

// The chunks of the first entry that choice leaves out: "ENTRY: its "MD5 ", "PEAK" and "regn"
// chunks are left out (they would not hold for the joined recording)", the chunks not recorded
// counted at its end; none when it leaves out none.
std::optional<std::string> chunksLeftOut(const std::string& entry, const wave::ChunkChoice& choice);

// --channels: what adding entry found (the values of wave::ChannelSet::AddFindings).
std::string partialFrameLeftOut(const std::string& entry, std::uint64_t bytes);
// Where entry says it is of another take: its value and the first's, of each field that differs.
std::string notAChannelFile(const std::string& entry,
                            const std::optional<std::pair<std::string, std::string>>& family,
                            const std::optional<std::pair<std::uint64_t, std::uint64_t>>& time);
std::string channelPointsLeftOut(const std::string& entry, std::uint64_t count);
// Why the first entry's iXML chunk is left out, and the warning that says so.
std::string ixmlLeftOutReason(const wave::IxmlLeftOut& leftOut);
std::string ixmlLeftOut(const std::string& entry, const wave::IxmlLeftOut& leftOut);
std::string paddedWithSilence(const std::string& entry, std::uint64_t frames,
                              std::uint64_t longest);

// --timecode: a part that cannot be placed, and the warnings about one that is.
// samples at samplesPerSec (never 0) with three decimals, rounded half up: in seconds ("0.050 s"),
// or in milliseconds under one ("0.021 ms"). Any count under a day fits.
std::string durationText(std::uint64_t samples, std::uint32_t samplesPerSec);
std::string noTimeOfDay(std::uint64_t timeReference);
std::string channelFileOfTake(const std::string& previous);
std::string repeatedPart(const std::string& previous, std::uint64_t frames, std::uint32_t rate);
std::string gapTooLong(const std::string& previous, std::uint64_t frames, std::uint32_t rate,
                       std::uint64_t maxSeconds);
std::string gapNotSilenceable(const std::string& previous, std::uint64_t frames,
                              std::uint32_t rate);
std::string overlapNotCuttable(const std::string& previous, std::uint64_t frames,
                               std::uint32_t rate);
std::string gapFilled(const std::string& entry, const std::string& previous, std::uint64_t frames,
                      std::uint32_t rate);
std::string overlapTrimmed(const std::string& entry, const std::string& previous,
                           std::uint64_t frames, std::uint32_t rate, std::size_t pointsDropped);

// The status line for name after written of total bytes in elapsed:
// "Writing NAME: P% (W of T MB, R MB/s, about S s left)", in decimal units (MB = 10^6 bytes, with
// one decimal below 10 MB; GB with one decimal from 10,000 MB on), at most columns wide. Where the
// whole line does not fit, whole parts are left out from the right: the time left, then the speed,
// then the sizes ("Writing NAME: P%"); then NAME is shortened in the middle ("abc...xyz", "..." at
// the least). Where not even "Writing ...: P%" fits, the text is empty: nothing is to be drawn.
// NAME shows its control characters and bytes that are not UTF-8 as '?'. written is more than 0.
std::string progressText(std::string_view name, std::uint64_t written, std::uint64_t total,
                         std::chrono::nanoseconds elapsed, std::size_t columns);

}  // namespace text

}  // namespace driver
