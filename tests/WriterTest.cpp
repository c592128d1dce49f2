// What a saved recording holds, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "e2e/RiffCheck.h"
#include "os/Platform.h"
#include "support/MemoryFileSystem.h"
#include "support/ReadInMemory.h"
#include "support/SaveInMemory.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace {

using support::Bytes;
using support::Format;
using support::getU32;
using support::WavBuilder;
using wave::WaveFile;

// Saves on the platform's file system, in a directory of the test's own.
class SaveTest : public testing::Test {
protected:
    // The recording in the file name of the test's directory, held open from load to copy.
    WaveFile load(const std::string& name) { return support::load(files_, (dir_ / name).string()); }

    // Saves wave as the file name of the test's directory.
    void save(const WaveFile& wave, const std::string& name) {
        const std::unique_ptr<os::OutputFile> out = files_.createOutput((dir_ / name).string());
        wave::writeOutput(wave::planOutput(wave), *out);
    }

    // Saves the recording read from file and returns the bytes written.
    Bytes roundTrip(const Bytes& file) {
        save(support::fromBytes("in.wav", file), "out.wav");
        return support::readFile(dir_ / "out.wav");
    }

    // Saving wave as out.wav fails because source changed after it was read; no output is made.
    void expectSaveFailsAsChanged(const WaveFile& wave, const std::filesystem::path& source) {
        try {
            save(wave, "out.wav");
            ADD_FAILURE() << "saved";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), source.string() + " changed after it was read");
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
    }

    os::PlatformFileSystem files_;
    const support::TempDir temp_{"brellix-writer"};
    const std::filesystem::path dir_ = temp_.path();
};

TEST_F(SaveTest, CanonicalPcmIsWrittenBackByteForByte) {
    const Bytes file = support::pcmWave(support::samples(1000));
    const Bytes saved = roundTrip(file);
    EXPECT_EQ(saved, file);
    EXPECT_EQ(getU32(saved, 4), 36u + 1000u);
}

TEST_F(SaveTest, NonPcmWithExtraBytesAndFact) {
    Format format{.tag = 2, .channels = 1, .rate = 22050, .bits = 4, .blockAlign = 256};
    format.extra = support::samples(32, 3);
    const Bytes samples = support::samples(2048, 4);
    const Bytes saved = roundTrip(WavBuilder().fmt(format).fact(4000).data(samples).bytes());
    const Bytes expected = WavBuilder().fmt(format).fact(4000).data(samples).bytes();
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(getU32(saved, 4), 82u + 2048u);
}

// A recording saved alone keeps every chunk but padding, each on its side of the samples, and
// its sizes are rewritten.
TEST_F(SaveTest, ARecordingAloneKeepsEveryChunkButPadding) {
    const Bytes samples = support::samples(600, 5);
    const Bytes file = WavBuilder()
                           .riffSize(12345)
                           .chunk("JUNK", Bytes(28, 0))
                           .fmt({})
                           .chunk("LIST", Bytes(7, 'i'))
                           .chunk("MD5 ", Bytes(16, 1))
                           .data(samples)
                           .chunk("tail", Bytes(10, 9))
                           .chunk("cue ", support::cueBody({}))
                           .chunk("LIST", support::adtlBody({}))
                           .chunk("PAD ", Bytes(3, 0))
                           .bytes();
    // Empty cue and adtl chunks are not written.
    EXPECT_EQ(roundTrip(file), WavBuilder()
                                   .fmt({})
                                   .chunk("LIST", Bytes(7, 'i'))
                                   .chunk("MD5 ", Bytes(16, 1))
                                   .data(samples)
                                   .chunk("tail", Bytes(10, 9))
                                   .bytes());
}

// What a recording without metadata is saved as, spelt out byte for byte: the layout that every
// save without chunks to carry or cue points keeps.
TEST(FixedImage, PlainAndRf64SavesOfARecordingWithoutMetadata) {
    const WaveFile wave =
        support::fromBytes("in.wav", WavBuilder()
                                         .fmt({.channels = 1, .rate = 8000, .bits = 8})
                                         .chunk("JUNK", Bytes(28, 0))
                                         .data(Bytes{0x10, 0x20, 0x30})
                                         .bytes());
    const Bytes plain = {'R',  'I',  'F', 'F', 40, 0, 0, 0, 'W',  'A',  'V',  'E',  //
                         'f',  'm',  't', ' ', 16, 0, 0, 0, 1,    0,    1,    0,
                         0x40, 0x1F, 0,   0,                 //
                         0x40, 0x1F, 0,   0,   1,  0, 8, 0,  //
                         'd',  'a',  't', 'a', 3,  0, 0, 0, 0x10, 0x20, 0x30, 0};
    EXPECT_EQ(support::savedBytes(wave), plain);
    const Bytes rf64 = {
        'R',  'F',  '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',  'E',                    //
        'd',  's',  '6', '4', 28,   0,    0,    0,                                              //
        76,   0,    0,   0,   0,    0,    0,    0,    3,    0,    0,    0,   0,    0,    0, 0,  //
        3,    0,    0,   0,   0,    0,    0,    0,    0,    0,    0,    0,                      //
        'f',  'm',  't', ' ', 16,   0,    0,    0,    1,    0,    1,    0,   0x40, 0x1F, 0, 0,  //
        0x40, 0x1F, 0,   0,   1,    0,    8,    0,                                              //
        'd',  'a',  't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0};
    EXPECT_EQ(support::savedBytes(wave, 39), rf64);
    EXPECT_EQ(support::savedBytes(wave, 40), plain) << "at the limit: still plain RIFF";
}

// A recording with every kind of recorder metadata, in an order no writer would choose: the
// iXML first, a cue chunk before the data and the labels after it, odd chunks throughout.
class RecorderMetadata : public testing::Test {
protected:
    const Format aLaw_{.tag = 6, .channels = 1, .rate = 8000, .bits = 8, .extra = Bytes{}};
    const Bytes bext_ = support::samples(605, 7);
    const Bytes ixml_ = support::asBytes("<BWFXML/>");
    const Bytes samples_ = support::samples(5, 8);
    const Bytes input_ =
        WavBuilder()
            .chunk("iXML", ixml_)
            .chunk("JUNK", Bytes(6, 0))
            .fmt(aLaw_)
            .fact(5)
            .chunk("bext", bext_)
            .chunk("cue ", support::cueBody({{.id = 9, .position = 1, .sampleOffset = 1},
                                             {.id = 4, .position = 3, .blockStart = 2}}))
            .data(samples_)
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 9, "Slate"),
                                              support::cueRegion(4, 2, "Take")}))
            .bytes();
    // The same saved: bext and iXML before the samples, the points renumbered after them.
    const Bytes expected_ =
        WavBuilder()
            .fmt(aLaw_)
            .fact(5)
            .chunk("bext", bext_)
            .chunk("iXML", ixml_)
            .data(samples_)
            .chunk("cue ", support::cueBody({{.id = 1, .position = 1, .sampleOffset = 1},
                                             {.id = 2, .position = 3, .blockStart = 2}}))
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 1, "Slate"),
                                              support::cueRegion(2, 2, "Take")}))
            .bytes();
};

TEST_F(RecorderMetadata, IsWrittenAroundTheSamplesInItsOwnOrder) {
    const WaveFile wave = support::fromBytes("in.wav", input_);
    EXPECT_EQ(support::savedBytes(wave), expected_);
    EXPECT_EQ(support::savedBytes(support::fromBytes("again.wav", expected_)), expected_);
}

// One editor writes its adtl list as "list": its labels are read all the same, and written in a
// "LIST".
TEST_F(RecorderMetadata, ALowercaseListIsReadAndWrittenAsLIST) {
    Bytes lower = input_;
    const Bytes id = support::asBytes("LIST");
    const auto list = std::search(lower.begin(), lower.end(), id.begin(), id.end());
    ASSERT_NE(list, lower.end());
    std::copy_n("list", 4, list);
    const WaveFile wave = support::fromBytes("in.wav", lower);
    EXPECT_EQ(wave.markers.texts.size(), 2u);
    EXPECT_EQ(support::savedBytes(wave), expected_);
}

// In RF64 no odd chunk stands before the samples (libsndfile would not find the data chunk): the
// odd bext and iXML follow them, and the ds64 sizes count every chunk.
TEST_F(RecorderMetadata, Rf64PutsOddChunksAfterTheSamplesAndCountsEveryChunk) {
    const WaveFile wave = support::fromBytes("in.wav", input_);
    const Bytes rf64 = support::savedBytes(wave, 0);
    ASSERT_EQ(rf64.size(), expected_.size() + 36);
    EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 16),
              std::string("RF64\xFF\xFF\xFF\xFFWAVEds64"));
    EXPECT_EQ(support::getU64(rf64, 20), rf64.size() - 8);
    EXPECT_EQ(support::getU64(rf64, 28), samples_.size());
    EXPECT_EQ(support::getU64(rf64, 36), 5u);
    const Bytes body =
        WavBuilder()
            .fmt(aLaw_)
            .fact(5)
            .data(samples_, 0xFFFFFFFF)
            .chunk("bext", bext_)
            .chunk("iXML", ixml_)
            .chunk("cue ", support::cueBody({{.id = 1, .position = 1, .sampleOffset = 1},
                                             {.id = 2, .position = 3, .blockStart = 2}}))
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 1, "Slate"),
                                              support::cueRegion(2, 2, "Take")}))
            .bytes();
    EXPECT_EQ(Bytes(rf64.begin() + 48, rf64.end()), Bytes(body.begin() + 12, body.end()));

    const WaveFile again = support::fromBytes("again.wav", rf64);
    EXPECT_EQ(again.markers, wave.markers);
    ASSERT_EQ(support::bodyOf(again, "bext").size(), 1u);
    ASSERT_EQ(support::bodyOf(again, "iXML").size(), 1u);
    EXPECT_EQ(support::bodyOf(again, "bext").front().length, bext_.size());
    EXPECT_EQ(support::savedBytes(again), expected_);
}

// The loudness values of a version 2 bext (bytes 412 to 421) were measured on its own recording:
// once another recording's samples follow its own, they say 0x7FFF, "not used". Every other byte
// stays, and a recording saved alone keeps them all.
TEST(SaveLoudness, AJoinedVersion2BextSaysItsLoudnessIsNotUsed) {
    struct Case {
        const char* name;
        Bytes bext;
        std::size_t ownBytes;
        std::optional<std::size_t> appendedBytes;  // none: saved alone
        bool notUsed;
    };
    const Case cases[] = {
        {"Version2Joined", support::bextBody(1, 2), 400, 400, true},
        {"Version3Joined", support::bextBody(1, 3, 701), 400, 400, true},
        {"OwnRecordingEmpty", support::bextBody(1, 2), 0, 400, true},
        {"Version2Alone", support::bextBody(1, 2), 400, std::nullopt, false},
        {"NothingAppended", support::bextBody(1, 2), 400, 0, false},
        {"Version1Joined", support::bextBody(1, 1), 400, 400, false},
        {"TooShortForLoudness", support::bextBody(1, 2, 421), 400, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFile wave = support::fromBytes(
            "own.wav",
            WavBuilder().chunk("bext", c.bext).fmt({}).data(support::samples(c.ownBytes)).bytes());
        if (c.appendedBytes) {
            wave = wave.join(support::fromBytes(
                "next.wav", support::pcmWave(support::samples(*c.appendedBytes, 2))));
        }
        const Bytes saved = support::savedBytes(wave);
        std::vector<e2e::ChunkInfo> chunks;
        ASSERT_TRUE(e2e::walkRiff(saved, chunks));
        Bytes expected = c.bext;
        if (c.notUsed) {
            for (std::size_t at = 412; at < 422; at += 2) {
                expected[at] = 0xFF;
                expected[at + 1] = 0x7F;
            }
        }
        EXPECT_EQ(e2e::onlyChunk(saved, chunks, "bext"), expected);
    }
}

TEST_F(SaveTest, OddDataGetsAPadByteCountedInTheRiffSizeOnly) {
    const Bytes samples = support::samples(999, 6);
    const Bytes saved = roundTrip(support::pcmWave(samples, {.channels = 1, .bits = 8}));
    ASSERT_EQ(saved.size(), 44u + 999u + 1u);
    EXPECT_EQ(getU32(saved, 4), saved.size() - 8);
    EXPECT_EQ(getU32(saved, 40), 999u);
    EXPECT_EQ(saved.back(), 0);
}

TEST_F(SaveTest, FmtSizesFollowTheTag) {
    // Tag 0 is read with its extra block and written without; an odd extra block is padded.
    Format tagZero{.tag = 0};
    tagZero.extra = Bytes{1, 2};
    Format oddExtra{.tag = 0x11, .channels = 1, .bits = 4, .blockAlign = 256};
    oddExtra.extra = Bytes{5, 6, 7};
    Format soxPcm{};
    soxPcm.extra = Bytes{};

    struct Case {
        Format format;
        std::uint32_t fmtSize;
        std::size_t dataAt;
    };
    for (const Case& c : {Case{tagZero, 16, 44}, Case{oddExtra, 21, 50}, Case{soxPcm, 16, 44}}) {
        const Bytes samples = support::samples(64);
        const Bytes saved = roundTrip(WavBuilder().fmt(c.format).data(samples).bytes());
        EXPECT_EQ(getU32(saved, 16), c.fmtSize) << "tag " << c.format.tag;
        EXPECT_EQ(getU32(saved, 4), saved.size() - 8) << "tag " << c.format.tag;
        EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(c.dataAt), saved.end()),
                  samples)
            << "tag " << c.format.tag;
    }
}

TEST_F(SaveTest, SavingOverTheFileItWasLoadedFromWorks) {
    const auto path = dir_ / "self.wav";
    const Bytes first = support::samples(400, 1);
    const Bytes second = support::samples(400, 2);
    support::writeFile(path, support::pcmWave(first));
    support::writeFile(dir_ / "b.wav", support::pcmWave(second));
    WaveFile joined = load("self.wav").join(load("b.wav"));
    save(joined, "self.wav");
    EXPECT_EQ(support::readFile(path), support::pcmWave(support::concat({first, second})));
}

TEST_F(SaveTest, ASourceChangedAfterLoadingFailsTheSave) {
    const auto path = dir_ / "a.wav";
    support::writeFile(path, support::pcmWave(support::samples(400)));
    const WaveFile wave = load("a.wav");
#ifdef _WIN32
    // Held open from load to copy, shared for reading only, the file cannot be changed at all.
    EXPECT_THROW(support::writeFile(path, support::pcmWave(support::samples(404))), std::exception);
    save(wave, "out.wav");
    EXPECT_EQ(support::readFile(dir_ / "out.wav"), support::pcmWave(support::samples(400)));
    return;
#endif
    support::writeFile(path, support::pcmWave(support::samples(404)));
    expectSaveFailsAsChanged(wave, path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "temporary left";
}

// The appended recording's held file goes with the samples it hands on. Replaced by rename after
// loading (POSIX; on Windows a held file cannot be replaced), it is still copied as loaded.
TEST_F(SaveTest, TheAppendedRecordingsHeldFileGoesWithItsSamples) {
    const Bytes first = support::samples(400, 1);
    const Bytes second = support::samples(400, 2);
    support::writeFile(dir_ / "a.wav", support::pcmWave(first));
    support::writeFile(dir_ / "b.wav", support::pcmWave(second));
    WaveFile joined = load("a.wav");
    joined.append(load("b.wav"));
#ifndef _WIN32
    support::writeFile(dir_ / "new.wav", support::pcmWave(support::samples(400, 3)));
    std::filesystem::rename(dir_ / "new.wav", dir_ / "b.wav");
#endif
    save(joined, "out.wav");
    EXPECT_EQ(support::readFile(dir_ / "out.wav"),
              support::pcmWave(support::concat({first, second})));
}

// The bext chunk is read from its file when the output is written, and only while that file is
// the one that was loaded: here the first recording contributes its bext chunk and no sample.
TEST_F(SaveTest, ASourceChangedAfterLoadingFailsTheSaveOfItsBextToo) {
    const auto path = dir_ / "a.wav";
    const Bytes bext = support::bextBody(0, 1);
    support::writeFile(path, WavBuilder().chunk("bext", bext).fmt({}).data(Bytes(3, 2)).bytes());
    support::writeFile(dir_ / "b.wav", support::pcmWave(support::samples(400)));
    const WaveFile joined = load("a.wav").join(load("b.wav"));
    ASSERT_FALSE(support::bodyOf(joined, "bext").empty());
    ASSERT_EQ(joined.data.ranges().size(), 1u) << "the partial block of a.wav is dropped";
    const Bytes changed =
        WavBuilder().chunk("bext", Bytes(602, 3)).fmt({}).data(Bytes(3, 2)).bytes();
#ifdef _WIN32
    // Held open from load to copy, shared for reading only, even for its bext alone: it cannot be
    // changed at all.
    EXPECT_THROW(support::writeFile(path, changed), std::exception);
    save(joined, "out.wav");
    const Bytes saved = support::readFile(dir_ / "out.wav");
    ASSERT_GE(saved.size(), 44u + 602u);
    EXPECT_EQ(Bytes(saved.begin() + 44, saved.begin() + 44 + 602), bext);
    return;
#endif
    support::writeFile(path, changed);
    expectSaveFailsAsChanged(joined, path);
}

// Recordings loaded from files, joined and saved: the output, loaded as an entry, holds the
// first recording's bext and iXML bytes and every cue point at its place with its labels, and
// saving it again changes nothing.
TEST_F(SaveTest, AJoinedOutputFedBackInGivesItsMetadataBack) {
    const Bytes bext = support::bextBody(0, 1, 621);
    const Bytes ixml = support::asBytes("<BWFXML><SCENE>12</SCENE></BWFXML>");
    support::writeFile(
        dir_ / "a.wav",
        WavBuilder()
            .chunk("bext", bext)
            .chunk("iXML", ixml)
            .fmt({})
            .data(support::samples(4002, 1))  // ends in a partial block
            .chunk("cue ", support::cueBody({{.id = 2, .position = 7, .sampleOffset = 7}}))
            .chunk("LIST", support::adtlBody({support::cueLabel("labl", 2, "Slate")}))
            .bytes());
    support::writeFile(
        dir_ / "b.wav",
        WavBuilder()
            .chunk("bext", Bytes(602, 9))
            .fmt({})
            .chunk("cue ", support::cueBody({{.id = 1, .position = 3, .sampleOffset = 3},
                                             {.id = 5, .position = 9, .sampleOffset = 9}}))
            .data(support::samples(400, 2))
            .chunk("LIST", support::adtlBody({support::cueLabel("note", 5, "Clap"),
                                              support::cueLabel("labl", 1, "Mark")}))
            .bytes());
    const WaveFile joined = load("a.wav").join(load("b.wav"));
    const auto out = dir_ / "out.wav";
    save(joined, "out.wav");

    const Bytes file = support::readFile(out);
    std::vector<e2e::ChunkInfo> chunks;
    ASSERT_TRUE(e2e::walkRiff(file, chunks));
    EXPECT_EQ(e2e::onlyChunk(file, chunks, "bext"), bext);
    EXPECT_EQ(e2e::onlyChunk(file, chunks, "iXML"), ixml);
    const WaveFile again = load("out.wav");
    ASSERT_EQ(again.markers.points.size(), 3u);
    EXPECT_EQ(again.markers.points[1].position, 1000u + 3u);
    EXPECT_EQ(again.markers.points[2].sampleOffset, 1000u + 9u);
    EXPECT_EQ(again.markers, joined.markers);
    save(again, "again.wav");
    EXPECT_EQ(support::readFile(dir_ / "again.wav"), file);
}

TEST_F(SaveTest, AnOutputThatIsNotARegularFileIsNotReplaced) {
    const WaveFile wave = support::fromBytes("in.wav", support::pcmWave(support::samples(8)));
    std::filesystem::create_directory(dir_ / "out.wav");
    EXPECT_THROW(save(wave, "out.wav"), std::exception);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "temporary left";
}

TEST_F(SaveTest, ALinkedOutputReplacesTheFileItPointsTo) {
#ifdef _WIN32
    GTEST_SKIP() << "mingw's std::filesystem cannot make symbolic links";
#endif
    std::filesystem::create_directory(dir_ / "real");
    support::writeFile(dir_ / "real" / "target.wav", Bytes{1, 2, 3});
    std::filesystem::create_symlink("real/target.wav", dir_ / "link.wav");
    const WaveFile wave = support::fromBytes("in.wav", support::pcmWave(support::samples(8)));
    save(wave, "link.wav");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(support::readFile(dir_ / "real" / "target.wav"),
              support::pcmWave(support::samples(8)));
}

// Past the RIFF limit the header becomes RF64; the limit is lowered so that a few bytes cross it.
TEST(Rf64Header, WriterChoosesRf64PastTheLimitWithDs64Sizes) {
    const WaveFile wave = support::fromBytes("in.wav", support::pcmWave(support::samples(100)));
    const Bytes plain = support::pcmWave(support::samples(100));
    EXPECT_EQ(support::encodeHeader(wave, 36 + 100), Bytes(plain.begin(), plain.begin() + 44))
        << "at the limit: still plain RIFF";

    const Bytes header = support::encodeHeader(wave, 36 + 99);
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
    EXPECT_EQ(getU32(header, 4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(header.begin() + 8, header.begin() + 16), "WAVEds64");
    EXPECT_EQ(getU32(header, 16), 28u);
    EXPECT_EQ(support::getU64(header, 20), 80u - 8u + 100u);  // RIFF size: file length - 8
    EXPECT_EQ(support::getU64(header, 28), 100u);             // data size
    EXPECT_EQ(support::getU64(header, 36), 25u);              // sample frames: 100 / blockAlign 4
    EXPECT_EQ(getU32(header, 44), 0u);                        // no table
    EXPECT_EQ(std::string(header.begin() + 48, header.begin() + 52), "fmt ");
    EXPECT_EQ(std::string(header.begin() + 72, header.begin() + 76), "data");
    EXPECT_EQ(getU32(header, 76), 0xFFFFFFFFu);
}

// A data size placeholder with a ds64 data size of 0 reads as samples that run to the end of the
// file, so an empty recording whose cue points follow its data chunk says 0 there.
TEST(Rf64Header, AnEmptyDataChunkWithChunksAfterItSays0) {
    const Bytes empty = WavBuilder().fmt({}).data({}).bytes();
    const Bytes marked =
        WavBuilder().fmt({}).data({}).chunk("cue ", support::cueBody({{.id = 1}})).bytes();
    EXPECT_EQ(getU32(support::savedBytes(support::fromBytes("a.wav", empty), 0), 76), 0xFFFFFFFFu);
    const WaveFile wave = support::fromBytes("b.wav", marked);
    const Bytes rf64 = support::savedBytes(wave, 0);
    EXPECT_EQ(std::string(rf64.begin() + 72, rf64.begin() + 76), "data");
    EXPECT_EQ(getU32(rf64, 76), 0u);
    const WaveFile again = support::fromBytes("again.wav", rf64);
    EXPECT_EQ(again.data.size(), 0u);
    EXPECT_EQ(again.markers, wave.markers);
}

// Placed for RF64, an odd chunk before the samples whose identifier does not print is left out (a
// reader's walk after the samples would end there); where that brings the file back within the
// limit, it is a plain RIFF file of the chunks so placed.
TEST(Rf64Header, AnOddChunkLeftOutForRf64MayLeaveAPlainFile) {
    const std::string id = "\x01\x02\x03\x04";
    const Bytes input =
        WavBuilder().fmt({}).chunk(id, Bytes(5, 7)).data(support::samples(8)).bytes();
    const WaveFile wave = support::fromBytes("in.wav", input);
    // RIFF sizes: 58 with the odd chunk, 44 without it.
    EXPECT_EQ(support::savedBytes(wave, 58), input);
    const Bytes without = WavBuilder().fmt({}).data(support::samples(8)).bytes();
    EXPECT_EQ(support::savedBytes(wave, 57), without);
    EXPECT_EQ(support::savedBytes(wave, 44), without);
    const Bytes rf64 = support::savedBytes(wave, 43);
    EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
    EXPECT_EQ(rf64.size(), without.size() + 36) << "its ds64 chunk added, the odd chunk left out";
}

TEST(Rf64Header, NonPcmSampleCountComesFromTheInputsFactChunks) {
    Format gsm{.tag = 0x31, .channels = 1, .rate = 8000, .bits = 0, .blockAlign = 65};
    gsm.extra = Bytes{0x40, 0x01};
    const WaveFile a = support::fromBytes(
        "a.wav", WavBuilder().fmt(gsm).fact(320).data(support::samples(65)).bytes());
    const WaveFile b = support::fromBytes(
        "b.wav", WavBuilder().fmt(gsm).fact(640).data(support::samples(130)).bytes());
    const WaveFile joined = a.join(b);
    EXPECT_EQ(wave::sampleCountOf(joined), 960u);
    const Bytes header = support::encodeHeader(joined, 0);
    EXPECT_EQ(support::getU64(header, 36), 960u);

    // One input without a fact chunk: the count is unknown, and written as 0.
    const WaveFile noFact =
        support::fromBytes("c.wav", WavBuilder().fmt(gsm).data(support::samples(65)).bytes());
    EXPECT_EQ(wave::sampleCountOf(joined.join(noFact)), 0u);
}

TEST_F(SaveTest, AnRf64FileIsReadBackAsItWasWritten) {
    // An RF64 file as this writer lays it out, with an odd chunk before the data, as RF64 and BW64.
    const Bytes samples = support::samples(1001, 3);
    for (const char* form : {"RF64", "BW64"}) {
        // The RIFF size is 0: unused when reading.
        const Bytes file = WavBuilder()
                               .form(form)
                               .riffSize(0xFFFFFFFF)
                               .chunk("ds64", support::ds64Body(0, samples.size(), 500))
                               .fmt({.channels = 1})
                               .chunk("odd ", Bytes(3, 7))
                               .data(samples, 0xFFFFFFFF)
                               .bytes();
        const WaveFile wave = support::fromBytes("in.wav", file);
        EXPECT_EQ(wave.data.size(), samples.size()) << form;
        EXPECT_EQ(wave.knownSampleCount, 500u) << form;
        // Below the limit it is saved as a plain RIFF file, which keeps the odd chunk.
        EXPECT_EQ(
            roundTrip(file),
            WavBuilder().fmt({.channels = 1}).chunk("odd ", Bytes(3, 7)).data(samples).bytes())
            << form;
    }
}

TEST_F(SaveTest, AJoinedRf64OutputFedBackInReadsTheSameSamples) {
    const Bytes a = support::samples(400, 1);
    const Bytes b = support::samples(402, 2);
    WaveFile joined = support::fromBytes("a.wav", support::pcmWave(a))
                          .join(support::fromBytes("b.wav", support::pcmWave(b)));
    const Bytes header = support::encodeHeader(joined, 0);
    const Bytes file = support::concat({header, a, b});
    const WaveFile again = support::fromBytes("again.wav", file);
    EXPECT_EQ(again.data.size(), 802u);
    EXPECT_EQ(again.knownSampleCount, 802u / 4);
    EXPECT_EQ(roundTrip(file), support::pcmWave(support::concat({a, b})));
}

// The fact value is not checked against the data: a plain file keeps it as read, while an RF64
// header states the count that its ds64 chunk carries.
TEST_F(SaveTest, AFactValueIsKeptInAPlainFileAndFollowsDs64InRf64) {
    Format float32{.tag = 3, .channels = 1, .rate = 8000, .bits = 32};
    float32.extra = Bytes{};
    const Bytes file =
        WavBuilder().fmt(float32).fact(200).data(support::samples(400, 9)).bytes();  // 100 frames
    EXPECT_EQ(roundTrip(file), file);

    const Bytes header = support::encodeHeader(support::fromBytes("in.wav", file), 0);
    ASSERT_EQ(header.size(), 12u + 36u + 26u + 12u + 8u);
    EXPECT_EQ(support::getU64(header, 36), 100u);
    EXPECT_EQ(std::string(header.begin() + 74, header.begin() + 78), "fact");
    EXPECT_EQ(getU32(header, 82), 100u);
}

// An output that keeps only counts: a copy of hundreds of MiB costs nothing here.
class CountingOutput : public os::OutputFile {
public:
    using os::OutputFile::OutputFile;
    void write(const void*, std::size_t count) override { written += count; }
    void copyFrom(os::FileHandle, std::uint64_t, std::uint64_t count) override {
        copies.push_back(count);
        written += count;
    }
    void commit() override { committed = true; }
    std::optional<os::FileIdentity> replaced() const override { return std::nullopt; }

    std::uint64_t written = 0;
    std::vector<std::uint64_t> copies;
    bool committed = false;
};

// A copy is counted at least every 64 MiB, so that progress moves on a single huge recording too.
TEST(WriteProgress, ALongCopyIsCountedInStepsOf64MiBUpToTheWholeFile) {
    constexpr std::uint64_t mib = 1 << 20;
    const std::uint64_t dataSize = 150 * mib;
    const std::uint64_t fileSize = 44 + dataSize;
    // A held file whose range is said to hold 150 MiB: the output never reads it.
    support::MemoryFileSystem files;
    files.put("big.wav", support::pcmWave({}));
    WaveFile wave = support::fromBytes("big.wav", support::pcmWave({}));
    wave.data = wave::SampleData();
    os::InputFile file = files.openRead("big.wav");
    wave::SourceTable& table = wave.data.table();
    const std::uint32_t source = table.addFile(files, "big.wav", file.identity());
    table.hold(source, std::move(file));
    wave.data.append(wave::SourceRange{source, 44, dataSize});

    CountingOutput out(files);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    wave::writeOutput(wave::planOutput(wave), out, [&](std::uint64_t written, std::uint64_t total) {
        told.emplace_back(written, total);
        EXPECT_FALSE(out.committed) << "told after the commit";
    });
    EXPECT_EQ(out.copies, (std::vector<std::uint64_t>{64 * mib, 64 * mib, 22 * mib}));
    EXPECT_EQ(out.written, fileSize);
    EXPECT_TRUE(out.committed);
    // The header, then each step of the copy; the last says the whole file.
    EXPECT_EQ(told,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{44, fileSize},
                                                                    {44 + 64 * mib, fileSize},
                                                                    {44 + 128 * mib, fileSize},
                                                                    {fileSize, fileSize}}));
    EXPECT_EQ(files.openInputs(), 0u) << "the held file was closed before the commit";
}

}  // namespace
