// Where the real recordings beside the project are, for the end-to-end tests that use them.
#pragma once

#include <filesystem>

namespace e2e {

// ../shared/real-wav/wavinfo beside the source: files that recorders and editors wrote. A test
// that needs them skips with a message where the folder is absent.
inline std::filesystem::path realWavFolder() {
    return std::filesystem::path(BRELLIX_SOURCE_DIR) / ".." / "shared" / "real-wav" / "wavinfo";
}

}  // namespace e2e
