// The save under a crash at any moment. brellix runs on a file system in memory, mounted with FUSE
// (CrashFileSystem.h), that writes down every change and flush it is asked for; then every state
// that a crash after any of those operations could leave (CrashStates.h) is checked:
// - a recording named as the output is the old recording byte for byte or the complete new output;
// - once brellix has ended with status 0 having replaced a recording, the new output is there;
// - an output that is no recording, or none at all, is as it was until the rename (after it, it
//   is as durable as any fresh file, which the model lets a crash take apart);
// - every other file is as it was, and the only new names are .brellix-*.tmp.
// The complete new output is what brellix writes on an ordinary file system. Flushes taken away
// (NoSync.cpp, preloaded) must make the check fail, which the second test shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/CrashFileSystem.h"
#include "e2e/CrashStates.h"
#include "e2e/Runner.h"
#include "support/TempDir.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

#ifndef BRELLIX_NO_SYNC_ALL
#error "BRELLIX_NO_SYNC_ALL, _FILES and _DIRECTORIES must name the libraries built from NoSync.cpp"
#endif

namespace {

namespace fs = std::filesystem;
using crash::Bytes;
using crash::Operation;
using namespace std::chrono_literals;

enum class Output {
    recording,  // an entry of the playlist
    otherFile,  // an existing file that is not in the playlist
    newFile,    // no file yet
};

enum class Signal {
    none,
    duringCopy,  // SIGTERM at the first write into the new file
    atRename,    // SIGTERM while the new file is renamed over the output
};

struct CrashCase {
    const char* name;
    std::string output;
    Output kind;
    Signal signal = Signal::none;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

// Three recordings and their playlist, a file that is no recording, and one in a directory below.
crash::Tree startTree() {
    crash::Tree tree;
    tree.put("a.wav", support::pcmWave(support::samples(4000, 1)));
    tree.put("b.wav", support::pcmWave(support::samples(2400, 2)));
    tree.put("c.wav", support::pcmWave(support::samples(1200, 3)));
    tree.put("list.txt", support::asBytes("a.wav\nb.wav\nc.wav\n"));
    tree.put("take.wav", support::asBytes("an older take, not a recording of the playlist\n"));
    tree.put("old/a.wav", support::pcmWave(support::samples(800, 4)));
    return tree;
}

bool isTemporaryName(const std::string& path) {
    return path.find('/') == std::string::npos && path.starts_with(".brellix-") &&
           path.ends_with(".tmp");
}

const char* const notOldNorNew =
    "a recording named as the output is neither the old recording "
    "nor the complete new output";
const char* const newOutputLost = "after status 0 the new output is lost";
const char* const changedBeforeRename = "the output changed before the rename";
const char* const otherFileTouched = "a file that is not the output changed";
const char* const strayName = "a new name that is neither the output nor .brellix-*.tmp";

// The broken invariants: how many states broke each, and the first that did.
struct Findings {
    std::map<std::string, std::size_t> counts;
    std::map<std::string, std::string> examples;

    void add(const std::string& invariant, const std::string& text) {
        if (counts[invariant]++ == 0)
            examples[invariant] = text;
    }
    std::size_t count(const std::string& invariant) const {
        const auto found = counts.find(invariant);
        return found == counts.end() ? 0 : found->second;
    }
};

std::ostream& operator<<(std::ostream& os, const Findings& findings) {
    for (const auto& [invariant, count] : findings.counts)
        os << "\n  " << invariant << ": " << count << " crash states, first "
           << findings.examples.at(invariant);
    return os;
}

std::string sizeText(const std::optional<Bytes>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : "missing";
}

// What a file holds, against what it should: its size, and where it first differs.
std::string contentText(const std::optional<Bytes>& got, const Bytes& want) {
    if (!got)
        return "missing";
    std::size_t first = 0;
    while (first < got->size() && first < want.size() && (*got)[first] == want[first]) ++first;
    return sizeText(got) + " (the new output's " + std::to_string(want.size()) +
           " bytes differ from byte " + std::to_string(first) + ")";
}

// The crash in words: after which operation, and what it lost.
std::string crashText(const crash::CrashState& state, const std::vector<Operation>& log) {
    std::string text = "crash after operation " + std::to_string(state.point) + " of " +
                       std::to_string(log.size());
    if (state.point > 0)
        text += " (" + log[state.point - 1].label + ")";
    if (state.lost.empty())
        return text + ", nothing lost";
    text += ", losing";
    for (std::size_t i = 0; i < state.lost.size(); ++i) {
        if (i == 4) {
            text += " and " + std::to_string(state.lost.size() - i) + " more";
            break;
        }
        text += (i == 0 ? " #" : ", #") + std::to_string(state.lost[i] + 1) + " (" +
                log[state.lost[i]].label + ")";
    }
    return text;
}

struct Exploration {
    Findings findings;
    std::size_t states = 0;
    std::optional<std::map<std::string, Bytes>> untouchedEnd;  // the last point, nothing lost
};

Exploration explore(const CrashCase& c, const crash::Tree& start, const std::vector<Operation>& log,
                    const Bytes& newOutput, bool endedWithZero) {
    const std::map<std::string, Bytes> before = start.files();
    std::optional<Bytes> old;
    if (const auto found = before.find(c.output); found != before.end())
        old = found->second;
    // The crash points from which the output's rename is made.
    std::size_t renamed = log.size() + 1;
    for (std::size_t i = 0; i < log.size() && renamed > log.size(); ++i) {
        if (log[i].kind == Operation::Kind::rename && log[i].toDirectory == crash::rootInode &&
            log[i].toName == c.output)
            renamed = i + 1;
    }

    Exploration result;
    result.states = crash::forEachCrashState(start, log, [&](const crash::CrashState& state) {
        if (state.point == log.size() && state.lost.empty())
            result.untouchedEnd = state.files;
        const auto found = state.files.find(c.output);
        const std::optional<Bytes> output =
            found == state.files.end() ? std::nullopt : std::optional(found->second);
        const auto says = [&](const std::string& what) {
            return crashText(state, log) + ": " + what;
        };

        for (const auto& [path, bytes] : before) {
            if (path == c.output)
                continue;
            const auto now = state.files.find(path);
            if (now == state.files.end() || now->second != bytes)
                result.findings.add(otherFileTouched,
                                    says(path + " is " +
                                         (now == state.files.end()
                                              ? std::string("missing")
                                              : std::to_string(now->second.size()) + " bytes") +
                                         ", was " + std::to_string(bytes.size()) + " bytes"));
        }
        for (const auto& [path, bytes] : state.files) {
            if (before.count(path) == 0 && path != c.output && !isTemporaryName(path))
                result.findings.add(strayName, says(path));
        }

        if (c.kind == Output::recording) {
            if (output != old && output != newOutput)
                result.findings.add(notOldNorNew,
                                    says(c.output + " is " + contentText(output, newOutput) +
                                         ", the old recording " + sizeText(old)));
            if (endedWithZero && state.point == log.size() && output != newOutput)
                result.findings.add(
                    newOutputLost,
                    says(c.output + " is " +
                         (output == old ? "the old recording" : contentText(output, newOutput))));
        } else if (state.point < renamed && output != old) {
            result.findings.add(changedBeforeRename, says(c.output + " is " + sizeText(output) +
                                                          ", was " + sizeText(old)));
        }
    });
    return result;
}

// One run of brellix on the crash file system, and what it left.
struct CrashRun {
    std::string skipped;  // why the run could not be made
    e2e::RunResult result;
    bool signalled = false;
    crash::Tree start;
    std::vector<Operation> log;
    std::map<std::string, Bytes> after;  // the files when it had ended
    Bytes newOutput;                     // what it writes on an ordinary file system
};

CrashRun runCase(const CrashCase& c, const std::vector<std::string>& command,
                 const std::vector<std::string>& environment) {
    CrashRun run;
    run.start = startTree();
    const std::vector<std::string> args = {"list.txt", c.output};
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::StartOptions options;
    options.environment = environment;

    support::TempDir dir("brellix-crash");
    // The new output, as an ordinary file system gets it.
    const fs::path plain = dir.path() / "plain";
    fs::create_directories(plain / "old");
    for (const auto& [path, bytes] : run.start.files()) support::writeFile(plain / path, bytes);
    const e2e::RunResult reference = e2e::run(argv, plain, 60s, options);
    if (reference.exitStatus != 0) {
        ADD_FAILURE() << "on an ordinary file system: " << reference;
        return run;
    }
    run.newOutput = support::readFile(plain / c.output);

    const fs::path mounted = dir.path() / "mnt";
    fs::create_directory(mounted);
    crash::CrashFileSystem files(run.start);
    std::set<crash::Inode> created;
    files.onOperation = [&](const Operation& operation, pid_t pid) {
        if (operation.kind == Operation::Kind::create)
            created.insert(operation.inode);
        const bool now =
            (c.signal == Signal::duringCopy && operation.kind == Operation::Kind::write &&
             created.count(operation.inode) != 0) ||
            (c.signal == Signal::atRename && operation.kind == Operation::Kind::rename &&
             operation.toName == c.output);
        if (now && !run.signalled) {
            ::kill(pid, SIGTERM);
            run.signalled = true;
        }
    };
    run.skipped = files.mount(mounted);
    if (!run.skipped.empty())
        return run;
    run.result = e2e::run(argv, mounted, 60s, options);
    files.unmount();
    run.log = files.log();
    run.after = files.now().files();
    return run;
}

class CrashTest : public testing::TestWithParam<CrashCase> {
protected:
    void SetUp() override {
        if (e2e::windowsPlatform())
            GTEST_SKIP() << "the crash model is POSIX's (fsync of files and directories); "
                            "docs/windows.md says what the Windows save does";
    }
};

TEST_P(CrashTest, EveryCrashStateKeepsTheFiles) {
    const CrashCase& c = GetParam();
    const CrashRun run = runCase(c, e2e::brellixCommand(), {});
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (HasFailure())
        return;

    const std::map<std::string, Bytes> before = run.start.files();
    std::map<std::string, Bytes> expectedAfter = before;
    if (c.signal == Signal::none) {
        ASSERT_EQ(run.result.exitStatus, 0) << run.result;
        expectedAfter[c.output] = run.newOutput;
    } else {
        ASSERT_TRUE(run.signalled) << "the signal's moment never came; " << run.result;
        EXPECT_EQ(run.result.signal, SIGTERM) << run.result;
        if (c.signal == Signal::atRename)
            expectedAfter[c.output] = run.newOutput;
    }
    // The run went through the crash file system, and wrote what it writes anywhere else.
    EXPECT_EQ(run.after, expectedAfter) << "the files after the run, with no crash";
    for (const Operation& operation : run.log)
        EXPECT_NE(operation.kind, Operation::Kind::refused)
            << operation.label << ": outside the crash model";

    const Exploration exploration =
        explore(c, run.start, run.log, run.newOutput, run.result.exitStatus == 0);
    ASSERT_TRUE(exploration.untouchedEnd.has_value());
    EXPECT_EQ(*exploration.untouchedEnd, run.after)
        << "the log, replayed whole, is not what the file system holds";
    std::cout << "[ crash    ] " << c.name << ": " << run.log.size() << " operations, "
              << run.log.size() + 1 << " crash points, " << exploration.states
              << " crash states checked\n";
    EXPECT_TRUE(exploration.findings.counts.empty()) << exploration.findings;
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CrashTest,
    testing::Values(CrashCase{"replacesFirstEntry", "a.wav", Output::recording},
                    CrashCase{"replacesLaterEntry", "c.wav", Output::recording},
                    CrashCase{"replacesFileThatIsNoRecording", "take.wav", Output::otherFile},
                    CrashCase{"newOutput", "new.wav", Output::newFile},
                    CrashCase{"signalDuringCopy", "a.wav", Output::recording, Signal::duringCopy},
                    CrashCase{"signalAtRename", "a.wav", Output::recording, Signal::atRename}),
    support::caseName<CrashCase>);

// Without its flushes the save can lose a recording, and the check must say so: each library
// skips some of them, and the states it finds broken are the ones that flush would have kept.
struct NoSyncCase {
    const char* name;
    const char* library;
    bool dataLost;  // the file's data is unflushed: a crash can leave a partial new output
};

void PrintTo(const NoSyncCase& c, std::ostream* os) {
    *os << c.name;
}

class CrashTestWithoutFlushes : public testing::TestWithParam<NoSyncCase> {
protected:
    void SetUp() override {
        if (e2e::windowsPlatform())
            GTEST_SKIP() << "the libraries are preloaded into a POSIX program";
    }
};

TEST_P(CrashTestWithoutFlushes, FindsTheRecordingLost) {
    const NoSyncCase& variant = GetParam();
    const CrashCase c{"replacesFirstEntry", "a.wav", Output::recording};
    // The program itself, without the launcher: the library is this test's own preload. A
    // sanitized program accepts a library loaded before its runtime only when told to.
    std::string asan = "ASAN_OPTIONS=";
    if (const std::string given = e2e::envOr("ASAN_OPTIONS", ""); !given.empty())
        asan += given + ":";
    asan += "verify_asan_link_order=0";
    const CrashRun run = runCase(c, {e2e::envOr("BRELLIX_EXE", BRELLIX_DEFAULT_EXE)},
                                 {std::string("LD_PRELOAD=") + variant.library, asan});
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    if (HasFailure())
        return;
    ASSERT_EQ(run.result.exitStatus, 0) << run.result;

    const Exploration exploration = explore(c, run.start, run.log, run.newOutput, true);
    std::cout << "[ crash    ] without flushes (" << variant.name << "): " << run.log.size()
              << " operations, " << exploration.states << " crash states checked"
              << exploration.findings << "\n";
    EXPECT_GT(exploration.findings.count(newOutputLost), 0u) << exploration.findings;
    EXPECT_EQ(exploration.findings.count(notOldNorNew) > 0, variant.dataLost)
        << exploration.findings;
    EXPECT_EQ(exploration.findings.count(otherFileTouched), 0u) << exploration.findings;
    EXPECT_EQ(exploration.findings.count(strayName), 0u) << exploration.findings;
}

INSTANTIATE_TEST_SUITE_P(Preloaded, CrashTestWithoutFlushes,
                         testing::Values(NoSyncCase{"all", BRELLIX_NO_SYNC_ALL, true},
                                         NoSyncCase{"files", BRELLIX_NO_SYNC_FILES, true},
                                         NoSyncCase{"directories", BRELLIX_NO_SYNC_DIRECTORIES,
                                                    false}),
                         support::caseName<NoSyncCase>);

}  // namespace
