// A new, empty directory for a test's files, removed with everything in it at scope end. Built
// with std::filesystem alone, so that the Windows build of the unit tests can use it too.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace support {

class TempDir {
public:
    // Makes the directory in base, named prefix plus a suffix that no other directory there has.
    explicit TempDir(const std::string& prefix,
                     const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        // Tests run in parallel processes: the suffix is random, and creating the directory is
        // the check that no other process took the name.
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
            if (error)
                throw std::runtime_error("cannot make a directory in " + base.string() + ": " +
                                         error.message());
        }
        throw std::runtime_error("cannot find a free directory name in " + base.string());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace support
