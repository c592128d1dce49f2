// Recordings put side by side as the channels of one recording: each gives all of its channels,
// frame by frame, every sample's bytes as they are in its file. What a recorder that writes one
// file per microphone leaves is one polyphonic file again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "wave/ChunkKinds.h"
#include "wave/OutputPlan.h"
#include "wave/SampleFormat.h"
#include "wave/TrackList.h"
#include "wave/WaveFile.h"

namespace wave {

// Why an entry's iXML chunk cannot be the document a channel set's iXML is built on: more than the
// ixmlScanLimit bytes that are rewritten (tooLarge, its size), or not a document whose TRACK_LIST
// can be rewritten (problem: what stopped the walk, placeTrackList).
struct IxmlLeftOut {
    std::uint64_t tooLarge = 0;
    std::string problem;
    bool operator==(const IxmlLeftOut&) const = default;
};

// Where an entry's iXML TRACK_LIST does not fit its channels: its TRACK_COUNT (as given; empty
// where it gives none) is not the number of its TRACK elements, or those are not one for each of
// its channels. unnamed counts its channels with no TRACK of their own (ixmlTrackOfChannel), which
// the output names after the entry's file.
struct TrackListMisfit {
    std::string trackCount;
    std::size_t tracks = 0;
    std::uint16_t channels = 0;
    std::uint16_t unnamed = 0;
    bool operator==(const TrackListMisfit&) const = default;
};

// Entries of one family (iXML FAMILY_UID) listed out of the recorder's order: an entry whose first
// track's CHANNEL_INDEX comes before that of the family's entry listed before it (by
// channelIndexBefore). entry is the first such entry; listed gives the CHANNEL_INDEX of the
// channels of the family's entries in the output, in playlist order (each entry's from its first
// channel's on, as far as its TRACK_LIST gives them), and recorders the same with the entries in
// the recorder's order (by their first channel's).
struct ChannelOrderFinding {
    std::string entry;
    std::vector<std::string> listed;
    std::vector<std::string> recorders;
    bool operator==(const ChannelOrderFinding&) const = default;
};

// Whether CHANNEL_INDEX a comes before b in a recorder's order: as numbers where both are numbers
// (ASCII digits), a number before any other text, else as text (byte by byte).
bool channelIndexBefore(std::string_view a, std::string_view b);

// The channel files put side by side so far: the first recording's header, chunks and cue points,
// the take's bext and iXML (the first entry's that has one, and that can be rewritten), and each
// entry's samples. The output holds as many frames as the longest entry; a shorter one is padded
// with silence.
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
        // Why its iXML chunk is not the document the output's is built on, where it would have
        // been (the first recording's, or a later one's while no entry's is carried); none when it
        // is carried, or there is none.
        std::optional<IxmlLeftOut> ixmlLeftOut;
        // For a later entry: its bext is the output's, the entries before it having none.
        bool bextCarried = false;
        // For a later entry: the output's iXML is built on its document, no entry before it having
        // one that can be rewritten.
        bool ixmlCarried = false;
        // Where its iXML TRACK_LIST does not fit its channels.
        std::optional<TrackListMisfit> trackListMisfit;
    };

    // No channels yet: the first entry added gives the output its layout and its metadata.
    ChannelSet() = default;
    ChannelSet(ChannelSet&&) noexcept = default;
    ChannelSet& operator=(ChannelSet&&) noexcept = default;
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;

    // Adds entry's channels after those added so far. Raises JoinError when its samples cannot be
    // put side by side with those before it (checkCombinable: as the first recording's, and with
    // a frame and a byte rate that a WAV header's fields hold), when it is the file of an entry
    // already added, or when it is the next split in time of an entry's channel: it starts
    // (bext TimeReference, modulo a day) where an entry added before it ends, refused or not, that
    // is the same channel of one take (sameChannelOfTake). A refused entry changes nothing but
    // that: where its own channel ends is noted. Every entry's iXML chunk is read for its tracks
    // (from its file, which must still be the one read), and kept while no entry's is carried.
    AddFindings add(WaveFile&& entry);

    std::span<const Part> parts() const { return parts_; }
    // The frames of the longest entry: the output's.
    std::uint64_t frames() const { return frames_; }

    // The output's format: the first recording's samples in every channel (combinedFormat).
    SampleFormat format() const;
    // The output's iXML: the document of the first entry that has one that can be rewritten, with
    // its TRACK_LIST listing every channel of the output and no FILE_SET; where no entry has one,
    // a document of BWFXML with IXML_VERSION and that TRACK_LIST alone (trackListDocument) for an
    // output of two or more entries, none for the first entry alone.
    std::optional<std::string> ixml() const;

    // The families whose entries are listed out of the recorder's order, in the order of their
    // first entry out of order.
    std::vector<ChannelOrderFinding> orderFindings() const;

    // The plan of the output (planOutput), as RF64 once its RIFF size passes riffLimit: fmt, fact
    // (with the frame count, for every tag but 1), the first recording's chunks as chooseChunks
    // decides for a join (it is the first recording alone while no other entry's channels are in
    // and no partial frame is cut, else a recording of more channels), and its cue points and
    // labels. The bext (the first recording's, or a later entry's where it has none; its loudness
    // values "not used" once another entry's channels are in) is among what it carries; the iXML
    // is written anew as ixml() gives it. The samples are every entry's, read a block of frames at
    // a time, only while its file is still the one whose header was read.
    OutputPlan plan(std::uint64_t riffLimit = maxRiffSize) const;

private:
    // add, but for noting where the entry's channel ends.
    AddFindings addChecked(WaveFile&& entry);
    // The output's tracks for the channels of a part named name whose iXML lists tracks; where the
    // list does not fit them, how.
    std::optional<TrackListMisfit> addTracks(const std::string& name, std::uint16_t channels,
                                             const std::vector<IxmlTrack>& tracks,
                                             const std::string& trackCount, bool listed);
    // Notes the recorder's inputs (CHANNEL_INDEX) of the channels of the entry that becomes part
    // part, of family familyUid, from its first channel's on (at least that one).
    void noteOrder(std::size_t part, const std::string& familyUid, std::vector<std::string> inputs);

    // A channel of a take: its family and FILE_SET_INDEX, and the sample rate its times count at.
    using ChannelKey = std::tuple<std::string, std::string, std::uint32_t>;
    // An entry of a channel: where it lies on the day's clock, and its name.
    struct ChannelEntry {
        PartTiming timing;
        std::string name;
    };
    // One family's entries in the output, in playlist order: the recorder's inputs of each one's
    // channels (noteOrder), and the part of the first entry whose first input comes before that of
    // the one listed before it.
    struct FamilyOrder {
        std::vector<std::vector<std::string>> entries;
        std::optional<std::size_t> firstOutOfOrder;
    };

    WaveFile first_;
    std::vector<Part> parts_;
    std::uint64_t frames_ = 0;
    std::uint16_t channels_ = 0;
    std::uint16_t frameBytes_ = 0;
    // The files of the parts (device, index), so that one is not given twice.
    std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
    // The document the output's iXML is built on, walked once for where its TRACK_LIST goes.
    TrackListPlace ixmlPlace_;
    bool ixmlCarried_ = false;
    bool bextCarried_ = false;  // the output has a bext (the first recording's or a later one's)
    std::vector<IxmlTrack> tracks_;  // the output's, one per channel
    // The entries added of each channel of a take, refused or not, that lie on the day's clock.
    std::map<ChannelKey, std::vector<ChannelEntry>> channelEntries_;
    // The families of the entries in the output, by FAMILY_UID, in the order first seen.
    std::map<std::string, std::size_t> familyAt_;
    std::vector<FamilyOrder> families_;
};

// Copies frames frames of width bytes each from in (one after another) to out, where each starts
// stride bytes after the one before: one entry's frames into their column of the output's. A loop
// of fixed-width copies for the common widths.
void scatterFrames(std::uint8_t* out, std::size_t stride, const std::uint8_t* in,
                   std::size_t frames, std::size_t width);

}  // namespace wave
