// The timeline of a take whose parts are placed by their start times: a part that starts after the
// end of what is placed is preceded by silence up to its start, and one that starts before that end
// loses the frames that lie under what is placed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wave {

// A part of a take: where it starts on the take's timeline, in sample frames from any fixed
// origin, and the sample frames it brings.
struct TimedPart {
    std::int64_t start = 0;
    std::uint64_t frames = 0;
};

// How a part meets what is placed before it.
struct Fit {
    enum class Kind {
        follows,  // it starts where what is placed ends (the first part always does)
        gap,      // it starts frames after that end
        overlap,  // its first frames lie under what is placed
        repeat,   // it lies wholly under what is placed (frames: how far it starts before the end)
    };
    Kind kind = Kind::follows;
    std::uint64_t frames = 0;
};

// The parts laid end to end in the order they are given, which must be the order of their starts.
class Timeline {
public:
    // How part meets what is placed; part must not start before the last part placed.
    Fit fit(const TimedPart& part) const;
    // Places part, which met what is placed as fit says (a repeat places nothing), and returns
    // where its first kept frame lies in the take: the frames placed before it.
    std::uint64_t place(const TimedPart& part, const Fit& fit);
    // The frames placed so far, silence included.
    std::uint64_t frames() const { return end_; }

private:
    std::optional<std::int64_t> origin_;  // the first part's start
    std::uint64_t end_ = 0;               // frames from the origin to the end of what is placed
};

// The indexes of parts in the order of their starts; parts that start together keep their order.
std::vector<std::uint32_t> inTimeOrder(std::span<const TimedPart> parts);

// Where a part whose bext TimeReference is timeReference starts relative to one whose
// TimeReference is origin, both at samplesPerSec (above 0), read on a clock of one day: from half
// a day before origin up to but not including half a day after it, so that a take running past
// midnight stays in order. Any 64-bit values may be given.
std::int64_t startFrom(std::uint64_t origin, std::uint64_t timeReference,
                       std::uint32_t samplesPerSec);

}  // namespace wave
