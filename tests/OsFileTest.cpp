// The operating-system file layer on real files, on whichever platform the tests are built for.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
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
    const os::InputFile first = files_.openRead(name);
    std::optional<os::InputFile> second;
    ASSERT_EQ(failureOf([&] { second.emplace(files_.openRead(name)); }), "");
    Bytes read(bytes.size());
    EXPECT_EQ(second->readAt(0, read.data(), read.size()), bytes.size());
    EXPECT_EQ(read, bytes);
    EXPECT_TRUE(second->identity().isSameFileAs(first.identity()));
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

// The file system says what a name leads to; what was wanted instead is for its caller to say.
TEST_F(OsFileTest, ADirectoryIsRefusedWithWhatItIs) {
    fs::create_directory(dir_ / "sub");
    const std::string name = (dir_ / "sub").string();
    EXPECT_THROW(files_.openRead(name), os::WrongKind);
    EXPECT_EQ(failureOf([&] { files_.openRead(name); }), "is a directory");
    EXPECT_THROW(files_.openStream(name), os::WrongKind);
    EXPECT_EQ(failureOf([&] { files_.openStream(name); }), "is a directory");
}

TEST_F(OsFileTest, ReadAtReadsWhereAskedAndStopsAtTheEnd) {
    const Bytes bytes = support::samples(300, 4);
    const os::InputFile file = files_.openRead(put("a.wav", bytes));
    Bytes middle(20);
    ASSERT_EQ(file.readAt(100, middle.data(), middle.size()), middle.size());
    EXPECT_EQ(middle, Bytes(bytes.begin() + 100, bytes.begin() + 120));
    Bytes head(10);
    ASSERT_EQ(file.readAt(0, head.data(), head.size()), head.size());
    EXPECT_EQ(head, Bytes(bytes.begin(), bytes.begin() + 10));
    Bytes tail(50);
    EXPECT_EQ(file.readAt(280, tail.data(), tail.size()), 20u) << "the file ends first";
}

TEST_F(OsFileTest, IdentityChangesWhenTheFileIsRewrittenWithAnotherSize) {
    const std::string name = put("a.wav", support::samples(100));
    const os::FileIdentity first = files_.openRead(name).identity();
    EXPECT_EQ(files_.openRead(name).identity(), first) << "reopened unchanged";
    EXPECT_EQ(first.size, 100u);

    put("a.wav", support::samples(104));
    const os::FileIdentity rewritten = files_.openRead(name).identity();
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten.size, 104u);
}

#ifndef _WIN32
// (On Windows a file held open, shared for reading only, can be neither rewritten nor replaced.)
TEST_F(OsFileTest, AnOpenFileSeesARewriteButNotAReplacement) {
    const std::string name = put("a.wav", support::samples(100));
    const os::InputFile file = files_.openRead(name);
    const os::FileIdentity opened = file.identity();
    EXPECT_EQ(files_.currentIdentity(file.handle()), opened);

    put("a.wav", support::samples(104));
    EXPECT_EQ(file.identity(), opened) << "as it was when opened";
    const os::FileIdentity rewritten = files_.currentIdentity(file.handle());
    EXPECT_EQ(rewritten.size, 104u);
    EXPECT_EQ(rewritten.index, opened.index);

    put("new.wav", support::samples(60));
    fs::rename(dir_ / "new.wav", name);
    EXPECT_EQ(files_.currentIdentity(file.handle()), rewritten) << "still the file that was opened";
    EXPECT_EQ(files_.openRead(name).identity().size, 60u);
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
        const os::FileIdentity before = files_.openRead(name).identity();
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

// A recording closes its file when it goes, and a moved one when its last owner goes; one given
// up stays open until the file system closes it. On POSIX the process's open descriptors are
// counted; on Windows a file held open cannot be removed.
TEST_F(OsFileTest, ARecordingClosesItsFileUnlessGivenUp) {
    const std::vector<std::string> names = {put("a.wav", support::samples(64, 1)),
                                            put("b.wav", support::samples(80, 2)),
                                            put("c.wav", support::samples(96, 3))};
#ifdef _WIN32
    // A file found closed is removed by the check.
    const auto isOpen = [&](std::size_t i) {
        std::error_code error;
        return !fs::remove(names[i], error);
    };
#else
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
#endif
    os::FileHandle givenUp = os::noFileHandle;
    {
        os::InputFile a = files_.openRead(names[0]);
        os::InputFile b = files_.openRead(names[1]);
        os::InputFile c = files_.openRead(names[2]);
        os::InputFile moved = std::move(a);
        EXPECT_EQ(a.handle(), os::noFileHandle) << "moved from";
        givenUp = std::move(c).release();
        b = std::move(moved);  // closes b's file
#ifdef _WIN32
        EXPECT_TRUE(isOpen(0));
        EXPECT_FALSE(isOpen(1)) << "closed by the assignment";
#else
        EXPECT_EQ(openDescriptors(), before + 2);
#endif
    }
#ifdef _WIN32
    EXPECT_FALSE(isOpen(0)) << "closed by its last owner";
    EXPECT_TRUE(isOpen(2)) << "given up";
#else
    EXPECT_EQ(openDescriptors(), before + 1);
#endif
    Bytes read(96);
    EXPECT_EQ(files_.readAt(givenUp, 0, read.data(), read.size()), read.size());
    EXPECT_EQ(read, support::samples(96, 3));
    files_.close(givenUp);
#ifdef _WIN32
    EXPECT_FALSE(isOpen(2));
#else
    EXPECT_EQ(openDescriptors(), before);
#endif
}

// The identity of the file a name leads to now, as an output replacing it would see it: links
// followed, none for a name that leads to nothing.
TEST_F(OsFileTest, IdentityOfANameIsTheFileItLeadsTo) {
    const std::string name = put("a.wav", support::samples(100));
    const std::optional<os::FileIdentity> found = files_.identityOf(name);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isSameFileAs(files_.openRead(name).identity()));
    EXPECT_TRUE(found->isSameFileAs(*files_.createOutput(name)->replaced()));
    EXPECT_FALSE(files_.identityOf((dir_ / "missing.wav").string()).has_value());
    EXPECT_FALSE(files_.identityOf((dir_ / "no" / "such.wav").string()).has_value());
#ifndef _WIN32
    fs::create_symlink(name, dir_ / "link.wav");
    const std::optional<os::FileIdentity> linked = files_.identityOf((dir_ / "link.wav").string());
    ASSERT_TRUE(linked.has_value());
    EXPECT_TRUE(linked->isSameFileAs(*found));
#endif
}

// The last component of a path name follows its last separator: '/', and on Windows '\' too.
TEST(PathParts, TheLastComponentFollowsTheLastSeparator) {
    struct Case {
        std::string path;
        std::string before;
        std::string last;
    };
    std::vector<Case> cases = {{"takes/day 2/p3.wav", "takes/day 2/", "p3.wav"},
                               {"p1.wav", "", "p1.wav"},
                               {"/p1.wav", "/", "p1.wav"},
                               {"dir/", "dir/", ""},
                               {"", "", ""}};
#ifdef _WIN32
    cases.push_back({"C:\\rec\\day 2/p3.wav", "C:\\rec\\day 2/", "p3.wav"});
    cases.push_back({"D:\\p3.wav", "D:\\", "p3.wav"});
    cases.push_back({"a\\b/c\\d.wav", "a\\b/c\\", "d.wav"});
#else
    cases.push_back({"a\\b.wav", "", "a\\b.wav"});
#endif
    for (const Case& c : cases) {
        const os::PathParts parts = os::splitPath(c.path);
        EXPECT_EQ(parts.before, c.before) << c.path;
        EXPECT_EQ(parts.last, c.last) << c.path;
    }
}

// ---- Standard output as the output ----

// The process's standard output put on another file for the object's life: descriptor 1 on POSIX,
// the standard output handle on Windows. What the C stream holds is written out first.
class StandardOutputMoved {
public:
    explicit StandardOutputMoved(os::FileHandle file) {
        std::fflush(stdout);
#ifdef _WIN32
        saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(file));
#else
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(file, STDOUT_FILENO);
#endif
    }
    StandardOutputMoved(const StandardOutputMoved&) = delete;
    StandardOutputMoved& operator=(const StandardOutputMoved&) = delete;
    ~StandardOutputMoved() {
#ifdef _WIN32
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
#else
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
#endif
    }

private:
#ifdef _WIN32
    HANDLE saved_;
#else
    int saved_;
#endif
};

// A file opened for writing, as a shell's redirection opens it; closed with the object.
class WritableFile {
public:
    explicit WritableFile(const fs::path& path) {
#ifdef _WIN32
        file_ = reinterpret_cast<os::FileHandle>(CreateFileW(path.c_str(), GENERIC_WRITE, 0,
                                                             nullptr, CREATE_ALWAYS,
                                                             FILE_ATTRIBUTE_NORMAL, nullptr));
#else
        file_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
    }
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;
    ~WritableFile() {
#ifdef _WIN32
        CloseHandle(reinterpret_cast<HANDLE>(file_));
#else
        ::close(file_);
#endif
    }
    os::FileHandle get() const {
        return file_;
    }

private:
    os::FileHandle file_;
};

// Written bytes and copied ranges arrive as given, in order: no line end is translated, and on
// POSIX the in-kernel copy to a regular file lands where the writes left off.
TEST_F(OsFileTest, StandardOutputTakesTheBytesAsGiven) {
    const Bytes recording = support::samples(3 << 20, 5);
    const auto source = files_.openRead(put("a.wav", recording));
    const Bytes lines = support::asBytes("one\ntwo\r\n");
    {
        const WritableFile file(dir_ / "out.bin");
        ASSERT_NE(file.get(), os::noFileHandle);
        const StandardOutputMoved moved(file.get());
        const auto out = files_.openStandardOutput();
        EXPECT_FALSE(out->replaced().has_value());
        out->write(lines.data(), lines.size());
        out->copyFrom(source.handle(), 100, recording.size() - 200);
        out->write(lines.data(), lines.size());
        out->commit();
    }
    EXPECT_EQ(
        support::readFile(dir_ / "out.bin"),
        support::concat({lines, Bytes(recording.begin() + 100, recording.end() - 100), lines}));
}

// A pipe whose reading end is closed: the write raises BrokenPipe, which the driver reports with
// no line. (POSIX: SIGPIPE, which would end the process first, is ignored for the test.)
TEST_F(OsFileTest, StandardOutputToAPipeWithoutAReaderIsABrokenPipe) {
#ifdef _WIN32
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    CloseHandle(reader);
    const auto writing = reinterpret_cast<os::FileHandle>(writer);
#else
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const os::FileHandle writing = ends[1];
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
#endif
    const Bytes bytes = support::samples(1000);
    bool broken = false;
    {
        const StandardOutputMoved moved(writing);
        const auto out = files_.openStandardOutput();
        try {
            out->write(bytes.data(), bytes.size());
        } catch (const os::BrokenPipe&) {
            broken = true;
        } catch (const os::IoError& error) {
            ADD_FAILURE() << "another failure: " << error.what();
        }
    }
#ifndef _WIN32
    ::sigaction(SIGPIPE, &previous, nullptr);
#endif
    files_.close(writing);
    EXPECT_TRUE(broken);
}

// A terminal (a console on Windows) on standard output is refused before anything is written.
TEST_F(OsFileTest, StandardOutputOnATerminalIsRefused) {
#ifdef _WIN32
    // The console's screen buffer; a process without a console is given one for the test.
    const auto openConsole = [] {
        return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE console = openConsole();
    const bool allocated = console == INVALID_HANDLE_VALUE && AllocConsole();
    if (allocated)
        console = openConsole();
    if (console == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no console to be had for standard output";
    const auto terminal = reinterpret_cast<os::FileHandle>(console);
#else
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const os::FileHandle terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
#endif
    std::string failure;
    {
        const StandardOutputMoved moved(terminal);
        failure = failureOf([&] { files_.openStandardOutput(); });
    }
    files_.close(terminal);
#ifdef _WIN32
    if (allocated)
        FreeConsole();
#else
    ::close(master);
#endif
    EXPECT_EQ(failure, "standard output is a terminal; name an output file or redirect it");
}

}  // namespace
