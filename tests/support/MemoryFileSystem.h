// A file system of byte strings in memory, and a console that keeps what is printed, for running
// the driver in unit tests and fuzzers. Faults are injected by name: an open that fails or runs
// out of memory, a file changed between load and save, a playlist read or an output write that
// fails part of the way, a standard output that is a terminal or whose reader goes; and a limit
// on the recordings open at once.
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
#include "os/StatusLine.h"

namespace support {

class MemoryFileSystem : public os::FileSystem {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A failure after a number of bytes: the text of the IoError raised.
    struct Fault {
        std::size_t after = 0;
        std::string text;
    };

    // Creates a file, or rewrites an existing one in place (what an open recording reads
    // changes with it); every change counts as a new modification time.
    void put(const std::string& name, Bytes bytes) {
        std::shared_ptr<Node>& node = files_[name];
        if (!node)
            node = std::make_shared<Node>(Node{{}, ++lastIndex_, 0});
        node->bytes = std::make_shared<const Bytes>(std::move(bytes));
        node->modified = ++clock_;
    }
    // Puts a new file in the name's place, as a rename over it does: a recording opened before
    // keeps reading the file it opened.
    void replace(const std::string& name, Bytes bytes) {
        files_.erase(name);
        put(name, std::move(bytes));
    }
    void put(const std::string& name, std::string_view text) {
        put(name, Bytes(text.begin(), text.end()));
    }
    void remove(const std::string& name) { files_.erase(name); }
    // Gives the file that existing names another name, as a hard link does (and a symbolic link,
    // for what opening it reads): both names open the one file.
    void link(const std::string& existing, const std::string& name) {
        files_[name] = files_.at(existing);
    }

    std::optional<Bytes> contents(const std::string& name) const {
        const auto found = files_.find(name);
        if (found == files_.end())
            return std::nullopt;
        return *found->second->bytes;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& file : files_) out.push_back(file.first);
        return out;
    }

    // What standard input holds; unset, it is closed.
    std::optional<Bytes> standardInput;
    // Set once standard input was opened.
    bool standardInputOpened = false;
    // What was written to standard output.
    Bytes standardOutput;
    // Standard output is a terminal.
    bool standardOutputIsTerminal = false;
    // The reader of standard output goes once it has read this many bytes: writes past them fail
    // as a broken pipe.
    std::optional<std::size_t> standardOutputReaderGoneAfter;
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
    // Creating an output (and checking that it could be created) fails with this text.
    std::optional<std::string> createFault;
    // The targets that checkOutput was asked about, in order.
    std::vector<std::string> checkedOutputs;
    // Writes to an output fail once this many bytes have been written.
    std::optional<Fault> writeFault;
    // The number of recordings that may be open at once: an open past it fails with "Too many
    // open files", and each open tells how many more may be opened after it.
    std::optional<std::size_t> openLimit;

    // The names that recordings were opened by, in order.
    std::vector<std::string> openedRecordings;
    // The reads made of open recordings, all together.
    std::size_t recordingReads() const { return recordingReads_; }
    // The recordings open now.
    std::size_t openInputs() const { return open_.size(); }
    // Set when a playlist was read again after it had reported its end.
    bool readAfterEnd = false;
    // The targets of the outputs committed durably (data and directory flushed), in order.
    std::vector<std::string> durableCommits;

    std::unique_ptr<os::InputStream> openStream(const std::string& name) override {
        return std::make_unique<Stream>(*this, name, open(name)->bytes);
    }

    // Standard input holds standardInput; unset, it is closed.
    std::unique_ptr<os::InputStream> openStandardInput() override {
        standardInputOpened = true;
        if (!standardInput)
            throw os::IoError("Bad file descriptor");
        return std::make_unique<Stream>(*this, std::nullopt,
                                        std::make_shared<const Bytes>(*standardInput));
    }

    os::InputFile openRead(const std::string& name) override {
        openedRecordings.push_back(name);
        if (openLimit && open_.size() >= *openLimit) {
            runHook(name);
            throw os::TooManyOpenFiles("Too many open files");
        }
        if (!files_.contains(name) && anyOtherRecording) {
            runHook(name);
            return openNode(
                std::make_shared<Node>(Node{std::make_shared<const Bytes>(*anyOtherRecording)}));
        }
        return openNode(open(name));
    }

    std::size_t readAt(os::FileHandle file, std::uint64_t offset, void* buffer,
                       std::size_t count) override {
        ++recordingReads_;
        const Bytes& bytes = *open_.at(file).node->bytes;
        if (offset >= bytes.size())
            return 0;
        const std::size_t n =
            std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    }

    os::FileIdentity currentIdentity(os::FileHandle file) override {
        return open_.at(file).node->identity();
    }

    void close(os::FileHandle file) noexcept override { open_.erase(file); }

    std::unique_ptr<os::OutputFile> createOutput(const std::string& target) override {
        if (createFault)
            throw os::IoError(*createFault);
        return std::make_unique<Output>(*this, target);
    }

    void checkOutput(const std::string& target) override {
        checkedOutputs.push_back(target);
        if (createFault)
            throw os::IoError(*createFault);
    }

    std::unique_ptr<os::OutputFile> openStandardOutput() override {
        if (standardOutputIsTerminal)
            throw os::standardOutputIsTerminal();
        return std::make_unique<StandardOutput>(*this);
    }

    std::optional<os::FileIdentity> identityOf(const std::string& name) override {
        const auto found = files_.find(name);
        if (found == files_.end())
            return std::nullopt;
        return found->second->identity();
    }

private:
    // A file, which names point to.
    struct Node {
        std::shared_ptr<const Bytes> bytes;
        std::uint64_t index = 0;
        std::int64_t modified = 0;

        os::FileIdentity identity() const { return {1, index, bytes->size(), modified}; }
    };

    void runHook(const std::string& name) {
        if (const auto hook = beforeOpen.find(name); hook != beforeOpen.end())
            hook->second();
    }

    std::shared_ptr<const Node> open(const std::string& name) {
        runHook(name);
        const auto found = files_.find(name);
        if (found == files_.end())
            throw os::IoError("No such file or directory");
        return found->second;
    }

    class Stream : public os::InputStream {
    public:
        // A stream without a name (standard input) is no file that could be named.
        Stream(MemoryFileSystem& files, std::optional<std::string> name,
               std::shared_ptr<const Bytes> bytes)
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
            return name_ && name == *name_;
        }

    private:
        MemoryFileSystem& files_;
        std::optional<std::string> name_;
        std::shared_ptr<const Bytes> bytes_;
        std::size_t position_ = 0;
        bool ended_ = false;
    };

    // An open recording: the file it reads.
    struct OpenNode {
        std::shared_ptr<const Node> node;
    };

    // How many more recordings may be opened now.
    std::optional<std::uint64_t> handlesLeft() const {
        if (!openLimit)
            return std::nullopt;
        return open_.size() < *openLimit ? *openLimit - open_.size() : 0;
    }

    os::InputFile openNode(std::shared_ptr<const Node> node) {
        const os::FileHandle handle = nextHandle_++;
        const os::FileIdentity identity = node->identity();
        open_.emplace(handle, OpenNode{std::move(node)});
        return os::InputFile(*this, handle, identity, handlesLeft());
    }

    // Written under a temporary name beside the target, as the platforms do.
    class Output : public os::OutputFile {
    public:
        Output(MemoryFileSystem& files, std::string target)
            : os::OutputFile(files),
              files_(files),
              target_(std::move(target)),
              temporary_(target_ + ".brellix.tmp") {
            if (const auto found = files_.files_.find(target_); found != files_.files_.end())
                replaced_ = found->second->identity();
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
            // A rename over the target: a recording still open on the old file keeps reading it.
            files_.remove(temporary_);
            files_.replace(target_, written_);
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

    // Appends to standardOutput as it goes; writeFault applies here too.
    class StandardOutput : public os::OutputFile {
    public:
        explicit StandardOutput(MemoryFileSystem& files) : os::OutputFile(files), files_(files) {}

        void write(const void* buffer, std::size_t count) override {
            Bytes& out = files_.standardOutput;
            std::size_t n = count;
            if (files_.writeFault)
                n = std::min(
                    n, files_.writeFault->after - std::min(files_.writeFault->after, out.size()));
            if (files_.standardOutputReaderGoneAfter)
                n = std::min(n, *files_.standardOutputReaderGoneAfter -
                                    std::min(*files_.standardOutputReaderGoneAfter, out.size()));
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            out.insert(out.end(), bytes, bytes + n);
            if (n < count && files_.standardOutputReaderGoneAfter &&
                out.size() == *files_.standardOutputReaderGoneAfter)
                throw os::BrokenPipe("Broken pipe");
            if (n < count)
                throw os::writeError(files_.writeFault->text);
        }
        void commit() override {}
        std::optional<os::FileIdentity> replaced() const override { return std::nullopt; }

    private:
        MemoryFileSystem& files_;
    };

    std::map<std::string, std::shared_ptr<Node>> files_;
    // The recordings open now, by handle. Every one must be closed before the file system goes.
    std::map<os::FileHandle, OpenNode> open_;
    os::FileHandle nextHandle_ = 3;
    std::size_t recordingReads_ = 0;
    std::uint64_t lastIndex_ = 0;
    std::int64_t clock_ = 0;
};

// Keeps what is printed. With statusWidth set it is an interactive console: its status line is
// drawn and erased by os::StatusLine, as the platforms' consoles do.
class CapturingConsole : public os::Console {
public:
    explicit CapturingConsole(std::string lineEnd = "\n") : lineEnd_(std::move(lineEnd)) {}
    void write(std::string_view text) override {
        clearStatus();
        printed.append(text);
        screen.append(text);
    }
    std::string_view lineEnd() const override { return lineEnd_; }
    void writeToStandardError(std::string_view text) override {
        clearStatus();
        warnings.append(text);
        screen.append(text);
    }
    void warn(std::string_view text) override {
        clearStatus();
        const std::string line = "warning: " + std::string(text) + lineEnd_;
        warnings.append(line);
        screen.append(line);
    }
    std::size_t statusColumns() const override { return statusWidth; }
    void showStatus(std::string_view text) override {
        drawn.emplace_back(text);
        status_.show(text);
    }
    void clearStatus() override { status_.clear(); }
    void setInterruptedLine(std::string_view text) override { interruptedLine = text; }

    std::string printed;   // standard output
    std::string warnings;  // standard error (warnings and other lines), less the status line
    // Both streams as a terminal gets them, the status line's bytes included.
    std::string screen;
    // The width statusColumns() gives: 0 for a console whose standard error is a file or a pipe.
    std::size_t statusWidth = 0;
    // Each status line drawn, in order.
    std::vector<std::string> drawn;
    // What an interruption would write now.
    std::string interruptedLine;

private:
    std::string lineEnd_;
    os::StatusLine status_{[this](std::string_view bytes) {
        screen.append(bytes);
        return true;
    }};
};

}  // namespace support
