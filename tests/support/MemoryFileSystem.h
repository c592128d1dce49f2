// A file system of byte strings in memory, and a console that keeps what is printed, for running
// the driver in unit tests and fuzzers. Faults are injected by name: an open that fails or runs
// out of memory, a file changed between load and save, a playlist read or an output write that
// fails part of the way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/FileSystem.h"

namespace support {

class MemoryFileSystem : public os::FileSystem {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A failure after a number of bytes: the text of the IoError raised.
    struct Fault {
        std::size_t after = 0;
        std::string text;
    };

    // Creates or replaces a file; every change counts as a new modification time.
    void put(const std::string& name, Bytes bytes) {
        Entry& entry = files_[name];
        if (entry.index == 0)
            entry.index = ++lastIndex_;
        entry.bytes = std::make_shared<const Bytes>(std::move(bytes));
        entry.modified = ++clock_;
    }
    void put(const std::string& name, std::string_view text) {
        put(name, Bytes(text.begin(), text.end()));
    }
    void remove(const std::string& name) { files_.erase(name); }

    std::optional<Bytes> contents(const std::string& name) const {
        const auto found = files_.find(name);
        if (found == files_.end())
            return std::nullopt;
        return *found->second.bytes;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& file : files_) out.push_back(file.first);
        return out;
    }

    // Called at every open of the name, before it opens; it may raise (an open that fails, out of
    // memory) or change the files.
    std::map<std::string, std::function<void()>> beforeOpen;
    // What a recording opened by a name that holds no file reads as; unset, such an open fails
    // with "No such file or directory".
    std::optional<Bytes> anyOtherRecording;
    // Reads of an open playlist deliver at most this many bytes each (0: as many as asked for).
    std::size_t readPiece = 0;
    // Reads of an open playlist fail once this many bytes have been delivered.
    std::optional<Fault> readFault;
    // The question whether an open playlist is some named file fails with this text.
    std::optional<std::string> identityFault;
    // Writes to an output fail once this many bytes have been written.
    std::optional<Fault> writeFault;

    // The names that recordings were opened by, in order.
    std::vector<std::string> openedRecordings;
    // Set when a playlist was read again after it had reported its end.
    bool readAfterEnd = false;
    // The targets of the outputs committed durably (data and directory flushed), in order.
    std::vector<std::string> durableCommits;

    std::unique_ptr<os::InputStream> openStream(const std::string& name) override {
        return std::make_unique<Stream>(*this, name, open(name).bytes);
    }

    std::unique_ptr<os::RandomAccessFile> openRead(const std::string& name) override {
        openedRecordings.push_back(name);
        if (!files_.contains(name) && anyOtherRecording) {
            runHook(name);
            return std::make_unique<Recording>(
                std::make_shared<const Bytes>(*anyOtherRecording),
                os::FileIdentity{1, 0, anyOtherRecording->size(), 0});
        }
        const Entry entry = open(name);
        return std::make_unique<Recording>(entry.bytes, identityOf(entry));
    }

    std::unique_ptr<os::OutputFile> createOutput(const std::string& target) override {
        return std::make_unique<Output>(*this, target);
    }

private:
    struct Entry {
        std::shared_ptr<const Bytes> bytes;
        std::uint64_t index = 0;
        std::int64_t modified = 0;
    };

    static os::FileIdentity identityOf(const Entry& entry) {
        return os::FileIdentity{1, entry.index, entry.bytes->size(), entry.modified};
    }

    void runHook(const std::string& name) {
        if (const auto hook = beforeOpen.find(name); hook != beforeOpen.end())
            hook->second();
    }

    Entry open(const std::string& name) {
        runHook(name);
        const auto found = files_.find(name);
        if (found == files_.end())
            throw os::IoError("No such file or directory");
        return found->second;
    }

    class Stream : public os::InputStream {
    public:
        Stream(MemoryFileSystem& files, std::string name, std::shared_ptr<const Bytes> bytes)
            : files_(files), name_(std::move(name)), bytes_(std::move(bytes)) {}

        std::size_t readSome(void* buffer, std::size_t count) override {
            if (ended_)
                files_.readAfterEnd = true;
            std::size_t n = std::min(count, bytes_->size() - position_);
            if (files_.readPiece != 0)
                n = std::min(n, files_.readPiece);
            if (files_.readFault) {
                if (position_ >= files_.readFault->after)
                    throw os::IoError(files_.readFault->text);
                n = std::min(n, files_.readFault->after - position_);
            }
            if (n != 0)
                std::memcpy(buffer, bytes_->data() + position_, n);
            position_ += n;
            ended_ = n == 0;
            return n;
        }

        bool isSameFileAs(const std::string& name) const override {
            if (files_.identityFault)
                throw os::IoError(*files_.identityFault);
            return name == name_;
        }

    private:
        MemoryFileSystem& files_;
        std::string name_;
        std::shared_ptr<const Bytes> bytes_;
        std::size_t position_ = 0;
        bool ended_ = false;
    };

    class Recording : public os::RandomAccessFile {
    public:
        Recording(std::shared_ptr<const Bytes> bytes, os::FileIdentity identity)
            : bytes_(std::move(bytes)), identity_(identity) {}

        std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
            if (offset >= bytes_->size())
                return 0;
            const std::size_t n =
                std::min<std::size_t>(count, bytes_->size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, bytes_->data() + offset, n);
            return n;
        }
        os::FileIdentity identity() const override { return identity_; }

    private:
        std::shared_ptr<const Bytes> bytes_;
        os::FileIdentity identity_;
    };

    // Written under a temporary name beside the target, as the platforms do.
    class Output : public os::OutputFile {
    public:
        Output(MemoryFileSystem& files, std::string target)
            : files_(files), target_(std::move(target)), temporary_(target_ + ".brellix.tmp") {
            if (const auto found = files_.files_.find(target_); found != files_.files_.end())
                replaced_ = identityOf(found->second);
            files_.put(temporary_, Bytes{});
        }
        ~Output() override {
            if (!committed_)
                files_.remove(temporary_);
        }

        void write(const void* buffer, std::size_t count) override {
            std::size_t n = count;
            if (files_.writeFault)
                n = std::min(n, files_.writeFault->after -
                                    std::min(files_.writeFault->after, written_.size()));
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            written_.insert(written_.end(), bytes, bytes + n);
            if (n < count)
                throw os::writeError(files_.writeFault->text);
        }

        void commit() override {
            files_.remove(temporary_);
            files_.put(target_, written_);
            committed_ = true;
            if (durable())
                files_.durableCommits.push_back(target_);
        }

        std::optional<os::FileIdentity> replaced() const override { return replaced_; }

    private:
        MemoryFileSystem& files_;
        std::string target_;
        std::string temporary_;
        std::optional<os::FileIdentity> replaced_;
        Bytes written_;
        bool committed_ = false;
    };

    std::map<std::string, Entry> files_;
    std::uint64_t lastIndex_ = 0;
    std::int64_t clock_ = 0;
};

// Keeps what is printed.
class CapturingConsole : public os::Console {
public:
    explicit CapturingConsole(std::string lineEnd = "\n") : lineEnd_(std::move(lineEnd)) {}
    void write(std::string_view text) override { printed.append(text); }
    std::string_view lineEnd() const override { return lineEnd_; }

    std::string printed;

private:
    std::string lineEnd_;
};

}  // namespace support
