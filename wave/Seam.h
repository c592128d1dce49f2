// Where the parts of a split take meet. A recorder gives each part a bext TimeReference, the
// count of samples since midnight at which its first sample was recorded, so a part that follows
// another directly starts where that one ends: at its TimeReference plus its sample frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave/Ixml.h"

namespace wave {

// A part of a take on the day's timeline: its bext TimeReference and the sample frames it brings
// to a join (whole blocks).
struct PartTiming {
    std::uint64_t start = 0;
    std::uint64_t frames = 0;
};

// A part of a take as its recorder describes it: its bext TimeReference, the sample frames it
// brings to a join (whole blocks, in the PCM family; 0 for other formats) and what its iXML says
// about its take (empty fields where it says nothing).
struct TakePart {
    std::optional<std::uint64_t> timeReference;
    std::uint64_t frames = 0;
    IxmlTake ixml;
    // Its place on the day's timeline; none without a TimeReference.
    std::optional<PartTiming> timing() const {
        if (!timeReference)
            return std::nullopt;
        return PartTiming{*timeReference, frames};
    }
};

// How far a part starts from where the part before it ends.
struct Seam {
    enum class Kind { gap, overlap };
    Kind kind = Kind::gap;
    std::uint64_t frames = 0;  // never 0
    std::uint32_t samplesPerSec = 0;
};

// Whether a TimeReference can place a part: above 0 (what writers leave when they know no time)
// and below two days at samplesPerSec (a take that runs past midnight may count on past one day;
// anything larger is no time of day). samplesPerSec 0 places nothing.
bool isTimeOfDay(std::uint64_t timeReference, std::uint32_t samplesPerSec);

// Compares the start of the next part with the end of previous, both at samplesPerSec, modulo one
// day: a difference of more than half a day is read as one in the other direction, so that a take
// running past midnight is continuous. Nothing when the next part starts exactly where previous
// ends, or when either TimeReference is no time of day.
std::optional<Seam> findSeam(const PartTiming& previous, std::uint64_t nextStart,
                             std::uint32_t samplesPerSec);

// How a recording's iXML names the channel of a take it holds, in a message that tells it from
// another channel: its FILE_SET_INDEX where the file set tells the two apart (empty where their
// tracks do), and its tracks.
struct ChannelName {
    std::string fileSetIndex;
    std::vector<TrackIdentity> tracks;
};

// What the two parts' iXML says about a seam between them.
struct SeamCause {
    enum class Kind {
        unknown,         // nothing: the seam's own hint stands
        channelFiles,    // channel files of one take that start together (one iXML FILE_SET)
        anotherChannel,  // other channels of one take (otherChannelOfTake), one after the other
        anotherTake,     // parts of two takes (their SCENE or TAKE differs)
    };
    Kind kind = Kind::unknown;
    // For anotherTake: the scene and take of the part before and of the next part.
    std::string previousScene;
    std::string previousTake;
    std::string scene;
    std::string take;
    // For anotherChannel: the channel of the part before and of the next part.
    ChannelName previousChannel;
    ChannelName channel;
};

// The cause of a seam that findSeam found between previous (its iXML: previousIxml) and a part
// that starts at nextStart (its iXML: nextIxml), checked in this order: channel files where both
// give the same FAMILY_UID and different FILE_SET_INDEX values and the next part starts where
// previous starts (modulo one day); another channel where the two are different channels of one
// take (otherChannelOfTake); another take where both give a SCENE and a TAKE and either differs;
// else unknown.
SeamCause seamCause(const PartTiming& previous, const IxmlTake& previousIxml,
                    std::uint64_t nextStart, const IxmlTake& nextIxml, std::uint32_t samplesPerSec);

// Whether a and b are of two takes by their iXML: both give a SCENE and a TAKE, and either
// differs.
bool otherTake(const IxmlTake& a, const IxmlTake& b);

// Whether a and b are channels of one take that their file set tells apart: of one family (the
// same FAMILY_UID) with other FILE_SET_INDEX values.
bool otherFileSetIndex(const IxmlTake& a, const IxmlTake& b);

// Whether a and b are different channels of one take by their iXML: of one family with other
// FILE_SET_INDEX values (otherFileSetIndex), or, unless their file set says they hold the same
// channel (sameChannelOfTake), both with a TRACK_LIST whose tracks (each channel's CHANNEL_INDEX
// and NAME) differ while their SCENE and TAKE agree (or neither gives them). Recordings that give
// no such fields are not different channels.
bool otherChannelOfTake(const IxmlTake& a, const IxmlTake& b);

// Whether a and b hold the same channel of one take: both give the same FAMILY_UID and the same
// FILE_SET_INDEX.
bool sameChannelOfTake(const IxmlTake& a, const IxmlTake& b);

// How a names its channel where it is another channel of the take than other (otherChannelOfTake).
ChannelName channelName(const IxmlTake& a, const IxmlTake& other);

// A seam that a join found, with its cause.
struct SeamFinding {
    // How the next part's start misses the end of the part before it; none where it starts there,
    // or where their times cannot be compared, and the seam is a channel seam alone.
    std::optional<Seam> seam;
    SeamCause cause;
    // Whether the next part is another channel of the take than the part before it: one track of
    // the join passes from one microphone to another there.
    bool channelSeam() const {
        return cause.kind == SeamCause::Kind::channelFiles ||
               cause.kind == SeamCause::Kind::anotherChannel;
    }
};

// What a join finds where the next part (starting at nextStart, with nextIxml) follows previous
// (with previousIxml), at samplesPerSec: the seam in time (findSeam) with its cause (seamCause);
// where their times meet or cannot be compared (a part without a time), a channel seam alone,
// channel files that start together or another channel of the take; else none. A part's time is
// none where it has none to compare.
std::optional<SeamFinding> findSeamBetween(const std::optional<PartTiming>& previous,
                                           const IxmlTake& previousIxml,
                                           const std::optional<std::uint64_t>& nextStart,
                                           const IxmlTake& nextIxml, std::uint32_t samplesPerSec);

// A count of sample frames as the lines and labels say it: "1 sample", or "N samples" for any
// other count.
std::string sampleFramesText(std::uint64_t frames);

// The label of the cue point that marks a seam: "gap of N samples before FILE" or "overlap of N
// samples before FILE" ("1 sample" for one), FILE being the last component of the entry's name
// (os::splitPath); a channel seam says "another channel of the take" with them ("gap of N samples
// and another channel of the take before FILE"), or alone where the times meet ("another channel
// of the take before FILE").
std::string seamLabel(const SeamFinding& seam, const std::string& entryName);

// The labels of the other cue points a join adds at the places it makes, FILE being the last
// component of the entry's name: where the entry starts ("FILE"), the silence that fills a gap
// before it ("silence of N samples before FILE") and the start of it that an overlap leaves out
// ("overlap of N samples trimmed from FILE").
std::string placeLabel(const std::string& entryName);
std::string silenceLabel(std::uint64_t frames, const std::string& entryName);
std::string trimmedLabel(std::uint64_t frames, const std::string& entryName);

}  // namespace wave
