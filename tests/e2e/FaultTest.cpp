// End-to-end tests of brellix under faults: an output that cannot be written, a run ended by a
// signal while it writes, entries that change between the reading of their header and the
// copying of their samples, entries that are not regular files, and a very long playlist. They
// use POSIX facilities (FIFOs, signals, rlimits, mounts) and are skipped for a Windows build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/Console.h"
#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/PosixFile.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using e2e::exactLine;
using e2e::ExpectedLine;
using e2e::ranWith;
using support::Bytes;
using support::caseName;
using support::concat;
using support::Fd;
using support::pcmWave;
using support::sameBytes;
using support::samples;
using namespace std::chrono_literals;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;

bool isTemporaryName(const std::string& name) {
    return name.starts_with(".brellix-") && name.ends_with(".tmp");
}

// Memory figures mean nothing under AddressSanitizer. The tests are built with the same flags as
// the program (BRELLIX_SANITIZE applies to the whole tree); BRELLIX_SANITIZED=1 says so for a
// program under test built apart from them.
bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return e2e::envOr("BRELLIX_SANITIZED", "") == "1";
}

// SIGPIPE ignored in this process for the object's life: a write to a FIFO whose reader died
// fails instead of ending the test program. (Processes started by e2e::Process get the default
// action back.)
class IgnoreSigpipe {
public:
    IgnoreSigpipe() {
        ::sigaction(SIGPIPE, nullptr, &previous_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;
    ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// A tmpfs mounted over a directory for the object's life (root or CAP_SYS_ADMIN needed).
class TmpfsMount {
public:
    TmpfsMount(const fs::path& where, const std::string& options) : where_(where) {
        if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount() {
        if (mounted_ && ::umount(where_.c_str()) != 0)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

void setModified(const fs::path& path, const timespec& when) {
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat " + path.string());
}

timespec modifiedOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "stat " + path.string());
    return info.st_mtim;
}

// Each test runs in its own new directory, removed at its end whatever the outcome.
class FaultTest : public e2e::Workspace {
protected:
    void SetUp() override {
        if (e2e::windowsPlatform())
            GTEST_SKIP() << "POSIX faults; the program under test is a Windows build";
        makeDirectory("brellix-fault");
    }

    e2e::RunResult brellix(const std::vector<std::string>& args, std::chrono::seconds timeout = 60s,
                           const e2e::StartOptions& options = {}) const {
        return e2e::runBrellix(args, dir_, timeout, options);
    }

    // Options that have a run report the program's own peak memory.
    static e2e::StartOptions measured() {
        e2e::StartOptions options;
        options.measurePeakMemory = true;
        return options;
    }

    // A canonical 16-bit stereo WAV declaring dataSize sample bytes that are mostly a hole: three
    // marked blocks at the start, a third of the way in and the end.
    void putSparseWave(const std::string& name, std::uint32_t dataSize, std::uint32_t seed) const {
        const Bytes mark = samples(4096, seed);
        support::writeSparseWave(at(name), {}, dataSize,
                                 {{0, mark}, {dataSize / 3, mark}, {dataSize - mark.size(), mark}});
    }
};

// ---- The output cannot be written: status 2, one line, no temporary file, old output kept ----

TEST_F(FaultTest, FileSizeLimitFailsTheSaveAndKeepsTheOldOutput) {
    const Bytes a = samples(512 * kib, 1);
    const Bytes b = samples(512 * kib, 2);
    put("a.wav", pcmWave(a));
    put("b.wav", pcmWave(b));
    putText("list.txt", "a.wav\nb.wav\n");
    const Bytes old = samples(3000, 9);
    put("out.wav", old);
    const auto before = listing();

    // The limit falls inside the header, the first entry's samples and the second's.
    for (const rlim_t limit : {rlim_t{20}, rlim_t{100 * kib}, rlim_t{700 * kib}}) {
        SCOPED_TRACE(testing::Message() << "file size limit " << limit);
        e2e::StartOptions options;
        options.fileSizeLimit = limit;
        EXPECT_TRUE(ranWith(brellix({"list.txt", "out.wav"}, 60s, options), 2,
                            {exactLine("Concatting file b.wav: ok."),
                             exactLine("error: out.wav: cannot write: File too large")}));
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(sameBytes(contents("out.wav"), old));
    }
}

TEST_F(FaultTest, FullFileSystemFailsTheSaveAndKeepsTheOldOutput) {
    fs::create_directory(at("small"));
    const TmpfsMount mount(at("small"), "size=1m");
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a 1 MiB tmpfs (" << mount.error()
                     << "); that needs root or CAP_SYS_ADMIN";
    put("a.wav", pcmWave(samples(mib, 1)));
    put("b.wav", pcmWave(samples(mib, 2)));
    putText("list.txt", "a.wav\nb.wav\n");
    const Bytes old = samples(4 * kib, 9);
    put("small/out.wav", old);

    EXPECT_TRUE(
        ranWith(brellix({"list.txt", "small/out.wav"}), 2,
                {exactLine("Concatting file b.wav: ok."),
                 exactLine("error: small/out.wav: cannot write: No space left on device")}));
    EXPECT_EQ(listing(at("small")), std::set<std::string>{"out.wav"});
    EXPECT_TRUE(sameBytes(contents("small/out.wav"), old));
}

// ---- Ended by a signal: the temporary file goes, the process says so and dies of it ----

struct SignalCase {
    std::string name;
    int signal;
    std::string err;  // standard error, for an output named out.wav
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultSignalTest : public FaultTest, public testing::WithParamInterface<SignalCase> {
protected:
    // The name of the temporary file that tool writes in the test's directory, once it holds
    // more than minSize bytes; empty if the process ends or timeout passes first.
    std::string waitForTemporary(e2e::Process& tool, std::uintmax_t minSize,
                                 std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (tool.running() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                const std::string name = entry.path().filename().string();
                std::error_code error;
                if (isTemporaryName(name) && fs::file_size(entry.path(), error) > minSize &&
                    !error) {
                    return name;
                }
            }
            tool.pump(1ms);
        }
        return {};
    }
};

TEST_P(FaultSignalTest, RemovesTheTemporaryFileAndDiesOfTheSignal) {
    const int signal = GetParam().signal;
    // 2 GiB of samples to copy: the run is stopped long before the copy could end.
    putSparseWave("a.wav", 1024 * mib, 1);
    putSparseWave("b.wav", 1024 * mib, 2);
    putText("list.txt", "a.wav\nb.wav\n");
    const Bytes old = samples(5000, 9);
    put("out.wav", old);
    const auto before = listing();

    e2e::Process tool(e2e::brellixArgv({"list.txt", "out.wav"}), dir_);
    const std::string temporary = waitForTemporary(tool, mib, 60s);
    ASSERT_FALSE(temporary.empty())
        << "no temporary file with samples appeared; " << tool.finish(1s);
    // Stopped, the run cannot finish between the check below and the signal.
    ASSERT_TRUE(tool.signal(SIGSTOP));
    ASSERT_TRUE(fs::exists(at(temporary))) << "the run ended before it could be stopped";
    ASSERT_TRUE(tool.signal(signal));
    ASSERT_TRUE(tool.signal(SIGCONT));
    const e2e::RunResult result = tool.finish(60s);

    EXPECT_EQ(result.signal, signal) << result;
    EXPECT_FALSE(result.timedOut) << result;
    EXPECT_TRUE(e2e::printedLines(result.out, {exactLine("Concatting file b.wav: ok.")}));
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(sameBytes(contents("out.wav"), old));
}

// Before anything is written: the playlist comes through a pipe that is still open.
TEST_P(FaultSignalTest, WhileThePlaylistIsReadSaysSoAndDiesOfTheSignal) {
    const int signal = GetParam().signal;
    put("a.wav", pcmWave(samples(1000, 1)));
    put("b.wav", pcmWave(samples(1000, 2)));
    const auto before = listing();
    e2e::StartOptions options;
    options.inputPipe = true;
    e2e::Process tool(e2e::brellixArgv({"-", "out.wav"}), dir_, options);
    tool.writeInput("a.wav\nb.wav\n");
    ASSERT_TRUE(tool.waitForOutput("Concatting file b.wav: ok.", 60s)) << tool.finish(1s);
    ASSERT_TRUE(tool.signal(signal));
    const e2e::RunResult result = tool.finish(60s);

    EXPECT_EQ(result.signal, signal) << result;
    EXPECT_EQ(result.out, "Concatting file b.wav: ok.\n");
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(listing(), before);
}

const std::string interruptedLine = "error: out.wav: interrupted; nothing was written\n";

INSTANTIATE_TEST_SUITE_P(FaultSignals, FaultSignalTest,
                         testing::Values(SignalCase{"Sigterm", SIGTERM, interruptedLine},
                                         SignalCase{"Sigint", SIGINT, interruptedLine},
                                         SignalCase{"Sighup", SIGHUP, interruptedLine},
                                         // A reader that went away: nothing to say.
                                         SignalCase{"Sigpipe", SIGPIPE, ""}),
                         caseName<SignalCase>);

// ---- An entry changes between its header being read and its samples being copied ----
//
// The playlist comes through a FIFO, so the run waits for more entries after printing each
// line: the entry is changed while it waits, then the FIFO is closed and the run saves. Each
// change is made to an entry held open since it was loaded, and, with no descriptor to spare
// (the limit is the reserve that a run keeps), to one that is opened again to be copied.

struct ChangeCase {
    std::string name;
    std::function<void(const fs::path& dir)> change;
    std::string reason;  // after "error: out.wav: "
    // False when an entry held open is copied as it was loaded (it was replaced or removed,
    // which its descriptor does not see).
    bool seenWhileHeld = true;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultChangedEntryTest : public FaultTest, public testing::WithParamInterface<ChangeCase> {
protected:
    // Runs a.wav and b.wav through a FIFO playlist, making the change once both are loaded.
    e2e::RunResult runWithChange(const e2e::StartOptions& options) {
        ::unlink(at("list.fifo").c_str());
        if (::mkfifo(at("list.fifo").c_str(), 0644) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        e2e::Process tool(e2e::brellixArgv({"list.fifo", "out.wav"}), dir_, options);
        // A writer may open a FIFO without blocking only once a reader has it open.
        Fd writer;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (writer.get() < 0 && tool.running() && std::chrono::steady_clock::now() < deadline) {
            writer.reset(::open(at("list.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (writer.get() < 0)
                tool.pump(5ms);
        }
        if (writer.get() < 0) {
            ADD_FAILURE() << "the program did not open the playlist";
            return tool.finish(1s);
        }
        {
            const IgnoreSigpipe ignore;
            const std::string entries = "a.wav\nb.wav\n";
            if (::write(writer.get(), entries.data(), entries.size()) !=
                static_cast<ssize_t>(entries.size())) {
                ADD_FAILURE() << "cannot write the playlist: " << std::strerror(errno);
                return tool.finish(1s);
            }
        }
        if (!tool.waitForOutput("Concatting file b.wav: ok.\n", 20s)) {
            ADD_FAILURE() << "b.wav was not joined";
            return tool.finish(1s);
        }
        GetParam().change(dir_);
        afterChange_ = listing();
        writer.reset();
        return tool.finish(20s);
    }

    // The failed save leaves the directory as the change left it: no output, no temporary file.
    void expectNothingWritten() { EXPECT_EQ(listing(), afterChange_); }

    std::set<std::string> afterChange_;

    const Bytes aSamples = samples(40 * kib, 1);
    const Bytes bSamples = samples(24 * kib, 2);
};

TEST_P(FaultChangedEntryTest, WhileHeldOpen) {
    put("a.wav", pcmWave(aSamples));
    put("b.wav", pcmWave(bSamples));
    const e2e::RunResult result = runWithChange({});
    if (GetParam().seenWhileHeld) {
        EXPECT_TRUE(ranWith(result, 2,
                            {exactLine("Concatting file b.wav: ok."),
                             exactLine("error: out.wav: " + GetParam().reason)}));
        expectNothingWritten();
    } else {
        // Header and samples come from the one file that was loaded.
        EXPECT_TRUE(ranWith(result, 0, {exactLine("Concatting file b.wav: ok.")}));
        EXPECT_TRUE(sameBytes(contents("out.wav"), pcmWave(concat({aSamples, bSamples}))));
    }
}

TEST_P(FaultChangedEntryTest, WhenOpenedAgain) {
    put("a.wav", pcmWave(aSamples));
    put("b.wav", pcmWave(bSamples));
    e2e::StartOptions options;
    options.descriptorLimit = 16;
    const e2e::RunResult result = runWithChange(options);
    EXPECT_TRUE(ranWith(result, 2,
                        {exactLine("Concatting file b.wav: ok."),
                         exactLine("error: out.wav: " + GetParam().reason)}));
    expectNothingWritten();
}

// Rewrites the sample bytes in place: same file, same size, a later modification time (set
// explicitly, as two writes may fall within one tick of the file system's clock).
void rewriteInPlace(const fs::path& path) {
    const timespec old = modifiedOf(path);
    Bytes bytes = support::readFile(path);
    for (std::size_t i = 44; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
    Fd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw std::system_error(errno, std::generic_category(), "rewrite " + path.string());
    support::writeAt(file.get(), bytes, 0);
    file.reset();
    setModified(path, {old.tv_sec + 2, old.tv_nsec});
}

void resize(const fs::path& path, std::intmax_t change) {
    fs::resize_file(path, static_cast<std::uintmax_t>(
                              static_cast<std::intmax_t>(fs::file_size(path)) + change));
}

// Puts a copy of the file in its place by rename: only the inode differs, not the size, the
// modification time or the bytes.
void replaceByCopy(const fs::path& path) {
    const fs::path copy = path.string() + ".new";
    fs::copy_file(path, copy);
    setModified(copy, modifiedOf(path));
    fs::rename(copy, path);
}

INSTANTIATE_TEST_SUITE_P(
    FaultChanges, FaultChangedEntryTest,
    testing::Values(
        ChangeCase{"SecondVanishes", [](const fs::path& d) { fs::remove(d / "b.wav"); },
                   "cannot read b.wav: No such file or directory", false},
        ChangeCase{"SecondShrinks", [](const fs::path& d) { resize(d / "b.wav", -1000); },
                   "b.wav changed after it was read"},
        ChangeCase{"SecondGrows", [](const fs::path& d) { resize(d / "b.wav", 1000); },
                   "b.wav changed after it was read"},
        ChangeCase{"SecondRewrittenSameSize",
                   [](const fs::path& d) { rewriteInPlace(d / "b.wav"); },
                   "b.wav changed after it was read"},
        ChangeCase{"SecondReplacedByRename", [](const fs::path& d) { replaceByCopy(d / "b.wav"); },
                   "b.wav changed after it was read", false},
        ChangeCase{"FirstVanishes", [](const fs::path& d) { fs::remove(d / "a.wav"); },
                   "cannot read a.wav: No such file or directory", false},
        ChangeCase{"FirstRewrittenSameSize", [](const fs::path& d) { rewriteInPlace(d / "a.wav"); },
                   "a.wav changed after it was read"},
        ChangeCase{"FirstReplacedByRename", [](const fs::path& d) { replaceByCopy(d / "a.wav"); },
                   "a.wav changed after it was read", false}),
    caseName<ChangeCase>);

// ---- Entries that are not regular files are refused at once, never read ----

struct SpecialEntryCase {
    std::string name;
    std::string entry;
    std::function<void(const fs::path& dir)> make;
    std::string reason;
};
void PrintTo(const SpecialEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultSpecialEntryTest : public FaultTest,
                              public testing::WithParamInterface<SpecialEntryCase> {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetParam().make(dir_);
    }
};

TEST_P(FaultSpecialEntryTest, IsReportedAndTheOthersAreJoined) {
    const std::string& entry = GetParam().entry;
    const Bytes a = samples(4000, 1);
    const Bytes c = samples(1200, 3);
    put("a.wav", pcmWave(a));
    put("c.wav", pcmWave(c));
    putText("list.txt", "a.wav\n" + entry + "\nc.wav\n");
    // A short limit: an open or read that blocks would hang the run.
    ASSERT_TRUE(ranWith(brellix({"list.txt", "out.wav"}, 20s), 0,
                        {exactLine("Concatting file " + entry + ": error: " + GetParam().reason),
                         exactLine("Concatting file c.wav: ok.")}));
    EXPECT_TRUE(sameBytes(contents("out.wav"), pcmWave(concat({a, c}))));
}

TEST_P(FaultSpecialEntryTest, AsTheFirstEntryFailsTheRun) {
    const std::string& entry = GetParam().entry;
    put("c.wav", pcmWave(samples(1200, 3)));
    putText("list.txt", entry + "\nc.wav\n");
    const auto before = listing();
    EXPECT_TRUE(ranWith(brellix({"list.txt", "out.wav"}, 20s), 2,
                        {exactLine("error: " + entry + ": " + GetParam().reason)}));
    EXPECT_EQ(listing(), before);
}

// (A directory entry is covered by the end-to-end tests' skipped entries.)
INSTANTIATE_TEST_SUITE_P(
    FaultSpecialEntries, FaultSpecialEntryTest,
    testing::Values(SpecialEntryCase{"FifoWithoutWriter", "pipe.wav",
                                     [](const fs::path& d) {
                                         if (::mkfifo((d / "pipe.wav").c_str(), 0644) != 0)
                                             throw std::system_error(errno, std::generic_category(),
                                                                     "mkfifo");
                                     },
                                     "is a FIFO, not a WAV file"},
                    SpecialEntryCase{"DevZero", "/dev/zero", [](const fs::path&) {},
                                     "is a device, not a WAV file"},
                    SpecialEntryCase{"DevNull", "/dev/null", [](const fs::path&) {},
                                     "is a device, not a WAV file"}),
    caseName<SpecialEntryCase>);

// ---- A very long playlist ----

// The peak memory a run reports (measured by the peak_memory helper) is the program's own: not
// the pages this test program holds while it runs, and not nothing. A program's exit status comes
// through the helper too.
TEST_F(FaultTest, ThePeakMemoryOfARunIsTheProgramsOwn) {
    const std::vector<char> held(64 * mib, 1);
    const e2e::RunResult small = e2e::run({"true"}, dir_, 60s, measured());
    const e2e::RunResult large =
        e2e::run({"dd", "if=/dev/zero", "of=/dev/null", "bs=64M", "count=1", "status=none"}, dir_,
                 60s, measured());
    const e2e::RunResult failed = e2e::run({"sh", "-c", "exit 3"}, dir_, 60s, measured());
    EXPECT_EQ(held[held.size() / 2], 1);

    EXPECT_EQ(small.exitStatus, 0) << small;
    EXPECT_GT(small.peakRssKiB, 0);
    EXPECT_LT(small.peakRssKiB, 16 * 1024) << "this program's 64 MiB counted in a small one's";
    EXPECT_EQ(large.exitStatus, 0) << large;
    EXPECT_GE(large.peakRssKiB, 64 * 1024) << "dd's 64 MiB buffer not counted";
    EXPECT_LT(large.peakRssKiB, 64 * 1024 + 16 * 1024);
    EXPECT_EQ(failed.exitStatus, 3) << failed;
}

TEST_F(FaultTest, TenThousandEntriesAreJoinedInLittleMemory) {
    // Runs a playlist of count distinct files, each with samples of its own; returns the
    // program's own peak resident set size in KiB. Distinct names and files, since the source
    // table codes each name and identity against the one before: copies of one name would cost
    // next to nothing.
    const auto nameOf = [](int i) { return "take-" + std::to_string(i) + ".wav"; };
    const auto joinFiles = [&](int count) -> long {
        SCOPED_TRACE(testing::Message() << count << " entries");
        std::string playlist;
        std::vector<ExpectedLine> lines;
        for (int i = 0; i < count; ++i) {
            put(nameOf(i), pcmWave(samples(kib, static_cast<std::uint32_t>(i))));
            playlist += nameOf(i) + "\n";
            if (i > 0)
                lines.push_back(exactLine("Concatting file " + nameOf(i) + ": ok."));
        }
        putText("list.txt", playlist);
        const e2e::RunResult result = brellix({"list.txt", "out.wav"}, 60s, measured());

        EXPECT_TRUE(ranWith(result, 0, lines));
        const Bytes out = contents("out.wav");
        EXPECT_EQ(out.size(), 44 + std::size_t(count) * kib);
        Bytes expected;
        for (int i = 0; i < count; ++i) {
            const Bytes part = samples(kib, static_cast<std::uint32_t>(i));
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(sameBytes(out, pcmWave(expected)));
        return result.peakRssKiB;
    };

    const long few = joinFiles(100);
    const long many = joinFiles(10000);
    RecordProperty("peak_rss_kib_100_entries", std::to_string(few));
    RecordProperty("peak_rss_kib_10000_entries", std::to_string(many));
    if (sanitizedBuild())
        return;
    ASSERT_GT(few, 0);
    // Each entry keeps a 24-byte range and a source table record of about 20 bytes (its name and
    // identity coded against the one before), never its samples: some 0.5 MiB for the 9,900 more
    // entries, with the arrays' doubling. The bound is eight times that, so that it holds on any
    // machine, and a fault that keeps something per entry (its 1 KiB of samples, a header window,
    // a buffer) goes over it.
    EXPECT_LT(many, few + 4 * 1024)
        << "peak memory " << few << " KiB for 100 entries, " << many << " KiB for 10000";
}

// The same with --timecode: ten thousand parts of a take, listed last first, each read twice (to
// be placed and to be joined). What is kept per entry to place it is bookkeeping too, if more
// than a join keeps (its names, its line's verdict and warnings, its place on the clock: some
// hundreds of bytes), and the bound is the looser one of 16 MiB for the 9,900 more parts.
TEST_F(FaultTest, TenThousandPartsPlacedByTimeAreJoinedInLittleMemory) {
    constexpr std::uint64_t frames = 256;  // 1 KiB of 16-bit stereo
    constexpr std::uint64_t tenOClock = std::uint64_t{10} * 3600 * 44100;
    const auto placeParts = [&](int count) -> long {
        SCOPED_TRACE(testing::Message() << count << " parts");
        for (int i = 0; i < count; ++i) {
            put("p" + std::to_string(i) + ".wav",
                support::WavBuilder()
                    .chunk("bext", support::bextBody(tenOClock + frames * std::uint64_t(i)))
                    .fmt(support::Format{})
                    .data(samples(kib, static_cast<std::uint32_t>(i)))
                    .bytes());
        }
        std::string playlist;
        std::vector<ExpectedLine> lines;
        for (int i = count; i-- > 0;) {
            playlist += "p" + std::to_string(i) + ".wav\n";
            if (i < count - 1)
                lines.push_back(exactLine("Concatting file p" + std::to_string(i) + ".wav: ok."));
        }
        putText("list.txt", playlist);
        const e2e::RunResult result =
            brellix({"--timecode", "list.txt", "out.wav"}, 60s, measured());
        EXPECT_TRUE(ranWith(result, 0, lines));
        const Bytes out = contents("out.wav");
        EXPECT_GE(out.size(), std::size_t(count) * kib);
        const std::size_t start = out.size() - std::size_t(count) * kib;
        for (int i = 0; i < count && !HasFailure(); ++i) {
            const Bytes part = samples(kib, static_cast<std::uint32_t>(i));
            const auto at = out.begin() + static_cast<std::ptrdiff_t>(start + std::size_t(i) * kib);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), at)) << "part " << i;
        }
        return result.peakRssKiB;
    };

    const long few = placeParts(100);
    const long many = placeParts(10000);
    RecordProperty("peak_rss_kib_100_parts_by_time", std::to_string(few));
    RecordProperty("peak_rss_kib_10000_parts_by_time", std::to_string(many));
    if (sanitizedBuild())
        return;
    ASSERT_GT(few, 0);
    EXPECT_LT(many, few + 16 * 1024)
        << "peak memory " << few << " KiB for 100 parts, " << many << " KiB for 10000";
}

// More entries than descriptors: the first are held open from load to copy, the rest are opened
// again to be copied, and every one is joined.
TEST_F(FaultTest, APlaylistLongerThanTheDescriptorLimitIsJoinedWhole) {
    constexpr int count = 200;
    std::string playlist;
    Bytes joined;
    std::vector<ExpectedLine> lines;
    for (int i = 0; i < count; ++i) {
        const std::string name = support::entryName(std::size_t(i));
        const Bytes part = samples(1000 + 4 * i, static_cast<std::uint32_t>(i));
        joined.insert(joined.end(), part.begin(), part.end());
        put(name, pcmWave(part));
        playlist += name + "\n";
        if (i > 0)
            lines.push_back(exactLine("Concatting file " + name + ": ok."));
    }
    putText("list.txt", playlist);
    for (const rlim_t limit : {rlim_t{64}, rlim_t{16}}) {
        SCOPED_TRACE(testing::Message() << "descriptor limit " << limit);
        e2e::StartOptions options;
        options.descriptorLimit = limit;
        EXPECT_TRUE(ranWith(brellix({"list.txt", "out.wav"}, 60s, options), 0, lines));
        EXPECT_TRUE(sameBytes(contents("out.wav"), pcmWave(joined)));
        fs::remove(at("out.wav"));
    }
}

}  // namespace
