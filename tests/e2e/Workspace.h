// A new directory for each end-to-end test, removed at its end whatever the outcome, and the
// file helpers the tests use in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace e2e {

class Workspace : public testing::Test {
protected:
    // Makes the directory, named prefix plus a unique suffix, in base.
    void makeDirectory(const std::string& prefix,
                       const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        temp_.emplace(prefix, base);
        dir_ = temp_->path();
    }
    void TearDown() override { temp_.reset(); }

    std::filesystem::path at(const std::string& name) const { return dir_ / name; }
    void put(const std::string& name, const support::Bytes& bytes) const {
        support::writeFile(at(name), bytes);
    }
    void putText(const std::string& name, const std::string& content) const {
        put(name, support::asBytes(content));
    }
    support::Bytes contents(const std::string& name) const { return support::readFile(at(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(at(name)); }

    // The names in a directory, the test's own by default (no temporary file may be left there).
    std::set<std::string> listing(const std::filesystem::path& where = {}) const {
        std::set<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(where.empty() ? dir_ : where)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path dir_;

private:
    std::optional<support::TempDir> temp_;
};

}  // namespace e2e
