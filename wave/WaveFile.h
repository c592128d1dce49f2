// One WAV recording: its header records, its sample bytes and its file name.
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
#include "wave/Seam.h"

namespace wave {

// Told, while a file is written, the bytes written so far and the file's full size: after each
// stretch of bytes and at least every progressStep bytes of samples copied, last with the two
// equal (before the file takes its name).
using WriteProgress = std::function<void(std::uint64_t written, std::uint64_t total)>;
inline constexpr std::uint64_t progressStep = std::uint64_t{64} << 20;

class WaveFile {
public:
    // An empty recording: no samples, no extra format bytes, no fact chunk, no name.
    WaveFile() = default;
    // Loads the file name: reads its headers and notes where its samples are. The samples are
    // read when the recording is saved.
    WaveFile(os::FileSystem& files, const std::string& name);
    // The same on the platform's file system.
    explicit WaveFile(const std::string& name);
    // A recording read from a file image in memory (tests, fuzzing).
    static WaveFile fromBytes(std::string name, std::vector<std::uint8_t> fileBytes);

    WaveFile(const WaveFile&) = default;
    WaveFile(WaveFile&&) noexcept = default;
    WaveFile& operator=(const WaveFile&) = default;
    WaveFile& operator=(WaveFile&&) noexcept = default;
    virtual ~WaveFile() = default;

    std::string getName() const { return name; }
    void setName(const std::string& newName) { name = newName; }

    // Writes the recording to the file named by getName(), replacing it only once the new file
    // is complete. Raises os::IoError with the reason when it cannot. progress, when set, is told
    // how far the writing has got.
    void save(os::FileSystem& files, const WriteProgress& progress = {}) const;
    // The same into out, an output already open (standard output), which is committed at the end.
    // Sample ranges are read through files.
    void save(os::FileSystem& files, os::OutputFile& out, const WriteProgress& progress = {}) const;
    // The same on the platform's file system.
    void save() const;

    // A new recording: this one's samples followed by right's, under right's headers. Raises
    // JoinError when the two formats differ. The rvalue forms hand this one's storage on, and
    // right's files held open (a right operand that is not an rvalue keeps its own).
    // The result keeps this one's bext and iXML chunks, and the cue points of both: right's moved
    // on by this one's sample frames for formats of the PCM family (for other formats, where a
    // sample's place depends on the codec's blocks, right's points are dropped). In the PCM
    // family a point past the end of its own recording's samples is dropped, and where right does
    // not start where the last part joined ends (by their bext TimeReferences), a labelled cue
    // point marks the seam; findings says what was found.
    WaveFile join(const WaveFile& right) const&;
    WaveFile join(WaveFile&& right) const&;
    WaveFile join(const WaveFile& right) &&;
    WaveFile join(WaveFile&& right) &&;

    SampleData data;
    RiffHeader riff;
    FormatChunk format;
    FactChunk fact;
    ChunkHeader dataHeader;
    std::string name;
    std::uint16_t extraFormatSize = 0;
    std::vector<std::uint8_t> extraFormat;
    // The sample count a fact or ds64 chunk gave, summed over joins while every recording had
    // one. Formats of the PCM family need none: their count follows from the data size.
    std::optional<std::uint64_t> knownSampleCount;
    // Recorder metadata: the first bext and iXML chunks, as ranges of their source like the
    // samples (none when the recording had none), and the cue points with their labels.
    std::optional<SampleData::Range> bext;
    std::optional<SampleData::Range> ixml;
    Markers markers;

    // The bext chunk's TimeReference, where it holds one, and its version.
    std::optional<std::uint64_t> timeReference;
    std::uint16_t bextVersion = 0;
    // Where the last recording joined in (this one until it is joined) starts on the day's
    // timeline and the frames it brings: where the next part should start. None when its format
    // is not of the PCM family or its bext holds no TimeReference.
    std::optional<PartTiming> lastPart;
    // Set once a join has appended a later recording's samples to the bext's own recording: the
    // loudness values of a version 2 bext then no longer describe the whole.
    bool samplesAppended = false;
    // Loaded from an unfinished recording: its header gave no data size, and its samples are the
    // bytes to the end of the file.
    bool unfinished = false;

    // What the join that made this recording found, for its caller to report.
    struct JoinFindings {
        // How right's start missed the end of the part before it (marked by a cue point).
        std::optional<Seam> seam;
        // Right's cue points (the seam's included) left out because the table was full.
        std::uint64_t markersLeftOut = 0;
    };
    JoinFindings findings;

private:
    // join; takeRight, when set, is right's samples, which the result takes over.
    WaveFile joined(const WaveFile& right, SampleData* takeRight) &&;
};

// The part of a name up to and including its last backslash; empty when it has none.
std::string directoryPart(const std::string& name);
// The part of a name after its last backslash and before its last dot.
std::string baseName(const std::string& name);

}  // namespace wave
