// Replays the fuzzers' seed corpus (fuzz/corpus) through the fuzzers' own checks, so that every
// build, with or without libFuzzer, runs them. WAV seeds named ok-* must be accepted and bad-*
// rejected; playlist seeds are replayed with every selector; placement seeds against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/PlacementChecks.h"
#include "fuzz/PlaylistChecks.h"
#include "fuzz/WaveChecks.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;

const fs::path corpusDir = BRELLIX_CORPUS_DIR;

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CorpusTest, WaveSeedsPassTheFuzzChecks) {
    const std::vector<fs::path> files = filesIn(corpusDir / "wave");
    ASSERT_FALSE(files.empty()) << "no seeds in " << corpusDir / "wave";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const support::Bytes bytes = support::readFile(file);
        fuzzcheck::WaveOutcome outcome;
        try {
            outcome = fuzzcheck::checkWave(bytes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const std::string name = file.filename().string();
        if (name.starts_with("ok-")) {
            EXPECT_TRUE(outcome.accepted) << "rejected: " << outcome.error;
        }
        if (name.starts_with("bad-")) {
            EXPECT_FALSE(outcome.accepted);
        }
    }
}

// Each seed is replayed with every selector that picks a piece size, and behind every prefix
// that meets the reader's buffer end, whatever its own selector byte says.
TEST(CorpusTest, PlaylistSeedsPassTheFuzzChecks) {
    const std::vector<fs::path> files = filesIn(corpusDir / "playlist");
    ASSERT_FALSE(files.empty()) << "no seeds in " << corpusDir / "playlist";
    std::vector<std::uint8_t> selectors;
    for (std::size_t i = 0; i < fuzzcheck::playlistPieceSizes.size(); ++i)
        selectors.push_back(static_cast<std::uint8_t>(i));
    for (std::uint8_t prefixed = 0xFC; prefixed != 0; ++prefixed) selectors.push_back(prefixed);

    for (const fs::path& file : files) {
        support::Bytes bytes = support::readFile(file);
        ASSERT_FALSE(bytes.empty()) << file << " has no selector byte";
        for (const std::uint8_t selector : selectors) {
            SCOPED_TRACE(file.filename().string() + " with selector " + std::to_string(selector));
            bytes[0] = selector;
            try {
                fuzzcheck::checkPlaylist(bytes);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST(CorpusTest, PlacementSeedsPassTheFuzzChecks) {
    const std::vector<fs::path> files = filesIn(corpusDir / "placement");
    ASSERT_FALSE(files.empty()) << "no seeds in " << corpusDir / "placement";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        try {
            fuzzcheck::checkPlacement(support::readFile(file));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
