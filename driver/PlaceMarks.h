// The cue points that a join adds at the places it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/Failure.h"
#include "driver/RunConsole.h"
#include "wave/Markers.h"
#include "wave/Seam.h"
#include "wave/WaveFile.h"

namespace driver {

// The places a join marks with cue points: under --mark (mark) the first frame of every recording,
// named after its file, with a seam before it; under --timecode also each gap filled and each
// overlap trimmed (TimedTake::join adds those to labels()). They join the output's cue points,
// after the recordings' own, as it is saved, and what cannot join them is said. Samples of a
// format whose frames cannot be cut get none.
class PlaceMarks {
public:
    PlaceMarks(bool mark, RunConsole& lines, const Guard& guard)
        : mark_(mark), lines_(lines), guard_(guard) {}

    // Under --mark: entry starts at frame at of result, after a seam there when seam is set. The
    // start of the first entry (first), which starts result, is marked before the first other
    // place. Names as given.
    void entryStarts(const wave::WaveFile& result, std::uint64_t at, const std::string& first,
                     const std::string& entry, const std::optional<wave::SeamFinding>& seam);
    wave::PlaceLabels& labels() { return labels_; }
    // Adds the places to result, which starts with the first entry's recording (first), after its
    // cue points, saying about output those left out. Names as given.
    void addTo(wave::WaveFile& result, const std::string& first, const std::string& output);

private:
    const bool mark_;
    RunConsole& lines_;
    const Guard& guard_;
    wave::PlaceLabels labels_;
};

}  // namespace driver
