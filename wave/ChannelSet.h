// Recordings put side by side as the channels of one recording: each gives all of its channels,
// frame by frame, every sample's bytes as they are in its file. What a recorder that writes one
// file per microphone leaves is one polyphonic file again.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "wave/ChunkKinds.h"
#include "wave/TrackList.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace wave {

// What a sample of a recording of the PCM family is, whatever tag spells it (PCM or float as tag
// 1 or 3, or as WAVE_FORMAT_EXTENSIBLE with that sub-format): its coding, the bytes it takes and
// the bits of them it uses, and the rate of its frames.
struct SampleLayout {
    enum class Coding { pcm, ieeeFloat, aLaw, muLaw };
    Coding coding = Coding::pcm;
    std::uint16_t bytesPerSample = 0;
    std::uint16_t validBits = 0;
    std::uint32_t samplesPerSec = 0;
    // The byte that codes silence: 0x80 for 8-bit PCM (unsigned), 0xD5 for A-law, 0xFF for mu-law,
    // else 0.
    std::uint8_t silence() const;
};

// The layout of the samples of a format (with its extra format bytes), which must be PCM, float,
// A-law or mu-law with a block of whole bytes per channel; raises JoinError saying why they cannot
// be put side by side.
SampleLayout sampleLayoutOf(const FormatChunk& format, const std::vector<std::uint8_t>& extra);

// Why a first recording's iXML chunk cannot be carried by a channel set: more than the
// ixmlScanLimit bytes that are rewritten (tooLarge, its size), or not a document whose TRACK_LIST
// can be rewritten (problem: what stopped the walk, rewriteTrackList).
struct IxmlLeftOut {
    std::uint64_t tooLarge = 0;
    std::string problem;
    bool operator==(const IxmlLeftOut&) const = default;
};

// The channel files put side by side so far: the first recording's header, metadata and cue
// points, and each entry's samples. The output holds as many frames as the longest entry; a
// shorter one is padded with silence.
class ChannelSet {
public:
    // One entry: where its samples are, the frames they hold and the bytes of one frame.
    struct Part {
        std::string name;
        std::uint32_t source = 0;  // of the first recording's source table
        std::uint64_t offset = 0;
        std::uint64_t frames = 0;
        std::uint16_t frameBytes = 0;
    };

    // What adding an entry found, for its caller to report.
    struct AddFindings {
        // What reading its file found (where its samples depart from what its data chunk
        // declares, the bytes left out at its end).
        ReadFindings read;
        // Where it says it is not a channel file of the first recording's take: both give a
        // FAMILY_UID (iXML FILE_SET), or a bext TimeReference, and they differ. The entry's value
        // first, the first recording's second.
        std::optional<std::pair<std::string, std::string>> otherFamily;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> otherTimeReference;
        // The bytes of a partial last frame, which are left out.
        std::uint64_t bytesLeftOut = 0;
        // Its cue points, which are left out: the output keeps the first recording's.
        std::uint64_t markersLeftOut = 0;
        // The first recording's cue points past the end of its own frames, left out once a
        // second entry's channels are in (as a join leaves them out).
        std::uint64_t firstPointsPastEnd = 0;
        // For the first recording: why its iXML chunk is left out of the output, when it is; none
        // when it is carried or there is none.
        std::optional<IxmlLeftOut> ixmlLeftOut;
    };

    // No channels yet: the first entry added gives the output its layout and its metadata.
    ChannelSet() = default;
    ChannelSet(ChannelSet&&) noexcept = default;
    ChannelSet& operator=(ChannelSet&&) noexcept = default;
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;

    // Adds entry's channels after those added so far. Raises JoinError, changing nothing, when its
    // samples cannot be put side by side (sampleLayoutOf), are not laid out as the first
    // recording's, when it is the file of an entry already added, or when the frame or the byte
    // rate would be too large for a WAV header's fields. The first recording's iXML chunk is read
    // when it is added, and each later one's while that is carried (from its file, which must still
    // be the one read).
    AddFindings add(WaveFile&& entry);

    std::span<const Part> parts() const { return parts_; }
    // The frames of the longest entry: the output's.
    std::uint64_t frames() const { return frames_; }

    // The output's format: WAVE_FORMAT_EXTENSIBLE (valid bits, the first recording's sub-format, no
    // speaker positions) for more than two channels or more than 16 bits, or where the first
    // recording is one; else the first recording's tag.
    FormatChunk format() const;
    std::vector<std::uint8_t> extraFormat() const;
    // The first recording's iXML with its TRACK_LIST listing every channel of the output and no
    // FILE_SET; none when it is left out or there is none.
    std::optional<std::string> ixml() const;

    // What the output does with the first recording's chunks, as chooseChunks decides for a join:
    // it is the first recording alone while no other entry's channels are in and no partial frame
    // is cut, else a recording of more channels. The bext (its loudness values "not used" once
    // another entry's channels are in) and the iXML are among what it carries; the iXML is written
    // as ixml() gives it.
    ChunkChoice chunkChoice(std::uint64_t riffLimit = sizePlaceholder) const;

    // Writes the recording to out and commits it, as RF64 once its RIFF size passes riffLimit: fmt,
    // fact (with the frame count, for every tag but 1), the chunks chunkChoice carries before the
    // samples (bext and iXML first), the samples, those it carries after them, and the first
    // recording's cue points and labels.
    // Every entry's samples are read, a block of frames at a time, only while its file is still
    // the one whose header was read.
    void save(os::OutputFile& out, const WriteProgress& progress = {},
              std::uint64_t riffLimit = sizePlaceholder) const;

private:
    // The output's chunks in file order, data (the sample bytes) the body of its data chunk: the
    // chunks that choice carries, the iXML among them as ixml gives it (none where it is left out),
    // which in RF64 follows the samples when odd-sized.
    std::vector<OutputChunk> outputChunks(const ChunkChoice& choice, bool rf64,
                                          const std::optional<std::string>& ixml,
                                          const MadeBody& data) const;
    // The choice for an output of riffLimit, and whether that output is RF64.
    std::pair<ChunkChoice, bool> choose(std::uint64_t riffLimit,
                                        const std::optional<std::string>& ixml) const;

    // The output's tracks for the channels of a part named name whose iXML lists tracks.
    void addTracks(const std::string& name, std::uint16_t channels,
                   const std::vector<IxmlTrack>& tracks);

    WaveFile first_;
    SampleLayout layout_;
    std::vector<Part> parts_;
    std::uint64_t frames_ = 0;
    std::uint16_t channels_ = 0;
    std::uint16_t frameBytes_ = 0;
    // The files of the parts (device, index), so that one is not given twice.
    std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
    std::string ixmlText_;  // the first recording's iXML, to be rewritten
    bool ixmlCarried_ = false;
    std::vector<IxmlTrack> tracks_;  // the output's, one per channel, while ixmlCarried_
};

// Copies frames frames of width bytes each from in (one after another) to out, where each starts
// stride bytes after the one before: one entry's frames into their column of the output's. A loop
// of fixed-width copies for the common widths.
void scatterFrames(std::uint8_t* out, std::size_t stride, const std::uint8_t* in,
                   std::size_t frames, std::size_t width);

}  // namespace wave
