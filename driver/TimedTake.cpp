#include "driver/TimedTake.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "driver/Messages.h"
#include "wave/FormatError.h"
#include "wave/Seam.h"

namespace driver {

namespace {

// The sample frames a part brings: its whole blocks in the PCM family, else the count its fact
// chunk gives.
std::uint64_t framesOf(const wave::WaveFile& wave) {
    if (wave.format.isPcmFamily())
        return wave.frames();
    if (!wave.knownSampleCount)
        throw wave::JoinError(text::fixed(text::Fixed::lengthNotKnown));
    return *wave.knownSampleCount;
}

// Where a part ends on the take's timeline; past the last frame a 64-bit count names, that frame.
std::int64_t partEnd(const wave::TimedPart& part) {
    constexpr std::int64_t last = std::numeric_limits<std::int64_t>::max();
    // The frames from the start to that last frame, counted without a signed overflow: a start
    // may lie before the origin.
    const std::uint64_t room =
        part.start >= 0
            ? static_cast<std::uint64_t>(last - part.start)
            : static_cast<std::uint64_t>(last) + static_cast<std::uint64_t>(-(part.start + 1)) + 1;
    if (part.frames > room)
        return last;
    // Within room the end fits; the sum is taken in unsigned arithmetic, which cannot overflow.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(part.start) + part.frames);
}

}  // namespace

std::optional<std::string> TimedTake::untimed(const wave::WaveFile& wave) {
    const std::optional<std::uint64_t>& timeReference = wave.lastPart.timeReference;
    if (!timeReference || *timeReference == 0)
        return text::fixed(text::Fixed::noTimeReference);
    if (!wave::isTimeOfDay(*timeReference, wave.format.samplesPerSec))
        return text::noTimeOfDay(*timeReference);
    return std::nullopt;
}

// The first entry's reasons are checked before any field is set from it.
std::uint64_t timedStart(const wave::WaveFile& first) {
    if (const auto reason = TimedTake::untimed(first))
        throw wave::JoinError(*reason);
    return *first.lastPart.timeReference;
}

TimedTake::TimedTake(const wave::WaveFile& first, std::string name, std::string shown,
                     std::uint64_t line, const os::FileIdentity& identity)
    : origin_(timedStart(first)),
      rate_(first.format.samplesPerSec),
      pcm_(first.format.isPcmFamily()),
      silenceWritable_(pcm_ && first.format.silenceByte()),
      format_(first.format) {
    entries_.push_back(Entry{std::move(name),
                             std::move(shown),
                             text::fixed(text::Fixed::entryOk),
                             {},
                             line,
                             identity,
                             0,
                             {}});
    lineOfFile_.emplace(std::pair(identity.device, identity.index), line);
    addPart(first, 0);
}

void TimedTake::addPart(const wave::WaveFile& wave, std::uint32_t entry) {
    const std::uint64_t frames = framesOf(wave);
    const std::uint64_t timeReference = *wave.lastPart.timeReference;
    entries_[entry].timeReference = timeReference;
    entries_[entry].take = wave.lastPart.ixml;
    parts_.push_back(wave::TimedPart{wave::startFrom(origin_, timeReference, rate_), frames});
    partEntry_.push_back(entry);
}

void TimedTake::add(std::string name, std::string shown, std::uint64_t line,
                    const os::FileIdentity& identity, const wave::WaveFile& wave,
                    std::vector<std::string> warnings) {
    entries_.push_back(Entry{std::move(name), std::move(shown), {}, {}, line, identity, 0, {}});
    const auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    const auto [earlier, first] =
        lineOfFile_.emplace(std::pair(identity.device, identity.index), line);
    try {
        // A file listed again would only lie under itself.
        if (!first)
            throw wave::JoinError(text::sameFileAs(earlier->second));
        wave::checkJoinable(format_, wave.format);
        if (const auto reason = untimed(wave))
            throw wave::JoinError(*reason);
        addPart(wave, index);
        entries_[index].warnings = std::move(warnings);
    } catch (const wave::JoinError& error) {
        entries_[index].verdict = text::refused(error.what());
        ++refused_;
    }
}

void TimedTake::addUnread(std::string name, std::string shown, std::string reason) {
    entries_.push_back(
        Entry{std::move(name), std::move(shown), text::refused(reason), {}, 0, {}, 0, {}});
    ++refused_;
}

std::vector<std::uint32_t> TimedTake::placingOrder() const {
    std::vector<std::uint32_t> order = wave::inTimeOrder(parts_);
    // Of parts that start together, those of the first entry's recording (its FAMILY_UID) come
    // first, and those that its SCENE and TAKE call another take last: the part of the take is
    // the one placed, not a second recorder started on the same timecode, nor a take that would
    // only continue it.
    const wave::IxmlTake& first = entries_[0].take;
    const auto rank = [&](std::uint32_t part) {
        const wave::IxmlTake& take = entries_[partEntry_[part]].take;
        if (!first.familyUid.empty() && take.familyUid == first.familyUid)
            return 0;
        return wave::otherTake(take, first) ? 2 : 1;
    };
    for (auto run = order.begin(); run != order.end();) {
        const std::int64_t start = parts_[*run].start;
        const auto end = std::find_if(
            run, order.end(), [&](std::uint32_t part) { return parts_[part].start != start; });
        if (end - run > 1) {
            std::stable_sort(run, end,
                             [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
        }
        run = end;
    }
    return order;
}

std::optional<std::string> TimedTake::place() {
    wave::Timeline timeline;
    std::optional<std::uint32_t> previous;  // the part placed last
    FamilyEnds families;
    bool firstPlaced = false;
    for (const std::uint32_t part : placingOrder()) {
        Entry& entry = entries_[partEntry_[part]];
        const wave::Fit fit = timeline.fit(parts_[part]);
        std::optional<std::string> refusal;
        // The first entry names the take: it is judged by its place alone.
        if (partEntry_[part] != 0)
            refusal = takeRefusal(part, fit, previous, families, firstPlaced);
        if (!refusal && previous)
            refusal = fitRefusal(fit, partEntry_[*previous]);
        if (refusal) {
            if (partEntry_[part] == 0)
                return refusal;
            entry.verdict = text::refused(*refusal);
            entry.warnings.clear();
            ++refused_;
            continue;
        }
        timeline.place(parts_[part], fit);
        placeFamily(families, part);
        placed_.push_back(Placed{partEntry_[part], fit, previous ? partEntry_[*previous] : 0});
        entry.verdict = text::fixed(text::Fixed::entryOk);
        firstPlaced = firstPlaced || partEntry_[part] == 0;
        previous = part;
    }
    return std::nullopt;
}

// Another take than the first entry's (unless it continues the take), another channel of it, or
// another recording of the same time, by the parts' iXML.
std::optional<std::string> TimedTake::takeRefusal(std::uint32_t part, const wave::Fit& fit,
                                                  std::optional<std::uint32_t> previous,
                                                  const FamilyEnds& families,
                                                  bool firstPlaced) const {
    const wave::IxmlTake& first = entries_[0].take;
    const wave::IxmlTake& take = entries_[partEntry_[part]].take;
    if (wave::otherTake(take, first)) {
        // Some recorders number the continuation of a take as a new take: a part that starts
        // where the part placed before it ends, with its tracks, goes on with it.
        const bool continues = previous && fit.kind == wave::Fit::Kind::follows &&
                               entries_[partEntry_[*previous]].take.tracks == take.tracks;
        if (!continues)
            return text::notTheFirstsTake(take, first);
    }
    if (wave::otherChannelOfTake(take, first)) {
        return text::notTheFirstsChannel(wave::channelName(take, first),
                                         wave::channelName(first, take));
    }
    if (const auto overlapped = overlappedFamily(part, families, firstPlaced)) {
        const Entry& other = entries_[*overlapped];
        return text::anotherRecording(take.familyUid, other.shown, other.take.familyUid);
    }
    return std::nullopt;
}

// The entry of a part of another iXML family than part's that part overlaps: the first entry, or
// a placed part.
std::optional<std::uint32_t> TimedTake::overlappedFamily(std::uint32_t part,
                                                         const FamilyEnds& families,
                                                         bool firstPlaced) const {
    const std::string& family = entries_[partEntry_[part]].take.familyUid;
    const wave::TimedPart& timed = parts_[part];
    if (family.empty() || timed.frames == 0)
        return std::nullopt;
    const auto ofAnother = [&](std::uint32_t entry) {
        const std::string& other = entries_[entry].take.familyUid;
        return !other.empty() && other != family;
    };
    // The first entry (part 0) names the take, so it counts before its place is reached: a part
    // placed before it starts no later.
    const wave::TimedPart& first = parts_[0];
    if (!firstPlaced && ofAnother(0) && first.frames > 0 &&
        timed.frames > static_cast<std::uint64_t>(first.start - timed.start))
        return 0;
    const std::optional<FamilyEnds::End>& candidate =
        families.latest && ofAnother(families.latest->entry) ? families.latest
                                                             : families.latestOfAnother;
    if (candidate && candidate->end > timed.start)
        return candidate->entry;
    return std::nullopt;
}

void TimedTake::placeFamily(FamilyEnds& families, std::uint32_t part) const {
    const std::uint32_t entry = partEntry_[part];
    const std::string& family = entries_[entry].take.familyUid;
    if (family.empty())
        return;
    const FamilyEnds::End placed{partEnd(parts_[part]), entry};
    std::optional<FamilyEnds::End>& latest = families.latest;
    std::optional<FamilyEnds::End>& another = families.latestOfAnother;
    if (!latest) {
        latest = placed;
    } else if (entries_[latest->entry].take.familyUid == family) {
        if (placed.end > latest->end)
            latest = placed;
    } else if (placed.end > latest->end) {
        another = latest;
        latest = placed;
    } else if (!another || placed.end > another->end) {
        another = placed;
    }
}

// A repeat, a gap too long or one that cannot be silenced, an overlap that cannot be cut.
std::optional<std::string> TimedTake::fitRefusal(const wave::Fit& fit,
                                                 std::uint32_t beforeEntry) const {
    const std::string& before = entries_[beforeEntry].shown;
    switch (fit.kind) {
        case wave::Fit::Kind::follows:
            return std::nullopt;
        case wave::Fit::Kind::repeat:
            return text::repeatedPart(before, fit.frames, rate_);
        case wave::Fit::Kind::gap:
            if (fit.frames > maxGapSeconds * rate_)
                return text::gapTooLong(before, fit.frames, rate_, maxGapSeconds);
            if (!silenceWritable_)
                return text::gapNotSilenceable(before, fit.frames, rate_);
            return std::nullopt;
        case wave::Fit::Kind::overlap:
            if (!pcm_)
                return text::overlapNotCuttable(before, fit.frames, rate_);
            return std::nullopt;
    }
    return std::nullopt;
}

void TimedTake::join(wave::WaveFile& result, const Load& loadAgain, const Joined& joined,
                     wave::PlaceLabels& labels, bool mark) {
    wave::WaveFile first = std::move(result);
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        const Placed& part = placed_[i];
        Entry& entry = entries_[part.entry];
        wave::WaveFile next = part.entry == 0 ? std::move(first) : loadAgain(entry);
        if (i == 0) {
            result = std::move(next);
            if (mark && pcm_)
                labels.add(0, wave::placeLabel(entry.name));
            continue;
        }
        const std::string& before = entries_[part.previous].shown;
        const std::uint64_t frames = part.fit.frames;
        std::uint64_t at = result.frames();
        wave::JoinFindings gap;
        if (part.fit.kind == wave::Fit::Kind::gap) {
            gap = result.appendSilence(frames);
            const std::uint64_t filled = gap.silenceFrames;
            labels.add(at, wave::silenceLabel(filled, entry.name));
            entry.warnings.push_back(text::gapFilled(entry.shown, before, filled, rate_));
            at += filled;
        } else if (part.fit.kind == wave::Fit::Kind::overlap) {
            const std::size_t dropped = next.dropLeadingFrames(frames);
            labels.add(at, wave::trimmedLabel(frames, entry.name));
            entry.warnings.push_back(
                text::overlapTrimmed(entry.shown, before, frames, rate_, dropped));
        }
        wave::JoinFindings found = result.append(std::move(next), wave::WaveFile::Seams::ignore);
        found.ownPointsPastEnd += gap.ownPointsPastEnd;
        if (mark && pcm_)
            labels.add(at, wave::placeLabel(entry.name));
        joined(entry, found);
    }
}

}  // namespace driver
