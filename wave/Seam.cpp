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
    return samplesPerSec > 0 && timeReference > 0 && timeReference < 2 * dayAt(samplesPerSec);
}

std::optional<Seam> findSeam(const PartTiming& previous, std::uint64_t nextStart,
                             std::uint32_t samplesPerSec) {
    if (!isTimeOfDay(previous.start, samplesPerSec) || !isTimeOfDay(nextStart, samplesPerSec))
        return std::nullopt;
    const std::uint64_t day = dayAt(samplesPerSec);
    // Every value is reduced modulo the day before it is added, so nothing wraps.
    const std::uint64_t end = (previous.start % day + previous.frames % day) % day;
    const std::uint64_t later = (nextStart % day + day - end) % day;
    if (later == 0)
        return std::nullopt;
    if (later <= day / 2)
        return Seam{Seam::Kind::gap, later, samplesPerSec};
    return Seam{Seam::Kind::overlap, day - later, samplesPerSec};
}

SeamCause seamCause(const PartTiming& previous, const IxmlTake& previousIxml,
                    std::uint64_t nextStart, const IxmlTake& nextIxml,
                    std::uint32_t samplesPerSec) {
    const std::uint64_t day = dayAt(samplesPerSec);
    const bool startTogether =
        day == 0 ? previous.start == nextStart : previous.start % day == nextStart % day;
    if (startTogether && !previousIxml.familyUid.empty() &&
        previousIxml.familyUid == nextIxml.familyUid && !previousIxml.fileSetIndex.empty() &&
        !nextIxml.fileSetIndex.empty() && previousIxml.fileSetIndex != nextIxml.fileSetIndex) {
        return SeamCause{SeamCause::Kind::channelFiles, {}, {}, {}, {}};
    }
    const auto slated = [](const IxmlTake& ixml) {
        return !ixml.scene.empty() && !ixml.take.empty();
    };
    if (slated(previousIxml) && slated(nextIxml) &&
        (previousIxml.scene != nextIxml.scene || previousIxml.take != nextIxml.take)) {
        return SeamCause{SeamCause::Kind::anotherTake, previousIxml.scene, previousIxml.take,
                         nextIxml.scene, nextIxml.take};
    }
    return SeamCause{};
}

bool otherChannelOfTake(const IxmlTake& a, const IxmlTake& b) {
    if (!a.familyUid.empty() && a.familyUid == b.familyUid && !a.fileSetIndex.empty() &&
        !b.fileSetIndex.empty() && a.fileSetIndex != b.fileSetIndex)
        return true;
    return a.scene == b.scene && a.take == b.take && !a.tracks.empty() && !b.tracks.empty() &&
           a.tracks != b.tracks;
}

bool sameChannelOfTake(const IxmlTake& a, const IxmlTake& b) {
    return !a.familyUid.empty() && a.familyUid == b.familyUid && !a.fileSetIndex.empty() &&
           a.fileSetIndex == b.fileSetIndex;
}

std::string sampleCount(std::uint64_t samples) {
    return std::to_string(samples) + (samples == 1 ? " sample" : " samples");
}

std::string seamLabel(const Seam& seam, const std::string& entryName) {
    return std::string(seam.kind == Seam::Kind::gap ? "gap" : "overlap") + " of " +
           sampleCount(seam.samples) + " before " + std::string(os::splitPath(entryName).last);
}

std::string placeLabel(const std::string& entryName) {
    return std::string(os::splitPath(entryName).last);
}

std::string silenceLabel(std::uint64_t samples, const std::string& entryName) {
    return "silence of " + sampleCount(samples) + " before " + placeLabel(entryName);
}

std::string trimmedLabel(std::uint64_t samples, const std::string& entryName) {
    return "overlap of " + sampleCount(samples) + " trimmed from " + placeLabel(entryName);
}

}  // namespace wave
