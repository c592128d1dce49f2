// The sample ranges of a recording and the table of the files they are read from: what is put in
// comes back, in any order of reading, and held files go where the ranges go.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/WavBuilder.h"
#include "wave/SampleData.h"

namespace {

using support::Bytes;
using wave::SampleData;
using wave::SourceTable;

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// One entry of a table: a file or, when bytes is set, a buffer.
struct Entry {
    std::string name;
    os::FileIdentity identity;
    std::shared_ptr<const Bytes> bytes;
};

// Files whose names share long beginnings, as a playlist of one folder has them, and others
// that share nothing; identities whose fields rise, fall, wrap and stay; buffers among them.
std::vector<Entry> mixedEntries() {
    std::vector<Entry> entries;
    const std::string folder = "/home/rec/" + std::string(300, 'x') + "/take";
    constexpr int block = static_cast<int>(SourceTable::blockSize);
    for (int i = 0; i < 2 * block + 8; ++i) {
        Entry entry;
        entry.name = folder + std::to_string(1000 + i * 7) + ".wav";
        entry.identity = {static_cast<std::uint64_t>(i / 9), 5000000 + std::uint64_t(i) * 3, 4140,
                          1700000000123456789 + std::int64_t{i} * 65432};
        entries.push_back(entry);
    }
    entries[3].name = "";
    entries[5].name = "a";
    entries[6].name = "b.wav";  // shares nothing with the entry before
    entries[9].identity = {top, top, top, std::numeric_limits<std::int64_t>::min()};
    entries[10].identity = {0, 0, 0, std::numeric_limits<std::int64_t>::max()};
    entries[11].identity = {};
    entries[17].name = entries[16].name;  // the same name twice
    // Buffers where blocks of entries end and start, so that blocks start with files and buffers.
    for (const int at : {0, block - 1, block, 2 * block + 1})
        entries[static_cast<std::size_t>(at)].bytes = std::make_shared<const Bytes>(at, 1);
    return entries;
}

std::uint32_t add(SourceTable& table, const Entry& entry) {
    return entry.bytes ? table.addBuffer(entry.bytes) : table.addFile(entry.name, entry.identity);
}

void expectEntry(SourceTable::Reader& reader, const SourceTable& table,
                 const std::vector<Entry>& entries, std::uint32_t at) {
    SCOPED_TRACE(testing::Message() << "entry " << at);
    const Entry& entry = entries[at];
    EXPECT_EQ(table.buffer(at), entry.bytes);
    if (entry.bytes)
        return;
    const wave::SourceFile& file = reader.file(at);
    EXPECT_EQ(file.name, entry.name);
    EXPECT_EQ(file.identity, entry.identity);
}

TEST(SourceTable, GivesBackEveryEntryInAnyOrderOfReading) {
    const std::vector<Entry> entries = mixedEntries();
    SourceTable table;
    for (std::uint32_t i = 0; i < entries.size(); ++i) ASSERT_EQ(add(table, entries[i]), i);
    ASSERT_EQ(table.size(), entries.size());

    const auto count = static_cast<std::uint32_t>(entries.size());
    std::vector<std::vector<std::uint32_t>> orders(3);
    for (std::uint32_t i = 0; i < count; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(count - 1 - i);
        orders[2].push_back((i * 17 + 5) % count);  // jumps both ways, across blocks
    }
    orders[2].insert(orders[2].begin() + 7, orders[2][6]);  // the same entry twice running
    for (const auto& order : orders) {
        SourceTable::Reader reader(table);
        for (const std::uint32_t at : order) expectEntry(reader, table, entries, at);
    }
}

TEST(SourceTable, TheLastBufferAddedIsNotAddedAgain) {
    SourceTable table;
    const auto bytes = std::make_shared<const Bytes>(8, 2);
    const auto other = std::make_shared<const Bytes>(8, 2);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addFile("a.wav", {}), 1u);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addBuffer(other), 2u) << "equal bytes, another buffer";
    EXPECT_EQ(table.addBuffer(bytes), 3u);
    EXPECT_EQ(table.size(), 4u);
}

// A file that a test can hold: it counts how many of it are open, and gives a second one (a
// duplicate) only while allowed.
class CountedFile : public os::RandomAccessFile {
public:
    CountedFile(std::shared_ptr<int> open, int id, bool duplicable, bool scarce = false)
        : open_(std::move(open)), id_(id), duplicable_(duplicable), scarce_(scarce) {
        ++*open_;
    }
    ~CountedFile() override { --*open_; }

    std::size_t readAt(std::uint64_t, void*, std::size_t) override { return 0; }
    os::FileIdentity identity() const override { return {1, static_cast<std::uint64_t>(id_)}; }
    os::FileIdentity currentIdentity() const override { return identity(); }
    bool scarce() const override { return scarce_; }
    std::unique_ptr<os::RandomAccessFile> duplicate() const override {
        if (!duplicable_)
            return nullptr;
        return std::make_unique<CountedFile>(open_, id_, true, duplicatesScarce);
    }

    int id() const { return id_; }
    bool duplicatesScarce = false;

private:
    std::shared_ptr<int> open_;
    int id_;
    bool duplicable_;
    bool scarce_;
};

int heldId(SourceTable& table, std::uint32_t entry) {
    const auto* file = dynamic_cast<const CountedFile*>(table.heldFile(entry));
    return file ? file->id() : -1;
}

// Data of two files of its own table, both held: the first gives two ranges.
SampleData twoHeldFiles(const std::shared_ptr<int>& open, bool duplicable) {
    SampleData data;
    for (const auto& [id, name] : {std::pair{7, "f7.wav"}, std::pair{8, "f8.wav"}}) {
        const SampleData::Range file = data.addFile(name, {1, 0});
        data.hold(file, std::make_unique<CountedFile>(open, id, duplicable));
        data.append(SampleData::Range{file.file, nullptr, 44, 100});
        if (id == 7)
            data.append(SampleData::Range{file.file, nullptr, 400, 10});
    }
    return data;
}

// Appending another recording's ranges adds each of its files once to this table; an rvalue
// whose table nothing else shares hands its held files on, any other keeps them and this one
// holds a second descriptor where one is to be had.
TEST(SampleData, AppendedRangesBringTheirFilesAndHeldFilesAlong) {
    struct Case {
        const char* name;
        bool rvalue;
        bool duplicable;
        bool duplicatesScarce;
        int openAfter;  // files open after the append, while both recordings live
        bool thisHolds;
    };
    for (const Case& c :
         {Case{"rvalue", true, true, false, 2, true}, Case{"copy", false, true, false, 4, true},
          Case{"copyWithoutDuplicates", false, false, false, 2, false},
          Case{"copyWithDuplicatesScarce", false, true, true, 2, false}}) {
        SCOPED_TRACE(c.name);
        const auto open = std::make_shared<int>(0);
        SampleData data;
        const SampleData::Range first = data.addFile("first.wav", {1, 0});
        data.append(SampleData::Range{first.file, nullptr, 44, 4});
        SampleData other = twoHeldFiles(open, c.duplicable);
        if (c.duplicatesScarce) {
            for (std::uint32_t e : {0u, 1u})
                dynamic_cast<CountedFile*>(other.sources()->heldFile(e))->duplicatesScarce = true;
        }
        if (c.rvalue) {
            data.append(std::move(other));
        } else {
            data.append(other);
        }
        EXPECT_EQ(*open, c.openAfter);
        SourceTable& table = *data.sources();
        ASSERT_EQ(table.size(), 3u) << "each file once";
        EXPECT_EQ(data.size(), 214u);

        std::vector<std::pair<std::string, std::uint64_t>> read;
        SourceTable::Reader reader(table);
        for (const SampleData::Range& range : data.ranges()) {
            ASSERT_TRUE(range.file);
            read.emplace_back(reader.file(range.file.entry()).name, range.offset);
        }
        const std::vector<std::pair<std::string, std::uint64_t>> expected = {
            {"first.wav", 44}, {"f7.wav", 44}, {"f7.wav", 400}, {"f8.wav", 44}};
        EXPECT_EQ(read, expected);
        EXPECT_EQ(heldId(table, 1), c.thisHolds ? 7 : -1);
        EXPECT_EQ(heldId(table, 2), c.thisHolds ? 8 : -1);
        if (!c.rvalue) {
            EXPECT_EQ(heldId(*other.sources(), 0), 7) << "the other keeps its own";
            other = SampleData();
            EXPECT_EQ(*open, c.thisHolds ? 2 : 0);
        }
        table.closeHeld(1);
        EXPECT_EQ(heldId(table, 1), -1);
        data = SampleData();
        EXPECT_EQ(*open, 0) << "the table closes what it holds";
    }
}

// A range that starts where the last one of the same source ends is merged into it; truncating
// takes ranges from the end, whole or in part.
TEST(SampleData, RangesMergeWhereTheyContinueAndTruncateFromTheEnd) {
    SampleData data;
    const SampleData::Range a = data.addFile("a.wav", {});
    const SampleData::Range b = data.addFile("b.wav", {});
    const auto bytes = std::make_shared<const Bytes>(64, 3);
    data.append(SampleData::Range{a.file, nullptr, 44, 10});
    data.append(SampleData::Range{a.file, nullptr, 54, 6});   // continues: merged
    data.append(SampleData::Range{b.file, nullptr, 60, 5});   // another file at that offset
    data.append(SampleData::Range{a.file, nullptr, 100, 0});  // empty: nothing
    data.append(SampleData::Range{a.file, nullptr, 60, 3});   // not after the last range
    data.append(SampleData::Range{nullptr, bytes, 0, 8});
    data.append(SampleData::Range{nullptr, bytes, 8, 8});  // continues in the buffer
    EXPECT_EQ(data.size(), 40u);

    const auto describe = [](const SampleData& d) {
        std::vector<std::string> out;
        for (const SampleData::Range& range : d.ranges()) {
            out.push_back((range.file ? std::to_string(range.file.entry()) : "memory") + ":" +
                          std::to_string(range.offset) + "+" + std::to_string(range.length));
        }
        return out;
    };
    EXPECT_EQ(describe(data),
              (std::vector<std::string>{"0:44+16", "1:60+5", "0:60+3", "memory:0+16"}));
    data.truncate(21);
    EXPECT_EQ(describe(data), (std::vector<std::string>{"0:44+16", "1:60+5"}));
    data.truncate(7);
    EXPECT_EQ(describe(data), (std::vector<std::string>{"0:44+7"}));
    EXPECT_EQ(data.size(), 7u);
    data.append(data);  // itself: its ranges twice
    EXPECT_EQ(describe(data), (std::vector<std::string>{"0:44+7", "0:44+7"}));
}

}  // namespace
