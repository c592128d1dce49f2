// The sample bytes of a recording, held as a list of byte ranges of source files or of buffers in
// memory. Ranges never change once made, so copies share them and stay independent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/FileSystem.h"

namespace wave {

// A file that samples are read from, and what it looked like when its header was read. While
// descriptors last it stays open from then until its samples are copied (open); else, and for
// any later copy, it is opened by name again. Copies of a recording share it.
struct SourceFile {
    std::string name;
    os::FileIdentity identity;
    // Held from load to save unless descriptors ran short; closed once the output is written, so
    // that the output may replace it (Windows refuses to replace a file that is open without delete
    // sharing).
    mutable std::unique_ptr<os::RandomAccessFile> open;
};

class SampleData {
public:
    struct Range {
        std::shared_ptr<const SourceFile> file;                  // set for a file range
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // set for a memory range
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    std::uint64_t size() const { return size_; }
    const std::vector<Range>& ranges() const { return ranges_; }

    void append(Range range);
    void append(const SampleData& other);
    void append(SampleData&& other);
    // Keeps the first size bytes.
    void truncate(std::uint64_t size);

private:
    std::vector<Range> ranges_;
    std::uint64_t size_ = 0;
};

}  // namespace wave
