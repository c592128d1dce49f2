#include "os/FileSystem.h"

#include <atomic>
#include <memory>

namespace os {

namespace {

constexpr std::size_t copyBlock = std::size_t{1} << 20;

}  // namespace

IoError writeError(const std::string& reason) {
    return IoError("cannot write: " + reason);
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
