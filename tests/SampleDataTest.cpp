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

#include "support/MemoryFileSystem.h"
#include "support/WavBuilder.h"
#include "wave/SampleData.h"

namespace {

using support::Bytes;
using wave::SampleData;
using wave::SourceTable;

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// One source of a table: a file or, when bytes is set, a buffer.
struct Source {
    std::string name;
    os::FileIdentity identity;
    std::shared_ptr<const Bytes> bytes;
};

// Files whose names share long beginnings, as a playlist of one folder has them, and others
// that share nothing; identities whose fields rise, fall, wrap and stay; buffers among them.
std::vector<Source> mixedSources() {
    std::vector<Source> sources;
    const std::string folder = "/home/rec/" + std::string(300, 'x') + "/take";
    constexpr int block = static_cast<int>(SourceTable::blockSize);
    for (int i = 0; i < 2 * block + 8; ++i) {
        Source source;
        source.name = folder + std::to_string(1000 + i * 7) + ".wav";
        source.identity = {static_cast<std::uint64_t>(i / 9), 5000000 + std::uint64_t(i) * 3, 4140,
                           1700000000123456789 + std::int64_t{i} * 65432};
        sources.push_back(source);
    }
    sources[3].name = "";
    sources[5].name = "a";
    sources[6].name = "b.wav";  // shares nothing with the source before
    sources[9].identity = {top, top, top, std::numeric_limits<std::int64_t>::min()};
    sources[10].identity = {0, 0, 0, std::numeric_limits<std::int64_t>::max()};
    sources[11].identity = {};
    sources[17].name = sources[16].name;  // the same name twice
    // Buffers where blocks of sources end and start, so that blocks start with files and buffers.
    for (const int at : {0, block - 1, block, 2 * block + 1})
        sources[static_cast<std::size_t>(at)].bytes = std::make_shared<const Bytes>(at, 1);
    return sources;
}

// The file system of the tables' files: none is opened.
support::MemoryFileSystem noFiles;

std::uint32_t add(SourceTable& table, const Source& source) {
    return source.bytes ? table.addBuffer(source.bytes)
                        : table.addFile(noFiles, source.name, source.identity);
}

void expectSource(SourceTable::Reader& reader, const SourceTable& table,
                  const std::vector<Source>& sources, std::uint32_t at) {
    SCOPED_TRACE(testing::Message() << "source " << at);
    const Source& source = sources[at];
    EXPECT_EQ(table.buffer(at), source.bytes);
    if (source.bytes)
        return;
    reader.withFile(at, [&](const wave::SourceFile& file) {
        EXPECT_EQ(file.name, source.name);
        EXPECT_EQ(file.identity, source.identity);
    });
}

TEST(SourceTable, GivesBackEverySourceInAnyOrderOfReading) {
    const std::vector<Source> sources = mixedSources();
    SourceTable table;
    for (std::uint32_t i = 0; i < sources.size(); ++i) ASSERT_EQ(add(table, sources[i]), i);
    ASSERT_EQ(table.size(), sources.size());

    const auto count = static_cast<std::uint32_t>(sources.size());
    std::vector<std::vector<std::uint32_t>> orders(3);
    for (std::uint32_t i = 0; i < count; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(count - 1 - i);
        orders[2].push_back((i * 17 + 5) % count);  // jumps both ways, across blocks
    }
    orders[2].insert(orders[2].begin() + 7, orders[2][6]);  // the same source twice running
    for (const auto& order : orders) {
        SourceTable::Reader reader(table);
        for (const std::uint32_t at : order) expectSource(reader, table, sources, at);
    }
}

TEST(SourceTable, TheLastBufferAddedIsNotAddedAgain) {
    SourceTable table;
    const auto bytes = std::make_shared<const Bytes>(8, 2);
    const auto other = std::make_shared<const Bytes>(8, 2);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addFile(noFiles, "a.wav", {}), 1u);
    EXPECT_EQ(table.addBuffer(bytes), 0u);
    EXPECT_EQ(table.addBuffer(other), 2u) << "equal bytes, another buffer";
    EXPECT_EQ(table.addBuffer(bytes), 3u);
    EXPECT_EQ(table.size(), 4u);
}

// Data of two files of its own table, both held: the first gives two ranges.
SampleData twoHeldFiles(support::MemoryFileSystem& files) {
    SampleData data;
    for (const char* name : {"f7.wav", "f8.wav"}) {
        os::InputFile file = files.openRead(name);
        SourceTable& table = data.table();
        const std::uint32_t source = table.addFile(files, name, file.identity());
        table.hold(source, std::move(file));
        data.append(wave::SourceRange{source, 44, 100});
        if (name == std::string("f7.wav"))
            data.append(wave::SourceRange{source, 400, 10});
    }
    return data;
}

// The first sample bytes of the file that source of table is copied from.
Bytes headOfCopySource(support::MemoryFileSystem& files, SourceTable& table, std::uint32_t source) {
    SourceTable::Reader reader(table);
    const SourceTable::CopySource copy = reader.withFile(
        source, [&](const wave::SourceFile& file) { return table.openToCopy(source, file); });
    Bytes head(4);
    files.readAt(copy.handle(), 44, head.data(), head.size());
    return head;
}

// Appending another recording's ranges adds each of its files once to this table, and hands its
// held files on: the other keeps its ranges and opens those files again by name.
TEST(SampleData, AppendedRangesBringTheirFilesAndHeldFilesAlong) {
    support::MemoryFileSystem files;
    files.put("first.wav", support::pcmWave(support::samples(8, 1)));
    files.put("f7.wav", support::pcmWave(support::samples(500, 7)));
    files.put("f8.wav", support::pcmWave(support::samples(500, 8)));
    {
        SampleData data;
        const std::uint32_t first =
            data.table().addFile(files, "first.wav", *files.identityOf("first.wav"));
        data.append(wave::SourceRange{first, 44, 4});
        SampleData other = twoHeldFiles(files);
        data.append(std::move(other));
        EXPECT_EQ(files.openInputs(), 2u);
        SourceTable& table = *data.sources();
        ASSERT_EQ(table.size(), 3u) << "each file once";
        EXPECT_EQ(data.size(), 214u);

        std::vector<std::pair<std::string, std::uint64_t>> read;
        SourceTable::Reader reader(table);
        for (const wave::SourceRange& range : data.ranges())
            read.emplace_back(
                reader.withFile(range.source,
                                [](const wave::SourceFile& file) { return file.name; }),
                range.offset);
        const std::vector<std::pair<std::string, std::uint64_t>> expected = {
            {"first.wav", 44}, {"f7.wav", 44}, {"f7.wav", 400}, {"f8.wav", 44}};
        EXPECT_EQ(read, expected);
        EXPECT_TRUE(table.holds(1));
        EXPECT_TRUE(table.holds(2));
        EXPECT_FALSE(other.sources()->holds(0));
        EXPECT_EQ(other.size(), 210u);
        const Bytes f7 = support::samples(500, 7);
        EXPECT_EQ(headOfCopySource(files, table, 1), Bytes(f7.begin(), f7.begin() + 4));
        EXPECT_EQ(headOfCopySource(files, *other.sources(), 0), Bytes(f7.begin(), f7.begin() + 4))
            << "the other's file, opened again";
        table.closeHeld(1);
        EXPECT_FALSE(table.holds(1));
    }
    EXPECT_EQ(files.openInputs(), 0u) << "the table closes what it holds";
}

// A range that starts where the last one of the same source ends is merged into it; truncating
// takes ranges from the end, whole or in part.
TEST(SampleData, RangesMergeWhereTheyContinueAndTruncateFromTheEnd) {
    SampleData data;
    const std::uint32_t a = data.table().addFile(noFiles, "a.wav", {});
    const std::uint32_t b = data.table().addFile(noFiles, "b.wav", {});
    const std::uint32_t bytes = data.table().addBuffer(std::make_shared<const Bytes>(64, 3));
    data.append(wave::SourceRange{a, 44, 10});
    data.append(wave::SourceRange{a, 54, 6});   // continues: merged
    data.append(wave::SourceRange{b, 60, 5});   // another file at that offset
    data.append(wave::SourceRange{a, 100, 0});  // empty: nothing
    data.append(wave::SourceRange{a, 60, 3});   // not after the last range
    data.append(wave::SourceRange{bytes, 0, 8});
    data.append(wave::SourceRange{bytes, 8, 8});  // continues in the buffer
    EXPECT_EQ(data.size(), 40u);

    const auto describe = [](const SampleData& d) {
        std::vector<std::string> out;
        for (const wave::SourceRange& range : d.ranges()) {
            out.push_back(
                (d.sources()->buffer(range.source) ? "memory" : std::to_string(range.source)) +
                ":" + std::to_string(range.offset) + "+" + std::to_string(range.length));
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
}

// Dropping from the front takes whole ranges, then cuts into the next one; silence is a source of
// its own, given again for the same code, and carried into another table as silence.
TEST(SampleData, DropFromTheFrontAndSilenceSources) {
    struct Case {
        std::uint64_t drop;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {0, {"0:44+10", "1:0+20", "0:100+30"}},
        {4, {"0:48+6", "1:0+20", "0:100+30"}},
        {10, {"1:0+20", "0:100+30"}},
        {25, {"1:15+5", "0:100+30"}},
        {59, {"0:129+1"}},
        {60, {}},
        {1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        SampleData data;
        SourceTable& table = data.table();
        const std::uint32_t file = table.addFile(noFiles, "a.wav", {});
        const std::uint32_t zero = table.addSilence(0);
        EXPECT_EQ(table.addSilence(0), zero);
        EXPECT_EQ(table.silence(zero), std::optional<std::uint8_t>(0));
        EXPECT_EQ(table.silence(file), std::nullopt);
        EXPECT_FALSE(table.buffer(zero));
        data.append(wave::SourceRange{file, 44, 10});
        data.append(wave::SourceRange{zero, 0, 20});
        data.append(wave::SourceRange{file, 100, 30});
        data.dropFront(c.drop);
        std::vector<std::string> left;
        std::uint64_t size = 0;
        for (const wave::SourceRange& range : data.ranges()) {
            left.push_back(std::to_string(range.source) + ":" + std::to_string(range.offset) + "+" +
                           std::to_string(range.length));
            size += range.length;
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(data.size(), size);
    }

    SampleData silence;
    silence.append(wave::SourceRange{silence.table().addSilence(0xD5), 0, 7});
    SampleData into;
    into.table().addFile(noFiles, "b.wav", {});
    into.append(std::move(silence));
    ASSERT_EQ(into.ranges().size(), 1u);
    EXPECT_EQ(into.sources()->silence(into.ranges()[0].source), std::optional<std::uint8_t>(0xD5));
}

}  // namespace
