#include "driver/TimedTake.h"

#include <utility>

#include "os/ConsoleText.h"
#include "wave/FormatError.h"
#include "wave/Seam.h"

namespace driver {

namespace {

// value / 1000 with three decimals.
std::string thousandths(std::uint64_t value) {
    std::string fraction = std::to_string(value % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(value / 1000) + "." + fraction;
}

// The sample frames a part brings: its whole blocks in the PCM family, else the count its fact
// chunk gives.
std::uint64_t framesOf(const wave::WaveFile& wave) {
    if (wave::isPcmFamily(wave.format.formatTag))
        return wave.frames();
    if (!wave.knownSampleCount)
        throw wave::JoinError("its length in samples is not known (no fact chunk)");
    return *wave.knownSampleCount;
}

// "N samples (S s)": frames at rate, as the warnings and reasons give them.
std::string span(std::uint64_t frames, std::uint32_t rate) {
    return wave::sampleCount(frames) + " (" + durationText(frames, rate) + ")";
}

}  // namespace

// samples * 1000 fits in 64 bits for any count under a day at a 32-bit rate, and under a
// millisecond samples * 1000000 does too.
std::string durationText(std::uint64_t samples, std::uint32_t samplesPerSec) {
    if (samples * 1000 < samplesPerSec)
        return thousandths((samples * 1000000 + samplesPerSec / 2) / samplesPerSec) + " ms";
    return thousandths((samples * 1000 + samplesPerSec / 2) / samplesPerSec) + " s";
}

std::string placeName(const std::string& entry) {
    return std::string(os::splitPath(entry).last);
}

std::optional<std::string> TimedTake::untimed(const wave::WaveFile& wave) {
    const std::optional<std::uint64_t>& timeReference = wave.lastPart.timeReference;
    if (!timeReference || *timeReference == 0)
        return "no bext TimeReference to place it by";
    if (!wave::isTimeOfDay(*timeReference, wave.format.samplesPerSec)) {
        return "its bext TimeReference (" + std::to_string(*timeReference) + ") is no time of day";
    }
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
      pcm_(wave::isPcmFamily(first.format.formatTag)),
      silenceWritable_(pcm_ && wave::silenceCode(first.format, first.extraFormat)),
      format_(first.format),
      extraFormat_(first.extraFormat) {
    entries_.push_back(Entry{std::move(name), std::move(shown), "ok.", {}, {}, 0, {}});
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
        wave::checkJoinable(format_, extraFormat_, wave.format, wave.extraFormat);
        if (const auto reason = untimed(wave))
            throw wave::JoinError(*reason);
        addPart(wave, index);
        entries_[index].warnings = std::move(warnings);
    } catch (const wave::JoinError& error) {
        entries_[index].verdict = std::string("error: ") + error.what();
        ++refused_;
    }
}

void TimedTake::addUnread(std::string name, std::string shown, std::string reason) {
    entries_.push_back(
        Entry{std::move(name), std::move(shown), "error: " + std::move(reason), {}, {}, 0, {}});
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
            entry.verdict = "error: " + *refusal;
            entry.warnings.clear();
            ++refused_;
            continue;
        }
        timeline.place(parts_[part], fit);
        placed_.push_back(Placed{partEntry_[part], fit, previous ? partEntry_[*previous] : 0});
        entry.verdict = "ok.";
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
    if (cause.kind == Cause::channelFiles) {
        return "starts together with " + before.shown +
               ": both are channel files of one take (iXML FILE_SET); join channel files side by "
               "side with --channels";
    }
    if (cause.kind == Cause::anotherTake) {
        return "another take: scene " + os::escapedText(cause.scene) + " take " +
               os::escapedText(cause.take) + " after scene " +
               os::escapedText(cause.previousScene) + " take " +
               os::escapedText(cause.previousTake);
    }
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
            return "lies wholly within what is already placed (it starts " +
                   span(fit.frames, rate_) + " before the end of " + before + "); a repeated part?";
        case wave::Fit::Kind::gap:
            if (fit.frames > maxGapSeconds * rate_) {
                return "starts " + span(fit.frames, rate_) + " after the end of " + before +
                       ", more than 10 minutes: another take?";
            }
            if (!silenceWritable_) {
                return "starts " + span(fit.frames, rate_) + " after the end of " + before +
                       ", and this format has no silence that can be written without encoding";
            }
            return std::nullopt;
        case wave::Fit::Kind::overlap:
            if (!pcm_) {
                return "starts " + span(fit.frames, rate_) + " before the end of " + before +
                       ", and samples of this format cannot be cut without decoding";
            }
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
        const std::string label = placeName(entry.name);
        if (i == 0) {
            result = std::move(next);
            if (mark && pcm_)
                labels.add(0, label);
            continue;
        }
        const std::string& before = entries_[part.previous].shown;
        const std::uint64_t frames = part.fit.frames;
        std::uint64_t at = result.frames();
        wave::JoinFindings gap;
        if (part.fit.kind == wave::Fit::Kind::gap) {
            gap = result.appendSilence(frames);
            const std::uint64_t filled = gap.silenceFrames;
            labels.add(at, "silence of " + wave::sampleCount(filled) + " before " + label);
            entry.warnings.push_back(entry.shown + ": starts " + span(filled, rate_) +
                                     " after the end of " + before +
                                     "; the gap is filled with silence");
            at += filled;
        } else if (part.fit.kind == wave::Fit::Kind::overlap) {
            const std::size_t dropped = next.dropLeadingFrames(frames);
            labels.add(at, "overlap of " + wave::sampleCount(frames) + " trimmed from " + label);
            std::string text = entry.shown + ": starts " + span(frames, rate_) +
                               " before the end of " + before + "; its first " +
                               wave::sampleCount(frames) + " are left out";
            if (dropped == 1)
                text += ", with 1 cue point among them";
            if (dropped > 1)
                text += ", with " + std::to_string(dropped) + " cue points among them";
            entry.warnings.push_back(std::move(text));
        }
        wave::JoinFindings found = result.append(std::move(next), wave::WaveFile::Seams::ignore);
        found.ownPointsPastEnd += gap.ownPointsPastEnd;
        if (mark && pcm_)
            labels.add(at, label);
        joined(entry, found);
    }
}

}  // namespace driver
