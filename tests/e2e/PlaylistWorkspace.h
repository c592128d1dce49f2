// A workspace whose runs join a playlist of given text into out.wav, for the end-to-end tests of
// recordings as recorders and other tools leave them, and the check that such a recording is
// joined whole as the first entry and as a later one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace e2e {

// 48 kHz, 16-bit stereo: 4 bytes a frame.
inline const support::Format format48k{.rate = 48000};

class PlaylistWorkspace : public Workspace {
protected:
    // Each test's directory is named prefix and a unique suffix.
    explicit PlaylistWorkspace(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override { makeDirectory(prefix_); }

    // Runs brellix on a playlist of the given text (list.txt) and out.wav.
    RunResult brellix(const std::string& playlist) const {
        putText("list.txt", playlist);
        return runBrellix({"list.txt", "out.wav"}, dir_);
    }

    // The file put as name, joined with other.wav (other's samples, in format48k) first and then
    // later: both runs succeed with the warnings given about it, and the output holds the
    // samples it is taken to have (kept) beside other's, and as the first entry the chunks it
    // has after its samples (carried).
    void expectJoinedFirstAndLater(const std::string& name, const support::Bytes& other,
                                   const support::Bytes& kept,
                                   const std::vector<std::string>& warnings,
                                   const support::Bytes& carried = {}) const {
        using support::concat;
        put("other.wav", support::pcmWave(other, format48k));
        {
            SCOPED_TRACE("first");
            ASSERT_TRUE(ranWithWarnings(brellix(name + "\nother.wav\n"), 0,
                                        {exactLine("Concatting file other.wav: ok.")}, warnings));
            EXPECT_TRUE(support::sameBytes(contents("out.wav"), support::WavBuilder()
                                                                    .fmt(format48k)
                                                                    .data(concat({kept, other}))
                                                                    .raw(carried)
                                                                    .bytes()));
        }
        {
            SCOPED_TRACE("later");
            ASSERT_TRUE(ranWithWarnings(brellix("other.wav\n" + name + "\n"), 0,
                                        {exactLine("Concatting file " + name + ": ok.")},
                                        warnings));
            EXPECT_TRUE(support::sameBytes(contents("out.wav"),
                                           support::pcmWave(concat({other, kept}), format48k)));
        }
    }

private:
    std::string prefix_;
};

}  // namespace e2e
