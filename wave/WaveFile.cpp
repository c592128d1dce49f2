#include "wave/WaveFile.h"

#include <algorithm>
#include <array>
#include <optional>

#include "os/Platform.h"
#include "wave/FormatError.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

namespace wave {

namespace {

// Reads the headers of an open file, keeping the first few KiB at hand: a walk over a
// typical header then costs one read.
class FileSource : public ByteSource {
public:
    FileSource(os::RandomAccessFile& file, std::uint64_t size) : file_(file), size_(size) {}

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

    os::RandomAccessFile& file_;
    std::uint64_t size_;
    std::array<std::uint8_t, 4096> window_{};
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowLength_ = 0;
};

// Takes the layout's records, and its sample bytes and metadata chunks as ranges of source (a
// file or a buffer, as range says).
void takeLayout(WaveFile& wave, WaveLayout&& layout, const SampleData::Range& source) {
    auto rangeOf = [&source](std::uint64_t offset, std::uint64_t length) {
        return SampleData::Range{source.file, source.bytes, offset, length};
    };
    wave.data.append(rangeOf(layout.dataOffset, layout.dataSize));
    if (layout.bext)
        wave.bext = rangeOf(layout.bext->offset, layout.bext->size);
    if (layout.ixml)
        wave.ixml = rangeOf(layout.ixml->offset, layout.ixml->size);
    wave.markers = std::move(layout.markers);
    wave.riff = layout.riff;
    wave.format = layout.format;
    wave.fact = layout.fact;
    wave.dataHeader = layout.dataHeader;
    wave.extraFormatSize = layout.extraFormatSize;
    wave.extraFormat = std::move(layout.extraFormat);
    if (layout.ds64SampleCount) {
        wave.knownSampleCount = layout.ds64SampleCount;
    } else if (layout.fact.chunkSize != NoFactChunk) {
        wave.knownSampleCount = layout.fact.sampleLength;
    }
    wave.timeReference = layout.timeReference;
    wave.bextVersion = layout.bextVersion;
    wave.unfinished = layout.unfinished;
    if (layout.timeReference && isPcmFamily(wave.format.formatTag)) {
        wave.lastPart = PartTiming{*layout.timeReference, layout.dataSize / wave.format.blockAlign};
    }
}

// Field comparisons that join makes, in order, with the message for a mismatch.
void requireSame(bool same, const char* what) {
    if (!same)
        throw JoinError(std::string("Can't concatenate waves with different ") + what);
}

// Whether two extensible formats carry the same valid-bits field and sub-format GUID (extra
// bytes 0-1 and 6-21; the channel mask between them is not compared).
bool sameSampleFormat(const WaveFile& left, const WaveFile& right) {
    const auto& a = left.extraFormat;
    const auto& b = right.extraFormat;
    if (a.size() < 22 || b.size() < 22)
        return a == b;
    return std::equal(a.begin(), a.begin() + 2, b.begin()) &&
           std::equal(a.begin() + 6, a.begin() + 22, b.begin() + 6);
}

void checkJoinable(const WaveFile& left, const WaveFile& right) {
    const FormatChunk& a = left.format;
    const FormatChunk& b = right.format;
    requireSame(a.formatTag == b.formatTag, "format tags");
    requireSame(a.channels == b.channels, "channel counts");
    requireSame(a.samplesPerSec == b.samplesPerSec, "sample rates");
    requireSame(a.bitsPerSample == b.bitsPerSample, "sample sizes");
    requireSame(a.blockAlign == b.blockAlign, "block alignments");
    if (a.formatTag == formatTags::extensible) {
        requireSame(sameSampleFormat(left, right), "sample formats");
    }
}

// The cue point that marks a seam at frame 0, with its label, to be moved to its place.
Markers seamMarker(const Seam& seam, const std::string& entryName) {
    Markers marker;
    marker.points.push_back(CuePoint{});
    marker.texts.push_back(CueText{fourCC("labl"), 0, seamLabel(seam, entryName) + '\0'});
    return marker;
}

// directoryPart(left) + baseName(left) + baseName(right) + ".wav", built on left's buffer: over a
// long playlist the running name grows, and copying it at every join would cost quadratic time.
std::string joinedName(std::string left, const std::string& rightName) {
    const auto dot = left.rfind('.');
    if (dot != std::string::npos && left.find('\\', dot) == std::string::npos)
        left.erase(dot);
    left += baseName(rightName);
    left += ".wav";
    return left;
}

// The platform's file system, for the forms that are given none.
os::FileSystem& platformFiles() {
    static os::PlatformFileSystem files;
    return files;
}

std::uint32_t dataChunkSizeFor(std::uint64_t size) {
    return size > sizePlaceholder ? sizePlaceholder : static_cast<std::uint32_t>(size);
}

}  // namespace

WaveFile::WaveFile(const std::string& fileName) : WaveFile(platformFiles(), fileName) {}

WaveFile::WaveFile(os::FileSystem& files, const std::string& fileName) : name(fileName) {
    os::FileSystem::LoadedFile loaded = files.openToLoad(fileName);
    const os::FileIdentity identity = loaded.file->identity();
    const SampleData::Range source = data.addFile(fileName, identity);
    FileSource bytes(*loaded.file, identity.size);
    takeLayout(*this, readLayout(bytes), source);
    if (loaded.hold)
        data.hold(source, std::move(loaded.file));
}

WaveFile WaveFile::fromBytes(std::string fileName, std::vector<std::uint8_t> fileBytes) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(fileBytes));
    MemorySource source(*bytes);
    WaveLayout layout = readLayout(source);
    WaveFile wave;
    wave.name = std::move(fileName);
    takeLayout(wave, std::move(layout), SampleData::Range{nullptr, std::move(bytes)});
    return wave;
}

void WaveFile::save() const {
    save(platformFiles());
}

void WaveFile::save(os::FileSystem& files, const WriteProgress& progress) const {
    const std::unique_ptr<os::OutputFile> out = files.createOutput(name);
    save(files, *out, progress);
}

void WaveFile::save(os::FileSystem& files, os::OutputFile& out,
                    const WriteProgress& progress) const {
    writeWave(*this, files, out, maxRiffSize, progress);
}

WaveFile WaveFile::join(const WaveFile& right) const& {
    return WaveFile(*this).join(right);
}

WaveFile WaveFile::join(WaveFile&& right) const& {
    return WaveFile(*this).join(std::move(right));
}

WaveFile WaveFile::join(const WaveFile& right) && {
    return std::move(*this).joined(right, nullptr);
}

WaveFile WaveFile::join(WaveFile&& right) && {
    return std::move(*this).joined(right, &right.data);
}

WaveFile WaveFile::joined(const WaveFile& right, SampleData* takeRight) && {
    checkJoinable(*this, right);

    WaveFile result;
    result.name = joinedName(std::move(name), right.name);
    result.riff = right.riff;
    result.format = right.format;
    result.dataHeader.chunkId = right.dataHeader.chunkId;
    result.extraFormatSize = right.extraFormatSize;
    result.extraFormat = right.extraFormat;

    // A partial block at the end of the left samples would shift every later frame of the right
    // ones, so only whole blocks go on.
    const std::uint16_t blockAlign = format.blockAlign;
    const std::uint64_t leftSize = wholeBlocks(data.size(), format, extraFormat);
    // Read before right's samples may be taken over.
    const std::uint64_t rightSize = right.data.size();
    const std::uint64_t joinedSize = leftSize + rightSize;
    if (knownSampleCount && right.knownSampleCount) {
        result.knownSampleCount = *knownSampleCount + *right.knownSampleCount;
    }

    data.truncate(leftSize);
    result.data = std::move(data);
    if (takeRight != nullptr) {
        result.data.append(std::move(*takeRight));
    } else {
        result.data.append(right.data);
    }
    result.dataHeader.chunkSize = dataChunkSizeFor(joinedSize);

    // The output starts with this recording's first sample, so its bext TimeReference and iXML
    // timestamp stay right; right's describe a later start and are not carried.
    result.bext = std::move(bext);
    result.ixml = std::move(ixml);
    result.timeReference = timeReference;
    result.bextVersion = bextVersion;
    result.samplesAppended = samplesAppended || rightSize > 0;
    result.lastPart = right.lastPart;
    result.markers = std::move(markers);
    // In the PCM family a block is a frame, so right's points move by the frames kept before
    // them. fccChunk is not looked at: a file read here has one data chunk, which every point
    // refers to whatever writer put there.
    if (isPcmFamily(format.formatTag) && blockAlign > 0) {
        const std::uint64_t leftFrames = leftSize / blockAlign;
        // A point past the end of its own recording would mark a place in the next one. The
        // points of an earlier join were checked then.
        if (!samplesAppended)
            dropPointsPast(result.markers, leftFrames);
        std::uint64_t& leftOut = result.findings.markersLeftOut;
        if (lastPart && right.timeReference) {
            result.findings.seam = findSeam(*lastPart, *right.timeReference, format.samplesPerSec);
            if (result.findings.seam) {
                leftOut += appendMoved(result.markers,
                                       seamMarker(*result.findings.seam, right.name), leftFrames);
            }
        }
        leftOut += appendMoved(result.markers, right.markers, leftFrames, rightSize / blockAlign);
    }
    return result;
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
