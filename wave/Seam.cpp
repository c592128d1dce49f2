/*
 * Judges how one part of a take meets the next, from their start times and their iXML, and words
 * the result as labels. findSeamBetween combines the two sources: findSeam measures the distance
 * on a clock of one day, and causeOf picks a reason from the iXML predicates. seamLabel then turns
 * that finding into text. The functions keep no state, so calls depend on their arguments alone.
 */
#include "wave/Seam.h"

#include "os/FileSystem.h"

namespace wave {

namespace {

constexpr std::uint64_t secondsPerDay = 86400;

// One day of samples. A 32-bit rate keeps it below 2^49, so two days and every sum below fit.
std::uint64_t dayAt(std::uint32_t samplesPerSec) {
    return std::uint64_t{samplesPerSec} * secondsPerDay;
}

}  // namespace

bool isTimeOfDay(std::uint64_t timeReference, std::uint32_t samplesPerSec) {
    // The test for a zero rate guards the modulo in findSeam, where a day of 0 samples would
    // divide by zero.
    return samplesPerSec > 0 && timeReference > 0 && timeReference < 2 * dayAt(samplesPerSec);
}

std::optional<Seam> findSeam(const PartTiming& previous, std::uint64_t nextStart,
                             std::uint32_t samplesPerSec) {
    // With either start unusable there is no seam to report, the same answer as for parts that
    // meet exactly.
    if (!isTimeOfDay(previous.start, samplesPerSec) || !isTimeOfDay(nextStart, samplesPerSec))
        return std::nullopt;
    const std::uint64_t day = dayAt(samplesPerSec);
    // Every value is reduced modulo the day before it is added, so nothing wraps.
    const std::uint64_t end = (previous.start % day + previous.frames % day) % day;
    // Adding day before subtracting end keeps the unsigned difference from going below zero. At
    // 48000 a day is 4147200000 samples: with end 1500, a start of 1600 gives 100, and a start of
    // 1400 gives day - 100.
    const std::uint64_t later = (nextStart % day + day - end) % day;
    if (later == 0)
        return std::nullopt;
    // Exactly half a day counts as a gap.
    if (later <= day / 2)
        return Seam{Seam::Kind::gap, later, samplesPerSec};
    // Here later lies between day / 2 and day, so the overlap is at least 1: day - 100 from the
    // example becomes an overlap of 100.
    return Seam{Seam::Kind::overlap, day - later, samplesPerSec};
}

namespace {

// Whether the next part starts at the time of day (modulo one day at samplesPerSec) that previous
// starts at.
bool startTogether(const PartTiming& previous, std::uint64_t nextStart,
                   std::uint32_t samplesPerSec) {
    const std::uint64_t day = dayAt(samplesPerSec);
    // A rate of 0 can arrive through seamCause, which does not check it; the plain comparison then
    // avoids a modulo by zero.
    return day == 0 ? previous.start == nextStart : previous.start % day == nextStart % day;
}

SeamCause causeOf(bool together, const IxmlTake& previousIxml, const IxmlTake& nextIxml) {
    SeamCause cause;
    // This test must come first, because otherChannelOfTake also accepts differing file set
    // indexes. Files of one set that do not start together fall through to anotherChannel.
    if (together && otherFileSetIndex(previousIxml, nextIxml)) {
        cause.kind = SeamCause::Kind::channelFiles;
    } else if (otherChannelOfTake(previousIxml, nextIxml)) {
        cause.kind = SeamCause::Kind::anotherChannel;
        cause.previousChannel = channelName(previousIxml, nextIxml);
        cause.channel = channelName(nextIxml, previousIxml);
    } else if (otherTake(previousIxml, nextIxml)) {
        cause.kind = SeamCause::Kind::anotherTake;
        cause.previousScene = previousIxml.scene;
        cause.previousTake = previousIxml.take;
        cause.scene = nextIxml.scene;
        cause.take = nextIxml.take;
    }
    return cause;
}

}  // namespace

SeamCause seamCause(const PartTiming& previous, const IxmlTake& previousIxml,
                    std::uint64_t nextStart, const IxmlTake& nextIxml,
                    std::uint32_t samplesPerSec) {
    return causeOf(startTogether(previous, nextStart, samplesPerSec), previousIxml, nextIxml);
}

bool otherTake(const IxmlTake& a, const IxmlTake& b) {
    const auto slated = [](const IxmlTake& ixml) {
        return !ixml.scene.empty() && !ixml.take.empty();
    };
    return slated(a) && slated(b) && (a.scene != b.scene || a.take != b.take);
}

bool otherFileSetIndex(const IxmlTake& a, const IxmlTake& b) {
    // Empty fields are ruled out because two recordings without a FAMILY_UID would otherwise
    // compare as equal and pass for one family.
    return !a.familyUid.empty() && a.familyUid == b.familyUid && !a.fileSetIndex.empty() &&
           !b.fileSetIndex.empty() && a.fileSetIndex != b.fileSetIndex;
}

bool otherChannelOfTake(const IxmlTake& a, const IxmlTake& b) {
    if (otherFileSetIndex(a, b))
        return true;
    // A file set that names one channel decides: the track names of its splits may differ.
    if (sameChannelOfTake(a, b))
        return false;
    // Scenes and takes that are empty on both sides count as agreeing, but an empty track list on
    // either side decides nothing.
    return a.scene == b.scene && a.take == b.take && !a.tracks.empty() && !b.tracks.empty() &&
           a.tracks != b.tracks;
}

bool sameChannelOfTake(const IxmlTake& a, const IxmlTake& b) {
    // b's index needs no test for emptiness, since it must equal a's, which is not empty.
    return !a.familyUid.empty() && a.familyUid == b.familyUid && !a.fileSetIndex.empty() &&
           a.fileSetIndex == b.fileSetIndex;
}

ChannelName channelName(const IxmlTake& a, const IxmlTake& other) {
    return ChannelName{otherFileSetIndex(a, other) ? a.fileSetIndex : std::string(), a.tracks};
}

std::optional<SeamFinding> findSeamBetween(const std::optional<PartTiming>& previous,
                                           const IxmlTake& previousIxml,
                                           const std::optional<std::uint64_t>& nextStart,
                                           const IxmlTake& nextIxml, std::uint32_t samplesPerSec) {
    std::optional<Seam> seam;
    bool together = false;
    if (previous && nextStart) {
        seam = findSeam(*previous, *nextStart, samplesPerSec);
        // Both starts are checked again because findSeam returns nothing for unusable times too.
        // Without this, two starts of 0 would be equal and count as starting together.
        together = isTimeOfDay(previous->start, samplesPerSec) &&
                   isTimeOfDay(*nextStart, samplesPerSec) &&
                   startTogether(*previous, *nextStart, samplesPerSec);
    }
    // Where the times meet, another take by its iXML is no seam: a recorder may number the
    // continuation of a take as a new one.
    SeamFinding found{seam, causeOf(together, previousIxml, nextIxml)};
    if (seam || found.channelSeam())
        return found;
    return std::nullopt;
}

std::string sampleFramesText(std::uint64_t frames) {
    return std::to_string(frames) + (frames == 1 ? " sample" : " samples");
}

// Expects a finding with a seam, a channel cause or both, as findSeamBetween returns; with
// neither, nothing would stand before "before". A gap of 1 that is also a channel seam, ahead of
// b.wav, reads "gap of 1 sample and another channel of the take before b.wav".
std::string seamLabel(const SeamFinding& found, const std::string& entryName) {
    std::string label;
    if (found.seam) {
        label = std::string(found.seam->kind == Seam::Kind::gap ? "gap" : "overlap") + " of " +
                sampleFramesText(found.seam->frames);
    }
    if (found.channelSeam())
        label += label.empty() ? "another channel of the take" : " and another channel of the take";
    return label + " before " + std::string(os::splitPath(entryName).last);
}

std::string placeLabel(const std::string& entryName) {
    return std::string(os::splitPath(entryName).last);
}

std::string silenceLabel(std::uint64_t frames, const std::string& entryName) {
    return "silence of " + sampleFramesText(frames) + " before " + placeLabel(entryName);
}

std::string trimmedLabel(std::uint64_t frames, const std::string& entryName) {
    return "overlap of " + sampleFramesText(frames) + " trimmed from " + placeLabel(entryName);
}

}  // namespace wave
