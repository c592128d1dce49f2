// What a saved recording holds, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/WavBuilder.h"
#include "wave/WaveFile.h"
#include "wave/WaveWriter.h"

namespace {

using support::Bytes;
using support::Format;
using support::getU32;
using support::WavBuilder;
using wave::WaveFile;

class SaveTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("brellix-writer-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Saves the recording read from file and returns the bytes written.
    Bytes roundTrip(const Bytes& file) {
        WaveFile wave = WaveFile::fromBytes("in.wav", file);
        wave.setName((dir_ / "out.wav").string());
        wave.save();
        return support::readFile(dir_ / "out.wav");
    }

    std::filesystem::path dir_;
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

TEST_F(SaveTest, OtherChunksAreDroppedAndSizesRewritten) {
    const Bytes samples = support::samples(600, 5);
    const Bytes file = WavBuilder()
                           .riffSize(12345)
                           .chunk("JUNK", Bytes(28, 0))
                           .fmt({})
                           .chunk("LIST", Bytes(7, 'i'))
                           .data(samples)
                           .chunk("tail", Bytes(10, 9))
                           .bytes();
    EXPECT_EQ(roundTrip(file), support::pcmWave(samples));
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

TEST_F(SaveTest, RecordingPastTheRiffLimitIsRefused) {
    const WaveFile wave = WaveFile::fromBytes("in.wav", support::pcmWave(support::samples(100)));
    EXPECT_EQ(wave::encodeHeader(wave, 36 + 100).size(), 44u);
    EXPECT_THROW(wave::encodeHeader(wave, 36 + 99), std::length_error);
}

TEST_F(SaveTest, SavingOverTheFileItWasLoadedFromWorks) {
    const auto path = dir_ / "self.wav";
    const Bytes first = support::samples(400, 1);
    const Bytes second = support::samples(400, 2);
    support::writeFile(path, support::pcmWave(first));
    support::writeFile(dir_ / "b.wav", support::pcmWave(second));
    WaveFile joined = WaveFile(path.string()).join(WaveFile((dir_ / "b.wav").string()));
    joined.setName(path.string());
    joined.save();
    EXPECT_EQ(support::readFile(path), support::pcmWave(support::concat({first, second})));
}

TEST_F(SaveTest, ASourceChangedAfterLoadingFailsTheSave) {
    const auto path = dir_ / "a.wav";
    support::writeFile(path, support::pcmWave(support::samples(400)));
    WaveFile wave(path.string());
    support::writeFile(path, support::pcmWave(support::samples(404)));
    wave.setName((dir_ / "out.wav").string());
    try {
        wave.save();
        FAIL() << "saved";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), path.string() + " changed after it was read");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "temporary left";
}

TEST_F(SaveTest, AnOutputThatIsNotARegularFileIsNotReplaced) {
    WaveFile wave = WaveFile::fromBytes("in.wav", support::pcmWave(support::samples(8)));
    std::filesystem::create_directory(dir_ / "out.wav");
    wave.setName((dir_ / "out.wav").string());
    EXPECT_THROW(wave.save(), std::exception);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "temporary left";
}

TEST_F(SaveTest, ALinkedOutputReplacesTheFileItPointsTo) {
    std::filesystem::create_directory(dir_ / "real");
    support::writeFile(dir_ / "real" / "target.wav", Bytes{1, 2, 3});
    std::filesystem::create_symlink("real/target.wav", dir_ / "link.wav");
    WaveFile wave = WaveFile::fromBytes("in.wav", support::pcmWave(support::samples(8)));
    wave.setName((dir_ / "link.wav").string());
    wave.save();
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(support::readFile(dir_ / "real" / "target.wav"),
              support::pcmWave(support::samples(8)));
}

}  // namespace
