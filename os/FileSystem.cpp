#include "os/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace os {

namespace {

constexpr std::size_t copyBlock = std::size_t{1} << 20;

}  // namespace

IoError writeError(const std::string& reason) {
    return IoError("cannot write: " + reason);
}

IoError standardOutputIsTerminal() {
    return IoError("standard output is a terminal; name an output file or redirect it");
}

std::string nextTemporaryName(const std::string& prefix, unsigned long processId) {
    static std::atomic<unsigned> counter{0};
    return prefix + ".brellix-" + std::to_string(processId) + "-" + std::to_string(counter++) +
           ".tmp";
}

FileSystem::LoadedFile FileSystem::openToLoad(const std::string& name) {
    LoadedFile loaded;
    try {
        loaded.file = openRead(name);
    } catch (const TooManyOpenFiles&) {
        holding_ = false;
        throw;
    }
    if (loaded.file->scarce())
        holding_ = false;
    loaded.hold = holding_;
    return loaded;
}

namespace {

// Where the file held for entry is, or would go, in a table of (entry, file) sorted by entry.
template <class Others>
auto placeOf(Others& others, std::size_t entry) {
    return std::lower_bound(others.begin(), others.end(), entry,
                            [](const auto& held, std::size_t e) { return held.first < e; });
}

// The file held for entry in such a table, or its end.
template <class Others>
auto heldIn(Others& others, std::size_t entry) {
    const auto place = placeOf(others, entry);
    return place != others.end() && place->first == entry ? place : others.end();
}

}  // namespace

HeldFiles::~HeldFiles() {
    lent_.reset();
    for (const NativeFile file : natives_) {
        if (file != noNativeFile)
            closeNative(file);
    }
}

void HeldFiles::endLoan() {
    if (lent_) {
        natives_[lentEntry_] = lent_->releaseNative();
        lent_.reset();
    }
}

void HeldFiles::hold(std::size_t entry, std::unique_ptr<RandomAccessFile> file) {
    close(entry);
    if (!file)
        return;
    if (const NativeFile native = file->releaseNative(); native != noNativeFile) {
        if (natives_.size() <= entry)
            natives_.resize(entry + 1, noNativeFile);
        natives_[entry] = native;
    } else {
        others_.emplace(placeOf(others_, entry), entry, std::move(file));
    }
}

bool HeldFiles::holds(std::size_t entry) const {
    return (lent_ && lentEntry_ == entry) ||
           (entry < natives_.size() && natives_[entry] != noNativeFile) ||
           heldIn(others_, entry) != others_.end();
}

RandomAccessFile* HeldFiles::find(std::size_t entry) {
    if (lent_ && lentEntry_ == entry)
        return lent_.get();
    endLoan();
    if (entry < natives_.size() && natives_[entry] != noNativeFile) {
        lent_ = adoptNative(natives_[entry]);
        natives_[entry] = noNativeFile;
        lentEntry_ = entry;
        return lent_.get();
    }
    const auto other = heldIn(others_, entry);
    return other != others_.end() ? other->second.get() : nullptr;
}

std::unique_ptr<RandomAccessFile> HeldFiles::take(std::size_t entry) {
    if (find(entry) == nullptr)
        return nullptr;
    if (lent_ && lentEntry_ == entry)
        return std::move(lent_);
    const auto other = heldIn(others_, entry);
    std::unique_ptr<RandomAccessFile> file = std::move(other->second);
    others_.erase(other);
    return file;
}

void HeldFiles::close(std::size_t entry) {
    if (lent_ && lentEntry_ == entry) {
        lent_.reset();
    } else if (entry < natives_.size() && natives_[entry] != noNativeFile) {
        closeNative(natives_[entry]);
        natives_[entry] = noNativeFile;
    } else if (const auto other = heldIn(others_, entry); other != others_.end()) {
        others_.erase(other);
    }
}

void OutputFile::copyFrom(RandomAccessFile& source, std::uint64_t offset, std::uint64_t count) {
    if (count == 0)
        return;
    const std::size_t blockSize = count < copyBlock ? static_cast<std::size_t>(count) : copyBlock;
    const auto block = std::make_unique<char[]>(blockSize);
    while (count > 0) {
        const std::size_t want = count < blockSize ? static_cast<std::size_t>(count) : blockSize;
        std::size_t got = 0;
        try {
            got = source.readAt(offset, block.get(), want);
        } catch (const SourceError&) {
            throw;
        } catch (const IoError& error) {
            throw SourceError(error.what());
        }
        if (got == 0)
            throw SourceError("the file ended early");
        write(block.get(), got);
        offset += got;
        count -= got;
    }
}

}  // namespace os
