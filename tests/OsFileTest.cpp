// The operating-system file layer on real files, on whichever platform the tests are built for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/Platform.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using support::Bytes;

class OsFileTest : public testing::Test {
protected:
    // Writes bytes to name in the test's directory and returns the full name.
    std::string put(const std::string& name, const Bytes& bytes) const {
        support::writeFile(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    const support::TempDir temp_{"brellix-os"};
    const fs::path dir_ = temp_.path();
    os::PlatformFileSystem files_;
};

// The reason an open failed with; empty when it opened.
template <class Open>
std::string failureOf(Open open) {
    try {
        open();
    } catch (const os::IoError& error) {
        return error.what();
    }
    return {};
}

// A playlist may list one recording several times, and each is held open from load to copy.
TEST_F(OsFileTest, AFileHeldOpenOpensAgainForReadingButCannotBeChangedOnWindows) {
    const Bytes bytes = support::samples(64);
    const std::string name = put("a.wav", bytes);
    const std::string other = put("b.wav", support::samples(32));
    const auto first = files_.openRead(name);
    std::unique_ptr<os::RandomAccessFile> second;
    ASSERT_EQ(failureOf([&] { second = files_.openRead(name); }), "");
    Bytes read(bytes.size());
    EXPECT_EQ(second->readAt(0, read.data(), read.size()), bytes.size());
    EXPECT_EQ(read, bytes);
    EXPECT_TRUE(second->identity().isSameFileAs(first->identity()));
#ifdef _WIN32
    // Shared for reading only: it can be neither removed nor replaced while held.
    std::error_code error;
    EXPECT_FALSE(fs::remove(name, error));
    EXPECT_TRUE(error);
    error.clear();
    fs::rename(other, name, error);
    EXPECT_TRUE(error);
    second.reset();
    EXPECT_FALSE(fs::remove(name, error)) << "the first handle still holds it";
#endif
}

TEST_F(OsFileTest, ADirectoryIsRefusedWithWhatItIs) {
    fs::create_directory(dir_ / "sub");
    const std::string name = (dir_ / "sub").string();
    EXPECT_EQ(failureOf([&] { files_.openRead(name); }), "is a directory, not a WAV file");
    EXPECT_EQ(failureOf([&] { files_.openStream(name); }), "is a directory, not a playlist");
}

TEST_F(OsFileTest, ReadAtReadsWhereAskedAndStopsAtTheEnd) {
    const Bytes bytes = support::samples(300, 4);
    const auto file = files_.openRead(put("a.wav", bytes));
    Bytes middle(20);
    ASSERT_EQ(file->readAt(100, middle.data(), middle.size()), middle.size());
    EXPECT_EQ(middle, Bytes(bytes.begin() + 100, bytes.begin() + 120));
    Bytes head(10);
    ASSERT_EQ(file->readAt(0, head.data(), head.size()), head.size());
    EXPECT_EQ(head, Bytes(bytes.begin(), bytes.begin() + 10));
    Bytes tail(50);
    EXPECT_EQ(file->readAt(280, tail.data(), tail.size()), 20u) << "the file ends first";
}

TEST_F(OsFileTest, IdentityChangesWhenTheFileIsRewrittenWithAnotherSize) {
    const std::string name = put("a.wav", support::samples(100));
    const os::FileIdentity first = files_.openRead(name)->identity();
    EXPECT_EQ(files_.openRead(name)->identity(), first) << "reopened unchanged";
    EXPECT_EQ(first.size, 100u);

    put("a.wav", support::samples(104));
    const os::FileIdentity rewritten = files_.openRead(name)->identity();
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten.size, 104u);
}

#ifndef _WIN32
// (On Windows a file held open, shared for reading only, can be neither rewritten nor replaced.)
TEST_F(OsFileTest, AnOpenFileSeesARewriteButNotAReplacement) {
    const std::string name = put("a.wav", support::samples(100));
    const auto file = files_.openRead(name);
    const os::FileIdentity opened = file->identity();
    EXPECT_EQ(file->currentIdentity(), opened);

    put("a.wav", support::samples(104));
    EXPECT_EQ(file->identity(), opened) << "as it was when opened";
    const os::FileIdentity rewritten = file->currentIdentity();
    EXPECT_EQ(rewritten.size, 104u);
    EXPECT_EQ(rewritten.index, opened.index);

    put("new.wav", support::samples(60));
    fs::rename(dir_ / "new.wav", name);
    EXPECT_EQ(file->currentIdentity(), rewritten) << "still the file that was opened";
    EXPECT_EQ(files_.openRead(name)->identity().size, 60u);
}
#endif

TEST_F(OsFileTest, IsSameFileAsFollowsTheFileNotTheSpelling) {
    const std::string name = put("a.wav", support::samples(100));
    put("copy.wav", support::samples(100));
    fs::create_directory(dir_ / "sub");
    const auto file = files_.openStream(name);

    const fs::path other = dir_ / "sub" / ".." / "." / "a.wav";
    EXPECT_TRUE(file->isSameFileAs(other.string()));
    EXPECT_TRUE(file->isSameFileAs(other.generic_string())) << "with forward slashes";
#ifdef _WIN32
    EXPECT_TRUE(file->isSameFileAs((dir_ / "A.WAV").string())) << "in another case";
#endif
    EXPECT_FALSE(file->isSameFileAs((dir_ / "copy.wav").string())) << "same bytes, other file";
    EXPECT_FALSE(file->isSameFileAs((dir_ / "missing.wav").string()));
}

// An output tells which file it replaces; only a durable commit flushes, the new file's data
// before the rename and (POSIX) the directory after it.
TEST_F(OsFileTest, OnlyADurableCommitFlushesAndOutputsTellWhatTheyReplace) {
    const std::string name = put("a.wav", support::samples(100));
    std::vector<std::string> flushes;
    files_.flushed = [&](const char* what) { flushes.emplace_back(what); };
#ifdef _WIN32
    const std::vector<std::string> durableFlushes = {"data"};
#else
    const std::vector<std::string> durableFlushes = {"data", "directory"};
#endif
    for (const bool durable : {false, true}) {
        SCOPED_TRACE(durable ? "durable" : "plain");
        flushes.clear();
        const os::FileIdentity before = files_.openRead(name)->identity();
        const auto out = files_.createOutput(name);
        ASSERT_TRUE(out->replaced().has_value());
        EXPECT_TRUE(out->replaced()->isSameFileAs(before));
        const Bytes bytes = support::samples(50, durable ? 2 : 3);
        out->write(bytes.data(), bytes.size());
        if (durable)
            out->makeDurable();
        out->commit();
        EXPECT_EQ(support::readFile(name), bytes);
        EXPECT_EQ(flushes, durable ? durableFlushes : std::vector<std::string>{});
    }
    EXPECT_FALSE(files_.createOutput((dir_ / "new.wav").string())->replaced().has_value());
}

}  // namespace
