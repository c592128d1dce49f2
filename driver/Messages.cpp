/*
 * Turns values found elsewhere in the run into the finished texts, and prints nothing itself: each
 * function returns a string, a list of strings or an optional one. Wording without values sits in
 * fixedTable and is looked up by its Fixed; the rest is joined from literals and numbers by small
 * helpers that handle plurals, durations, shortening and channel names. Some functions escape a
 * raw name themselves, while others put in an entry or output name exactly as passed, so a caller
 * must know which form each one takes. Several results are bare reasons meant to be put inside
 * another text, such as the one failure builds. No state is kept between calls.
 */
#include "driver/Messages.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "driver/Playlist.h"
#include "driver/StrictRule.h"
#include "os/ConsoleText.h"
#include "wave/ChannelSet.h"
#include "wave/ChunkKinds.h"
#include "wave/OutputPlan.h"
#include "wave/SampleExtent.h"
#include "wave/Seam.h"

namespace driver::text {

namespace {

// Pairs a Fixed with its wording. The view points at a string literal, so it stays valid for as
// long as the program runs.
struct FixedRow {
    Fixed which;
    std::string_view text;
};

// Every fixed text, one row each. The manual page gives each one (tests/ReferenceTest.cpp checks
// it).
constexpr FixedRow fixedTable[] = {
    {Fixed::usage, "Usage: Brellix.exe playlist.txt outfile.wav"},
    {Fixed::unexpectedFailure, "unexpected failure"},
    {Fixed::notAPlaylist, ", not a playlist"},
    {Fixed::overwritesPlaylist, "the output would overwrite the playlist"},
    {Fixed::waveNotPlaylist, "is a WAV file, not a playlist"},
    {Fixed::riffNotPlaylist, "is a RIFF file, not a playlist"},
    {Fixed::playlistEmpty, "the playlist is empty"},
    {Fixed::firstLineEmpty, "the first line of the playlist is empty"},
    {Fixed::outOfMemory, "out of memory; nothing was written"},
    {Fixed::changedAfterRead, "changed after it was read"},
    {Fixed::toStandardOutput, "to standard output"},
    {Fixed::entryOk, "ok."},
    {Fixed::noTimeReference, "no bext TimeReference to place it by"},
    {Fixed::lengthNotKnown, "its length in samples is not known (no fact chunk)"},
    {Fixed::pointsPastEnd, "past the end of its samples"},
    {Fixed::pointsPastReach, "past the last frame a cue point can name"},
    {Fixed::pointsNotCountable,
     "the frames of its format cannot be counted, so their places are not known"},
};

// These lines follow the usage line in help. The first one's seven leading spaces are the width of
// "Usage: ", which puts the second form of the command directly under the first.
constexpr std::string_view helpHeadLines[] = {
    "       Brellix.exe [options] [--] playlist.txt outfile.wav",
    "Joins WAV recordings end to end. playlist.txt names one WAV file per line;",
    "outfile.wav gets the first recording with the sample bytes of every later one",
    "of the same format appended, copied byte for byte, never decoded. A playlist",
    "named - is read from standard input, an outfile.wav named - is written to",
    "standard output (./- names a file called -). One line is printed per appended",
    "recording, on standard error when the WAV goes to standard output.",
    "Options (before the names; -- ends them):",
};
// Kept apart from the head because help puts the option lines between the two.
constexpr std::string_view helpTailLines[] = {
    "The manual: man brellix (brellix.html beside Brellix.exe on Windows).",
};

// "1 name", "2 names".
std::string counted(std::uint64_t count, const char* singular, const char* plural) {
    // Zero takes the plural, as does any count but 1. A caller may pass whole phrases to keep the
    // verb in step: lineWarningText passes "byte after it is" and "bytes after it are".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// A value from a file shown in a text: its first maxBytes bytes, "..." after them where it has
// more.
constexpr std::size_t maxShownValue = 32;
// With maxBytes 32, a value of 32 bytes comes back whole and one of 33 comes back as its first 32
// and "...", 35 bytes in all. Callers shorten first and escape afterwards, so the limit counts
// bytes of the raw value, not of what is shown.
std::string shortened(const std::string& value, std::size_t maxBytes) {
    return value.size() <= maxBytes ? value : value.substr(0, maxBytes) + "...";
}

std::string framesText(std::uint64_t frames) {
    return counted(frames, "frame", "frames");
}

// value / 1000 with three decimals.
std::string thousandths(std::uint64_t value) {
    // The remainder is below 1000 and so has one to three digits, which keeps the unsigned 3 -
    // size from going below zero.
    std::string fraction = std::to_string(value % 1000);
    // Without the leading zeros 1050 would read as "1.50"; here its remainder "50" becomes "050"
    // and the result is "1.050".
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(value / 1000) + "." + fraction;
}

// "N samples (S s)": frames at rate.
std::string span(std::uint64_t frames, std::uint32_t rate) {
    // rate must not be 0, because durationText divides by it.
    return wave::sampleFramesText(frames) + " (" + durationText(frames, rate) + ")";
}

// reason less the line end a system text may bring.
std::size_t endBeforeLineEnd(const std::string& reason) {
    // Steps back over a whole run of line feeds and carriage returns, so "\r\n" goes as one. An
    // empty reason, or one made of line ends alone, gives 0. The result is a position rather than
    // a trimmed copy because failure cuts there while withBesidePlaylist inserts there.
    std::size_t end = reason.size();
    while (end > 0 && (reason[end - 1] == '\n' || reason[end - 1] == '\r')) --end;
    return end;
}

// Samples taken where the data chunk's size does not give them: why, and what was taken.
std::string extentWarning(const wave::SampleExtent& extent) {
    using Kind = wave::SampleExtent::Kind;
    const std::string taken = std::to_string(extent.taken);
    // Stays empty when the samples end on a whole frame, so it can be appended without a test of
    // its own.
    const std::string partial = extent.partialFrame == 0
                                    ? std::string()
                                    : ", and the last " + std::to_string(extent.partialFrame) +
                                          " bytes (less than one sample frame) are left out";
    // Handled before the declared size is put into words, since an unfinished recording has no
    // size worth quoting.
    if (extent.kind == Kind::unfinished) {
        const std::string head = "unfinished recording (its header gives no size); the " + taken;
        // "To the end of the file" holds only when no partial frame is dropped; otherwise the
        // samples taken stop a few bytes short of it, and the other wording is used.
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
        // taken leaves the partial frame out, so the two are added to give what the file holds.
        // With declared 2000, taken 996 and partialFrame 2, the text says the file holds 998, that
        // 996 are taken and that the last 2 are left out. This branch takes whatever kind is left,
        // so readWarnings must keep declared away from it.
        why = declared + " bytes but the file holds " +
              std::to_string(extent.taken + extent.partialFrame) + ", a copy cut short";
    }
    return why + "; the " + taken + " bytes after its header are taken as its samples" + partial;
}

// The bytes at the end of the file that are neither samples nor a chunk, left out. A chunk cut
// short has an identifier that prints.
std::string bytesLeftOutWarning(const wave::LeftOutBytes& leftOut) {
    using Kind = wave::LeftOutBytes::Kind;
    // Still empty after the tests below when the kind is none, which is how a lone ID3v1 tag is
    // told from one that follows other bytes.
    std::string what;
    if (leftOut.kind == Kind::notAChunk) {
        what = "bytes that are no chunk";
    } else if (leftOut.kind == Kind::pastRiffEnd) {
        what = "bytes past the end of the RIFF chunk";
    } else if (leftOut.kind == Kind::chunkCutShort) {
        const wave::FourCC& id = leftOut.chunk.chunkId;
        // The identifier is four bytes read from the file, so it is escaped before it is quoted.
        what = "a \"" + os::escapedText(std::string(id.begin(), id.end())) +
               "\" chunk cut short (it declares " + std::to_string(leftOut.chunk.chunkSize) +
               " bytes, the file holds " + std::to_string(leftOut.chunkHeld) + ")";
    }
    if (leftOut.id3v1Tag)
        what += what.empty() ? "an ID3v1 tag" : ", then an ID3v1 tag";
    // leftOut.count does not include the tag, so its size is added here. With count 0 and a tag,
    // the total is the size of the tag alone.
    const std::uint64_t count = leftOut.count + (leftOut.id3v1Tag ? wave::id3v1TagSize : 0);
    return "the last " + std::to_string(count) + " bytes of the file are left out: " + what;
}

// How a chunk is named in a warning: its identifier quoted, a LIST's form type after it
// ("LIST"/"exif").
std::string chunkLabel(const wave::ChunkCandidate& chunk) {
    // Chunks with a form type share one identifier, so without the form two different LISTs would
    // look the same in a warning.
    if (wave::hasFormType(chunk.id))
        return wave::quoted(chunk.id) + "/" + wave::quoted(chunk.form);
    return wave::quoted(chunk.id);
}

// At most this many tracks of a channel are named in a message.
constexpr std::size_t shownTracks = 8;

// The tracks' fields that field takes, ", " between them, "?" for a track that gives none, and
// "..." after the first shownTracks.
template <class Field>
std::string trackFields(const std::vector<wave::TrackIdentity>& tracks, Field field) {
    std::string text;
    // The bound is <= on purpose: the pass at index shownTracks writes no value, just the "..."
    // that shows there are more. Eight tracks are listed in full; nine or more give eight values
    // and then "...".
    for (std::size_t i = 0; i < tracks.size() && i <= shownTracks; ++i) {
        if (i > 0)
            text += ", ";
        const std::string& value = field(tracks[i]);
        // A "?" holds the place of an empty value, so the values keep their positions and the
        // indexes and names of one channel can be matched up.
        text += i == shownTracks ? "..." : value.empty() ? "?" : os::escapedText(value);
    }
    return text;
}

// A channel of a take as its iXML names it: "FILE_SET_INDEX A (Boom)" where its file set tells
// it from the other, else its tracks' "CHANNEL_INDEX 1, 2 (Boom, Lav Anna)"; the field's name
// only when named, the track names where it gives any.
std::string channelText(const wave::ChannelName& channel, bool named) {
    std::string text;
    // The file set index is preferred when present; the tracks' channel indexes stand in for it
    // otherwise.
    if (!channel.fileSetIndex.empty()) {
        text = (named ? "FILE_SET_INDEX " : "") + os::escapedText(channel.fileSetIndex);
    } else {
        text = (named ? "CHANNEL_INDEX " : "") +
               trackFields(channel.tracks, [](const wave::TrackIdentity& t) -> const std::string& {
                   // The return type is spelled out because a deduced one would drop the reference
                   // and copy the string for each track.
                   return t.channelIndex;
               });
    }
    const bool anyName =
        std::any_of(channel.tracks.begin(), channel.tracks.end(),
                    [](const wave::TrackIdentity& track) { return !track.name.empty(); });
    // The parentheses appear as soon as one track has a name. Names "Boom" and "" give " (Boom,
    // ?)", while two empty names add nothing rather than " (?, ?)".
    if (anyName) {
        text +=
            " (" +
            trackFields(channel.tracks,
                        [](const wave::TrackIdentity& t) -> const std::string& { return t.name; }) +
            ")";
    }
    return text;
}

}  // namespace

std::string fixed(Fixed which) {
    // Every Fixed must have a row in fixedTable, since the row found is used directly. Add the
    // enumerator and its row together.
    const auto row = std::find_if(std::begin(fixedTable), std::end(fixedTable),
                                  [which](const FixedRow& r) { return r.which == which; });
    return std::string(row->text);
}

// The views refer to literals, not to the vector, so they may outlive it.
std::vector<std::string_view> fixedTexts() {
    std::vector<std::string_view> texts;
    for (const FixedRow& row : fixedTable) texts.push_back(row.text);
    return texts;
}

// The order is usage, head, options, tail. The lines carry no line ends of their own, so whoever
// prints them adds these.
std::vector<std::string> help(const std::vector<std::string>& optionLines) {
    std::vector<std::string> lines = {fixed(Fixed::usage)};
    lines.insert(lines.end(), std::begin(helpHeadLines), std::end(helpHeadLines));
    lines.insert(lines.end(), optionLines.begin(), optionLines.end());
    lines.insert(lines.end(), std::begin(helpTailLines), std::end(helpTailLines));
    return lines;
}

std::string version(std::string_view number) {
    return "Brellix " + std::string(number);
}

// There is no subject here and reason is used as it stands, unlike in failure, which names and
// escapes what went wrong.
std::string lastResort(std::string_view reason) {
    return "error: " + std::string(reason);
}

std::string unknownOption(const std::string& argument) {
    return "error: unknown option " + os::escapedText(argument);
}

std::string notWithChannels(std::string_view option) {
    return "error: " + std::string(option) +
           " joins recordings end to end; --channels puts them side by side";
}

// subject is escaped here, so it must come in raw. reason is not escaped, just trimmed: "a.wav"
// with "No such file\r\n" gives "error: a.wav: No such file".
std::string failure(const std::string& subject, std::string reason) {
    reason.resize(endBeforeLineEnd(reason));
    return "error: " + os::escapedText(subject) + ": " + reason;
}

std::string interrupted(const std::string& output, bool toStandardOutput) {
    // Standard output may have taken a part of the recording, which cannot be taken back.
    return "error: " + os::escapedText(output) + ": interrupted" +
           (toStandardOutput ? "" : "; nothing was written");
}

// entry goes in as passed, so it must already be in its shown form. The text ends with a space and
// no line end because the outcome follows on the same line, as in "Concatting file a.wav: ok.".
std::string entryLineStart(const std::string& entry) {
    return "Concatting file " + entry + ": ";
}

std::string refused(const std::string& reason) {
    return "error: " + reason;
}

namespace {

// How the failure under --strict counts each cause: one, and more than one.
struct StrictCauseWords {
    StrictCause cause;
    const char* one;
    const char* many;
};

// Gives both forms in full because the plural falls on different words: "entry refused" becomes
// "entries refused", but "channel seam" becomes "channel seams".
constexpr StrictCauseWords strictCauseWords[] = {
    {StrictCause::entryRefused, "entry refused", "entries refused"},
    {StrictCause::playlistLineCutShort, "playlist line cut short", "playlist lines cut short"},
    {StrictCause::playlistLineTooLong, "playlist line too long", "playlist lines too long"},
    {StrictCause::copyCutShort, "copy cut short", "copies cut short"},
    {StrictCause::channelSeam, "channel seam", "channel seams"},
};
// Ties the number of rows to strictCauseCount, so adding a cause there without a row stops the
// build. failsUnderStrict depends on this, as it uses the row it finds directly.
static_assert(std::size(strictCauseWords) == strictCauseCount, "a cause without its words");

}  // namespace

// causes should hold at least one pair, or the text would begin with the semicolon. The order and
// the counts are taken as given; nothing is sorted, merged or skipped for being zero.
std::string failsUnderStrict(const std::vector<std::pair<StrictCause, std::uint64_t>>& causes) {
    std::string text;
    for (const auto& found : causes) {
        const auto words =
            std::find_if(std::begin(strictCauseWords), std::end(strictCauseWords),
                         [&found](const auto& row) { return row.cause == found.first; });
        text += (text.empty() ? "" : ", ") + counted(found.second, words->one, words->many);
    }
    return text + "; nothing was written (--strict)";
}

std::string withBesidePlaylist(std::string reason, const std::string& beside) {
    // The note goes before a trailing line end, which then stays last, where failure can still
    // trim it. Appended after it, the note would start on a new line and the line end would be
    // left in the middle of the message.
    reason.insert(endBeforeLineEnd(reason),
                  " (" + os::escapedText(beside) +
                      " is beside the playlist; names are read from the working directory)");
    return reason;
}

std::string lineWarning(const std::string& playlist, const LineWarning& warning) {
    return playlist + ": " + lineWarningText(warning);
}

std::string lineWarningText(const LineWarning& warning) {
    using Kind = LineWarning::Kind;
    const std::string at = "line " + std::to_string(warning.line);
    // Each case returns its own text except longLine, which leaves the switch for the return at
    // the end. There is no default, so compilers that check switches over enums can point out a
    // kind added without a case.
    switch (warning.kind) {
        case Kind::endOfText:
            return at + ": reading stops at a Ctrl-Z (0x1A) byte; the " +
                   counted(warning.count, "byte after it is", "bytes after it are") + " ignored";
        case Kind::nul:
            return at +
                   ": a NUL byte ends the name; the rest of the line is ignored (one name per "
                   "line, no NUL separators)";
        case Kind::loneCarriageReturn:
            return at +
                   ": a carriage return without a line feed does not end a line (classic Mac "
                   "line ends); the text around it is read as one line";
        case Kind::utf16WithoutMark:
            // The line number is left out because the finding is about the encoding of the whole
            // playlist.
            return "the playlist looks like UTF-16 without a byte-order mark; it is read as "
                   "UTF-8, in which a NUL byte ends each name (save it as UTF-8, or as UTF-16 "
                   "with a byte-order mark)";
        case Kind::longLine:
            break;
    }
    return at + " is longer than " + std::to_string(maxPlaylistReadChars) +
           " characters; it is read as " + counted(warning.count, "name", "names");
}

// The three findings are tested independently, so one file can give up to three warnings, in this
// fixed order. entry is put in as passed.
std::vector<std::string> readWarnings(const std::string& entry, const wave::ReadFindings& read) {
    std::vector<std::string> warnings;
    // This test is what keeps declared out of extentWarning, whose last branch would describe it
    // as a copy cut short.
    if (read.data.kind != wave::SampleExtent::Kind::declared)
        warnings.push_back(entry + ": " + extentWarning(read.data));
    // The tag needs a test of its own because it can be there while the kind is none.
    if (read.leftOut.kind != wave::LeftOutBytes::Kind::none || read.leftOut.id3v1Tag)
        warnings.push_back(entry + ": " + bytesLeftOutWarning(read.leftOut));
    if (const auto& riff = read.riffCutShort) {
        warnings.push_back(entry + ": the RIFF chunk declares " + std::to_string(riff->declared) +
                           " bytes but the file holds " + std::to_string(riff->held) +
                           ", a copy cut short; the chunks past its end are missing");
    }
    return warnings;
}

std::string pointsLeftOut(const std::string& entry, std::uint64_t count, std::string_view why) {
    return entry + ": " + std::to_string(count) +
           (count == 1 ? " cue point is left out (" : " cue points are left out (") +
           std::string(why) + ")";
}

std::optional<std::string> pointsLeftOutFor(const std::string& entry, std::uint64_t pastEnd,
                                            std::uint64_t pastReach, std::uint64_t notCountable) {
    // Comes first because the other two counts depend on knowing where the points lie; when frames
    // cannot be counted, neither is looked at.
    if (notCountable > 0)
        return pointsLeftOut(entry, notCountable, fixed(Fixed::pointsNotCountable));
    if (pastEnd > 0 && pastReach > 0) {
        // With pastEnd 2 and pastReach 1 the text gives the total of 3, then "(2 past the end of
        // its samples, 1 past the last frame a cue point can name)". When one of the counts is
        // zero, the returns below give the reason without repeating the number.
        return pointsLeftOut(entry, pastEnd + pastReach,
                             std::to_string(pastEnd) + " " + fixed(Fixed::pointsPastEnd) + ", " +
                                 std::to_string(pastReach) + " " + fixed(Fixed::pointsPastReach));
    }
    if (pastEnd > 0)
        return pointsLeftOut(entry, pastEnd, fixed(Fixed::pointsPastEnd));
    if (pastReach > 0)
        return pointsLeftOut(entry, pastReach, fixed(Fixed::pointsPastReach));
    return std::nullopt;
}

std::string markerTableFull(const std::string& subject, std::uint64_t count) {
    return subject + ": " + std::to_string(count) +
           " cue points were left out: the marker table is full";
}

std::string startsNotMarked(const std::string& output) {
    return output +
           ": the starts of the recordings are not marked: a cue point cannot name a place in "
           "samples of this format without decoding them";
}

std::string noFactChunk(const std::string& output) {
    return output +
           ": written without a fact chunk: the frames of its format cannot be counted from its "
           "bytes";
}

std::string outputAsEntry(const std::string& entry) {
    return entry + ": is the output file too; its old contents are joined in before it is replaced";
}

std::string outputWouldOverwriteEntry(const std::string& entry) {
    return "the output would overwrite the entry " + entry +
           "; --channels never replaces a recording it combines";
}

std::string anotherTake(const wave::SeamCause& cause) {
    return "another take: scene " + os::escapedText(cause.scene) + " take " +
           os::escapedText(cause.take) + " after scene " + os::escapedText(cause.previousScene) +
           " take " + os::escapedText(cause.previousTake);
}

// The field name is asked for once, on the new channel, so the two read as "FILE_SET_INDEX A
// (Boom) after C (Lav Ben)".
std::string anotherChannel(const wave::SeamCause& cause) {
    return "another channel of the take: " + channelText(cause.channel, true) + " after " +
           channelText(cause.previousChannel, false);
}

std::string seam(const std::string& entry, const std::string& previous,
                 const wave::SeamFinding& found) {
    using Cause = wave::SeamCause::Kind;
    const wave::SeamCause& cause = found.cause;
    // Tested before found.seam is looked at: for channel files of one take the message needs no
    // distance in time, whether or not a seam was measured.
    if (cause.kind == Cause::channelFiles) {
        return entry + ": starts together with " + previous +
               ": both are channel files of one take (iXML FILE_SET), not parts of it in time";
    }
    // With no gap or overlap to report, the text rests on the channels alone, so the cause must
    // carry both of them. Past this return found.seam is known to hold a value.
    if (!found.seam)
        return entry + ": follows " + previous + "; " + anotherChannel(cause);
    const wave::Seam& seam = *found.seam;
    const bool gap = seam.kind == wave::Seam::Kind::gap;
    // A gap or an overlap of one take is what --timecode mends.
    std::string hint =
        std::string(gap ? "a part may be missing;" : "parts out of order or repeated?") +
        " --timecode places the parts by their time";
    // What iXML says replaces the --timecode hint set above. The two tests exclude each other,
    // since a cause has one kind.
    if (cause.kind == Cause::anotherTake)
        hint = anotherTake(cause);
    if (cause.kind == Cause::anotherChannel)
        hint = anotherChannel(cause);
    // A gap of 2400 frames at 48000 a second shows "(0.050 s) after the end of" the previous part;
    // an overlap of the same length says "before".
    return entry + ": starts " + wave::sampleFramesText(seam.frames) + " (" +
           durationText(seam.frames, seam.samplesPerSec) + ") " + (gap ? "after" : "before") +
           " the end of " + previous + "; " + hint;
}

std::optional<std::string> chunksLeftOut(const std::string& entry,
                                         const wave::LeftOutChunks& leftOut) {
    // Both parts must be empty for there to be no warning, since chunks can be left out without
    // having been recorded by name.
    if (leftOut.chunks.empty() && leftOut.notRecorded == 0)
        return std::nullopt;
    std::string text = entry + ": ";
    if (!leftOut.chunks.empty()) {
        text += "its ";
        for (std::size_t i = 0; i < leftOut.chunks.size(); ++i) {
            // Two labels are joined by " and " alone; three read as A, B and C, with no comma
            // before the "and".
            if (i > 0)
                text += i + 1 == leftOut.chunks.size() ? " and " : ", ";
            text += chunkLabel(leftOut.chunks[i]);
        }
        text += leftOut.chunks.size() == 1 ? " chunk is" : " chunks are";
        text += " left out (";
        text += leftOut.chunks.size() == 1 ? "it" : "they";
        text += " would not hold for the joined recording)";
        if (leftOut.notRecorded > 0)
            text += ", and ";
    }
    // Completes the sentence begun above, or stands alone after the entry's name when no chunk was
    // recorded, which is why it has its own verb and its own plural.
    if (leftOut.notRecorded > 0) {
        text += std::to_string(leftOut.notRecorded) + " chunk" +
                (leftOut.notRecorded == 1 ? "" : "s") + " of kinds past the first " +
                std::to_string(wave::maxRecordedKinds) + " " +
                (leftOut.notRecorded == 1 ? "is" : "are") + " left out";
    }
    return text;
}

std::string partialFrameLeftOut(const std::string& entry, std::uint64_t bytes) {
    return entry + ": the last " + std::to_string(bytes) +
           " bytes of its samples (less than one sample frame) are left out";
}

std::string notAChannelFile(const std::string& entry,
                            const std::optional<std::pair<std::string, std::string>>& family,
                            const std::optional<std::pair<std::uint64_t, std::uint64_t>>& time) {
    // In both pairs, first is this entry's value and second is the first entry's. At least one
    // pair should be given, or the parentheses in the text would be empty.
    std::vector<std::string> differs;
    if (family) {
        differs.push_back("its iXML FAMILY_UID is " + os::escapedText(family->first) +
                          ", the first's " + os::escapedText(family->second));
    }
    if (time) {
        differs.push_back("its bext TimeReference is " + std::to_string(time->first) +
                          ", the first's " + std::to_string(time->second));
    }
    std::string text = entry + ": not a channel file of the first entry's take (";
    for (std::size_t i = 0; i < differs.size(); ++i) text += (i > 0 ? "; " : "") + differs[i];
    return text + "); its channels are combined as given";
}

std::string channelPointsLeftOut(const std::string& entry, std::uint64_t count) {
    return entry + ": its " + std::to_string(count) +
           (count == 1 ? " cue point is" : " cue points are") +
           " left out (the output keeps the first entry's)";
}

std::string ixmlLeftOutReason(const wave::IxmlLeftOut& leftOut) {
    // tooLarge doubles as the switch between the two reasons: above zero it is the size of the
    // chunk, and at zero problem says what went wrong.
    if (leftOut.tooLarge > 0) {
        return "its " + std::to_string(leftOut.tooLarge) + " bytes are more than the " +
               std::to_string(wave::ixmlScanLimit) + " that are rewritten";
    }
    return "it cannot be rewritten (" + leftOut.problem + ")";
}

std::string ixmlLeftOut(const std::string& entry, const wave::IxmlLeftOut& leftOut) {
    // The whole reason is escaped here, including any problem text in it; ixmlLeftOutReason
    // returns it unescaped.
    return entry + ": its iXML chunk is left out: " + os::escapedText(ixmlLeftOutReason(leftOut));
}

std::string bextFromEntry(const std::string& output, const std::string& entry) {
    return output + ": its bext chunk is " + entry + "'s: no entry before it has one";
}

std::string ixmlFromEntry(const std::string& output, const std::string& entry) {
    return output + ": its iXML chunk is built on " + entry +
           "'s: no entry before it has one that can be rewritten";
}

std::string trackListMisfit(const std::string& entry, const wave::TrackListMisfit& misfit) {
    std::string text = entry + ": its iXML TRACK_LIST does not fit its " +
                       counted(misfit.channels, "channel", "channels") + " (";
    // TRACK_COUNT is shown as the text the file holds, not as a parsed number, so it is shortened
    // and escaped like any other value from a file. An empty one means there is none to show.
    text += misfit.trackCount.empty()
                ? std::string("no TRACK_COUNT")
                : "TRACK_COUNT " + os::escapedText(shortened(misfit.trackCount, maxShownValue));
    text += ", " + counted(misfit.tracks, "TRACK", "TRACKs") + "); ";
    // Two channels against TRACK_COUNT 3 and one TRACK, with one channel unnamed, reads "does not
    // fit its 2 channels (TRACK_COUNT 3, 1 TRACK); 1 channel is named after its file". With
    // unnamed 0 the text ends with what the output lists instead.
    if (misfit.unnamed > 0) {
        return text + counted(misfit.unnamed, "channel is", "channels are") +
               " named after its file";
    }
    return text + "the output lists one TRACK for each channel";
}

std::string channelsOutOfOrder(const wave::ChannelOrderFinding& finding) {
    const std::vector<std::string>& listed = finding.listed;
    const std::vector<std::string>& recorders = finding.recorders;
    // Finds the first place where the two orders differ. recorders is read at the same indexes as
    // listed, so it must be at least as long.
    std::size_t differs = 0;
    while (differs < listed.size() && listed[differs] == recorders[differs]) ++differs;
    // The window shown: from two before the first difference, as far as it fits.
    std::size_t from = differs > 2 ? differs - 2 : 0;
    // Moves the window back when fewer than shownChannelIndexes values are left after from, so
    // that it is filled where possible. Of 20 values first differing at index 15, from is 13 and
    // leaves 7, so it becomes 8 and values 8 to 19 are shown. A list of 12 or fewer is shown from
    // its start.
    if (listed.size() - from < shownChannelIndexes)
        from = listed.size() > shownChannelIndexes ? listed.size() - shownChannelIndexes : 0;
    const std::size_t to = std::min(listed.size(), from + shownChannelIndexes);
    // Both orders go through the same window, so a value in one text can be compared with the one
    // at the same place in the other. A "..." at either end marks values that are not shown.
    const auto shown = [&](const std::vector<std::string>& order) {
        std::string text = from > 0 ? "..., " : "";
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                text += ", ";
            text += os::escapedText(shortened(order[i], maxShownChannelIndex));
        }
        return text + (to < order.size() ? ", ..." : "");
    };
    // finding.entry is raw and is escaped here, unlike the entry parameter of most of the
    // warnings.
    return os::escapedText(finding.entry) +
           ": channels listed out of the recorder's order: CHANNEL_INDEX " + shown(listed) +
           "; the recorder's is " + shown(recorders) + " (the channels stay in playlist order)";
}

std::string paddedWithSilence(const std::string& entry, std::uint64_t frames,
                              std::uint64_t longest) {
    // longest must not be less than frames, because the difference is unsigned. One frame against
    // 48000 reads "its 1 frame is padded with 47999 frames of silence to the 48000 frames of the
    // longest entry".
    return entry + ": its " + framesText(frames) + (frames == 1 ? " is" : " are") +
           " padded with " + framesText(longest - frames) + " of silence to the " +
           framesText(longest) + " of the longest entry";
}

// frames * 1000 fits in 64 bits for any count under a day at a 32-bit rate, and under a
// millisecond frames * 1000000 does too.
std::string durationText(std::uint64_t frames, std::uint32_t samplesPerSec) {
    // The test asks whether the time is under a millisecond without dividing, and adding half the
    // rate rounds to the nearest thousandth. At 48000, 1 frame gives 1024000 / 48000 = 21, shown
    // as "0.021 ms", while 48 frames are exactly a millisecond and give "0.001 s". Zero frames
    // show as "0.000 ms".
    if (frames * 1000 < samplesPerSec)
        return thousandths((frames * 1000000 + samplesPerSec / 2) / samplesPerSec) + " ms";
    return thousandths((frames * 1000 + samplesPerSec / 2) / samplesPerSec) + " s";
}

std::string noTimeOfDay(std::uint64_t timeReference) {
    return "its bext TimeReference (" + std::to_string(timeReference) + ") is no time of day";
}

std::string sameFileAs(std::uint64_t line) {
    return "the same file as line " + std::to_string(line);
}

// Both takes are raw iXML values and are escaped here. The text is a bare reason and does not name
// the entry.
std::string notTheFirstsTake(const wave::IxmlTake& part, const wave::IxmlTake& first) {
    return "another take: scene " + os::escapedText(part.scene) + " take " +
           os::escapedText(part.take) + " (the first entry's is scene " +
           os::escapedText(first.scene) + " take " + os::escapedText(first.take) + ")";
}

std::string notTheFirstsChannel(const wave::ChannelName& part, const wave::ChannelName& first) {
    return "another channel of the take: " + channelText(part, true) + "; the first entry's is " +
           channelText(first, false);
}

std::string anotherRecording(const std::string& family, const std::string& placed,
                             const std::string& placedFamily) {
    // placed goes in as passed, already in its shown form, while both FAMILY_UIDs are raw and are
    // escaped here.
    return "another recording of the same time: iXML FAMILY_UID " + os::escapedText(family) +
           " (it overlaps " + placed + ", whose FAMILY_UID is " + os::escapedText(placedFamily) +
           ")";
}

std::string repeatedPart(const std::string& previous, std::uint64_t frames, std::uint32_t rate) {
    return "lies wholly within what is already placed (it starts " + span(frames, rate) +
           " before the end of " + previous + "); a repeated part?";
}

std::string gapTooLong(const std::string& previous, std::uint64_t frames, std::uint32_t rate,
                       std::uint64_t maxSeconds) {
    // The distance is in frames but the limit is in seconds, which whole-number division turns
    // into minutes: 3600 is shown as 60.
    return "starts " + span(frames, rate) + " after the end of " + previous + ", more than " +
           std::to_string(maxSeconds / 60) + " minutes: another take?";
}

std::string gapNotSilenceable(const std::string& previous, std::uint64_t frames,
                              std::uint32_t rate) {
    // Starts with "starts" rather than a name because it is a reason about a part identified
    // elsewhere; gapFilled, a complete warning, puts the entry first.
    return "starts " + span(frames, rate) + " after the end of " + previous +
           ", and this format has no silence that can be written without encoding";
}

std::string overlapNotCuttable(const std::string& previous, std::uint64_t frames,
                               std::uint32_t rate) {
    return "starts " + span(frames, rate) + " before the end of " + previous +
           ", and samples of this format cannot be cut without decoding";
}

std::string gapFilled(const std::string& entry, const std::string& previous, std::uint64_t frames,
                      std::uint32_t rate) {
    return entry + ": starts " + span(frames, rate) + " after the end of " + previous +
           "; the gap is filled with silence";
}

std::string overlapTrimmed(const std::string& entry, const std::string& previous,
                           std::uint64_t frames, std::uint32_t rate, std::size_t pointsDropped) {
    // The overlap and the samples left out are the same number of frames: what is cut is the start
    // of this entry, not the end of the previous one.
    std::string text = entry + ": starts " + span(frames, rate) + " before the end of " + previous +
                       "; its first " + wave::sampleFramesText(frames) + " are left out";
    // Cue points are mentioned only if some were dropped with the cut samples; at 0 neither test
    // adds anything.
    if (pointsDropped == 1)
        text += ", with 1 cue point among them";
    if (pointsDropped > 1)
        text += ", with " + std::to_string(pointsDropped) + " cue points among them";
    return text;
}

}  // namespace driver::text
