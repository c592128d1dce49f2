#include "wave/ChannelSet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "os/ConsoleText.h"
#include "os/FileSystem.h"
#include "wave/ChunkKinds.h"
#include "wave/FormatError.h"
#include "wave/LittleEndian.h"
#include "wave/WaveWriter.h"

namespace wave {

namespace {

// The bytes of the output's frames made at a time, and of the entries' frames read for them.
constexpr std::size_t blockBytes = std::size_t{2} << 20;
// The bytes of the output's frames filled by every entry in turn: well inside a core's cache.
constexpr std::size_t tileBytes = std::size_t{64} << 10;

// What a name shows as a track's name: its last component less its extension.
std::string trackNameOf(const std::string& name) {
    std::string_view last = os::splitPath(name).last;
    const std::size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        last = last.substr(0, dot);
    return std::string(last);
}

// The output's samples: every part's frames side by side, made a block of frames at a time.
class Interleaved : public MadeBody {
public:
    Interleaved(std::span<const ChannelSet::Part> parts, SourceTable* table, std::uint64_t frames,
                std::uint16_t frameBytes, std::uint8_t silence)
        : parts_(parts),
          table_(table),
          frames_(frames),
          frameBytes_(frameBytes),
          silence_(silence) {}

    std::uint64_t size() const override { return frames_ * frameBytes_; }

    // Each block: every part's frames of it read into a region of its own (a shorter part's
    // end filled with its silence), then put side by side a tile of frames at a time, so that the
    // output frames being filled stay in the cache while every part's column of them is copied.
    void write(os::OutputFile& out,
               const std::function<void(std::uint64_t)>& wrote) const override {
        if (frames_ == 0)
            return;
        const std::uint64_t perBlock =
            std::min<std::uint64_t>(frames_, std::max<std::size_t>(1, blockBytes / frameBytes_));
        const auto blockFrames = static_cast<std::size_t>(perBlock);
        const std::size_t tileFrames = std::max<std::size_t>(1, tileBytes / frameBytes_);
        std::vector<std::uint8_t> block(blockFrames * frameBytes_);
        std::vector<std::uint8_t> in(blockFrames * frameBytes_);
        for (std::uint64_t frame = 0; frame < frames_; frame += blockFrames) {
            const auto count = static_cast<std::size_t>(std::min(perBlock, frames_ - frame));
            SourceTable::Reader reader(*table_);
            // Part p's frames start at in[count * (the widths of the parts before it)].
            std::size_t region = 0;
            for (const ChannelSet::Part& part : parts_) {
                const std::size_t width = part.frameBytes;
                const auto taken = static_cast<std::size_t>(
                    frame < part.frames ? std::min<std::uint64_t>(count, part.frames - frame) : 0);
                std::uint8_t* const into = in.data() + region;
                if (taken > 0) {
                    table_->read(SourceRange{part.source, part.offset + frame * width,
                                             std::uint64_t{taken} * width},
                                 into, reader);
                }
                std::memset(into + taken * width, silence_, (count - taken) * width);
                region += count * width;
            }
            for (std::size_t first = 0; first < count; first += tileFrames) {
                const std::size_t frames = std::min(tileFrames, count - first);
                std::size_t column = 0;
                region = 0;
                for (const ChannelSet::Part& part : parts_) {
                    const std::size_t width = part.frameBytes;
                    scatterFrames(block.data() + first * frameBytes_ + column, frameBytes_,
                                  in.data() + region + first * width, frames, width);
                    column += width;
                    region += count * width;
                }
            }
            out.write(block.data(), count * frameBytes_);
            wrote(std::uint64_t{count} * frameBytes_);
        }
    }

    // Held files are closed before the output may take the place of one of them.
    void closeHeld() const override {
        for (const ChannelSet::Part& part : parts_) table_->closeHeld(part.source);
    }

private:
    std::span<const ChannelSet::Part> parts_;
    SourceTable* table_;
    std::uint64_t frames_;
    std::uint16_t frameBytes_;
    std::uint8_t silence_;
};

// An iXML chunk as read for a channel set: its text, or why it was not read (too large), and the
// tracks its TRACK_LIST gives, with its TRACK_COUNT.
struct IxmlRead {
    std::string text;
    std::uint64_t tooLarge = 0;  // its size, when it is more than ixmlScanLimit
    std::vector<IxmlTrack> tracks;
    std::string trackCount;
    bool listed = false;  // it has a TRACK_LIST: tracks or a TRACK_COUNT
};

// Reads the iXML chunk of ranges (of table) when it is no larger than ixmlScanLimit; for one
// larger, the tracks that reading its start gave (take), by their place.
IxmlRead readIxmlChunk(SourceTable& table, const std::vector<SourceRange>& ranges,
                       const IxmlTake& take) {
    IxmlRead read;
    std::uint64_t size = 0;
    for (const SourceRange& range : ranges) size += range.length;
    if (size > ixmlScanLimit) {
        read.tooLarge = size;
        for (const TrackIdentity& track : take.tracks)
            read.tracks.push_back(IxmlTrack{track.channelIndex, {}, track.name, {}});
        return read;
    }
    read.text.assign(static_cast<std::size_t>(size), '\0');
    SourceTable::Reader reader(table);
    std::size_t at = 0;
    for (const SourceRange& range : ranges) {
        table.read(range, reinterpret_cast<std::uint8_t*>(read.text.data() + at), reader);
        at += static_cast<std::size_t>(range.length);
    }
    IxmlFields fields = readIxmlFields(read.text);
    read.tracks = std::move(fields.tracks);
    read.trackCount = std::move(fields.trackCount);
    read.listed = !read.tracks.empty() || !read.trackCount.empty();
    return read;
}

// Whether a TRACK_COUNT gives count: decimal digits of that value.
bool countsAs(std::string_view trackCount, std::size_t count) {
    const std::size_t digits = trackCount.find_first_not_of('0');
    const std::string_view value =
        digits == std::string_view::npos ? std::string_view() : trackCount.substr(digits);
    const std::string expected = count == 0 ? std::string() : std::to_string(count);
    return !trackCount.empty() && value == expected;
}

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The offset of a part's first byte in its source: the start of its first range.
std::uint64_t startOf(const SampleData& data) {
    return data.ranges().empty() ? 0 : data.ranges().front().offset;
}

template <std::size_t Width>
void scatterFixed(std::uint8_t* out, std::size_t stride, const std::uint8_t* in,
                  std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) std::memcpy(out + f * stride, in + f * Width, Width);
}

}  // namespace

void scatterFrames(std::uint8_t* out, std::size_t stride, const std::uint8_t* in,
                   std::size_t frames, std::size_t width) {
    switch (width) {
        case 1:
            return scatterFixed<1>(out, stride, in, frames);
        case 2:
            return scatterFixed<2>(out, stride, in, frames);
        case 3:
            return scatterFixed<3>(out, stride, in, frames);
        case 4:
            return scatterFixed<4>(out, stride, in, frames);
        case 6:
            return scatterFixed<6>(out, stride, in, frames);
        case 8:
            return scatterFixed<8>(out, stride, in, frames);
        default:
            for (std::size_t f = 0; f < frames; ++f)
                std::memcpy(out + f * stride, in + f * width, width);
    }
}

bool channelIndexBefore(std::string_view a, std::string_view b) {
    const bool aNumber = isNumber(a);
    const bool bNumber = isNumber(b);
    if (aNumber != bNumber)
        return aNumber;
    if (!aNumber)
        return a < b;
    const auto value = [](std::string_view digits) {
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    const std::string_view x = value(a);
    const std::string_view y = value(b);
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

ChannelSet::AddFindings ChannelSet::add(WaveFile&& entry) {
    // Where its channel lies on the day's clock is noted whether it is taken or refused, once its
    // own check is done: the next split of it is not another channel.
    std::optional<std::pair<ChannelKey, ChannelEntry>> channel;
    const TakePart& take = entry.lastPart;
    const std::uint32_t rate = entry.format.samplesPerSec;
    if (!take.ixml.familyUid.empty() && !take.ixml.fileSetIndex.empty() && take.timeReference &&
        take.frames > 0 && isTimeOfDay(*take.timeReference, rate)) {
        channel.emplace(ChannelKey{take.ixml.familyUid, take.ixml.fileSetIndex, rate},
                        ChannelEntry{*take.timing(), entry.name});
    }
    const auto note = [&] {
        if (channel)
            channelEntries_[channel->first].push_back(std::move(channel->second));
    };
    try {
        AddFindings found = addChecked(std::move(entry));
        note();
        return found;
    } catch (...) {
        note();
        throw;
    }
}

ChannelSet::AddFindings ChannelSet::addChecked(WaveFile&& entry) {
    const bool isFirst = parts_.empty();
    checkCombinable(isFirst ? entry.format : first_.format, frameBytes_, entry.format);
    const std::uint32_t rate = entry.format.samplesPerSec;
    const std::uint16_t frameBytes = entry.format.blockAlign;
    SourceTable* const entryTable = entry.data.sources();
    if (entryTable == nullptr || entryTable->size() != 1)
        throw std::logic_error("a recording to add is one file's");
    std::optional<std::pair<std::uint64_t, std::uint64_t>> file;
    if (!entryTable->buffer(0)) {
        file = SourceTable::Reader(*entryTable).withFile(0, [](const SourceFile& entryFile) {
            return std::pair(entryFile.identity.device, entryFile.identity.index);
        });
        if (files_.contains(*file)) {
            std::string sameAs;
            SourceTable::Reader reader(*first_.data.sources());
            for (const Part& part : parts_) {
                const auto same = [&](const SourceFile& seen) {
                    return seen.identity.device == file->first &&
                           seen.identity.index == file->second;
                };
                if (reader.withFile(part.source, same)) {
                    sameAs = part.name;
                    break;
                }
            }
            throw JoinError("Can't combine channels of one file twice: it is the file of " +
                            sameAs);
        }
    }
    const TakePart& entryTake = entry.lastPart;
    if (!isFirst && entryTake.timeReference && isTimeOfDay(*entryTake.timeReference, rate)) {
        const auto own = channelEntries_.find(
            ChannelKey{entryTake.ixml.familyUid, entryTake.ixml.fileSetIndex, rate});
        if (own != channelEntries_.end()) {
            for (const ChannelEntry& before : own->second) {
                if (!findSeam(before.timing, *entryTake.timeReference, rate)) {
                    throw JoinError("the next split of " + os::escapedText(before.name) +
                                    "'s channel (it starts where that one ends), not another "
                                    "channel: join each channel's splits with --timecode first, "
                                    "then the channels with --channels");
                }
            }
        }
    }

    // The iXML is read from the entry's own file, before anything changes: for its tracks, and
    // to be rewritten while no entry's is carried.
    IxmlRead ixml;
    const RecordingChunk* entryIxml = entry.chunks.find(fourCC("iXML"));
    if (entryIxml != nullptr)
        ixml = readIxmlChunk(*entryTable, entryIxml->body, entryTake.ixml);

    // From here on nothing refuses the entry.
    AddFindings found;
    found.read = entry.readFindings;
    const SampleData& data = entry.data;
    Part part;
    part.name = entry.name;
    part.frames = data.size() / frameBytes;
    part.frameBytes = frameBytes;
    found.bytesLeftOut = data.size() % frameBytes;
    part.offset = startOf(data);
    // The first entry whose document can be rewritten gives the output's iXML.
    if (entryIxml != nullptr && !ixmlCarried_) {
        if (ixml.tooLarge > 0) {
            found.ixmlLeftOut = IxmlLeftOut{ixml.tooLarge, {}};
        } else if (TrackListPlace place = placeTrackList(ixml.text); !place.problem) {
            ixmlCarried_ = true;
            found.ixmlCarried = !isFirst;
            ixmlPlace_ = std::move(place);
        } else {
            found.ixmlLeftOut = IxmlLeftOut{0, *place.problem};
        }
    }
    const std::uint16_t channels = entry.format.channels;
    const std::string entryFamily = entryTake.ixml.familyUid;
    // The recorder's inputs of its channels, the first channel's first.
    std::vector<std::string> inputs;
    for (std::size_t channel = 0;
         channel < std::min<std::size_t>(channels, entryTake.ixml.tracks.size()); ++channel) {
        const std::string& index = entryTake.ixml.tracks[channel].channelIndex;
        if (!index.empty() && (channel == 0 || !inputs.empty()))
            inputs.push_back(index);
    }
    if (isFirst) {
        first_ = std::move(entry);
        bextCarried_ = first_.chunks.find(fourCC("bext")) != nullptr;
        part.source = 0;
    } else {
        const TakePart& firstPart = first_.lastPart;
        const TakePart& entryPart = entry.lastPart;
        const std::string& familyUid = firstPart.ixml.familyUid;
        if (!familyUid.empty() && !entryPart.ixml.familyUid.empty() &&
            familyUid != entryPart.ixml.familyUid)
            found.otherFamily.emplace(entryPart.ixml.familyUid, familyUid);
        if (firstPart.timeReference && entryPart.timeReference &&
            *firstPart.timeReference != *entryPart.timeReference)
            found.otherTimeReference.emplace(*entryPart.timeReference, *firstPart.timeReference);
        found.markersLeftOut = entry.markers.points.size();
        SourceTable& table = first_.data.table();
        part.source = table.addFrom(*entryTable, 0);
        if (parts_.size() == 1) {
            if (RecordingChunk* bext = first_.chunks.find(fourCC("bext")))
                markLoudnessNotUsed(bext->body, first_.bextVersion, table);
            found.firstPointsPastEnd = dropPointsPast(first_.markers, parts_.front().frames);
        }
        // The first entry with a bext gives the output's: its body is read from the entry's file,
        // and its loudness, measured on that entry's channels alone, no longer holds.
        if (const RecordingChunk* bext = entry.chunks.find(fourCC("bext"));
            bext != nullptr && !bextCarried_) {
            RecordingChunk carried = *bext;
            carried.afterSamples = false;
            for (SourceRange& range : carried.body) range.source = part.source;
            markLoudnessNotUsed(carried.body, entry.bextVersion, table);
            first_.bextVersion = entry.bextVersion;
            first_.chunks.list.insert(first_.chunks.list.begin(), std::move(carried));
            bextCarried_ = true;
            found.bextCarried = true;
        }
    }
    if (file)
        files_.insert(*file);
    found.trackListMisfit =
        addTracks(part.name, channels, ixml.tracks, ixml.trackCount, ixml.listed);
    if (!entryFamily.empty() && !inputs.empty())
        noteOrder(parts_.size(), entryFamily, std::move(inputs));
    channels_ = static_cast<std::uint16_t>(channels_ + channels);
    frameBytes_ = static_cast<std::uint16_t>(frameBytes_ + frameBytes);
    frames_ = std::max(frames_, part.frames);
    parts_.push_back(std::move(part));
    return found;
}

std::optional<TrackListMisfit> ChannelSet::addTracks(const std::string& name,
                                                     std::uint16_t channels,
                                                     const std::vector<IxmlTrack>& tracks,
                                                     const std::string& trackCount, bool listed) {
    std::uint16_t unnamed = 0;
    for (std::size_t channel = 1; channel <= channels; ++channel) {
        const IxmlTrack* source = ixmlTrackOfChannel(tracks, channel);
        if (source == nullptr)
            ++unnamed;
        IxmlTrack track;
        track.channelIndex = source != nullptr && !source->channelIndex.empty()
                                 ? source->channelIndex
                                 : std::to_string(tracks_.size() + 1);
        track.name = source != nullptr && !source->name.empty() ? source->name : trackNameOf(name);
        if (source != nullptr)
            track.function = source->function;
        tracks_.push_back(std::move(track));
    }
    if (!listed || (unnamed == 0 && tracks.size() == channels &&
                    (trackCount.empty() || countsAs(trackCount, tracks.size()))))
        return std::nullopt;
    return TrackListMisfit{trackCount, tracks.size(), channels, unnamed};
}

void ChannelSet::noteOrder(std::size_t part, const std::string& familyUid,
                           std::vector<std::string> inputs) {
    const auto [at, added] = familyAt_.try_emplace(familyUid, families_.size());
    if (added)
        families_.emplace_back();
    FamilyOrder& family = families_[at->second];
    if (!family.entries.empty() && !family.firstOutOfOrder &&
        channelIndexBefore(inputs.front(), family.entries.back().front()))
        family.firstOutOfOrder = part;
    family.entries.push_back(std::move(inputs));
}

std::vector<ChannelOrderFinding> ChannelSet::orderFindings() const {
    std::vector<const FamilyOrder*> outOfOrder;
    for (const FamilyOrder& family : families_) {
        if (family.firstOutOfOrder)
            outOfOrder.push_back(&family);
    }
    std::sort(outOfOrder.begin(), outOfOrder.end(), [](const FamilyOrder* a, const FamilyOrder* b) {
        return *a->firstOutOfOrder < *b->firstOutOfOrder;
    });
    std::vector<ChannelOrderFinding> findings;
    for (const FamilyOrder* family : outOfOrder) {
        std::vector<const std::vector<std::string>*> sorted;
        for (const std::vector<std::string>& inputs : family->entries) sorted.push_back(&inputs);
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return channelIndexBefore(a->front(), b->front());
        });
        ChannelOrderFinding finding{parts_[*family->firstOutOfOrder].name, {}, {}};
        for (const std::vector<std::string>& inputs : family->entries)
            finding.listed.insert(finding.listed.end(), inputs.begin(), inputs.end());
        for (const std::vector<std::string>* inputs : sorted)
            finding.recorders.insert(finding.recorders.end(), inputs->begin(), inputs->end());
        findings.push_back(std::move(finding));
    }
    return findings;
}

SampleFormat ChannelSet::format() const {
    return combinedFormat(first_.format, channels_);
}

std::optional<std::string> ChannelSet::ixml() const {
    if (ixmlCarried_)
        return ixmlPlace_.with(tracks_);
    if (parts_.size() > 1)
        return trackListDocument(tracks_);
    return std::nullopt;
}

OutputPlan ChannelSet::plan(std::uint64_t riffLimit) const {
    if (parts_.empty())
        throw std::logic_error("a channel set with no recording");
    OutputContent content;
    const SampleFormat format = this->format();
    content.format = formatChunkBody(format);
    // Every tag but plain PCM's has a fact chunk, EXTENSIBLE with PCM samples too (libsndfile
    // asks for one there).
    if (format.formatTag != formatTags::pcm)
        content.fact =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(frames_, sizePlaceholder));
    content.factCountsFrames = true;
    content.frames = frames_;
    const Part& firstPart = parts_.front();
    content.chunks = &first_.chunks;
    content.joined =
        parts_.size() > 1 || firstPart.frames * firstPart.frameBytes != first_.data.size();
    // The iXML is the set's own: its document with the TRACK_LIST rewritten, or none.
    RewrittenChunk ixml{fourCC("iXML"), {}, std::nullopt};
    if (const std::optional<std::string> document = this->ixml())
        ixml.body.emplace(document->begin(), document->end());
    content.rewritten.push_back(std::move(ixml));
    content.markers = &first_.markers;
    SourceTable* const table = first_.data.sources();
    const auto samples = std::make_shared<Interleaved>(parts_, table, frames_, frameBytes_,
                                                       first_.format.silenceByte().value_or(0x00));
    content.samples.push_back(BodyPiece{{}, 0, samples});
    content.sources = table;
    return planOutput(std::move(content), riffLimit);
}

}  // namespace wave
