#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Playlist.h"

namespace {

using driver::PlaylistReader;
using Entries = std::vector<std::string>;

// A source over bytes in memory that hands out at most maxChunk bytes per call (0: no limit).
PlaylistReader::ReadBytes memorySource(std::string bytes, std::size_t maxChunk,
                                       std::size_t* calls = nullptr) {
    std::size_t pos = 0;
    return
        [bytes = std::move(bytes), maxChunk, calls, pos](char* buffer, std::size_t count) mutable {
            if (calls != nullptr) {
                ++*calls;
            }
            std::size_t n = std::min(count, bytes.size() - pos);
            if (maxChunk != 0) {
                n = std::min(n, maxChunk);
            }
            std::memcpy(buffer, bytes.data() + pos, n);
            pos += n;
            return n;
        };
}

// The first read as it is, then the entries that name something.
Entries listedEntries(PlaylistReader& reader) {
    Entries entries{reader.nextEntry()};
    while (const auto entry = reader.nextListedEntry()) {
        entries.push_back(*entry);
    }
    return entries;
}

// n characters that differ from their neighbours, so a cut in the wrong place shows.
std::string text(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
    }
    return s;
}

std::string operator""_b(const char* s, std::size_t n) {
    return std::string(s, n);
}

const std::string bom = "\xEF\xBB\xBF";

struct PlaylistCase {
    std::string name;
    std::string bytes;
    Entries expected;
};

class PlaylistEntriesTest : public testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistEntriesTest, GivesTheSameEntriesWhateverTheChunking) {
    const PlaylistCase& c = GetParam();
    for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        PlaylistReader reader(memorySource(c.bytes, maxChunk));
        EXPECT_EQ(listedEntries(reader), c.expected) << "chunks of at most " << maxChunk;
    }
}

const std::string s509 = text(509);
const std::string s510 = text(510);
const std::string s511 = text(511);
const std::string s1021 = text(1021);

INSTANTIATE_TEST_SUITE_P(
    Playlist, PlaylistEntriesTest,
    testing::Values(
        PlaylistCase{"Empty", "", {""}},
        PlaylistCase{"LineFeeds", "a.wav\nb.wav\nc.wav\n", {"a.wav", "b.wav", "c.wav"}},
        PlaylistCase{"CrLf", "a.wav\r\nb.wav\r\nc.wav\r\n", {"a.wav", "b.wav", "c.wav"}},
        PlaylistCase{"NoTrailingLineEnd", "a.wav\r\nb.wav", {"a.wav", "b.wav"}},
        PlaylistCase{"BlankLinesSkipped", "a\n\n\r\n\nb\n\n", {"a", "b"}},
        PlaylistCase{"EmptyFirstLineKept", "\r\nb\nc\n", {"", "b", "c"}},
        PlaylistCase{"SpacesAndTabsKept", "a\n   \n\t b \r\n", {"a", "   ", "\t b "}},
        PlaylistCase{"Line509", s509 + "\nb\n", {s509, "b"}},
        PlaylistCase{"Line510", s510 + "\nb\n", {s510, "b"}},
        PlaylistCase{"Line510CrLf", s510 + "\r\nb\n", {s510, "b"}},
        PlaylistCase{"Line510AtEnd", s510, {s510}},
        PlaylistCase{"Line511", s511 + "\nb\n", {s510, s511.substr(510), "b"}},
        PlaylistCase{"Line1021",
                     s1021 + "\r\n",
                     {s1021.substr(0, 510), s1021.substr(510, 510), s1021.substr(1020)}},
        PlaylistCase{"Line509CrCrLf", s509 + "\r\r\nb\n", {s509 + "\r", "b"}},
        PlaylistCase{"LoneCrInLine", "a\rb\nc\r\r\n", {"a\rb", "c\r"}},
        PlaylistCase{"LoneCrAtEnd", "a\nb\r", {"a", "b\r"}}, PlaylistCase{"OnlyCr", "\r", {"\r"}},
        PlaylistCase{"NulInLine", "ab\0cd\nef\n"_b, {"ab", "ef"}},
        PlaylistCase{"NulAtFirstLineStart", "\0ab\ncd\n"_b, {"", "cd"}},
        PlaylistCase{"NulAtLaterLineStart", "a\n\0cd\nef\n"_b, {"a", "ef"}},
        // The NUL ends only its own read: the rest of the long line comes in the next one.
        PlaylistCase{"NulInLongLine",
                     "ab\0"_b + s1021 + "\n",
                     {"ab", s1021.substr(507, 510), s1021.substr(1017)}},
        PlaylistCase{"CtrlZInLine",
                     "a\nbc\x1A"
                     "de\nf\n",
                     {"a", "bc"}},
        PlaylistCase{"CtrlZAtStart",
                     "\x1A"
                     "a\nb\n",
                     {""}},
        PlaylistCase{"CtrlZAfterCr", "a\r\x1A\nb\n", {"a\r"}},
        PlaylistCase{"CtrlZAfterNul",
                     "a\nb\0c\x1A"
                     "d\ne\n"_b,
                     {"a", "b"}},
        PlaylistCase{"ByteOrderMark", bom + "a\r\nb\r\n", {"a", "b"}},
        PlaylistCase{"ByteOrderMarkOnly", bom, {""}},
        // The mark takes no room in the first read.
        PlaylistCase{"ByteOrderMarkLongLine", bom + s511 + "\n", {s510, s511.substr(510)}},
        PlaylistCase{"ByteOrderMarkTwice", bom + bom + "a\n", {bom + "a"}},
        PlaylistCase{"ByteOrderMarkLater", "a\n" + bom + "b\n", {"a", bom + "b"}},
        PlaylistCase{"PartialByteOrderMark",
                     "\xEF\xBB"
                     "a\n\xEF",
                     {"\xEF\xBB"
                      "a",
                      "\xEF"}}),
    [](const testing::TestParamInfo<PlaylistCase>& param) { return param.param.name; });

TEST(PlaylistReaderTest, ReadsTheWayFgetsDoesAroundTheEnd) {
    struct Read {
        std::string entry;
        bool atEnd;
    };
    struct Case {
        std::string bytes;
        std::vector<Read> reads;
    };
    const std::vector<Case> cases = {
        {"ab\n", {{"ab", false}, {"", true}, {"", true}}},
        {"ab", {{"ab", true}, {"", true}}},
        {"", {{"", true}, {"", true}}},
        // A full read stops without looking further, so the end is met only by the next one.
        {s510, {{s510, false}, {"", true}}},
        {s510 + "\n", {{s510, false}, {"", false}, {"", true}}},
        {"a\x1A\nb\n", {{"a", true}, {"", true}}},
    };
    for (const Case& c : cases) {
        PlaylistReader reader(memorySource(c.bytes, 0));
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(reader.nextEntry(), c.reads[i].entry) << "read " << i << " of " << c.bytes;
            EXPECT_EQ(reader.atEnd(), c.reads[i].atEnd) << "read " << i << " of " << c.bytes;
        }
    }
}

TEST(PlaylistReaderTest, PassesSourceFailuresThrough) {
    bool delivered = false;
    PlaylistReader reader([&delivered](char* buffer, std::size_t count) -> std::size_t {
        if (delivered) {
            throw std::runtime_error("read failed");
        }
        delivered = true;
        const std::string line = "a.wav\nb.w";
        const std::size_t n = std::min(count, line.size());
        std::memcpy(buffer, line.data(), n);
        return n;
    });
    EXPECT_EQ(reader.nextEntry(), "a.wav");
    EXPECT_THROW(
        {
            try {
                reader.nextEntry();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "read failed");
                throw;
            }
        },
        std::runtime_error);
}

// Stands for a FIFO whose writer has written only part of the playlist so far: reading past that
// part would block, so here it fails.
struct PartlyWritten {
    std::string written;
    std::size_t pos = 0;
    bool closed = false;
    std::size_t maxChunk = 0;

    PlaylistReader::ReadBytes source() {
        return [this](char* buffer, std::size_t count) -> std::size_t {
            if (pos == written.size()) {
                if (closed) {
                    return 0;
                }
                throw std::logic_error("read past the written part: would block");
            }
            std::size_t n = std::min(count, written.size() - pos);
            if (maxChunk != 0) {
                n = std::min(n, maxChunk);
            }
            std::memcpy(buffer, written.data() + pos, n);
            pos += n;
            return n;
        };
    }
};

TEST(PlaylistReaderTest, DoesNotReadPastALineUntilAskedForTheNextEntry) {
    for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(testing::Message() << "chunks of at most " << maxChunk);
        PartlyWritten fifo;
        fifo.maxChunk = maxChunk;
        PlaylistReader reader(fifo.source());

        fifo.written += bom + "a.wav\r\n";
        EXPECT_EQ(reader.nextEntry(), "a.wav");
        EXPECT_FALSE(reader.atEnd());

        fifo.written += "\n";  // a blank line: the mark check at the start must not wait either
        EXPECT_EQ(reader.nextEntry(), "");
        EXPECT_FALSE(reader.atEnd());

        fifo.written += s510;  // a full read needs nothing after its last character
        EXPECT_EQ(reader.nextEntry(), s510);
        EXPECT_FALSE(reader.atEnd());

        fifo.written += "\nb.wav\n";
        EXPECT_EQ(reader.nextEntry(), "");
        EXPECT_EQ(reader.nextEntry(), "b.wav");
        EXPECT_FALSE(reader.atEnd());

        fifo.closed = true;
        EXPECT_EQ(reader.nextEntry(), "");
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(PlaylistReaderTest, DoesNotWaitForThreeBytesOfAPossibleMarkAtTheStart) {
    PartlyWritten fifo;
    PlaylistReader reader(fifo.source());
    fifo.written = "\n";
    EXPECT_EQ(reader.nextEntry(), "");
    EXPECT_FALSE(reader.atEnd());
}

TEST(PlaylistReaderTest, ReadsABigPlaylistInLargeBlocks) {
    std::string bytes;
    Entries expected;
    for (std::size_t i = 0; i < 20000; ++i) {
        expected.push_back(text(1 + i % 97, static_cast<char>('A' + i % 7)) + ".wav");
        bytes += expected.back() + "\r\n";
    }
    std::size_t calls = 0;
    PlaylistReader reader(memorySource(bytes, 0, &calls));
    EXPECT_EQ(listedEntries(reader), expected);
    // About a megabyte: a byte-at-a-time reader would make a million calls.
    EXPECT_LT(calls, 100u) << bytes.size() << " bytes";
}

}  // namespace
