// The progress of a long save, on the console's status line: when the line is drawn and what it
// says, laid out to fit the console's width. The clock and the console are given, so that the
// timing can be tested with a clock that only moves when told to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/FileSystem.h"

namespace driver {

// Where the run's time comes from: a steady clock, which setting the system's clock does not move.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// std::chrono::steady_clock.
const Clock& steadyClock();

// The status line for name after written of total bytes in elapsed:
// "Writing NAME: P% (W of T MB, R MB/s, about S s left)", in decimal units (MB = 10^6 bytes, with
// one decimal below 10 MB; GB with one decimal from 10,000 MB on), at most columns wide. Where the
// whole line does not fit, whole parts are left out from the right: the time left, then the speed,
// then the sizes ("Writing NAME: P%"); then NAME is shortened in the middle ("abc...xyz", "..." at
// the least). Where not even "Writing ...: P%" fits, the text is empty: nothing is to be drawn.
// NAME shows its control characters and bytes that are not UTF-8 as '?'. written is more than 0.
std::string progressText(std::string_view name, std::uint64_t written, std::uint64_t total,
                         std::chrono::nanoseconds elapsed, std::size_t columns);

// Shows how far the writing of an output has got on the console's status line. Nothing is drawn
// until quietTime has passed since the object was made (a short save shows no line at all), and
// the line is drawn again at most once every redrawInterval; on a console too narrow for it, the
// line is erased instead. The line is erased by finish(), or when the object goes (the save
// failed). On a console without a status line nothing is written.
class SaveProgress {
public:
    static constexpr std::chrono::milliseconds quietTime{1000};
    static constexpr std::chrono::milliseconds redrawInterval{200};

    SaveProgress(os::Console& console, const Clock& clock, std::string name);
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;
    ~SaveProgress();

    // Told that written of total bytes are written.
    void update(std::uint64_t written, std::uint64_t total);
    // The writing is over: the line is erased and not drawn again.
    void finish();

private:
    os::Console& console_;
    const Clock& clock_;
    std::string name_;
    Clock::TimePoint start_;
    std::optional<Clock::TimePoint> lastDraw_;
    bool finished_ = false;
};

}  // namespace driver
