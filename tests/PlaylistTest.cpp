#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/Messages.h"
#include "driver/Playlist.h"
#include "support/WavBuilder.h"

namespace {

using driver::PlaylistReader;
using Entries = std::vector<std::string>;

// A source over bytes in memory that hands out at most maxChunk bytes per call (0: no limit).
PlaylistReader::ReadBytes memorySource(std::string bytes, std::size_t maxChunk,
                                       std::size_t* calls = nullptr) {
    // The lambda captures its own copy of this position, and mutable lets it advance there between
    // calls. A copy of the source would continue from the position it was copied at, independently
    // of the other.
    std::size_t pos = 0;
    return
        [bytes = std::move(bytes), maxChunk, calls, pos](char* buffer, std::size_t count) mutable {
            // The counter belongs to the caller and is written through a pointer, so it must
            // outlive the reader that holds this source.
            if (calls != nullptr) {
                ++*calls;
            }
            // pos never exceeds bytes.size(), so the subtraction cannot wrap. Once everything has
            // been handed out, n is 0, and that is how the source reports the end, on this call
            // and on later ones.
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
    // The first entry is taken with nextEntry because an empty first line counts: "\r\nb\nc\n"
    // must give "", "b", "c". nextListedEntry would skip it, as it does with later blank lines. An
    // empty playlist therefore also yields one empty entry.
    Entries entries{reader.nextEntry()};
    while (const auto entry = reader.nextListedEntry()) {
        entries.push_back(*entry);
    }
    return entries;
}

using support::text;

// Builds the string from the literal's full length, so embedded NULs survive. Converting a plain
// literal to std::string would stop at the first NUL and cut the test data short.
std::string operator""_b(const char* s, std::size_t n) {
    return std::string(s, n);
}

// The UTF-8 form of the byte-order mark. It is dropped only at the very start of a playlist; a
// second one, or one on a later line, stays part of the entry.
const std::string bom = "\xEF\xBB\xBF";

struct PlaylistCase {
    std::string name;
    std::string bytes;
    Entries expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of dumping the bytes, which may be long or unprintable.
void PrintTo(const PlaylistCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaylistEntriesTest : public testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistEntriesTest, GivesTheSameEntriesWhateverTheChunking) {
    const PlaylistCase& c = GetParam();
    // 0 delivers as much as the reader asks for. 1 splits every multi-byte sequence, such as CR LF
    // or the mark, between calls. 7 makes the boundaries drift along the lines, since 510 is not a
    // multiple of 7.
    for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        PlaylistReader reader(memorySource(c.bytes, maxChunk));
        EXPECT_EQ(listedEntries(reader), c.expected) << "chunks of at most " << maxChunk;
    }
}

// Lengths around the limit of 510 characters per read: one below, exactly full, one over, and two
// full reads plus one character (1021 = 510 + 510 + 1).
const std::string s509 = text(509);
const std::string s510 = text(510);
const std::string s511 = text(511);
const std::string s1021 = text(1021);

// A full read leaves the line end behind, so after 510 characters the next read is empty and gets
// skipped as a blank line; 511 characters leave one character as an entry of its own. In
// NulInLongLine, the first read takes "ab", the NUL and 507 characters, of which only "ab" remains
// as the entry. The next read takes characters 507 to 1016, and the last four follow. Just one CR
// directly before a line feed is removed, so "c\r\r\n" gives "c\r". A Ctrl-Z ends the playlist
// even when it comes after a NUL in the same line.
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

// Uses nextEntry directly, because listedEntries hides both the empty reads and the moment at
// which atEnd changes.
TEST(PlaylistReaderTest, ReadsTheWayFgetsDoesAroundTheEnd) {
    // One expected call of nextEntry, together with what atEnd must say immediately after it.
    struct Read {
        std::string entry;
        bool atEnd;
    };
    struct Case {
        std::string bytes;
        std::vector<Read> reads;
    };
    // "ab\n" is complete at its line feed, so the end shows up only in the following empty read,
    // whereas "ab" meets the end while looking for a line feed and reports it with the entry. With
    // 510 characters and a line feed, the second read returns the leftover line end as "" while
    // atEnd is still false. This flag is what tells a blank line from the end. Reading again after
    // the end must keep giving "" and true.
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
    // The first call delivers one whole line and the start of another; the second call throws. The
    // failure therefore hits in the middle of an entry.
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
    // The complete line must come out before the source is called again, otherwise the exception
    // would already appear here.
    EXPECT_EQ(reader.nextEntry(), "a.wav");
    // "b.w" has no line end yet, so the reader has to call the source and meets the exception. The
    // inner handler checks the message and rethrows, so that EXPECT_THROW can check the type as
    // well.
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
    // Tests append to this while a reader is in use. pos counts from its beginning, so replacing
    // the text instead of extending it only works before anything has been read.
    std::string written;
    std::size_t pos = 0;
    // Set this before expecting the end: with nothing left to read, an open source throws and a
    // closed one returns 0.
    bool closed = false;
    std::size_t maxChunk = 0;

    // The returned function holds a pointer to this object, so the object must outlive the reader
    // and stay at its address. In return, changes to the fields take effect on the next call.
    PlaylistReader::ReadBytes source() {
        return [this](char* buffer, std::size_t count) -> std::size_t {
            if (pos == written.size()) {
                if (closed) {
                    return 0;
                }
                // Throwing turns a wait that would hang the test into a failure at the nextEntry
                // call that read too far.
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

// Text is written in steps, and each nextEntry must succeed with just what is there. One call of
// the source too many throws and fails the test.
TEST(PlaylistReaderTest, DoesNotReadPastALineUntilAskedForTheNextEntry) {
    for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(testing::Message() << "chunks of at most " << maxChunk);
        PartlyWritten fifo;
        fifo.maxChunk = maxChunk;
        // Nothing is written yet, so this also requires that constructing the reader does not
        // touch the source.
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

        // The line feed completes the 510-character line from before. It is returned as an empty
        // entry, and "b.wav" follows with the next read.
        fifo.written += "\nb.wav\n";
        EXPECT_EQ(reader.nextEntry(), "");
        EXPECT_EQ(reader.nextEntry(), "b.wav");
        EXPECT_FALSE(reader.atEnd());

        fifo.closed = true;
        EXPECT_EQ(reader.nextEntry(), "");
        EXPECT_TRUE(reader.atEnd());
    }
}

// A first byte of line feed already rules out a mark. A reader that insisted on three bytes before
// deciding would call the source again and get the exception.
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
    // Names of 1 to 97 characters plus ".wav" and CR LF average about 55 bytes a line, so the
    // lines fall at varying places relative to the ends of the reader's blocks.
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

// ---- Playlists saved as UTF-16 ----

using namespace std::string_literals;

// The playlist's bytes: a byte-order mark, then the code units in the given byte order.
std::string utf16Bytes(const std::u16string& units, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Units are written one by one without checking surrogates, so a case can contain unpaired
    // ones. U+00FC becomes FC 00 in little-endian order and 00 FC in big-endian order.
    for (char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

struct Utf16Case {
    std::string name;
    // Holds no byte-order mark: utf16Bytes adds it, which lets one case serve both byte orders.
    std::u16string units;
    Entries expected;  // UTF-8
};
void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16PlaylistTest : public testing::TestWithParam<Utf16Case> {};

// Pieces of 1 and 3 bytes split code units and surrogate pairs between reads of the source.
TEST_P(Utf16PlaylistTest, GivesTheUtf8EntriesInEitherByteOrderWhateverTheChunking) {
    const Utf16Case& c = GetParam();
    for (bool bigEndian : {false, true}) {
        // With pieces of 3 bytes, the first one holds the mark and half of the first code unit, so
        // the reader must carry the odd byte over to the next piece.
        for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            PlaylistReader reader(memorySource(utf16Bytes(c.units, bigEndian), maxChunk));
            EXPECT_EQ(listedEntries(reader), c.expected)
                << (bigEndian ? "big" : "little") << "-endian, chunks of at most " << maxChunk;
        }
    }
}

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
const std::string uUmlaut = "\xC3\xBC";          // ü
// Each ü is one code unit but two bytes of UTF-8, so this fills a read exactly although it has
// only 255 characters.
const std::u16string ue255(255, u'\u00FC');      // 510 bytes of UTF-8
const std::string ue255Utf8 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += uUmlaut;
    return s;
}();

// In Line511Bytes the "a" shifts everything by one: the first read holds it and 509 of the 510
// bytes, which cuts the last ü in half, and its second byte becomes the next entry. In
// HighSurrogateTwice the first 0xD83C finds no low surrogate and is replaced, but the second must
// still pair with 0xDFB5 and give U+1F3B5. The Nul case needs the s suffix, since otherwise its
// text would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Playlist, Utf16PlaylistTest,
    testing::Values(
        Utf16Case{"MarkOnly", u"", {""}},
        Utf16Case{"CrLf", u"a.wav\r\nb.wav\r\nc.wav\r\n", {"a.wav", "b.wav", "c.wav"}},
        Utf16Case{"NonAscii",
                  u"Aufnahme \u00FC.wav\r\n\u9332\u97F3.wav\n\U0001F3B5.wav",
                  {"Aufnahme " + uUmlaut + ".wav", "\xE9\x8C\xB2\xE9\x9F\xB3.wav",
                   "\xF0\x9F\x8E\xB5.wav"}},
        Utf16Case{"BlankLinesSkippedSpacesKept", u"a\n\n\r\n  \nb\n", {"a", "  ", "b"}},
        Utf16Case{"LoneCr", u"a\rb\nc\r", {"a\rb", "c\r"}},
        Utf16Case{"Nul", u"ab\0cd\n\0x\nef\n"s, {"ab", "ef"}},
        Utf16Case{"CtrlZ",
                  u"a\nb\x1A"
                  u"c\nd\n",
                  {"a", "b"}},
        // The 510-character reads count UTF-8 bytes: 255 ü fill one read, 256 need two, and one
        // byte more splits a character between reads, as in a UTF-8 playlist.
        Utf16Case{"Line510Bytes", ue255 + u"\r\nb\n", {ue255Utf8, "b"}},
        Utf16Case{"Line512Bytes", ue255 + u"\u00FC\nb\n", {ue255Utf8, uUmlaut, "b"}},
        Utf16Case{"Line511Bytes",
                  u"a" + ue255 + u"\n",
                  {"a" + ue255Utf8.substr(0, 509), ue255Utf8.substr(509)}},
        // A surrogate without its other half is U+FFFD; what follows it is read as usual.
        Utf16Case{"HighSurrogateBeforeLineEnd",
                  std::u16string{u'a', 0xD800, u'\r', u'\n', u'b', u'\n'},
                  {"a" + replacement, "b"}},
        Utf16Case{"HighSurrogateAtEnd", std::u16string{u'a', u'\n', 0xDBFF}, {"a", replacement}},
        Utf16Case{"LowSurrogateAlone", std::u16string{0xDC00, u'b', u'\n'}, {replacement + "b"}},
        Utf16Case{"HighSurrogateTwice",
                  std::u16string{0xD83C, 0xD83C, 0xDFB5, u'\n'},
                  {replacement + "\xF0\x9F\x8E\xB5"}},
        // Only the first mark is one: a second is a character of the first entry (U+FEFF).
        Utf16Case{"MarkTwice",
                  u"\uFEFFa\n",
                  {"\xEF\xBB\xBF"
                   "a"}}),
    [](const testing::TestParamInfo<Utf16Case>& param) { return param.param.name; });

TEST(PlaylistReaderTest, TellsUtf16MarksFromOtherFirstBytes) {
    // The decision depends on both of the first two bytes, so FF alone, FF FF and FE followed by a
    // line feed stay plain bytes. In Utf16WithoutMark, the first line is "a" and a NUL, giving
    // "a"; the later lines start with a NUL, so they are empty and get skipped.
    const std::vector<PlaylistCase> cases = {
        // A last byte that makes no whole code unit is U+FFFD.
        {"OddByteAtTheEnd",
         "\xFF\xFE"
         "a\0\n\0b"_b,
         {"a", replacement}},
        {"OddByteAtTheEndBigEndian", "\xFE\xFF\0a\0\n\0"_b, {"a", replacement}},
        {"MarkThenOddByte", "\xFF\xFE\n", {replacement}},
        // No mark: the bytes are taken as they are.
        {"FfAlone", "\xFF", {"\xFF"}},
        {"FfFf",
         "\xFF\xFF"
         "a\n",
         {"\xFF\xFF"
          "a"}},
        {"FeAlone", "\xFE\n", {"\xFE"}},
        // Without a mark, UTF-16 is bytes: each NUL ends its read.
        {"Utf16WithoutMark", "a\0\n\0b\0\n\0"_b, {"a"}},
        {"MarkLater",
         "a\n\xFF\xFE"
         "b\n",
         {"a",
          "\xFF\xFE"
          "b"}},
    };
    for (const PlaylistCase& c : cases) {
        // Single bytes split the two-byte mark, so the reader must hold the first byte until it
        // has seen the second or the end.
        for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}}) {
            PlaylistReader reader(memorySource(c.bytes, maxChunk));
            EXPECT_EQ(listedEntries(reader), c.expected) << c.name << ", chunks of " << maxChunk;
        }
    }
}

// The same stepwise check as for bytes, now with decoding in between: a line must be returned as
// soon as both bytes of its line feed are there.
TEST(PlaylistReaderTest, DecodesUtf16WithoutReadingPastALine) {
    for (bool bigEndian : {false, true}) {
        for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "big" : "little")
                                            << "-endian, chunks of at most " << maxChunk);
            // Drops the two mark bytes, because only the first piece of a playlist may carry them.
            // A later mark would be decoded as a character.
            const auto units = [bigEndian](const std::u16string& text) {
                return utf16Bytes(text, bigEndian).substr(2);
            };
            PartlyWritten fifo;
            fifo.maxChunk = maxChunk;
            PlaylistReader reader(fifo.source());

            // A blank first line right after the mark: neither needs a byte more.
            fifo.written = utf16Bytes(u"\n", bigEndian);
            EXPECT_EQ(reader.nextEntry(), "");
            EXPECT_FALSE(reader.atEnd());

            fifo.written += units(u"a.wav\r\n");
            EXPECT_EQ(reader.nextEntry(), "a.wav");

            // The first character is a surrogate pair of four bytes. With single-byte pieces it
            // arrives over four calls and still has to become one UTF-8 sequence.
            fifo.written += units(u"\U0001F3B5 \u00FC.wav\n");
            EXPECT_EQ(reader.nextEntry(), "\xF0\x9F\x8E\xB5 " + uUmlaut + ".wav");
            EXPECT_FALSE(reader.atEnd());

            fifo.closed = true;
            EXPECT_EQ(reader.nextEntry(), "");
            EXPECT_TRUE(reader.atEnd());
        }
    }
}

// ---- Bytes that the line rules leave out: one warning per line ----

using driver::LineWarning;
using Kind = LineWarning::Kind;
using Warnings = std::vector<LineWarning>;

struct WarningCase {
    std::string name;
    std::string bytes;
    Entries entries;  // as without the warnings: listedEntries
    // Each warning gives the kind, the line number counted from 1 and, where it applies, a number:
    // the bytes after a Ctrl-Z, or the names read from a long line.
    Warnings warnings;
};
void PrintTo(const WarningCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaylistWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(PlaylistWarningTest, WarnsOncePerLineAndLeavesTheEntriesAlone) {
    const WarningCase& c = GetParam();
    for (std::size_t maxChunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(testing::Message() << "chunks of at most " << maxChunk);
        PlaylistReader reader(memorySource(c.bytes, maxChunk));
        // The entries must be drained first, because warnings arise while reading. Taking them
        // afterwards returns the whole playlist's warnings in line order.
        EXPECT_EQ(listedEntries(reader), c.entries);
        EXPECT_EQ(reader.takeWarnings(), c.warnings);
        EXPECT_TRUE(reader.takeWarnings().empty()) << "each is given once";
    }
}

// Exactly two full reads. What is left of the line is only its end, which adds no name, so the
// warning says 2 and not 3.
const std::string s1020 = text(1020);
const std::string tail100k(100'000, 'z');  // more than the reader's buffer holds

INSTANTIATE_TEST_SUITE_P(
    Playlist, PlaylistWarningTest,
    testing::Values(
        WarningCase{"Plain", "a.wav\nb.wav\r\n\n c.wav", {"a.wav", "b.wav", " c.wav"}, {}},
        WarningCase{"Lines509And510AreNotLong", s509 + "\r\n" + s510 + "\n", {s509, s510}, {}},
        WarningCase{"NulWithBytesAfterIt", "a\nb\0c\nd\n"_b, {"a", "b", "d"}, {{Kind::nul, 2}}},
        WarningCase{"FindPrint0",
                    "./T1_1.WAV\0./T1_2.WAV\0./T1_3.WAV\0"_b,
                    {"./T1_1.WAV"},
                    {{Kind::nul, 1}}},
        WarningCase{"NulStartingALine", "a\n\0junk\nb\n"_b, {"a", "b"}, {{Kind::nul, 2}}},
        // Nothing but the line end after the NUL: nothing is left out.
        WarningCase{"NulBeforeTheLineEnd", "a\0\r\nb\0"_b, {"a", "b"}, {}},
        WarningCase{
            "NulEndingAFullReadOfALongerLine", s509 + "\0xy\n"_b, {s509, "xy"}, {{Kind::nul, 1}}},
        WarningCase{"NulEndingALineOf510", s509 + "\0\nb\n"_b, {s509, "b"}, {}},
        WarningCase{"CtrlZFollowedByText",
                    "a\nb\x1A"
                    "cd\r\nef\n",
                    {"a", "b"},
                    {{Kind::endOfText, 2, 7}}},
        WarningCase{"CtrlZFollowedByLineEndsOnly", "a\nb\r\n\x1A\r\n\n\r", {"a", "b"}, {}},
        WarningCase{"CtrlZLast", "a\n\x1A", {"a"}, {}},
        WarningCase{"CtrlZStartingALine",
                    "a\n\x1A"
                    "b",
                    {"a"},
                    {{Kind::endOfText, 2, 1}}},
        WarningCase{"CtrlZFollowedByMoreThanABuffer",
                    "a\x1A" + tail100k,
                    {"a"},
                    {{Kind::endOfText, 1, 100'000}}},
        // One warning a line: a Ctrl-Z before a NUL, a NUL before a long line.
        WarningCase{"CtrlZAfterANul",
                    "a\0b\x1A"
                    "c"_b,
                    {"a"},
                    {{Kind::endOfText, 1, 1}}},
        WarningCase{"NulInALongLine",
                    "ab\0"_b + s1021 + "\n",
                    {"ab", s1021.substr(507, 510), s1021.substr(1017)},
                    {{Kind::nul, 1}}},
        WarningCase{"Line511",
                    "x\n" + s511 + "\nb\n",
                    {"x", s510, s511.substr(510), "b"},
                    {{Kind::longLine, 2, 2}}},
        WarningCase{"Line1020",
                    s1020 + "\r\nb",
                    {s1020.substr(0, 510), s1020.substr(510), "b"},
                    {{Kind::longLine, 1, 2}}},
        WarningCase{"Line1021AtTheEnd",
                    "a\n" + s1021,
                    {"a", s1021.substr(0, 510), s1021.substr(510, 510), s1021.substr(1020)},
                    {{Kind::longLine, 2, 3}}},
        WarningCase{
            "LongLineWhosePiecesAreOneName", s510 + "\0\n"_b, {s510}, {{Kind::longLine, 1, 1}}},
        WarningCase{"LongLineEndedByCtrlZ",
                    s511 + "\x1A\r\n",
                    {s510, s511.substr(510)},
                    {{Kind::longLine, 1, 2}}},
        WarningCase{"AWarningOnEveryKindOfLine",
                    "a\0b\n"_b + s511 + "\nc\n\x1A" + "d",
                    {"a", s510, s511.substr(510), "c"},
                    {{Kind::nul, 1}, {Kind::longLine, 2, 2}, {Kind::endOfText, 4, 1}}},
        // The byte-order mark is no character of the first line.
        WarningCase{"ByteOrderMarkBeforeALine510", bom + s510, {s510}, {}},
        // Lines and characters are those of the text that UTF-16 decodes to; the bytes after a
        // Ctrl-Z are the playlist's.
        WarningCase{"Utf16Nul", utf16Bytes(u"a\r\nb\0c\r\n"s, false), {"a", "b"}, {{Kind::nul, 2}}},
        WarningCase{"Utf16CtrlZ",
                    utf16Bytes(u"a\n\x1A"
                               u"bc",
                               true),
                    {"a"},
                    {{Kind::endOfText, 2, 4}}},
        WarningCase{"Utf16CtrlZFollowedByLineEndsOnly", utf16Bytes(u"a\x1A\r\n", false), {"a"}, {}},
        WarningCase{"Utf16CtrlZFollowedByAnOddByte",
                    utf16Bytes(u"a\x1A", false) + "\n",
                    {"a"},
                    {{Kind::endOfText, 1, 1}}},
        // Classic Mac line ends: a CR followed by a character on its line, said once.
        WarningCase{"MacLineEnds", "a\rb\rc\r", {"a\rb\rc\r"}, {{Kind::loneCarriageReturn, 1}}},
        WarningCase{"MacLineEndsSaidOnce",
                    "a\nb\rc\nd\re\n",
                    {"a", "b\rc", "d\re"},
                    {{Kind::loneCarriageReturn, 2}}},
        WarningCase{"MacLineEndsBeforeTheLinesOwnWarning",
                    "a\rb\0c\n"_b,
                    {"a\rb"},
                    {{Kind::loneCarriageReturn, 1}, {Kind::nul, 1}}},
        WarningCase{"MacLineEndsInALongLine",
                    s509 + "\r" + "b\n",
                    {s509 + "\r", "b"},
                    {{Kind::loneCarriageReturn, 1}, {Kind::longLine, 1, 2}}},
        // A CR before CR LF, or at the end, is a stray character, not a line end.
        WarningCase{"CrCrLf", "a\r\r\nb\r\r\n", {"a\r", "b\r"}, {}},
        WarningCase{"CrAtTheEnd", "a\nb\r", {"a", "b\r"}, {}},
        WarningCase{"CrBeforeACtrlZ", "a\r\x1A", {"a\r"}, {}},
        WarningCase{"Utf16MacLineEnds",
                    utf16Bytes(u"a\rb\r", true),
                    {"a\rb\r"},
                    {{Kind::loneCarriageReturn, 1}}},
        // UTF-16 without a byte-order mark, read as UTF-8: one warning, no NUL warnings.
        WarningCase{"Utf16LittleEndianWithoutMark",
                    "a\0.\0w\0\r\0\n\0b\0\r\0\n\0"_b,
                    {"a"},
                    {{Kind::utf16WithoutMark, 1}}},
        WarningCase{"Utf16BigEndianWithoutMark",
                    "\0a\0.\0\n\0b\0\n"_b,
                    {""},
                    {{Kind::utf16WithoutMark, 1}}},
        // Not UTF-16: a NUL after more than one character, a line feed among the first bytes, a
        // UTF-8 mark.
        WarningCase{"Print0IsNoUtf16", "ab\0c\0"_b, {"ab"}, {{Kind::nul, 1}}},
        WarningCase{"ALineFeedFirst", "a\n\0b\0c\n"_b, {"a"}, {{Kind::nul, 2}}},
        WarningCase{"Utf8MarkThenZeros", bom + "a\0b\0\n"_b, {"a"}, {{Kind::nul, 1}}},
        WarningCase{"Utf16LongLineInUtf8Bytes",
                    utf16Bytes(ue255 + u"\u00FC\n", false),
                    {ue255Utf8, uUmlaut},
                    {{Kind::longLine, 1, 2}}}),
    [](const testing::TestParamInfo<WarningCase>& param) { return param.param.name; });

// What the first bytes show: a WAV or another RIFF file, else text (the bytes stay to be read).
TEST(PlaylistReaderTest, TellsARiffFileFromText) {
    using Start = PlaylistReader::Start;
    const std::pair<std::string, Start> cases[] = {
        {"RIFF\x24\0\0\0WAVEfmt "_b, Start::waveFile},
        {"RF64\xFF\xFF\xFF\xFFWAVEds64"_b, Start::waveFile},
        {"BW64\xFF\xFF\xFF\xFFWAVE"_b, Start::waveFile},
        {"RIFF\x0A\0\0\0AVI LIST"_b, Start::riffFile},
        {"RIFF.wav\n", Start::text},  // too short to be one
        {"RIFX\x24\0\0\0WAVEfmt "_b, Start::text},
        {"RIF.wav\nb.wav\n", Start::text},
        {"a.wav\n", Start::text},
        {"", Start::text},
    };
    for (const auto& [bytes, start] : cases) {
        SCOPED_TRACE(bytes);
        PlaylistReader reader(memorySource(bytes, 1));
        EXPECT_EQ(reader.start(), start);
        EXPECT_EQ(reader.nextEntry(), bytes.substr(0, bytes.find_first_of(std::string("\n\0", 2))));
    }
}

// Neither the RIFF check nor the UTF-16 one waits for a byte after a line feed.
TEST(PlaylistReaderTest, LooksAtTheFirstBytesWithoutWaitingPastALine) {
    for (const std::string& first :
         std::vector<std::string>{"\n", "R\n", "RIF\n", "x\n", "x\0\n"_b}) {
        SCOPED_TRACE(first);
        PartlyWritten fifo;
        PlaylistReader reader(fifo.source());
        fifo.written = first;
        EXPECT_EQ(reader.start(), PlaylistReader::Start::text);
        EXPECT_EQ(reader.nextEntry(), first.substr(0, first.find_first_of(std::string("\n\0", 2))));
        EXPECT_FALSE(reader.atEnd());
    }
}

TEST(PlaylistWarnings, SayWhatIsLeftOutAndWhere) {
    const std::vector<std::pair<LineWarning, std::string>> cases = {
        {{Kind::nul, 3},
         "line 3: a NUL byte ends the name; the rest of the line is ignored (one name per line, "
         "no NUL separators)"},
        {{Kind::endOfText, 12, 4096},
         "line 12: reading stops at a Ctrl-Z (0x1A) byte; the 4096 bytes after it are ignored"},
        {{Kind::endOfText, 1, 1},
         "line 1: reading stops at a Ctrl-Z (0x1A) byte; the 1 byte after it is ignored"},
        {{Kind::longLine, 2, 2}, "line 2 is longer than 510 characters; it is read as 2 names"},
        {{Kind::longLine, 7, 1}, "line 7 is longer than 510 characters; it is read as 1 name"},
        {{Kind::loneCarriageReturn, 4},
         "line 4: a carriage return without a line feed does not end a line (classic Mac line "
         "ends); the text around it is read as one line"},
        {{Kind::utf16WithoutMark, 1},
         "the playlist looks like UTF-16 without a byte-order mark; it is read as UTF-8, in which "
         "a NUL byte ends each name (save it as UTF-8, or as UTF-16 with a byte-order mark)"},
    };
    for (const auto& [warning, text] : cases)
        EXPECT_EQ(driver::text::lineWarningText(warning), text);
}

// A line's warning comes with the read that meets the line's end, which needs nothing past it; a
// Ctrl-Z is followed to the end of the playlist, so that the count is exact (the cases above read
// it in pieces).
TEST(PlaylistWarnings, ComesWithTheReadThatEndsTheLine) {
    PartlyWritten fifo;
    // Pieces of at most 5 bytes deliver the first line, which has 4, in one go. The 510 characters
    // after it fill 102 pieces exactly, so the 511th comes only with a further call.
    fifo.maxChunk = 5;
    PlaylistReader reader(fifo.source());
    fifo.written = "a\0b\n"_b;
    EXPECT_EQ(reader.nextEntry(), "a");
    EXPECT_EQ(reader.takeWarnings(), (Warnings{{Kind::nul, 1}}));

    fifo.written += s511;
    EXPECT_EQ(reader.nextEntry(), s510);
    EXPECT_TRUE(reader.takeWarnings().empty()) << "the line may end after its 510th character";
    // Only now is the line known to be complete, with two names read from it, so the warning
    // belongs to this read and not to the earlier one that filled up.
    fifo.written += "\n";
    EXPECT_EQ(reader.nextEntry(), s511.substr(510));
    EXPECT_EQ(reader.takeWarnings(), (Warnings{{Kind::longLine, 2, 2}}));

    // The literal is split because a hex escape takes in all hex digits that follow: "\x1Ade"
    // would be read as one escape instead of a Ctrl-Z and two letters.
    fifo.written +=
        "c\x1A"
        "de";
    // To count the ignored bytes, the reader goes on past "de", and since the source is not
    // closed, that call throws. The exception is thus the proof that it reads on to the real end.
    EXPECT_THROW(reader.nextEntry(), std::logic_error) << "did not read on after the Ctrl-Z";
}

}  // namespace
