/*
 * Keeps an input file's handle so that it is closed once, copies input bytes to an output in
 * blocks, and builds errors and temporary names. An InputFile whose handle_ is noFileHandle owns
 * nothing: a move or release() leaves it so, and the destructor and move assignment test for it
 * before closing. OutputFile::copyFrom reads a bare handle through sources_, so the handle must
 * belong to that file system.
 */
#include "os/FileSystem.h"

#include <atomic>
#include <memory>
#include <utility>

#include "os/ConsoleText.h"

namespace os {

namespace {

constexpr std::size_t copyBlock = std::size_t{1} << 20;

}  // namespace

IoError cannotCreateTemporary(const std::string& directory, const std::string& reason) {
    std::string text = "cannot create a temporary file in " + escapedText(directory);
    if (!reason.empty())
        text += ": " + reason;
    return IoError(text);
}

IoError writeError(const std::string& reason) {
    return IoError("cannot write: " + reason);
}

IoError standardOutputIsTerminal() {
    return IoError("standard output is a terminal; name an output file or redirect it");
}

std::string nextTemporaryName(const std::string& prefix, unsigned long processId) {
    static std::atomic<unsigned> counter{0};
    // The atomic increment gives concurrent calls different numbers; process 42 first gets prefix
    // + ".brellix-42-0.tmp".
    return prefix + ".brellix-" + std::to_string(processId) + "-" + std::to_string(counter++) +
           ".tmp";
}

InputFile::InputFile(FileSystem& files, FileHandle handle, const FileIdentity& opened,
                     std::optional<std::uint64_t> handlesLeft)
    : files_(&files), handle_(handle), identity_(opened), handlesLeft_(handlesLeft) {}

InputFile::InputFile(InputFile&& other) noexcept
    : files_(other.files_),
      handle_(std::exchange(other.handle_, noFileHandle)),
      identity_(other.identity_),
      handlesLeft_(other.handlesLeft_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        // The old handle must be closed before files_ changes, since only its own file system
        // knows it.
        if (handle_ != noFileHandle)
            files_->close(handle_);
        files_ = other.files_;
        handle_ = std::exchange(other.handle_, noFileHandle);
        identity_ = other.identity_;
        handlesLeft_ = other.handlesLeft_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ != noFileHandle)
        files_->close(handle_);
}

std::size_t InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    return files_->readAt(handle_, offset, buffer, count);
}

FileHandle InputFile::release() && {
    return std::exchange(handle_, noFileHandle);
}

void OutputFile::copyFrom(FileHandle source, std::uint64_t offset, std::uint64_t count) {
    if (count == 0)
        return;
    // The cast follows the comparison, so a 64-bit count is never cut short. 2.5 MiB takes a 1 MiB
    // buffer and, with full reads, passes of 1, 1 and 0.5 MiB.
    const std::size_t blockSize = count < copyBlock ? static_cast<std::size_t>(count) : copyBlock;
    const auto block = std::make_unique<char[]>(blockSize);
    while (count > 0) {
        const std::size_t want = count < blockSize ? static_cast<std::size_t>(count) : blockSize;
        std::size_t got = 0;
        // Only the read is inside the try, so a failure in write() keeps its own type.
        try {
            got = sources_.readAt(source, offset, block.get(), want);
        } catch (const SourceError&) {
            throw;
        } catch (const IoError& error) {
            throw SourceError(error.what());
        }
        if (got == 0)
            throw SourceError("the file ended early");
        // A read may give less than want, so the copy advances by got.
        write(block.get(), got);
        offset += got;
        count -= got;
    }
}

}  // namespace os
