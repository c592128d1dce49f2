/*
 * Decides which findings count as strict causes and tallies them in an array indexed by the
 * cause's enum value.
 */
#include "driver/StrictRule.h"

#include "wave/ChunkKinds.h"

namespace driver {

namespace {

// What appending an entry to a plain join brings: a row per cause that the join's findings
// decide.
struct JoinRule {
    StrictCause cause;
    bool (*applies)(const wave::JoinFindings& found);
};

constexpr JoinRule joinRules[] = {
    {StrictCause::copyCutShort,
     [](const wave::JoinFindings& found) { return isCopyCutShort(found.read); }},
    {StrictCause::channelSeam, [](const wave::JoinFindings& found) { return found.channelSeam(); }},
};

}  // namespace

bool isCopyCutShort(const wave::ReadFindings& read) {
    if (read.data.kind == wave::SampleExtent::Kind::cutShort || read.riffCutShort)
        return true;
    const wave::LeftOutBytes& leftOut = read.leftOut;
    // A cut chunk counts unless its kind is treated as padding.
    return leftOut.kind == wave::LeftOutBytes::Kind::chunkCutShort &&
           wave::kindOf(leftOut.chunk.chunkId, wave::FourCC{}).treatment !=
               wave::JoinTreatment::padding;
}

// appended() counts this cause too, so an entry passed to both would be counted twice.
void StrictTally::read(const wave::ReadFindings& read) {
    if (isCopyCutShort(read))
        add(StrictCause::copyCutShort);
}

void StrictTally::appended(const wave::JoinFindings& found) {
    // Rows are tested independently: a cut copy that also makes a channel seam adds one to each
    // cause.
    for (const JoinRule& rule : joinRules) {
        if (rule.applies(found))
            add(rule.cause);
    }
}

void StrictTally::playlist(const LinesCut& lines) {
    // A zero count leaves the tally unchanged, so no test is needed.
    add(StrictCause::playlistLineCutShort, lines.cutShort);
    add(StrictCause::playlistLineTooLong, lines.tooLong);
}

std::vector<std::pair<StrictCause, std::uint64_t>> StrictTally::found() const {
    std::vector<std::pair<StrictCause, std::uint64_t>> causes;
    // Index order is the enum's order: counts of 0, 2, 0, 1, 0 give playlistLineCutShort with 2,
    // then copyCutShort with 1.
    for (std::size_t i = 0; i < strictCauseCount; ++i) {
        if (counts_[i] > 0)
            causes.emplace_back(static_cast<StrictCause>(i), counts_[i]);
    }
    return causes;
}

}  // namespace driver
