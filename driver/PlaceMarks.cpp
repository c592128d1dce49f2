/*
 * Gathers labelled frame positions while a join runs, then adds them to the result in one step and
 * warns about those left out. Entry starts are noted only under --mark, but addTo also handles
 * places put into the labels by others.
 */
#include "driver/PlaceMarks.h"

#include "driver/Messages.h"
#include "os/ConsoleText.h"

namespace driver {

void PlaceMarks::entryStarts(const wave::WaveFile& result, std::uint64_t at,
                             const std::string& first, const std::string& entry,
                             const std::optional<wave::SeamFinding>& seam) {
    if (!mark_ || !result.format.isPcmFamily())
        return;
    if (labels_.empty())
        labels_.add(0, wave::placeLabel(first));
    // The seam goes in ahead of the entry's own label at the same frame.
    if (seam)
        labels_.add(at, wave::seamLabel(*seam, entry));
    labels_.add(at, wave::placeLabel(entry));
}

void PlaceMarks::addTo(wave::WaveFile& result, const std::string& first,
                       const std::string& output) {
    if (mark_ && !result.format.isPcmFamily()) {
        guard_.aboutOutput([&] { lines_.warn(text::startsNotMarked(os::escapedText(output))); });
        return;
    }
    // With nothing noted yet, as when no second entry started, the first recording still gets its
    // mark at frame 0.
    if (mark_ && labels_.empty())
        labels_.add(0, wave::placeLabel(first));
    if (labels_.empty())
        return;
    const std::uint64_t leftOut = result.addPoints(labels_.markers());
    if (const std::size_t pastReach = labels_.pastReach(); pastReach > 0) {
        guard_.aboutOutput([&] {
            lines_.warn(text::pointsLeftOut(os::escapedText(output), pastReach,
                                            text::fixed(text::Fixed::pointsPastReach)));
        });
    }
    // Counted apart from the points past reach, so one save can give both warnings.
    if (leftOut > 0) {
        guard_.aboutOutput(
            [&] { lines_.warn(text::markerTableFull(os::escapedText(output), leftOut)); });
    }
}

}  // namespace driver
