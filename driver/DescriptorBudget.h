// Whether the recordings a run opens stay open from load to copy.
#pragma once

#include "os/FileSystem.h"
#include "wave/SampleData.h"

namespace driver {

// Recordings are held open from load to copy while descriptors last: once an open leaves no more
// than wave::descriptorReserve, or finds none (os::TooManyOpenFiles), every later recording is
// closed once loaded and opened again to be copied.
class DescriptorBudget {
public:
    // Whether file, just opened, is held until the copy.
    bool holds(const os::InputFile& file) {
        if (!wave::leavesReserve(file))
            holding_ = false;
        return holding_;
    }
    // An open found no descriptor left.
    void ranOut() { holding_ = false; }

private:
    bool holding_ = true;
};

}  // namespace driver
