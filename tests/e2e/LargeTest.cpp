// An end-to-end join whose output passes 4 GiB and so must be written as RF64. The inputs are
// sparse files with marked byte ranges; the output is a real write of more than 4 GiB, checked
// header byte by header byte, by ffprobe, and against the inputs' sample bytes by streaming both;
// the same join on standard output is compared with it through a pipe. And recordings whose
// sizes passed their limits (a 32-bit size wrapped past 4 GiB, sox's guess for a pipe outgrown),
// joined on standard output and compared through a pipe with the file they should give, made
// sparse too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/PosixFile.h"
#include "support/WavBuilder.h"

#ifndef BRELLIX_LARGE_TEST_DIR
#error "BRELLIX_LARGE_TEST_DIR must name the directory for the large test's files"
#endif

namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::Fd;
using support::Format;
using support::readAt;
using support::systemError;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t gib = std::uint64_t{1} << 30;
// The output is about 4.3 GB; the rest is room for the system and other jobs.
constexpr std::uint64_t neededFreeBytes = 10 * gib;

Format studioFormat() {
    Format format;
    format.channels = 2;
    format.rate = 48000;
    format.bits = 24;
    return format;
}

// One input: a 44-byte header, then dataSize sample bytes that are zero except three marked 1 MiB
// ranges at the start, the middle and the end. The zeros are a hole in the file, so making it
// costs a few megabytes of writing.
struct LargeInput {
    std::string name;
    std::uint64_t dataSize;
    std::uint32_t seed;  // makes this input's marks differ from every other's
};

void makeSparseInput(const fs::path& path, const LargeInput& input, const Format& format) {
    ASSERT_EQ(input.dataSize % format.align(), 0u) << input.name;
    ASSERT_LT(input.dataSize, std::uint64_t{0xFFFFFFFF} - 36) << input.name;
    const std::uint64_t marks[] = {0, input.dataSize / 2 / 4096 * 4096 + 1234,
                                   input.dataSize - mib};
    std::vector<support::Mark> marked;
    for (std::uint32_t i = 0; i < 3; ++i)
        marked.push_back({marks[i], support::samples(mib, input.seed * 10 + i)});
    support::writeSparseWave(path, format, static_cast<std::uint32_t>(input.dataSize), marked);
}

// Whether count bytes of the file at a, from aOffset, equal those of the file at b, from bOffset.
// Reads both in 1 MiB blocks.
testing::AssertionResult sameBytes(const fs::path& a, std::uint64_t aOffset, const fs::path& b,
                                   std::uint64_t bOffset, std::uint64_t count) {
    Fd aFd(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    Fd bFd(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (aFd.get() < 0 || bFd.get() < 0)
        return testing::AssertionFailure() << systemError("open");
    std::vector<std::uint8_t> aBlock(mib);
    std::vector<std::uint8_t> bBlock(mib);
    for (std::uint64_t done = 0; done < count;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(mib, count - done));
        const std::size_t aGot = readAt(aFd.get(), aBlock.data(), want, aOffset + done);
        const std::size_t bGot = readAt(bFd.get(), bBlock.data(), want, bOffset + done);
        if (aGot != want || bGot != want) {
            return testing::AssertionFailure()
                   << "a file ends early: " << a.filename() << " at " << aOffset + done + aGot
                   << ", " << b.filename() << " at " << bOffset + done + bGot;
        }
        if (std::memcmp(aBlock.data(), bBlock.data(), want) != 0) {
            std::size_t first = 0;
            while (aBlock[first] == bBlock[first]) ++first;
            return testing::AssertionFailure()
                   << "first difference at sample byte " << done + first
                   << " of this range: " << a.filename() << " byte " << aOffset + done + first
                   << " is " << int{aBlock[first]} << ", " << b.filename() << " byte "
                   << bOffset + done + first << " is " << int{bBlock[first]};
        }
        done += want;
    }
    return testing::AssertionSuccess();
}

// Bytes as hex, 16 to a line, so that a header mismatch shows where it lies.
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return text;
}

// The "key=value" lines of a text.
std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The test's files live in a new directory in the build tree, removed at the end whatever the
// outcome.
class LargeJoin : public e2e::Workspace {
protected:
    void SetUp() override {
        const fs::path base = BRELLIX_LARGE_TEST_DIR;
        std::error_code error;
        const fs::space_info space = fs::space(base, error);
        ASSERT_FALSE(error) << "cannot query the free space at " << base << ": " << error.message();
        if (space.available < neededFreeBytes) {
            GTEST_SKIP() << "only " << space.available / mib << " MiB free at " << base << ", need "
                         << neededFreeBytes / mib << " MiB for a join past 4 GiB";
        }
        makeDirectory("brellix-large", base);
    }
};

// Two inputs of more than 2 GiB each (so each size alone already passes a signed 32-bit count),
// of different lengths, whose samples add up to just over 4 GiB.
TEST_F(LargeJoin, JoinPastFourGibWritesRf64WithEverySampleByte) {
    const Format format = studioFormat();
    const std::vector<LargeInput> inputs = {
        {"a.wav", std::uint64_t{358400000} * 6, 1},
        {"b.wav", std::uint64_t{358333333} * 6, 2},
    };
    std::uint64_t dataSize = 0;
    for (const auto& input : inputs) {
        ASSERT_NO_FATAL_FAILURE(makeSparseInput(at(input.name), input, format));
        dataSize += input.dataSize;
    }
    // Even with a bare 36-byte RIFF header the size no longer fits in 32 bits.
    ASSERT_GT(36 + dataSize, std::uint64_t{0xFFFFFFFF});
    const std::string playlist = "a.wav\nb.wav\n";
    putText("list.txt", playlist);

    const e2e::RunResult result = e2e::runBrellix({"list.txt", "out.wav"}, dir_);
    ASSERT_TRUE(e2e::ranWith(result, 0, {e2e::exactLine("Concatting file b.wav: ok.")}));

    // "RF64", placeholder, "WAVE", ds64 (riff size, data size, sample count, no table), the
    // 16-byte fmt, and data with its placeholder size: the samples start at byte 80.
    constexpr std::uint64_t headerSize = 80;
    const std::uint64_t fileSize = headerSize + dataSize;
    Bytes expected;
    support::putId(expected, "RF64");
    support::putU32(expected, 0xFFFFFFFF);
    support::putId(expected, "WAVE");
    support::putId(expected, "ds64");
    support::putU32(expected, 28);
    support::putU64(expected, fileSize - 8);
    support::putU64(expected, dataSize);
    support::putU64(expected, dataSize / format.align());
    support::putU32(expected, 0);
    support::putId(expected, "fmt ");
    support::putU32(expected, 16);
    const Bytes fmtBody = format.body();
    expected.insert(expected.end(), fmtBody.begin(), fmtBody.end());
    support::putId(expected, "data");
    support::putU32(expected, 0xFFFFFFFF);
    ASSERT_EQ(expected.size(), headerSize);

    std::error_code error;
    const std::uint64_t outSize = fs::file_size(at("out.wav"), error);
    ASSERT_FALSE(error) << "out.wav: " << error.message();
    EXPECT_EQ(outSize, fileSize) << "out.wav length";

    Bytes header(headerSize);
    {
        Fd fd(::open(at("out.wav").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0) << systemError("open out.wav");
        header.resize(readAt(fd.get(), header.data(), header.size(), 0));
    }
    ASSERT_EQ(header.size(), headerSize) << "out.wav is shorter than its header";
    EXPECT_EQ(hex(header), hex(expected)) << "out.wav header, 16 bytes a line";

    // Every sample byte, in playlist order, with nothing between the inputs' ranges.
    std::uint64_t outOffset = headerSize;
    for (const auto& input : inputs) {
        EXPECT_TRUE(sameBytes(at("out.wav"), outOffset, at(input.name), 44, input.dataSize))
            << "the samples of " << input.name << " at out.wav byte " << outOffset;
        outOffset += input.dataSize;
    }

    // The same join on standard output, into a pipe that cmp reads: the file's bytes, RF64
    // header and all, though nothing could be sought back to.
    std::vector<std::string> pipeline = {
        "bash", "-c", "set -o pipefail; \"$@\" list.txt - | cmp - out.wav", "bash"};
    for (const std::string& word : e2e::brellixCommand()) pipeline.push_back(word);
    const e2e::RunResult piped = e2e::run(pipeline, dir_);
    EXPECT_EQ(piped.exitStatus, 0) << piped;
    EXPECT_EQ(piped.err, "Concatting file b.wav: ok.\n") << piped;

    if (!e2e::onPath("ffprobe"))
        GTEST_SKIP() << "ffprobe is not on PATH: the file was not checked by an independent reader";
    const e2e::RunResult probe =
        e2e::run({"ffprobe", "-v", "error", "-show_entries", "stream=duration,sample_rate,channels",
                  "-of", "default=nw=1", "out.wav"},
                 dir_);
    ASSERT_EQ(probe.exitStatus, 0) << "ffprobe: " << probe;
    EXPECT_EQ(probe.err, "") << "ffprobe: " << probe;
    const auto values = keyValues(probe.out);
    EXPECT_EQ(values.count("sample_rate") ? values.at("sample_rate") : "(none)", "48000")
        << probe.out;
    EXPECT_EQ(values.count("channels") ? values.at("channels") : "(none)", "2") << probe.out;
    ASSERT_EQ(values.count("duration"), 1u) << "ffprobe gave no duration: " << probe.out;
    const double seconds = std::strtod(values.at("duration").c_str(), nullptr);
    const double expectedSeconds = static_cast<double>(dataSize / format.align()) / 48000.0;
    EXPECT_NEAR(seconds, expectedSeconds, 0.001) << probe.out;
}

// Writes header and then size bytes that are zero but for the marks (offsets from the end of
// the header), as a sparse file.
void writeSparse(const fs::path& path, const Bytes& header, std::uint64_t size,
                 const std::vector<support::Mark>& marks) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_GE(fd.get(), 0) << systemError("open " + path.string());
    support::writeAt(fd.get(), header, 0);
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(header.size() + size)), 0)
        << systemError("ftruncate " + path.string());
    for (const support::Mark& mark : marks) {
        ASSERT_LE(mark.offset + mark.bytes.size(), size) << path;
        support::writeAt(fd.get(), mark.bytes, header.size() + mark.offset);
    }
}

// Marks at the start, the middle and the end of size sample bytes.
std::vector<support::Mark> marksOver(std::uint64_t size, std::uint32_t seed) {
    return {{0, support::samples(mib, seed)},
            {size / 2 / 4096 * 4096 + 1234, support::samples(mib, seed + 1)},
            {size - mib, support::samples(mib, seed + 2)}};
}

struct LimitCase {
    std::string name;
    Format format;
    std::uint32_t declared;            // the data size in the header
    std::uint64_t real;                // the sample bytes after it
    std::vector<support::Mark> extra;  // more marks: what lies at the declared end
    std::string warning;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class SizesPastTheirLimits : public LargeJoin, public testing::WithParamInterface<LimitCase> {};

TEST_P(SizesPastTheirLimits, AreTakenWholeAndSaid) {
    const LimitCase& c = GetParam();
    const Format& format = c.format;
    ASSERT_EQ(c.real % format.align(), 0u);
    std::vector<support::Mark> marks = marksOver(c.real, 7);
    marks.insert(marks.end(), c.extra.begin(), c.extra.end());
    const Bytes header = support::WavBuilder()
                             .riffSize(static_cast<std::uint32_t>(36 + c.declared))
                             .fmt(format)
                             .data({}, c.declared)
                             .bytes();
    ASSERT_NO_FATAL_FAILURE(writeSparse(at("long.wav"), header, c.real, marks));
    const Bytes tail = support::samples(format.align() * 4800u, 9);
    put("tail.wav", support::WavBuilder().fmt(format).data(tail).bytes());

    // The header of the file that the join should give: RF64 past 4 GiB.
    const std::uint64_t dataSize = c.real + tail.size();
    Bytes expected;
    if (36 + dataSize > 0xFFFFFFFF) {
        support::putId(expected, "RF64");
        support::putU32(expected, 0xFFFFFFFF);
        support::putId(expected, "WAVE");
        support::putId(expected, "ds64");
        support::putU32(expected, 28);
        support::putU64(expected, 72 + dataSize);
        support::putU64(expected, dataSize);
        support::putU64(expected, dataSize / format.align());
        support::putU32(expected, 0);
        support::putId(expected, "fmt ");
        support::putU32(expected, 16);
        const Bytes body = format.body();
        expected.insert(expected.end(), body.begin(), body.end());
        support::putId(expected, "data");
        support::putU32(expected, 0xFFFFFFFF);
    } else {
        expected = support::WavBuilder()
                       .riffSize(static_cast<std::uint32_t>(36 + dataSize))
                       .fmt(format)
                       .data({}, static_cast<std::uint32_t>(dataSize))
                       .bytes();
    }

    // As the first entry and as a later one: the whole recording and the tail in playlist order,
    // on standard output, into a pipe that cmp reads (nothing of 4 GiB is written to the disk).
    for (const bool longFirst : {true, false}) {
        SCOPED_TRACE(longFirst ? "first" : "later");
        std::vector<support::Mark> outMarks;
        const std::uint64_t longAt = longFirst ? 0 : tail.size();
        for (const support::Mark& mark : marks)
            outMarks.push_back({longAt + mark.offset, mark.bytes});
        outMarks.push_back({longFirst ? c.real : 0, tail});
        ASSERT_NO_FATAL_FAILURE(writeSparse(at("expected.wav"), expected, dataSize, outMarks));
        putText("list.txt", longFirst ? "long.wav\ntail.wav\n" : "tail.wav\nlong.wav\n");
        std::vector<std::string> pipeline = {
            "bash", "-c", "set -o pipefail; \"$@\" list.txt - | cmp - expected.wav", "bash"};
        for (const std::string& word : e2e::brellixCommand()) pipeline.push_back(word);
        const e2e::RunResult piped = e2e::run(pipeline, dir_);
        EXPECT_EQ(piped.exitStatus, 0) << piped;
        EXPECT_EQ(piped.err, longFirst
                                 ? "warning: " + c.warning + "\nConcatting file tail.wav: ok.\n"
                                 : "Concatting file long.wav: ok.\nwarning: " + c.warning + "\n")
            << piped;
    }
}

constexpr std::uint64_t fourGib = std::uint64_t{1} << 32;
constexpr std::uint32_t soxStreamSize = 0x7FFFF000;

INSTANTIATE_TEST_SUITE_P(
    Headers, SizesPastTheirLimits,
    testing::Values(
        // 4 GiB + 2 MiB of 24-bit stereo from a writer without RF64: the sizes modulo 2^32. At
        // the declared end the samples happen to look like a chunk header.
        LimitCase{"WrappedPastFourGib",
                  studioFormat(),
                  static_cast<std::uint32_t>(2 * mib),
                  fourGib + 2 * mib,
                  {{2 * mib, support::chunkBytes("LIST", Bytes(8, 'i'))}},
                  "long.wav: the data chunk declares 2097152 bytes, its size wrapped past 4 GiB; "
                  "the 4297064448 bytes after its header are taken as its samples"},
        // sox to a pipe past 2 GiB: its guess stays in the header.
        LimitCase{"SoxGuessOutgrown",
                  Format{},
                  soxStreamSize,
                  std::uint64_t{soxStreamSize} + 3 * mib,
                  {},
                  "long.wav: the data chunk declares 2147479552 bytes but more samples follow; "
                  "the 2150625280 bytes after its header are taken as its samples"}),
    [](const testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

}  // namespace
