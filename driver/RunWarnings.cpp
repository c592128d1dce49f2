/*
 * Turns what reading and joining found into warning lines and returns them to the caller rather
 * than printing them. The names set by first() and moved on by later appends decide which
 * recording a line speaks of, so calls have to follow the order in which parts enter the output.
 * Three flags last for the object's lifetime and keep certain lines from being said twice.
 */
#include "driver/RunWarnings.h"

#include "driver/Messages.h"

namespace driver {

using text::Fixed;

std::vector<std::string> RunWarnings::first(const std::string& entry,
                                            const wave::ReadFindings& read) {
    // Both names start out as this entry; carriedBy() may later change first_ but leaves
    // previousPart_ alone.
    previousPart_ = entry;
    first_ = entry;
    return text::readWarnings(entry, read);
}

std::vector<std::string> RunWarnings::appended(const std::string& entry,
                                               const wave::JoinFindings& found) {
    std::vector<std::string> warnings = text::readWarnings(entry, found.read);
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& text : appendedInTime(entry, found)) warnings.push_back(std::move(text));
    return warnings;
}

std::vector<std::string> RunWarnings::appendedInTime(const std::string& entry,
                                                     const wave::JoinFindings& found) {
    std::vector<std::string> warnings;
    if (found.seam)
        warnings.push_back(text::seam(entry, previousPart_, *found.seam));
    // These points are said of first_, not of the entry being appended.
    if (found.ownPointsPastEnd > 0) {
        warnings.push_back(
            text::pointsLeftOut(first_, found.ownPointsPastEnd, text::fixed(Fixed::pointsPastEnd)));
    }
    const wave::CuePointsLeftOut& points = found.pointsLeftOut;
    if (auto text =
            text::pointsLeftOutFor(entry, points.pastEnd, points.pastReach, points.notCountable))
        warnings.push_back(std::move(*text));
    // The flag is tested here and set further down, so the entry that first meets a full table
    // gets the line. If one entry leaves out 3 points and a later one 5, only the 3 are reported.
    if (points.tableFull > 0 && !markerTableFullSaid_)
        warnings.push_back(text::markerTableFull(entry, points.tableFull));
    if (found.frameCountUnknown && !noFactSaid_)
        warnings.push_back(text::noFactChunk(output_));
    // Moved on after the seam line has used the old name: with parts a, b and c, appending c names
    // b in its seam, and then c becomes the previous part.
    previousPart_ = entry;
    if (points.tableFull > 0)
        markerTableFullSaid_ = true;
    if (found.frameCountUnknown)
        noFactSaid_ = true;
    return warnings;
}

std::vector<std::string> RunWarnings::firstChannels(
    const std::string& entry, const wave::ChannelSet::AddFindings& found) const {
    std::vector<std::string> warnings;
    if (found.bytesLeftOut > 0)
        warnings.push_back(text::partialFrameLeftOut(entry, found.bytesLeftOut));
    if (found.otherFamily || found.otherTimeReference)
        warnings.push_back(
            text::notAChannelFile(entry, found.otherFamily, found.otherTimeReference));
    if (found.firstPointsPastEnd > 0) {
        warnings.push_back(text::pointsLeftOut(first_, found.firstPointsPastEnd,
                                               text::fixed(Fixed::pointsPastEnd)));
    }
    if (found.markersLeftOut > 0)
        warnings.push_back(text::channelPointsLeftOut(entry, found.markersLeftOut));
    if (found.trackListMisfit)
        warnings.push_back(text::trackListMisfit(entry, *found.trackListMisfit));
    if (found.ixmlLeftOut)
        warnings.push_back(text::ixmlLeftOut(entry, *found.ixmlLeftOut));
    if (found.bextCarried)
        warnings.push_back(text::bextFromEntry(output_, entry));
    if (found.ixmlCarried)
        warnings.push_back(text::ixmlFromEntry(output_, entry));
    return warnings;
}

std::vector<std::string> RunWarnings::channels(const std::string& entry,
                                               const wave::ChannelSet::AddFindings& found) const {
    std::vector<std::string> warnings = text::readWarnings(entry, found.read);
    for (std::string& text : firstChannels(entry, found)) warnings.push_back(std::move(text));
    return warnings;
}

// An entry that is not the output returns before the flag is set, so it does not use up the one
// warning.
std::optional<std::string> RunWarnings::outputAsEntry(const std::string& entry, bool isOutput) {
    if (!isOutput || outputAsEntrySaid_)
        return std::nullopt;
    outputAsEntrySaid_ = true;
    return text::outputAsEntry(entry);
}

// Uses first_ as it stands at this call, so a carriedBy() that changes the name has to come
// earlier.
std::optional<std::string> RunWarnings::chunksLeftOut(const wave::OutputPlan& plan) const {
    return text::chunksLeftOut(first_, plan.leftOut);
}

}  // namespace driver
