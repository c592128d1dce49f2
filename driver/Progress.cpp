#include "driver/Progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "os/ConsoleText.h"

namespace driver {

namespace {

class SteadyClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& steadyClock() {
    static const SteadyClock clock;
    return clock;
}

SaveProgress::SaveProgress(os::Console& console, const Clock& clock, std::string name)
    : console_(console), clock_(clock), name_(std::move(name)), start_(clock.now()) {}

SaveProgress::~SaveProgress() {
    finish();
}

void SaveProgress::update(std::uint64_t written, std::uint64_t total) {
    if (finished_ || written == 0)
        return;
    const Clock::TimePoint now = clock_.now();
    if (now - start_ < quietTime || (lastDraw_ && now - *lastDraw_ < redrawInterval))
        return;
    lastDraw_ = now;
    const std::size_t columns = console_.statusColumns();
    if (columns == 0)
        return;
    const std::string text = progressText(name_, written, total, now - start_, columns);
    if (text.empty()) {
        console_.clearStatus();
    } else {
        console_.showStatus(text);
    }
}

void SaveProgress::finish() {
    if (finished_)
        return;
    finished_ = true;
    console_.clearStatus();
}

namespace {

constexpr std::uint64_t megabyte = 1'000'000;
constexpr std::uint64_t gigabyte = 1'000'000'000;

// tenths as a number with one decimal: 123 is "12.3".
std::string withOneDecimal(std::uint64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// "W of T MB": both in the unit that suits the total.
std::string amounts(std::uint64_t written, std::uint64_t total) {
    if (total < 10 * megabyte)
        return withOneDecimal(written / (megabyte / 10)) + " of " +
               withOneDecimal(total / (megabyte / 10)) + " MB";
    if (total < 10'000 * megabyte)
        return std::to_string(written / megabyte) + " of " + std::to_string(total / megabyte) +
               " MB";
    return withOneDecimal(written / (gigabyte / 10)) + " of " +
           withOneDecimal(total / (gigabyte / 10)) + " GB";
}

// Whole numbers from a non-negative double, held below a bound that any console line passes.
std::uint64_t wholePart(double value) {
    return static_cast<std::uint64_t>(std::clamp(value, 0.0, 1e15));
}

}  // namespace

std::string progressText(std::string_view name, std::uint64_t written, std::uint64_t total,
                         std::chrono::nanoseconds elapsed, std::size_t columns) {
    const std::uint64_t percent = total == 0 ? 100 : written * 100 / total;
    const double seconds =
        std::max(std::chrono::duration<double>(elapsed).count(), 1e-3);  // never 0
    const double bytesPerSecond = static_cast<double>(written) / seconds;
    const double megabytesPerSecond = bytesPerSecond / static_cast<double>(megabyte);
    const std::string rate = megabytesPerSecond < 10
                                 ? withOneDecimal(wholePart(megabytesPerSecond * 10))
                                 : std::to_string(wholePart(megabytesPerSecond));
    // Rounded up, less a hair, so that a quotient that should be whole is not rounded past it.
    const std::uint64_t left =
        written >= total || bytesPerSecond <= 0
            ? 0
            : wholePart(std::ceil(static_cast<double>(total - written) / bytesPerSecond - 1e-6));

    const std::string head = "Writing ";
    const std::string shown = os::printable(name);
    const std::string done = ": " + std::to_string(percent) + "%";
    const std::string sizes = amounts(written, total);
    const std::string speed = rate + " MB/s";
    const std::string timeLeft = "about " + std::to_string(left) + " s left";
    // What follows the percentage, the parts left out from the right: the time left, the speed,
    // the sizes.
    const std::string tails[] = {" (" + sizes + ", " + speed + ", " + timeLeft + ")",
                                 " (" + sizes + ", " + speed + ")", " (" + sizes + ")", ""};
    // head, done and the tails are ASCII: a byte is a column.
    const std::size_t nameColumns = os::columnsOf(shown);
    for (const std::string& tail : tails) {
        if (head.size() + nameColumns + done.size() + tail.size() <= columns)
            return head + shown + done + tail;
    }
    // The name shortened in the middle, to "..." at the least.
    const std::size_t fixedColumns = head.size() + done.size();
    if (columns < fixedColumns + 3)
        return {};
    return head + os::elideMiddle(shown, columns - fixedColumns) + done;
}

}  // namespace driver
