#include "wave/WaveFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "wave/FormatError.h"

namespace wave {

namespace {

// Reads the headers of an open file, keeping the first few KiB at hand: a walk over a
// typical header then costs one read.
class FileSource : public ByteSource {
public:
    explicit FileSource(const os::InputFile& file) : file_(file), size_(file.identity().size) {}

    std::uint64_t size() const override { return size_; }

protected:
    void fill(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= windowStart_ && offset + into.size() <= windowStart_ + windowLength_) {
            std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(offset - windowStart_),
                        into.size(), into.begin());
            return;
        }
        if (into.size() > window_.size()) {
            readExactly(offset, into.data(), into.size());
            return;
        }
        windowStart_ = offset;
        windowLength_ = file_.readAt(offset, window_.data(), window_.size());
        if (windowLength_ < into.size())
            throw os::IoError("the file shrank while it was read");
        std::copy_n(window_.begin(), into.size(), into.begin());
    }

private:
    void readExactly(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        if (file_.readAt(offset, into, count) != count) {
            throw os::IoError("the file shrank while it was read");
        }
    }

    const os::InputFile& file_;
    std::uint64_t size_;
    std::array<std::uint8_t, 4096> window_{};
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowLength_ = 0;
};

// The cue point that marks a seam at frame 0, with its label, to be moved to its place.
Markers seamMarker(const SeamFinding& seam, const std::string& entryName) {
    Markers marker;
    marker.points.push_back(CuePoint{});
    marker.texts.push_back(CueText{fourCC("labl"), 0, seamLabel(seam, entryName) + '\0'});
    return marker;
}

// directoryPart(left) + baseName(left) + rightBase + ".wav", built on left's buffer.
std::string joinedName(std::string left, const std::string& rightBase) {
    const auto dot = left.rfind('.');
    if (dot != std::string::npos && left.find('\\', dot) == std::string::npos)
        left.erase(dot);
    left += rightBase;
    left += ".wav";
    return left;
}

FileLayout readLayoutOf(const os::InputFile& file) {
    FileSource bytes(file);
    return readLayout(bytes);
}

}  // namespace

WaveFile::WaveFile(os::InputFile file, const std::string& fileName, bool holdOpen)
    : WaveFile(fileName, readLayoutOf(file),
               [&file, holdOpen](SourceTable& table, const std::string& added) {
                   const std::uint32_t source =
                       table.addFile(file.fileSystem(), added, file.identity());
                   if (holdOpen)
                       table.hold(source, std::move(file));
                   return source;
               }) {}

WaveFile::WaveFile(std::string fileName, FileLayout&& layout, const AddSource& addSource)
    : name(std::move(fileName)) {
    take(std::move(layout), addSource(data.table(), name));
}

void WaveFile::take(FileLayout&& layout, std::uint32_t source) {
    format = std::move(layout.format);
    fact = layout.fact;
    knownSampleCount = layout.knownSampleCount;
    markers = std::move(layout.markers);
    const auto ofSource = [source](const SourceRange& range) {
        return SourceRange{source, range.offset, range.length};
    };
    data.append(ofSource(layout.data));
    chunks = std::move(layout.chunks);
    for (RecordingChunk& chunk : chunks.list) {
        for (SourceRange& range : chunk.body) range = ofSource(range);
    }
    bextVersion = layout.recorder.bextVersion;
    readFindings = layout.findings;
    lastPart.timeReference = layout.recorder.timeReference;
    if (format.isPcmFamily())
        lastPart.frames = layout.data.length / format.blockAlign;
    lastPart.ixml = std::move(layout.recorder.ixmlTake);
}

JoinFindings WaveFile::append(WaveFile&& right) {
    return appended(right, Seams::mark);
}

JoinFindings WaveFile::append(WaveFile&& right, Seams seams) {
    return appended(right, seams);
}

std::uint64_t WaveFile::frames() const {
    const std::uint16_t blockAlign = format.blockAlign;
    return blockAlign == 0 ? 0 : format.wholeBlocks(data.size()) / blockAlign;
}

std::uint64_t WaveFile::addPoints(const Markers& points) {
    return appendMoved(markers, points, 0).noRoom;
}

std::size_t WaveFile::closeOwnSamples(std::uint64_t ownFrames) {
    if (samplesAppended)
        return 0;
    const std::size_t dropped = dropPointsPast(markers, ownFrames);
    if (ownFrames * format.blockAlign != data.size())
        ownSamplesCut = true;
    samplesAppended = true;
    if (RecordingChunk* bext = chunks.find(fourCC("bext")))
        markLoudnessNotUsed(bext->body, bextVersion, data.table());
    return dropped;
}

JoinFindings WaveFile::appendSilence(std::uint64_t count) {
    const std::optional<std::uint8_t> code = format.silenceByte();
    if (!code || !format.isPcmFamily() || format.blockAlign == 0)
        throw JoinError("this format has no silence that can be written without encoding");
    JoinFindings found;
    if (count == 0)
        return found;
    const std::uint64_t leftSize = format.wholeBlocks(data.size());
    if (count > (std::numeric_limits<std::uint64_t>::max() - leftSize) / format.blockAlign)
        throw JoinError("the silence would pass 2^64 bytes");
    found.ownPointsPastEnd = closeOwnSamples(leftSize / format.blockAlign);
    data.truncate(leftSize);
    SourceTable& table = data.table();
    data.append(SourceRange{table.addSilence(*code), 0, count * format.blockAlign});
    fact = FactChunk{};
    if (knownSampleCount)
        *knownSampleCount += count;
    found.silenceFrames = count;
    return found;
}

std::size_t WaveFile::dropLeadingFrames(std::uint64_t count) {
    if (count == 0)
        return 0;
    if (!format.isPcmFamily() || format.blockAlign == 0)
        throw JoinError("samples of this format cannot be cut without decoding");
    const std::uint64_t blockAlign = format.blockAlign;
    data.dropFront(count > data.size() / blockAlign ? data.size() : count * blockAlign);
    if (knownSampleCount)
        *knownSampleCount -= std::min(*knownSampleCount, count);
    if (lastPart.timeReference)
        *lastPart.timeReference += count;
    lastPart.frames -= std::min(lastPart.frames, count);
    return dropPointsBefore(markers, count);
}

JoinFindings WaveFile::appended(WaveFile& right, Seams seams) {
    checkJoinable(format, right.format);

    // A partial block at the end of this recording's samples would shift every later frame of
    // right's, so only whole blocks go on.
    const std::uint16_t blockAlign = format.blockAlign;
    const std::uint64_t leftSize = format.wholeBlocks(data.size());
    // Read before right's samples may be taken over.
    const std::uint64_t rightSize = right.data.size();
    const std::uint64_t joinedSize = leftSize + rightSize;

    // In the PCM family a block is a frame, so right's points move by the frames kept before
    // them. fccChunk is not looked at: a file read here has one data chunk, which every point
    // refers to whatever writer put there.
    JoinFindings found;
    found.read = right.readFindings;
    if (format.isPcmFamily() && blockAlign > 0) {
        const std::uint64_t leftFrames = leftSize / blockAlign;
        // A point past the end of its own recording would mark a place in the next one. The
        // points of an earlier join were checked then.
        if (!samplesAppended)
            found.ownPointsPastEnd = dropPointsPast(markers, leftFrames);
        if (seams != Seams::ignore) {
            found.seam =
                findSeamBetween(lastPart.timing(), lastPart.ixml, right.lastPart.timeReference,
                                right.lastPart.ixml, format.samplesPerSec);
            if (found.seam && seams == Seams::mark) {
                found.pointsLeftOut.tableFull +=
                    appendMoved(markers, seamMarker(*found.seam, right.name), leftFrames).noRoom;
            }
        }
        const PointsLeftOut rightLeftOut =
            appendMoved(markers, right.markers, leftFrames, rightSize / blockAlign);
        found.pointsLeftOut.tableFull += rightLeftOut.noRoom;
        found.pointsLeftOut.pastEnd = rightLeftOut.pastEnd;
        found.pointsLeftOut.pastReach = rightLeftOut.pastReach;
    } else {
        // No place in these samples can be marked, nor compared by time; their channels can.
        if (seams != Seams::ignore) {
            found.seam = findSeamBetween(std::nullopt, lastPart.ixml, std::nullopt,
                                         right.lastPart.ixml, format.samplesPerSec);
        }
        found.pointsLeftOut.notCountable = right.markers.points.size();
    }

    // Right's format; the fact chunk is the joined recording's own.
    format = right.format;
    fact = FactChunk{};
    if (knownSampleCount && right.knownSampleCount) {
        *knownSampleCount += *right.knownSampleCount;
    } else {
        knownSampleCount.reset();
    }
    if (format.coding() != Coding::pcm) {
        if (const auto frames = format.framesIn(joinedSize)) {
            fact = FactChunk{
                4, static_cast<std::uint32_t>(std::min<std::uint64_t>(*frames, sizePlaceholder))};
            knownSampleCount = *frames;
        } else {
            found.frameCountUnknown = true;
        }
    }

    if (!samplesAppended && leftSize != data.size())
        ownSamplesCut = true;
    data.truncate(leftSize);
    data.append(std::move(right.data));

    // The output starts with this recording's first sample, so its bext TimeReference and iXML
    // timestamp stay right; right's describe a later start and are not carried.
    if (!samplesAppended && rightSize > 0) {
        samplesAppended = true;
        if (RecordingChunk* bext = chunks.find(fourCC("bext")))
            markLoudnessNotUsed(bext->body, bextVersion, data.table());
    }
    lastPart = std::move(right.lastPart);
    return found;
}

WaveFile WaveFile::join(const WaveFile& right) const {
    WaveFile joined(*this);
    joined.append(WaveFile(right));
    joined.name = joinedName(std::move(joined.name), baseName(right.name));
    return joined;
}

void markLoudnessNotUsed(std::vector<SourceRange>& bext, std::uint16_t version,
                         SourceTable& table) {
    constexpr std::uint64_t loudnessEnd = bextLoudnessAt + bextLoudnessSize;
    if (version < 2 || bext.size() != 1 || bext.front().length < loudnessEnd)
        return;
    static const auto notUsed = std::make_shared<const SourceTable::Bytes>(
        SourceTable::Bytes{0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F});
    const SourceRange whole = bext.front();
    bext = {SourceRange{whole.source, whole.offset, bextLoudnessAt},
            SourceRange{table.addBuffer(notUsed), 0, bextLoudnessSize},
            SourceRange{whole.source, whole.offset + loudnessEnd, whole.length - loudnessEnd}};
}

std::string directoryPart(const std::string& name) {
    const auto slash = name.rfind('\\');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string baseName(const std::string& name) {
    const auto slash = name.rfind('\\');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    // A name with no dot after its last backslash keeps everything after the backslash.
    const std::size_t end = (dot == std::string::npos || dot < start) ? name.size() : dot;
    return name.substr(start, end - start);
}

}  // namespace wave
