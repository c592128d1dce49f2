// End-to-end tests with inputs as other programs make them: playlists saved as UTF-16 (Windows
// PowerShell 5.1) and recordings that ffmpeg and sox stream to a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/Console.h"
#include "e2e/RiffCheck.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/WavBuilder.h"

namespace {

using e2e::entrySystemTextLine;
using e2e::exactLine;
using e2e::ranWith;
using support::Bytes;
using support::concat;
using support::pcmWave;
using support::samples;

class ForeignInput : public e2e::Workspace {
protected:
    void SetUp() override { makeDirectory("brellix-foreign"); }

    e2e::RunResult brellix(const std::vector<std::string>& args) const {
        return e2e::runBrellix(args, dir_);
    }
};

// ---- Playlists saved as UTF-16 ----

// What PowerShell 5.1's "Get-ChildItem -Name > list.txt" writes: a byte-order mark, then UTF-16 LE
// with CR LF line ends.
Bytes utf16LittleEndian(const std::u16string& text) {
    Bytes bytes = {0xFF, 0xFE};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The names on disk and in the console lines are UTF-8 (this file is UTF-8). A surrogate without
// its other half becomes U+FFFD, a name that no file has.
TEST_F(ForeignInput, Utf16PlaylistNamesReachTheFiles) {
    const Bytes a = samples(4000, 1);
    const Bytes b = samples(2400, 2);
    const std::string second = "Aufnahme ü.wav";
    put("a.wav", pcmWave(a));
    put(second, pcmWave(b));
    std::u16string playlist = u"a.wav\r\nAufnahme \u00FC.wav\r\nx";
    playlist += char16_t{0xD800};
    playlist += u".wav\r\n";
    put("list.txt", utf16LittleEndian(playlist));

    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}), 0,
                        {exactLine("Concatting file " + second + ": ok."),
                         entrySystemTextLine("Concatting file x\xEF\xBF\xBD.wav: error: ",
                                             "No such file or directory")}));
    EXPECT_EQ(contents("out.wav"), pcmWave(concat({a, b})));
    EXPECT_EQ(listing(), (std::set<std::string>{"a.wav", second, "list.txt", "out.wav"}));
}

// ---- Recordings streamed to a pipe ----

// The sample bytes of a recording whose data chunk runs to the end of the file: from the data
// chunk's body on. Nothing when the walk from offset 12 meets no data chunk.
std::optional<Bytes> streamedSamples(const Bytes& file) {
    std::size_t at = 12;
    while (file.size() >= 8 && at <= file.size() - 8) {
        const std::uint32_t size = support::getU32(file, at + 4);
        if (e2e::idAt(file, at) == "data")
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.end());
        at += 8 + std::size_t{size} + (size & 1);
    }
    return std::nullopt;
}

struct StreamCase {
    std::string name;
    std::string tool;
    // The shell command that writes the recording to a pipe and from it to file.
    std::function<std::string(const std::string& file, const std::string& seconds)> command;
    // Whether the file has the layout that the tool writes to a pipe.
    std::function<bool(const Bytes& file)> hasStreamLayout;
};
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamedRecordingTest : public ForeignInput,
                              public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamedRecordingTest, JoinsEverySampleByteToTheEnd) {
    const StreamCase& c = GetParam();
    if (!e2e::onPath(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    for (const auto& [file, seconds] : {std::pair{"a.wav", "0.3"}, std::pair{"b.wav", "0.2"}}) {
        const e2e::RunResult made = e2e::run({"sh", "-c", c.command(file, seconds)}, dir_);
        ASSERT_EQ(made.exitStatus, 0) << made;
        ASSERT_TRUE(c.hasStreamLayout(contents(file)))
            << file << " is not laid out as " << c.tool << " writes to a pipe";
    }
    putText("list.txt", "a.wav\nb.wav\n");
    ASSERT_TRUE(
        ranWith(brellix({"list.txt", "out.wav"}), 0, {exactLine("Concatting file b.wav: ok.")}));

    const auto first = streamedSamples(contents("a.wav"));
    const auto second = streamedSamples(contents("b.wav"));
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->size(), 1000u);
    const Bytes out = contents("out.wav");
    std::vector<e2e::ChunkInfo> chunks;
    ASSERT_TRUE(e2e::walkRiff(out, chunks));
    const auto outData = e2e::onlyChunk(out, chunks, "data");
    ASSERT_TRUE(outData);
    EXPECT_EQ(*outData, concat({*first, *second}));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, StreamedRecordingTest,
    testing::Values(
        // RF64 whose ds64 sizes are all 0 and whose data size is 0xFFFFFFFF.
        StreamCase{"FfmpegRf64", "ffmpeg",
                   [](const std::string& file, const std::string& seconds) {
                       return "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=8000:"
                              "duration=" +
                              seconds +
                              " -ac 2 -c:a pcm_s16le -rf64 always -f wav pipe:1 | cat > " + file;
                   },
                   [](const Bytes& file) {
                       return file.size() > 48 && e2e::idAt(file, 0) == "RF64" &&
                              e2e::idAt(file, 12) == "ds64" && support::getU64(file, 28) == 0;
                   }},
        // 32-bit float as WAVE_FORMAT_EXTENSIBLE, declaring 0x7FFFF000 data bytes.
        StreamCase{"Sox", "sox",
                   [](const std::string& file, const std::string& seconds) {
                       return "sox -n -t wav - synth " + seconds + " sine 440 | cat > " + file;
                   },
                   [](const Bytes& file) {
                       const Bytes header = {'d', 'a', 't', 'a', 0x00, 0xF0, 0xFF, 0x7F};
                       return std::search(file.begin(), file.end(), header.begin(), header.end()) !=
                              file.end();
                   }}),
    [](const testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

}  // namespace
