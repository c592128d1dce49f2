/*
 * Lays parts end to end on one timeline, with silence in the gaps and overlapped frames dropped.
 * startFrom yields signed starts against a common origin and inTimeOrder sorts by them; each part
 * then goes through fit, which only compares, and place, which advances the end. A fit holds only
 * until the next place that moves the end.
 */
#include "wave/Timeline.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace wave {

namespace {

// A take holds at most 2^64 - 1 frames: a sum that would pass it is refused.
std::uint64_t added(std::uint64_t a, std::uint64_t b) {
    // Tested before adding, since an unsigned sum would wrap silently.
    if (b > std::numeric_limits<std::uint64_t>::max() - a)
        throw std::overflow_error("the take would pass 2^64 sample frames");
    return a + b;
}

}  // namespace

Fit Timeline::fit(const TimedPart& part) const {
    if (!origin_)
        return Fit{Fit::Kind::follows, 0};
    if (part.start < *origin_)
        throw std::logic_error("a part placed before the start of the take");
    // Starts lie within a day of each other (startFrom), so the difference fits.
    const auto at = static_cast<std::uint64_t>(part.start - *origin_);
    // With origin 1000 and end_ 500, a start of 1600 is a gap of 100. A start of 1400 has 100
    // frames under the end: a part of 100 is a repeat, one of 300 an overlap.
    if (at > end_)
        return Fit{Fit::Kind::gap, at - end_};
    const std::uint64_t under = end_ - at;
    // Comes before the repeat test, so a part of 0 frames starting at the end follows.
    if (under == 0)
        return Fit{Fit::Kind::follows, 0};
    if (part.frames <= under)
        return Fit{Fit::Kind::repeat, under};
    return Fit{Fit::Kind::overlap, under};
}

std::uint64_t Timeline::place(const TimedPart& part, const Fit& fit) {
    if (!origin_)
        origin_ = part.start;
    switch (fit.kind) {
        case Fit::Kind::follows:
            break;
        case Fit::Kind::gap:
            end_ = added(end_, fit.frames);
            break;
        case Fit::Kind::overlap:
            end_ = added(end_, part.frames - fit.frames);
            // This is the end before the addition: 300 frames with 100 under move it from 500 to
            // 700 and return 500.
            return end_ - (part.frames - fit.frames);
        case Fit::Kind::repeat:
            return end_;
    }
    const std::uint64_t at = end_;
    end_ = added(end_, part.frames);
    return at;
}

std::vector<std::uint32_t> inTimeOrder(std::span<const TimedPart> parts) {
    std::vector<std::uint32_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(), [parts](std::uint32_t a, std::uint32_t b) {
        return parts[a].start < parts[b].start;
    });
    return order;
}

std::int64_t startFrom(std::uint64_t origin, std::uint64_t timeReference,
                       std::uint32_t samplesPerSec) {
    // A 32-bit rate keeps a day below 2^49; each value is reduced modulo the day first.
    const std::uint64_t day = std::uint64_t{samplesPerSec} * 86400;
    const std::uint64_t later = (timeReference % day + day - origin % day) % day;
    // Exactly half a day later becomes negative.
    if (later < day - day / 2)
        return static_cast<std::int64_t>(later);
    return -static_cast<std::int64_t>(day - later);
}

}  // namespace wave
