// The recordings a run opens, by the names its playlist gives.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "driver/DescriptorBudget.h"
#include "driver/OutputTarget.h"
#include "os/FileSystem.h"
#include "wave/WaveFile.h"

namespace driver {

// Opens the recordings that a playlist's entries name: each held open from load to copy while
// descriptors last (DescriptorBudget), each compared with the file that the output named when the
// run started (OutputTarget). Where an open fails while a file of that name stands beside the
// playlist, the reason says so: names are not read from the playlist's folder. Failures are
// raised as the file system and the reader raise them; where the output may not replace an entry,
// one that is the output's file raises the Failure about the output as soon as it is opened,
// before any of it is read.
class Recordings {
public:
    // playlist: the playlist's name ("-" for standard input); target: the output's file, which
    // is told of each recording opened; outputMayBeEntry: whether the output may replace an entry
    // (a join may append to its output in place; --channels writes a new file).
    Recordings(os::FileSystem& files, std::string playlist, OutputTarget& target,
               bool outputMayBeEntry)
        : files_(files),
          playlist_(std::move(playlist)),
          target_(target),
          outputMayBeEntry_(outputMayBeEntry) {}

    struct Loaded {
        wave::WaveFile recording;
        bool isOutput;  // read from the output's file
        os::FileIdentity identity;
    };
    // The first entry's recording, that name names: the file that output names (none for standard
    // output) is noted before it is opened, as before any recording.
    Loaded loadFirst(const std::string& name, const std::optional<std::string>& output);
    // A later entry's recording, that name names, held open while descriptors last.
    Loaded load(const std::string& name);
    // The recording name names, read to be placed and then closed.
    Loaded read(const std::string& name);
    // The recording name names, read again to be joined: it must still be the file identity
    // gives, else the Failure about name says it changed.
    wave::WaveFile loadAgain(const std::string& name, const os::FileIdentity& identity);

private:
    // The recording name names, held open when mayHold and descriptors last.
    Loaded opened(const std::string& name, bool mayHold);
    os::InputFile open(const std::string& name);
    std::optional<std::string> besidePlaylist(const std::string& name);

    os::FileSystem& files_;
    const std::string playlist_;
    DescriptorBudget descriptors_;
    OutputTarget& target_;
    const bool outputMayBeEntry_;
    std::string output_;  // the output's name, once the first entry is loaded
};

}  // namespace driver
