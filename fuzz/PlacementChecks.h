// The check that the placement fuzzer and the corpus test run: parts of a take, read from the
// input, are laid out by wave::Timeline in the order wave::inTimeOrder gives, and compared with a
// model that knows nothing of either: every part laid on a line of frames in its turn, a frame
// kept by the first part that covers it, the frames between the first start and the last end
// that no part covers being silence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/CheckFailure.h"
#include "wave/Timeline.h"

namespace fuzzcheck {

// What a frame of the take is: a part's frame, or silence (part -1).
struct TakeFrame {
    int part = -1;
    std::uint32_t frame = 0;
    bool operator==(const TakeFrame&) const = default;
};

// The first byte is the longest gap that is filled; then two bytes per part: its start (signed)
// and its length (0 to 63 frames).
inline void checkPlacement(std::span<const std::uint8_t> input) {
    if (input.empty())
        return;
    const std::uint64_t maxGap = input[0];
    std::vector<wave::TimedPart> parts;
    for (std::size_t at = 1; at + 1 < input.size() && parts.size() < 200; at += 2) {
        parts.push_back({static_cast<std::int8_t>(input[at]), input[at + 1] & 0x3Fu});
    }
    if (parts.empty())
        return;

    // The model. Parts taken by start, from the lowest start up, in their given order at each.
    std::vector<int> order;
    for (int start = -128; start <= 127; ++start) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].start == start)
                order.push_back(static_cast<int>(i));
        }
    }
    constexpr int offset = 128;
    std::vector<TakeFrame> line(512);
    std::vector<bool> covered(512, false);
    const int origin = static_cast<int>(parts[static_cast<std::size_t>(order.front())].start);
    int end = origin;  // one past the last frame covered
    std::vector<std::string> verdicts(parts.size());
    std::vector<std::uint64_t> places(parts.size(), 0);
    for (const int index : order) {
        const wave::TimedPart& part = parts[static_cast<std::size_t>(index)];
        const int start = static_cast<int>(part.start);
        const int frames = static_cast<int>(part.frames);
        int uncoveredBefore = 0;
        for (int p = origin; p < start; ++p)
            uncoveredBefore += covered[static_cast<std::size_t>(p + offset)] ? 0 : 1;
        std::optional<int> firstNew;  // the part's first frame that no part covers yet
        for (int p = start; p < start + frames; ++p) {
            if (!covered[static_cast<std::size_t>(p + offset)] && !firstNew)
                firstNew = p;
        }
        std::string& verdict = verdicts[static_cast<std::size_t>(index)];
        if (static_cast<std::uint64_t>(uncoveredBefore) > maxGap) {
            verdict = "too late";
            continue;
        }
        if (!firstNew && (frames > 0 || start < end)) {
            verdict = "repeat";
            places[static_cast<std::size_t>(index)] = static_cast<std::uint64_t>(end - origin);
            continue;
        }
        verdict = "placed";
        places[static_cast<std::size_t>(index)] =
            static_cast<std::uint64_t>(firstNew.value_or(start) - origin);
        for (int p = origin; p < start + frames; ++p) {
            const auto cell = static_cast<std::size_t>(p + offset);
            if (covered[cell])
                continue;
            covered[cell] = true;
            line[cell] =
                p < start ? TakeFrame{} : TakeFrame{index, static_cast<std::uint32_t>(p - start)};
        }
        end = std::max(end, start + frames);
    }
    std::vector<TakeFrame> modelTake;
    for (int p = origin; p < end; ++p) {
        require(covered[static_cast<std::size_t>(p + offset)], "the model left a hole");
        modelTake.push_back(line[static_cast<std::size_t>(p + offset)]);
    }

    // The timeline.
    const std::vector<std::uint32_t> timeOrder = wave::inTimeOrder(parts);
    require(timeOrder.size() == order.size(), "time order lost parts");
    wave::Timeline timeline;
    std::vector<TakeFrame> take;
    for (std::size_t k = 0; k < timeOrder.size(); ++k) {
        const std::uint32_t index = timeOrder[k];
        require(static_cast<int>(index) == order[k], "time order differs from the model's");
        const wave::TimedPart& part = parts[index];
        const wave::Fit fit = timeline.fit(part);
        if (fit.kind == wave::Fit::Kind::gap && fit.frames > maxGap) {
            require(verdicts[index] == "too late",
                    "a part refused as too late that the model places");
            continue;
        }
        const std::uint64_t at = timeline.place(part, fit);
        require(at == places[index], "a part placed elsewhere than in the model");
        if (fit.kind == wave::Fit::Kind::repeat) {
            require(verdicts[index] == "repeat", "a repeat that the model places");
            continue;
        }
        require(verdicts[index] == "placed", "a part placed that the model refuses");
        if (fit.kind == wave::Fit::Kind::gap)
            take.insert(take.end(), static_cast<std::size_t>(fit.frames), TakeFrame{});
        const std::uint64_t trimmed = fit.kind == wave::Fit::Kind::overlap ? fit.frames : 0;
        for (std::uint64_t f = trimmed; f < part.frames; ++f)
            take.push_back(TakeFrame{static_cast<int>(index), static_cast<std::uint32_t>(f)});
        require(timeline.frames() == take.size(), "the timeline's length is not its frames");
    }
    require(take == modelTake, "the take differs from the model's");
}

}  // namespace fuzzcheck
