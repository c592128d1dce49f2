#include "driver/Progress.h"

#include <utility>

#include "driver/Messages.h"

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
    const std::string text = text::progressText(name_, written, total, now - start_, columns);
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

}  // namespace driver
