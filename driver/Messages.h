// Every text the driver prints: the help and usage lines, each playlist entry's line, the error
// lines and their reasons, the warnings and the status line of a save. Each is made here from the
// values that the run, the playlist reader and the join found; a name in a text is given as the
// console shows it (os::escapedText) unless its parameter says otherwise. A fixed text is a row
// of a table, every other a function, so that a new message is one row or one function here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the texts are made from, each given by reference: the files that define them are
// included where a text is made, not wherever one is declared.
namespace wave {
struct ChannelName;
struct ChannelOrderFinding;
struct IxmlLeftOut;
struct IxmlTake;
struct LeftOutChunks;
struct ReadFindings;
struct SeamCause;
struct SeamFinding;
struct TrackListMisfit;
}  // namespace wave

namespace driver {

struct LineWarning;
enum class StrictCause;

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
// Every fixed text, in the table's order (the manual page gives each one).
std::vector<std::string_view> fixedTexts();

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
// with --timecode named as the way to place them by their time; a channel seam where their times
// meet names the two channels alone.
std::string seam(const std::string& entry, const std::string& previous,
                 const wave::SeamFinding& seam);
// Two parts of different takes (iXML SCENE and TAKE).
std::string anotherTake(const wave::SeamCause& cause);
// Two channels of one take, the next after the previous ("another channel of the take:
// FILE_SET_INDEX A (Boom) after C (Lav Ben)").
std::string anotherChannel(const wave::SeamCause& cause);

// The chunks of the first entry that an output leaves out: "ENTRY: its "MD5 ", "PEAK" and "regn"
// chunks are left out (they would not hold for the joined recording)", the chunks not recorded
// counted at its end; none when it leaves out none.
std::optional<std::string> chunksLeftOut(const std::string& entry,
                                         const wave::LeftOutChunks& leftOut);

// --channels: what adding entry found (the values of wave::ChannelSet::AddFindings).
std::string partialFrameLeftOut(const std::string& entry, std::uint64_t bytes);
// Where entry says it is of another take: its value and the first's, of each field that differs.
std::string notAChannelFile(const std::string& entry,
                            const std::optional<std::pair<std::string, std::string>>& family,
                            const std::optional<std::pair<std::uint64_t, std::uint64_t>>& time);
std::string channelPointsLeftOut(const std::string& entry, std::uint64_t count);
// Why an entry's iXML chunk is left out, and the warning that says so.
std::string ixmlLeftOutReason(const wave::IxmlLeftOut& leftOut);
std::string ixmlLeftOut(const std::string& entry, const wave::IxmlLeftOut& leftOut);
// The output's bext chunk is entry's, and its iXML built on entry's: no entry before it has one
// (that can be rewritten).
std::string bextFromEntry(const std::string& output, const std::string& entry);
std::string ixmlFromEntry(const std::string& output, const std::string& entry);
// entry's iXML TRACK_LIST does not fit its channels.
std::string trackListMisfit(const std::string& entry, const wave::TrackListMisfit& misfit);
// A family's entries listed out of the recorder's order (finding's entry as given): at most
// shownChannelIndexes of each order, from a little before the first place where they differ,
// each value cut to maxShownChannelIndex bytes.
inline constexpr std::size_t shownChannelIndexes = 12;
inline constexpr std::size_t maxShownChannelIndex = 16;
std::string channelsOutOfOrder(const wave::ChannelOrderFinding& finding);
std::string paddedWithSilence(const std::string& entry, std::uint64_t frames,
                              std::uint64_t longest);

// --timecode: a part that cannot be placed, and the warnings about one that is.
// frames at samplesPerSec (never 0) with three decimals, rounded half up: in seconds ("0.050 s"),
// or in milliseconds under one ("0.021 ms"). Any count under a day fits.
std::string durationText(std::uint64_t frames, std::uint32_t samplesPerSec);
std::string noTimeOfDay(std::uint64_t timeReference);
// A file listed on an earlier line (line) of the playlist.
std::string sameFileAs(std::uint64_t line);
// A part of another scene or take (part) than the first entry's (first), by their iXML.
std::string notTheFirstsTake(const wave::IxmlTake& part, const wave::IxmlTake& first);
// Another channel of the take (part) than the first entry's (first).
std::string notTheFirstsChannel(const wave::ChannelName& part, const wave::ChannelName& first);
// A part of iXML FAMILY_UID family that overlaps a placed part (placed) of another family.
std::string anotherRecording(const std::string& family, const std::string& placed,
                             const std::string& placedFamily);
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

}  // namespace text

}  // namespace driver
