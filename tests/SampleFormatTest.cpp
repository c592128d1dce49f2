// The sample format's questions asked of formats as the reader gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "support/ReadInMemory.h"
#include "support/WavBuilder.h"
#include "wave/WaveFile.h"

namespace {

using support::Bytes;
using support::Format;

// ---- The byte of silence ----

struct SilenceCase {
    // Becomes the test's name suffix through the generator at the end of the suite, so it must be
    // unique and hold only letters, digits or underscores.
    const char* name;
    Format format;
    // Empty where no single byte stands for silence, as for the ADPCM and MPEG rows.
    std::optional<std::uint8_t> code;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.name;
}

class SilenceBytes : public testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceBytes, AreTheCodeForZero) {
    const SilenceCase& c = GetParam();
    // The format goes through a whole file in memory, so an extensible header is resolved by the
    // reader before it is asked.
    const wave::WaveFile wave =
        support::fromBytes("x.wav", support::pcmWave(Bytes(16, 0), c.format));
    // Compared as optionals: an empty expectation does not match 0x00.
    EXPECT_EQ(wave.format.silenceByte(), c.code);
}

// Eight-bit PCM is unsigned, so zero sits at the midpoint 0x80, while wider PCM is signed and
// float zero is all zero bits. A-law inverts alternate bits (0x80 ^ 0x55 = 0xD5) and mu-law
// inverts all of them (0xFF). The extensible rows must give the same codes as their plain
// counterparts, although their tag is 0xFFFE.
INSTANTIATE_TEST_SUITE_P(
    Values, SilenceBytes,
    testing::Values(
        SilenceCase{"Pcm16", Format{}, 0x00}, SilenceCase{"Pcm8", Format{.bits = 8}, 0x80},
        SilenceCase{"Pcm24", Format{.bits = 24}, 0x00},
        SilenceCase{"Float", Format{.tag = 3, .bits = 32, .extra = Bytes{}}, 0x00},
        SilenceCase{"ALaw", Format{.tag = 6, .bits = 8, .extra = Bytes{}}, 0xD5},
        SilenceCase{"MuLaw", Format{.tag = 7, .bits = 8, .extra = Bytes{}}, 0xFF},
        SilenceCase{"ExtensiblePcm8",
                    Format{.tag = 0xFFFE, .bits = 8, .extra = support::extensibleExtra(8, 3)},
                    0x80},
        SilenceCase{"ExtensiblePcm24",
                    Format{.tag = 0xFFFE, .bits = 24, .extra = support::extensibleExtra(24, 3)},
                    0x00},
        SilenceCase{"ExtensibleFloat",
                    Format{.tag = 0xFFFE, .bits = 32, .extra = support::extensibleExtra(32, 3, 3)},
                    0x00},
        SilenceCase{"Adpcm",
                    Format{.tag = 2, .bits = 4, .blockAlign = 256, .extra = Bytes{0xF4, 0x01}},
                    std::nullopt},
        SilenceCase{"Mpeg", Format{.tag = 0x55, .bits = 0, .blockAlign = 1, .extra = Bytes(12, 0)},
                    std::nullopt}),
    [](const testing::TestParamInfo<SilenceCase>& param) { return std::string(param.param.name); });

}  // namespace
