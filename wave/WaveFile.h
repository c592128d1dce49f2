// One WAV recording: its format and records, its sample bytes and its file name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/FileSystem.h"
#include "wave/Markers.h"
#include "wave/Records.h"
#include "wave/SampleData.h"
#include "wave/SampleFormat.h"
#include "wave/Seam.h"
#include "wave/WaveReader.h"

namespace wave {

// Told, while a file is written, the bytes written so far and the file's full size: after each
// stretch of bytes and at least every progressStep bytes of samples copied, last with the two
// equal (before the file takes its name).
using WriteProgress = std::function<void(std::uint64_t written, std::uint64_t total)>;
inline constexpr std::uint64_t progressStep = std::uint64_t{64} << 20;

// The cue points that a join left out, by why: the appended recording's own, and any (a seam's
// too) that the marker table had no room for.
struct CuePointsLeftOut {
    // The appended recording's: past the end of its own samples, or where their moved places
    // would not fit in 32 bits; all of them where its format's frames cannot be counted.
    std::uint64_t pastEnd = 0;
    std::uint64_t pastReach = 0;
    std::uint64_t notCountable = 0;
    // Those the table was full for.
    std::uint64_t tableFull = 0;
};

// What a join found, for its caller to report: appending a recording (WaveFile::append) or
// silence (WaveFile::appendSilence).
struct JoinFindings {
    // What reading the appended recording's file found (where its samples depart from what its
    // data chunk declares, the bytes left out at its end); none for silence.
    ReadFindings read;
    // How the appended recording's start missed the end of the part before it, and what the two
    // parts' iXML says about it; or that it is another channel of the take than that part (even
    // where its start meets that end).
    std::optional<SeamFinding> seam;
    // The sample frames of silence appended.
    std::uint64_t silenceFrames = 0;
    // This recording's own cue points left out at its first join: past the end of its samples
    // (or in a partial last block that the join leaves out).
    std::uint64_t ownPointsPastEnd = 0;
    CuePointsLeftOut pointsLeftOut;
    // The joined recording's format needs a fact chunk but its frames cannot be counted from its
    // bytes: it is written without one.
    bool frameCountUnknown = false;

    // A channel seam: the appended recording is another channel of the take than the part before
    // it (channel files that start together, or otherChannelOfTake), so that a track of the join
    // passes from one microphone to another.
    bool channelSeam() const { return seam && seam->channelSeam(); }
};

// A recording: the records its first file gave (its format, fact chunk, cue points and chunks),
// changed by the joins that made it, with its sample bytes and its name.
class WaveFile {
public:
    // An empty recording: no samples, no extra format bytes, no fact chunk, no name.
    WaveFile() = default;
    // Loads the recording in file, which name opened: reads its headers and notes where its
    // samples are, which are read when the recording is saved. The file is held open until then
    // when holdOpen is set; else it is closed now and opened again by its name to be copied.
    WaveFile(os::InputFile file, const std::string& name, bool holdOpen);
    // The recording named name that layout was read from: addSource adds the file (or bytes) of
    // that name that it was read from to the recording's empty source table and returns its
    // source, which its ranges become ranges of.
    using AddSource = std::function<std::uint32_t(SourceTable&, const std::string& name)>;
    WaveFile(std::string name, FileLayout&& layout, const AddSource& addSource);

    std::string getName() const { return name; }
    void setName(const std::string& newName) { name = newName; }

    // Appends right (another recording than this) to this recording: right's samples follow this
    // one's, under right's format. Raises JoinError, changing nothing, when the two formats do not
    // join (checkJoinable). It takes right's samples, and its files held open; right keeps the
    // rest, its name included, and what reading its file found goes into the findings.
    // This recording keeps its name, its chunks and its cue points, and gains right's cue points
    // (right's other chunks are not kept): moved on by this one's sample frames for formats of the
    // PCM family (for other formats, where a sample's place depends on the codec's blocks, right's
    // points are dropped). A joined recording of a format other than PCM gets a fact chunk with its
    // frame count, where that can be counted (SampleFormat::framesIn), else none. In the PCM
    // family a point past the end of its own recording's samples is dropped, and where right does
    // not start where the last part appended ends (by their bext TimeReferences), or is another
    // channel of the take than it (by their iXML), a labelled cue point marks the seam, and the two
    // parts' iXML may say why. Once samples of a later recording follow the first recording's own,
    // the loudness values of a version 2 bext, measured on those alone, say 0x7FFF ("not used").
    // Returns what it found.
    JoinFindings append(WaveFile&& right);
    // What append does at a seam between parts: marks it with a labelled cue point (as above),
    // only reports it in JoinFindings (for the caller to mark), or does not look for one (for
    // parts whose places the caller has laid out).
    enum class Seams { mark, report, ignore };
    JoinFindings append(WaveFile&& right, Seams seams);

    // Appends frames sample frames of silence, in a format of the PCM family that has a silence
    // byte (SampleFormat::silenceByte); raises JoinError for any other. A partial block at the end
    // of the samples is left out first, as append does, and when the samples were this recording's
    // own, its cue points past their end. Returns the frames appended and those points.
    JoinFindings appendSilence(std::uint64_t frames);
    // Leaves out the first frames sample frames (a format of the PCM family), and the cue points
    // among them; the later points move back. Returns how many points were left out.
    std::size_t dropLeadingFrames(std::uint64_t frames);
    // The sample frames of the recording, for a format of the PCM family: its whole blocks.
    std::uint64_t frames() const;
    // Adds points, with their texts, to the recording's cue points, at the places they give
    // (frames of this recording). Returns how many the marker table had no room for.
    std::uint64_t addPoints(const Markers& points);

    // A new recording: this one with right appended, named directoryPart(this name) +
    // baseName(this name) + baseName(right's name) + ".wav". Right's files held open go with it
    // (right opens them again by name to be saved).
    WaveFile join(const WaveFile& right) const;

    // The sample format (the last recording joined in gave it).
    SampleFormat format;
    // The fact chunk (chunkSize NoFactChunk where there is none): the first file's as read until
    // a recording or silence is appended; then none, or for a format other than PCM one of its own
    // with the joined frame count, where that can be counted.
    FactChunk fact;
    // The sample count that a ds64 chunk, or else a fact chunk, gives; for a joined recording
    // their sum while every part had one. Formats of the PCM family need none: their count follows
    // from the data size.
    std::optional<std::uint64_t> knownSampleCount;
    // The cue points and labels: the first recording's, and those joins moved in.
    Markers markers;
    SampleData data;
    std::string name;
    // The first recording's chunks (the first of each kind, data aside), their bodies as ranges
    // of data's sources, like the samples: what its output chooses from (chooseChunks). A bext's
    // is the body to be written, and bextVersion the version that the first recording's bext
    // gives (0 for none). A later recording's chunks are never kept here.
    RecordingChunks chunks;
    std::uint16_t bextVersion = 0;
    // What reading the first recording's file found.
    ReadFindings readFindings;
    // The last recording joined in (this one until it is joined): where it starts on the day's
    // timeline, the frames it brings (where the next part should start) and what its iXML says.
    TakePart lastPart;
    // Set once a join has appended a later recording's samples to the bext's own recording.
    bool samplesAppended = false;
    // Set once a join has cut a partial last block off the first recording's own samples.
    bool ownSamplesCut = false;
    // Whether the samples are no longer the first recording's own as read: the chunks that
    // describe those alone no longer hold (chooseChunks).
    bool samplesChanged() const { return samplesAppended || ownSamplesCut; }

private:
    // Takes layout's records, and its ranges as ranges of source (a source of data's table).
    void take(FileLayout&& layout, std::uint32_t source);
    // append: right's samples are taken over.
    JoinFindings appended(WaveFile& right, Seams seams);
    // Once silence is about to follow this recording's own samples, cut to ownFrames: drops its
    // points past them (returns how many) and marks the bext's loudness as not used.
    std::size_t closeOwnSamples(std::uint64_t ownFrames);
};

// The body of a bext chunk (one range, as read) as it is written once other samples join its own
// recording's: its five loudness values, measured on those alone, say 0x7FFF ("not used"). A bext
// of a version before 2, or too short to hold them, stays as it is.
void markLoudnessNotUsed(std::vector<SourceRange>& bext, std::uint16_t version, SourceTable& table);

// The part of a name up to and including its last backslash; empty when it has none.
std::string directoryPart(const std::string& name);
// The part of a name after its last backslash and before its last dot.
std::string baseName(const std::string& name);

}  // namespace wave
