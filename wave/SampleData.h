// The sample bytes of a recording, held as a list of byte ranges of source files or of buffers in
// memory, and the table of those sources. A playlist of a million entries keeps a range and a
// table entry of a few dozen bytes per entry: no object, name or descriptor record of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/FileSystem.h"

namespace wave {

// A file that samples are read from: its name and what it looked like when its header was read.
struct SourceFile {
    std::string name;
    os::FileIdentity identity;
};

// The files and buffers that a recording's ranges are read from, numbered 0, 1, 2, ... in the
// order they were added. A file is kept as its name and identity, coded against the file before
// it (the part of the name that differs, the identity's fields as differences), with a fresh
// start every few entries so that any one is found quickly; and, while descriptors last, it is
// held open from the reading of its header until its samples are copied (os::HeldFiles). Entries
// never change once added, so a table is shared by the copies of a recording and joins add to it;
// only a held file is ever closed, once the output is written, so that the output may replace it
// (Windows refuses to replace a file that is open without delete sharing).
class SourceTable {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::uint32_t blockSize = 32;

    std::uint32_t size() const { return count_; }
    std::uint32_t addFile(std::string_view name, const os::FileIdentity& identity);
    // The buffer added last is not added again: its entry is given.
    std::uint32_t addBuffer(std::shared_ptr<const Bytes> bytes);
    // The buffer of an entry; null for a file.
    const std::shared_ptr<const Bytes>& buffer(std::uint32_t entry) const;

    // Holds file open as the file of entry, until closeHeld or the end of the table.
    void hold(std::uint32_t entry, std::unique_ptr<os::RandomAccessFile> file);
    // The file held open for entry, which stays held; null when none is. Valid until the next
    // heldFile or closeHeld on this table.
    os::RandomAccessFile* heldFile(std::uint32_t entry) { return held_.find(entry); }
    void closeHeld(std::uint32_t entry) { held_.close(entry); }

    // Adds entry of from as a new entry of this table, with its held file: taken from from when
    // take is set (nothing else may read from from then), else a second descriptor of it, where
    // one is to be had without taking one of the last few.
    std::uint32_t addFrom(SourceTable& from, std::uint32_t entry, bool take);

    // Reads the names and identities of the table's files; fastest in the order of the entries.
    class Reader {
    public:
        explicit Reader(const SourceTable& table) : table_(table) {}
        // The file of entry, which must be a file. Valid until the next call.
        const SourceFile& file(std::uint32_t entry);

    private:
        const SourceTable& table_;
        std::uint32_t next_ = 0;  // the entry whose record starts at position_
        std::size_t position_ = 0;
        std::optional<std::uint32_t> decoded_;  // the file entry that file_ holds
        SourceFile file_;                       // the last file decoded before next_ in its block
    };

private:
    // Starts a new record; returns its number.
    std::uint32_t startRecord();

    std::vector<std::uint8_t> records_;     // one record per entry, in order
    std::vector<std::size_t> blockStarts_;  // where entries 0, blockSize, 2 blockSize... start
    std::vector<std::shared_ptr<const Bytes>> buffers_;
    std::vector<std::uint32_t> bufferEntries_;  // the entry of each buffer, ascending
    os::HeldFiles held_;
    std::uint32_t count_ = 0;
    SourceFile last_;  // the last file added in the current block, which the next is coded against
};

class SampleData {
public:
    // Which entry of a recording's source table a range reads; null for a range of a buffer.
    class SourceRef {
    public:
        constexpr SourceRef(std::nullptr_t = nullptr) {}
        constexpr explicit SourceRef(std::uint32_t entry) : entry_(entry + 1) {}
        explicit operator bool() const { return entry_ != 0; }
        std::uint32_t entry() const { return entry_ - 1; }
        bool operator==(const SourceRef&) const = default;

    private:
        std::uint32_t entry_ = 0;
    };

    // A stretch of bytes: of an entry of the source table (file), or of a buffer in memory
    // (bytes).
    struct Range {
        SourceRef file;                                          // set for a file range
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // set for a memory range
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    // A stretch of one source as it is stored: 24 bytes.
    struct Piece {
        std::uint32_t source = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    // The ranges that the writer copies, in order: the pieces of a SampleData, or ranges of a
    // recording's table and of buffers kept apart (a bext or iXML chunk). Each is given as a Range.
    class RangeList {
    public:
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Range;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Range;

            Iterator(const RangeList* list, std::size_t index) : list_(list), index_(index) {}
            Range operator*() const { return list_->at(index_); }
            Iterator& operator++() {
                ++index_;
                return *this;
            }
            bool operator==(const Iterator& other) const { return index_ == other.index_; }

        private:
            const RangeList* list_;
            std::size_t index_;
        };

        RangeList() = default;
        RangeList(std::span<const Piece> pieces, SourceTable* table)
            : pieces_(pieces), table_(table) {}
        // File ranges name entries of table.
        RangeList(std::span<const Range> ranges, SourceTable* table)
            : ranges_(ranges), table_(table) {}

        std::size_t size() const { return ranges_.empty() ? pieces_.size() : ranges_.size(); }
        bool empty() const { return size() == 0; }
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size()}; }
        Range at(std::size_t index) const;
        // The table that file ranges name entries of.
        SourceTable* sources() const { return table_; }

    private:
        std::span<const Piece> pieces_;
        std::span<const Range> ranges_;
        SourceTable* table_ = nullptr;
    };

    std::uint64_t size() const { return size_; }
    RangeList ranges() const { return {pieces_, sources_.get()}; }
    // The table that file ranges name entries of; null while there are no sources.
    SourceTable* sources() const { return sources_.get(); }

    // Adds a file to the table and returns a range of it, with no bytes yet.
    Range addFile(std::string_view name, const os::FileIdentity& identity);
    // Holds file open as the file of a range's entry.
    void hold(const Range& range, std::unique_ptr<os::RandomAccessFile> file);

    // Appends a memory range, or a file range of this table. A range that continues the last one
    // in the same source is merged into it.
    void append(const Range& range);
    // Appends other's ranges, adding their sources to this table. The rvalue form takes other's
    // held files where nothing else shares its table; other keeps its ranges.
    void append(const SampleData& other);
    void append(SampleData&& other);
    // Keeps the first size bytes.
    void truncate(std::uint64_t size);

private:
    void appendPiece(const Piece& piece);
    void appendFrom(const SampleData& other, bool take);
    SourceTable& table();

    std::shared_ptr<SourceTable> sources_;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

}  // namespace wave
