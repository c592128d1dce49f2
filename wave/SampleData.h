// The sample bytes of a recording, held as a list of byte ranges of source files or of buffers in
// memory, and the table of those sources. A playlist of a million entries keeps a range and a
// table source of a few dozen bytes per source: no object, name or descriptor record of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "wave/Records.h"

namespace wave {

// Descriptors (handles) a run keeps free for what it must still open while recordings are held
// open from load to copy: the output's temporary file, a recording opened again to be copied,
// and the like.
inline constexpr unsigned descriptorReserve = 16;

// Whether file, once held open, leaves descriptorReserve more that the process may open.
bool leavesReserve(const os::InputFile& file);

// Opens name to read a recording from it. A directory, FIFO or device is refused as no WAV file
// ("is a directory, not a WAV file"); any other failure passes through.
os::InputFile openInput(os::FileSystem& files, const std::string& name);

// The failure to read name for a copy, with the reason.
os::IoError cannotRead(const std::string& name, const std::exception& reason);

// A file that samples are read from: its name and what it looked like when its header was read.
struct SourceFile {
    std::string name;
    os::FileIdentity identity;
};

// The files and buffers that a recording's ranges are read from, numbered 0, 1, 2, ... in the
// order they were added. A file is kept as its name and identity, coded against the file before
// it (the part of the name that differs, the identity's fields as differences), with a fresh
// start every few sources so that any one is found quickly; and, while descriptors last, it is
// held open from the reading of its header until its samples are copied, as its handle alone.
// Sources never change once added, so a table is shared by the copies of a recording and joins
// add to it; only a held file is ever closed, once the output is written, so that the output may
// replace it (Windows refuses to replace a file that is open without delete sharing). Every file
// of a table is of one file system, through which held files are closed and the others opened
// again.
class SourceTable {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::uint32_t blockSize = 32;

    SourceTable() = default;
    SourceTable(const SourceTable&) = delete;
    SourceTable& operator=(const SourceTable&) = delete;
    // Closes the files still held.
    ~SourceTable();

    std::uint32_t size() const { return count_; }
    // Adds a file of files by its name and what it was when its header was read.
    std::uint32_t addFile(os::FileSystem& files, std::string_view name,
                          const os::FileIdentity& identity);
    // The buffer added last is not added again: its source is given.
    std::uint32_t addBuffer(std::shared_ptr<const Bytes> bytes);
    // The buffer of an source; null for a file or silence.
    const std::shared_ptr<const Bytes>& buffer(std::uint32_t source) const;
    // A source of silence: every byte of it, at any offset and of any length, is code. The
    // silence added last with the same code is not added again: its source is given.
    std::uint32_t addSilence(std::uint8_t code);
    // The code of a silence source; none for a file or buffer.
    std::optional<std::uint8_t> silence(std::uint32_t source) const;

    // Holds file open as the file of source until closeHeld or the end of the table.
    void hold(std::uint32_t source, os::InputFile file);
    bool holds(std::uint32_t source) const;
    void closeHeld(std::uint32_t source);

    // Adds source of from as a new source of this table, with its held file, which from holds no
    // longer (from opens that file again by its name to copy it).
    std::uint32_t addFrom(SourceTable& from, std::uint32_t source);

    // Reads the names and identities of the table's files; fastest in the order of the sources.
    class Reader {
    public:
        explicit Reader(const SourceTable& table) : table_(table) {}
        // Calls use with the file of source, which must be a file, and returns what use returns.
        template <typename Use>
        decltype(auto) withFile(std::uint32_t source, Use&& use) {
            return std::forward<Use>(use)(std::as_const(decode(source)));
        }

    private:
        // Decodes the file of source into file_.
        const SourceFile& decode(std::uint32_t source);

        const SourceTable& table_;
        std::uint32_t next_ = 0;  // the source whose record starts at position_
        std::size_t position_ = 0;
        std::optional<std::uint32_t> decoded_;  // the file source that file_ holds
        SourceFile file_;                       // the last file decoded before next_ in its block
    };

    // A file source's file open to be copied from, and still the file whose header was read.
    class CopySource {
    public:
        os::FileHandle handle() const { return reopened_ ? reopened_->handle() : held_; }

    private:
        friend class SourceTable;
        os::FileHandle held_ = os::noFileHandle;
        std::optional<os::InputFile> reopened_;  // when it was not held
    };
    // The file of source (file, as a reader gives it) to copy from: the one held open since its
    // header was read, which must still have the size and modification time it had; else the file
    // opened again by its name, which must still be the same file as well. Raises os::IoError:
    // "NAME changed after it was read", or cannotRead.
    CopySource openToCopy(std::uint32_t source, const SourceFile& file);

    // Reads range (of an source of this table) into into, which holds range.length bytes: from a
    // buffer, or from a file (found by reader, a reader of this table) while it is still the file
    // whose header was read, as openToCopy finds it. Raises os::IoError as openToCopy does, or
    // cannotRead where the file holds fewer bytes.
    void read(const SourceRange& range, std::uint8_t* into, Reader& reader);

private:
    // Starts a new record; returns its number.
    std::uint32_t startRecord();
    void useFileSystem(os::FileSystem& files);

    std::vector<std::uint8_t> records_;     // one record per source, in order
    std::vector<std::size_t> blockStarts_;  // where sources 0, blockSize, 2 blockSize... start
    std::vector<std::shared_ptr<const Bytes>> buffers_;
    std::vector<std::uint32_t> bufferSources_;  // the source of each buffer, ascending
    struct Silence {
        std::uint32_t source;
        std::uint8_t code;
    };
    std::vector<Silence> silences_;     // ascending by source
    os::FileSystem* files_ = nullptr;   // the file system of the table's files
    std::vector<os::FileHandle> held_;  // by source, up to the last held; noFileHandle where none
    std::uint32_t count_ = 0;
    SourceFile last_;  // the last file added in the current block, which the next is coded against
};

class SampleData {
public:
    std::uint64_t size() const { return size_; }
    // The ranges in order, each of an source of sources().
    std::span<const SourceRange> ranges() const { return ranges_; }
    // The table that the ranges name sources of; null while there are no sources.
    SourceTable* sources() const { return sources_.get(); }
    // The table, made empty where there is none yet.
    SourceTable& table();

    // Appends a range of an source of this table. A range that continues the last one in the same
    // source is merged into it.
    void append(const SourceRange& range);
    // Appends other's ranges (other is not this), adding their sources to this table with their
    // held files; other keeps its ranges.
    void append(SampleData&& other);
    // Keeps the first size bytes.
    void truncate(std::uint64_t size);
    // Leaves out the first size bytes (all of them when there are fewer).
    void dropFront(std::uint64_t size);

private:
    std::shared_ptr<SourceTable> sources_;
    std::vector<SourceRange> ranges_;
    std::uint64_t size_ = 0;
};

}  // namespace wave
