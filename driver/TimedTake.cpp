#include "driver/TimedTake.h"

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

TimedTake::TimedTake(const wave::WaveFile& first, std::string name, std::string shown)
    : origin_(timedStart(first)),
      rate_(first.format.samplesPerSec),
      pcm_(first.format.isPcmFamily()),
      silenceWritable_(pcm_ && first.format.silenceByte()),
      format_(first.format) {
    entries_.push_back(
        Entry{std::move(name), std::move(shown), text::fixed(text::Fixed::entryOk), {}, {}, 0, {}});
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

void TimedTake::add(std::string name, std::string shown, const os::FileIdentity& identity,
                    const wave::WaveFile& wave, std::vector<std::string> warnings) {
    entries_.push_back(Entry{std::move(name), std::move(shown), {}, {}, identity, 0, {}});
    const auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    try {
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
        Entry{std::move(name), std::move(shown), text::refused(reason), {}, {}, 0, {}});
    ++refused_;
}

std::optional<std::string> TimedTake::place() {
    wave::Timeline timeline;
    std::optional<std::uint32_t> previous;  // the part placed last
    for (const std::uint32_t part : wave::inTimeOrder(parts_)) {
        Entry& entry = entries_[partEntry_[part]];
        const wave::Fit fit = timeline.fit(parts_[part]);
        std::optional<std::string> refusal;
        if (previous) {
            refusal = takeRefusal(*previous, part);
            if (!refusal)
                refusal = fitRefusal(fit, partEntry_[*previous]);
        }
        if (refusal) {
            if (partEntry_[part] == 0)
                return refusal;
            entry.verdict = text::refused(*refusal);
            entry.warnings.clear();
            ++refused_;
            continue;
        }
        timeline.place(parts_[part], fit);
        placed_.push_back(Placed{partEntry_[part], fit, previous ? partEntry_[*previous] : 0});
        entry.verdict = text::fixed(text::Fixed::entryOk);
        previous = part;
    }
    return std::nullopt;
}

// A channel file of the same take, or a part of another take, by the two parts' iXML.
std::optional<std::string> TimedTake::takeRefusal(std::uint32_t beforePart,
                                                  std::uint32_t part) const {
    using Cause = wave::SeamCause::Kind;
    const Entry& before = entries_[partEntry_[beforePart]];
    const Entry& entry = entries_[partEntry_[part]];
    const wave::SeamCause cause =
        wave::seamCause(wave::PartTiming{before.timeReference, parts_[beforePart].frames},
                        before.take, entry.timeReference, entry.take, rate_);
    if (cause.kind == Cause::channelFiles)
        return text::channelFileOfTake(before.shown);
    if (cause.kind == Cause::anotherTake)
        return text::anotherTake(cause);
    return std::nullopt;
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
