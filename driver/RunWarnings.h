// What a run warns about the recordings that become parts of its output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wave/ChannelSet.h"
#include "wave/ChunkKinds.h"
#include "wave/OutputPlan.h"
#include "wave/SampleExtent.h"
#include "wave/WaveFile.h"

namespace driver {

// The warnings made from what reading and joining each recording found, names as the console
// shows them. A seam's line names the part before it; the first entry, whose chunks and cue
// points the output carries (under --timecode the take's earliest part), is named where those
// are left out; a full marker table, an output without a fact chunk and the output's file given
// as a later entry are each said once a run.
class RunWarnings {
public:
    // output: the output's name as shown.
    explicit RunWarnings(std::string output) : output_(std::move(output)) {}

    // The first entry has become the output's first part.
    std::vector<std::string> first(const std::string& entry, const wave::ReadFindings& read);
    // The output's chunks and cue points are entry's (the earliest part of a take).
    void carriedBy(const std::string& entry) { first_ = entry; }
    // entry has been appended, with what found says (what reading it found among it).
    std::vector<std::string> appended(const std::string& entry, const wave::JoinFindings& found);
    // entry has been appended in time order (--timecode), with what found says; what reading it
    // found was said when it was placed.
    std::vector<std::string> appendedInTime(const std::string& entry,
                                            const wave::JoinFindings& found);
    // The first entry's channels are in, with what found says (the output's bext or iXML taken
    // from a later entry said of the output); what reading it found was said when it was loaded.
    std::vector<std::string> firstChannels(const std::string& entry,
                                           const wave::ChannelSet::AddFindings& found) const;
    // A later entry's channels are in, with what found says (what reading it found among it).
    std::vector<std::string> channels(const std::string& entry,
                                      const wave::ChannelSet::AddFindings& found) const;
    // A later entry that was taken, read from the output's file when isOutput: said of the first.
    std::optional<std::string> outputAsEntry(const std::string& entry, bool isOutput);
    // The first entry's chunks that the output plan describes leaves out.
    std::optional<std::string> chunksLeftOut(const wave::OutputPlan& plan) const;

private:
    const std::string output_;
    std::string first_;
    // The last entry that became a part of the output.
    std::string previousPart_;
    bool markerTableFullSaid_ = false;
    bool noFactSaid_ = false;
    bool outputAsEntrySaid_ = false;
};

}  // namespace driver
