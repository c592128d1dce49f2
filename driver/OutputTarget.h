// The file that the output names, watched for among the recordings a run opens.
#pragma once

#include <optional>

#include "os/FileSystem.h"

namespace driver {

// Which outputs are made durable. The file that a named output names is noted when the run
// starts, before any recording is opened, and each recording opened is compared with it. An
// output that replaces a recording that was opened, or a file that it did not name when the run
// started (which could be one), is made durable, so that a crash after the rename cannot leave
// neither the old recording nor the new one. Standard output names no file.
class OutputTarget {
public:
    // The file the output names now; none when there is none.
    void noteAtStart(std::optional<os::FileIdentity> target) { atStart_ = target; }
    // Whether a recording just opened, whose identity opened is, is the output's file.
    bool isOutput(const os::FileIdentity& opened) {
        const bool is = atStart_ && opened.isSameFileAs(*atStart_);
        if (is)
            recordingOpened_ = true;
        return is;
    }
    // Whether the save of an output that replaces replaced (none for a new file) is made durable.
    bool makesDurable(const std::optional<os::FileIdentity>& replaced) const {
        return replaced && (recordingOpened_ || !atStart_ || !replaced->isSameFileAs(*atStart_));
    }

private:
    std::optional<os::FileIdentity> atStart_;
    bool recordingOpened_ = false;
};

}  // namespace driver
