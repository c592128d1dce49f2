/*
 * Packs the files, buffers and silences that samples come from into one stream of variable-length
 * records, and keeps recordings as ranges over them. Adding a source appends a record coded
 * against last_; a Reader replays records from the start of a block, so both sides must reset and
 * update their state at the same points. Buffers and silences are looked up in sorted side lists,
 * and their records only keep the numbering in step. Reading a file range goes through a Reader to
 * openToCopy, which compares identities before bytes are taken. SampleData joins recordings by
 * adding one table's sources to another, open handles included.
 */
#include "wave/SampleData.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "os/ConsoleText.h"

namespace wave {

namespace {

// Numbers are coded in 7-bit groups, least significant first, the top bit set on all but the last.
void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
    // Ten groups of 7 bits are enough for 64 bits. 300, for example, becomes 0xAC 0x02: its low
    // seven bits, 0x2C, with the top bit set, then 300 >> 7 = 2.
    std::uint8_t coded[10];
    std::size_t length = 0;
    while (value >= 0x80) {
        coded[length++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    coded[length++] = static_cast<std::uint8_t>(value);
    out.insert(out.end(), coded, coded + length);
}

// Leaves position on the byte after the number. Only a clear top bit ends a number, so position
// must be at the start of one that putNumber wrote.
std::uint64_t takeNumber(const std::vector<std::uint8_t>& in, std::size_t& position) {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = in[position++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

// A difference, wrapping, with small negative ones coded as small numbers too.
void putDifference(std::vector<std::uint8_t>& out, std::uint64_t now, std::uint64_t before) {
    // The sign moves to the lowest bit: +1 is coded as 2, -1 as 1 and -2 as 3, one byte each,
    // where -1 as a plain 64-bit number would take ten. As the subtraction wraps, takeDifference
    // gets back any pair of values exactly.
    const std::uint64_t difference = now - before;
    putNumber(out, (difference << 1) ^ (0 - (difference >> 63)));
}

std::uint64_t takeDifference(const std::vector<std::uint8_t>& in, std::size_t& position,
                             std::uint64_t before) {
    const std::uint64_t coded = takeNumber(in, position);
    return before + ((coded >> 1) ^ (0 - (coded & 1)));
}

std::uint64_t bits(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}

}  // namespace

bool leavesReserve(const os::InputFile& file) {
    const std::optional<std::uint64_t> left = file.handlesLeft();
    // No count from handlesLeft is taken as enough left.
    return !left || *left >= descriptorReserve;
}

os::InputFile openInput(os::FileSystem& files, const std::string& name) {
    try {
        return files.openRead(name);
    } catch (const os::WrongKind& error) {
        throw os::WrongKind(std::string(error.what()) + ", not a WAV file");
    }
}

os::IoError cannotRead(const std::string& name, const std::exception& reason) {
    return os::IoError("cannot read " + os::escapedText(name) + ": " + reason.what());
}

SourceTable::~SourceTable() {
    // files_ is set wherever a handle is held: hold accepts only a file of files_, and addFrom
    // goes through addFile, which sets it.
    for (const os::FileHandle file : held_) {
        if (file != os::noFileHandle)
            files_->close(file);
    }
}

// A record: a number that says what follows, twice the buffer's number plus one for a buffer,
// twice the length of the name that the file shares with the file before it for a file; for a
// file then the length of the rest of its name, that rest, and its identity's device, index, size
// and modification time as differences from the file before it. The first record of each block
// is coded against an empty name and a zero identity.
std::uint32_t SourceTable::startRecord() {
    // The last number given out is 0xFFFFFFFE, so neither count_ nor the source + 1 in addFrom
    // wraps.
    if (count_ == std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    // Sources 0, 32, 64 and so on open a block. The caller must append exactly one record after
    // this, and Reader::decode clears its own state at the same numbers.
    if (count_ % blockSize == 0) {
        blockStarts_.push_back(records_.size());
        last_.name.clear();
        last_.identity = {};
    }
    return count_++;
}

void SourceTable::useFileSystem(os::FileSystem& files) {
    if (files_ != nullptr && files_ != &files)
        throw std::logic_error("a source table's files are of one file system");
    files_ = &files;
}

std::uint32_t SourceTable::addFile(os::FileSystem& files, std::string_view name,
                                   const os::FileIdentity& identity) {
    useFileSystem(files);
    // Must come before the names are compared, because it clears last_ at the start of a block.
    const std::uint32_t source = startRecord();
    // After "a/02.wav", the name "a/01.wav" shares 3 bytes: the head is 6, the rest has length 5,
    // and only "1.wav" is stored.
    const std::size_t shared = static_cast<std::size_t>(
        std::mismatch(name.begin(), name.end(), last_.name.begin(), last_.name.end()).first -
        name.begin());
    putNumber(records_, std::uint64_t{shared} << 1);
    putNumber(records_, name.size() - shared);
    records_.insert(records_.end(), name.begin() + static_cast<std::ptrdiff_t>(shared), name.end());
    const os::FileIdentity& before = last_.identity;
    putDifference(records_, identity.device, before.device);
    putDifference(records_, identity.index, before.index);
    putDifference(records_, identity.size, before.size);
    putDifference(records_, bits(identity.modified), bits(before.modified));
    last_.name.assign(name);
    last_.identity = identity;
    return source;
}

std::uint32_t SourceTable::addBuffer(std::shared_ptr<const Bytes> bytes) {
    if (!buffers_.empty() && buffers_.back() == bytes)
        return bufferSources_.back();
    const std::uint32_t source = startRecord();
    // The reader needs only the odd head, to skip the record; buffer() finds the bytes through
    // bufferSources_.
    putNumber(records_, (std::uint64_t{buffers_.size()} << 1) | 1);
    buffers_.push_back(std::move(bytes));
    bufferSources_.push_back(source);
    return source;
}

std::uint32_t SourceTable::addSilence(std::uint8_t code) {
    if (!silences_.empty() && silences_.back().code == code)
        return silences_.back().source;
    const std::uint32_t source = startRecord();
    // Coded as a buffer is: a record the reader of files passes over.
    putNumber(records_, 1);
    silences_.push_back(Silence{source, code});
    return source;
}

std::optional<std::uint8_t> SourceTable::silence(std::uint32_t source) const {
    const auto found = std::lower_bound(
        silences_.begin(), silences_.end(), source,
        [](const Silence& silence, std::uint32_t value) { return silence.source < value; });
    if (found == silences_.end() || found->source != source)
        return std::nullopt;
    return found->code;
}

const std::shared_ptr<const SourceTable::Bytes>& SourceTable::buffer(std::uint32_t source) const {
    static const std::shared_ptr<const Bytes> none;
    // Source numbers only rise, so the list is sorted by the order of adding. The reference
    // returned points into buffers_ and may not outlast a later addBuffer, which can move the
    // elements.
    const auto found = std::lower_bound(bufferSources_.begin(), bufferSources_.end(), source);
    if (found == bufferSources_.end() || *found != source)
        return none;
    return buffers_[static_cast<std::size_t>(found - bufferSources_.begin())];
}

void SourceTable::hold(std::uint32_t source, os::InputFile file) {
    if (&file.fileSystem() != files_ || buffer(source) || silence(source))
        throw std::logic_error("a file held for a source that is no file of its own");
    // A handle already held for this source is closed first, or overwriting its slot would leak
    // it.
    closeHeld(source);
    if (held_.size() <= source)
        held_.resize(std::size_t{source} + 1, os::noFileHandle);
    held_[source] = std::move(file).release();
}

bool SourceTable::holds(std::uint32_t source) const {
    return source < held_.size() && held_[source] != os::noFileHandle;
}

void SourceTable::closeHeld(std::uint32_t source) {
    // The slot is emptied before the close, so the destructor cannot close the same handle again.
    if (holds(source))
        files_->close(std::exchange(held_[source], os::noFileHandle));
}

std::uint32_t SourceTable::addFrom(SourceTable& from, std::uint32_t source) {
    if (const std::shared_ptr<const Bytes>& bytes = from.buffer(source))
        return addBuffer(bytes);
    if (const std::optional<std::uint8_t> code = from.silence(source))
        return addSilence(*code);
    // By here source is neither buffer nor silence, so it is a file; that is why last_ describes
    // it when it is the newest source of from.
    const auto add = [&](const SourceFile& file) {
        return addFile(*from.files_, file.name, file.identity);
    };
    // The last file added is at hand as it is (a recording just loaded has only that one).
    const std::uint32_t added =
        source + 1 == from.count_ ? add(from.last_) : Reader(from).withFile(source, add);
    if (!from.holds(source))
        return added;
    // Grown before the handle moves: if the resize throws, from still owns the handle. addFile has
    // already refused a from of another file system, so files_ is the right one to close it.
    held_.resize(std::max<std::size_t>(held_.size(), std::size_t{added} + 1), os::noFileHandle);
    held_[added] = std::exchange(from.held_[source], os::noFileHandle);
    return added;
}

SourceTable::CopySource SourceTable::openToCopy(std::uint32_t source, const SourceFile& file) {
    CopySource copy;
    os::FileIdentity now;
    try {
        if (holds(source)) {
            // Only the handle's value is copied: the table still owns it, so copy is usable only
            // until closeHeld. A reopened file belongs to copy itself.
            copy.held_ = held_[source];
            now = files_->currentIdentity(copy.held_);
        } else {
            copy.reopened_.emplace(openInput(*files_, file.name));
            now = copy.reopened_->identity();
        }
    } catch (const os::IoError& error) {
        throw cannotRead(file.name, error);
    }
    // Placed after the try block, so that this error is not caught there and reworded by
    // cannotRead.
    if (now != file.identity)
        throw os::IoError(os::escapedText(file.name) + " changed after it was read");
    return copy;
}

void SourceTable::read(const SourceRange& range, std::uint8_t* into, Reader& reader) {
    const auto count = static_cast<std::size_t>(range.length);
    if (const std::shared_ptr<const Bytes>& bytes = buffer(range.source)) {
        // The offset is checked first so that the subtraction cannot wrap, and nothing is added
        // that could overflow.
        if (range.offset > bytes->size() || bytes->size() - range.offset < count)
            throw std::logic_error("a range past the end of its buffer");
        std::copy_n(bytes->data() + range.offset, count, into);
        return;
    }
    // A silence source ends in decode's logic_error, so callers must handle silence themselves.
    reader.withFile(range.source, [&](const SourceFile& file) {
        const CopySource source = openToCopy(range.source, file);
        // readAt may give fewer bytes than asked, so it is called until count is reached; a result
        // of 0 must end the loop or it would never finish.
        for (std::size_t done = 0; done < count;) {
            std::size_t got = 0;
            try {
                got =
                    files_->readAt(source.handle(), range.offset + done, into + done, count - done);
            } catch (const os::IoError& error) {
                throw cannotRead(file.name, error);
            }
            if (got == 0)
                throw cannotRead(file.name, os::SourceError("the file ended early"));
            done += got;
        }
    });
}

const SourceFile& SourceTable::Reader::decode(std::uint32_t source) {
    if (decoded_ == source)
        return file_;
    const std::uint32_t block = source / blockSize;
    // Going on from next_ works only forwards within a block. Source 70 on a new reader starts at
    // 64 and decodes up to 70; 75 then goes on from 71, but 68 starts at 64 again.
    if (source < next_ || block != next_ / blockSize) {
        next_ = block * blockSize;
        position_ = table_.blockStarts_[block];
    }
    const std::vector<std::uint8_t>& records = table_.records_;
    for (; next_ <= source; ++next_) {
        // Mirrors startRecord. decoded_ is reset too, because file_ no longer holds the file it
        // names.
        if (next_ % blockSize == 0) {
            file_.name.clear();
            file_.identity = {};
            decoded_.reset();
        }
        const std::uint64_t head = takeNumber(records, position_);
        // Silence is skipped here as well. file_ stays as it is, since the next file is coded
        // against the last file, not the last source.
        if ((head & 1) != 0)
            continue;  // a buffer
        const std::size_t shared = static_cast<std::size_t>(head >> 1);
        const std::size_t rest = static_cast<std::size_t>(takeNumber(records, position_));
        // Cuts the previous name down to the shared part, so file_ must still hold the file before
        // this one.
        file_.name.resize(shared);
        file_.name.append(reinterpret_cast<const char*>(records.data() + position_), rest);
        position_ += rest;
        os::FileIdentity& identity = file_.identity;
        identity.device = takeDifference(records, position_, identity.device);
        identity.index = takeDifference(records, position_, identity.index);
        identity.size = takeDifference(records, position_, identity.size);
        identity.modified =
            static_cast<std::int64_t>(takeDifference(records, position_, bits(identity.modified)));
        decoded_ = next_;
    }
    // The record of source was a buffer or silence, so decoded_ is empty or names an earlier file.
    if (decoded_ != source)
        throw std::logic_error("source " + std::to_string(source) + " is no file");
    return file_;
}

SourceTable& SampleData::table() {
    if (!sources_)
        sources_ = std::make_shared<SourceTable>();
    return *sources_;
}

void SampleData::append(const SourceRange& range) {
    if (range.length == 0)
        return;
    size_ += range.length;
    if (!ranges_.empty()) {
        SourceRange& last = ranges_.back();
        // Offset 44 with length 100 followed by offset 144 with length 50 becomes one range of
        // length 150.
        if (last.source == range.source && last.offset + last.length == range.offset) {
            last.length += range.length;
            return;
        }
    }
    ranges_.push_back(range);
}

void SampleData::append(SampleData&& other) {
    if (other.ranges_.empty())
        return;
    // With no table yet, other's is shared, so its source numbers hold here unchanged and the
    // ranges are simply copied.
    if (!sources_)
        sources_ = other.sources_;
    if (sources_ == other.sources_) {
        ranges_.reserve(ranges_.size() + other.ranges_.size());
        for (const SourceRange& range : other.ranges_) append(range);
        return;
    }
    // Each of other's sources becomes one source of this table, however many ranges read it.
    SourceTable& mine = table();
    SourceTable& theirs = *other.sources_;
    if (other.ranges_.size() == 1) {
        const SourceRange& range = other.ranges_.front();
        append(SourceRange{mine.addFrom(theirs, range.source), range.offset, range.length});
        return;
    }
    // Maps their source numbers to ours. Ranges of sources 0, 1, 0 add two sources; without the
    // map, source 0 could be added twice, the second time without its held handle.
    std::unordered_map<std::uint32_t, std::uint32_t> added;
    for (const SourceRange& range : other.ranges_) {
        auto [found, isNew] = added.try_emplace(range.source, 0);
        if (isNew)
            found->second = mine.addFrom(theirs, range.source);
        append(SourceRange{found->second, range.offset, range.length});
    }
}

void SampleData::truncate(std::uint64_t size) {
    // size_ is the sum of the lengths, so ranges_ is not empty while the loop runs. Lengths 100
    // and 50 cut to 90: the 50 is dropped whole, then the 100 becomes 90.
    while (size_ > size) {
        SourceRange& last = ranges_.back();
        const std::uint64_t excess = size_ - size;
        if (last.length > excess) {
            last.length -= excess;
            size_ = size;
        } else {
            size_ -= last.length;
            ranges_.pop_back();
        }
    }
}

}  // namespace wave

namespace wave {

void SampleData::dropFront(std::uint64_t size) {
    std::size_t whole = 0;
    // Whole ranges are counted first and erased together. Dropping 120 from lengths 100 and 50
    // removes the first, then moves the second's offset on by 20 and leaves it 30.
    while (whole < ranges_.size() && ranges_[whole].length <= size) {
        size -= ranges_[whole].length;
        size_ -= ranges_[whole].length;
        ++whole;
    }
    ranges_.erase(ranges_.begin(), ranges_.begin() + static_cast<std::ptrdiff_t>(whole));
    if (!ranges_.empty() && size > 0) {
        ranges_.front().offset += size;
        ranges_.front().length -= size;
        size_ -= size;
    }
}

}  // namespace wave
