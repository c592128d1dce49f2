// The order of the Windows save, read from wine's relay log (WINEDEBUG=+relay: every call into
// KERNEL32 with its arguments and what it returned): a new file that replaces a recording is
// written, flushed (FlushFileBuffers), closed and only then moved over the output; any other
// output is not flushed; the move replaces the old file and asks for write-through. Windows has
// no flush of a directory, so there is no crash model to check here (the POSIX save has the crash
// test); this is the order the Windows build can show. Run for a Windows build under wine only.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Runner.h"
#include "e2e/Workspace.h"
#include "support/TestCases.h"
#include "support/WavBuilder.h"

namespace {

// A call into KERNEL32 as the relay log gives it: "0024:Call KERNEL32.Name(args) ret=ADDRESS",
// answered by "0024:Ret  KERNEL32.Name() retval=VALUE ret=ADDRESS".
struct Call {
    std::string function;
    std::string arguments;
    std::string returned;
};

std::vector<Call> kernel32Calls(const std::string& log) {
    std::vector<Call> calls;
    std::map<std::string, std::vector<std::size_t>> unanswered;  // by thread, function, address
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string thread = line.substr(0, colon);
        const std::string rest = line.substr(colon + 1);
        const bool isCall = rest.starts_with("Call KERNEL32.");
        const bool isReturn = rest.starts_with("Ret  KERNEL32.");
        const std::size_t open = rest.find('(');
        const std::size_t at = rest.rfind(" ret=");
        if ((!isCall && !isReturn) || open == std::string::npos || at == std::string::npos)
            continue;
        const std::size_t nameStart = rest.find('.') + 1;
        const std::string function = rest.substr(nameStart, open - nameStart);
        const std::string key = thread + " " + function + " " + rest.substr(at + 5);
        if (isCall) {
            const std::size_t close = rest.rfind(')', at);
            unanswered[key].push_back(calls.size());
            calls.push_back({function, rest.substr(open + 1, close - open - 1), ""});
        } else if (auto& waiting = unanswered[key]; !waiting.empty()) {
            const std::size_t value = rest.find("retval=");
            if (value != std::string::npos)
                calls[waiting.back()].returned = rest.substr(value + 7, at - value - 7);
            waiting.pop_back();
        }
    }
    return calls;
}

// The first call of function at or after from whose arguments start with (or, when whole, are)
// the given text.
std::optional<std::size_t> findCall(const std::vector<Call>& calls, const std::string& function,
                                    const std::string& arguments, std::size_t from = 0,
                                    bool whole = false) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].function == function &&
            (whole ? calls[i].arguments == arguments : calls[i].arguments.starts_with(arguments)))
            return i;
    }
    return std::nullopt;
}

struct SaveCase {
    const char* name;
    std::string output;
    bool flushed;  // the output replaces a recording of the playlist
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowsSave : public e2e::Workspace, public testing::WithParamInterface<SaveCase> {
protected:
    void SetUp() override {
        const std::vector<std::string> launcher =
            e2e::splitWords(e2e::envOr("BRELLIX_LAUNCHER", ""));
        if (!e2e::windowsPlatform() || launcher.empty() || !launcher.front().ends_with("wine"))
            GTEST_SKIP() << "wine's relay log of a Windows build's calls; the POSIX save is "
                            "checked by the crash test";
        makeDirectory("brellix-windows-save");
    }
};

TEST_P(WindowsSave, FlushesARecordingsReplacementBeforeItIsMoved) {
    const SaveCase& c = GetParam();
    put("a.wav", support::pcmWave(support::samples(4000, 1)));
    put("b.wav", support::pcmWave(support::samples(2400, 2)));
    putText("take.wav", "an older take, not a recording of the playlist\n");
    putText("list.txt", "a.wav\nb.wav\n");
    e2e::StartOptions options;
    options.environment = {"WINEDEBUG=+relay"};
    const e2e::RunResult result =
        e2e::runBrellix({"list.txt", c.output}, dir_, std::chrono::seconds(180), options);
    ASSERT_EQ(result.exitStatus, 0) << "exit status " << result.exitStatus << "\n" << result.out;
    const std::vector<Call> calls = kernel32Calls(result.err);

    // The temporary file: its name and handle.
    std::optional<std::size_t> created;
    for (std::size_t i = 0; i < calls.size() && !created; ++i) {
        if (calls[i].function == "CreateFileW" &&
            calls[i].arguments.find("\".brellix-") != std::string::npos)
            created = i;
    }
    ASSERT_TRUE(created) << "no CreateFileW of a .brellix- file in the relay log (" << calls.size()
                         << " calls)";
    const std::string& arguments = calls[*created].arguments;
    const std::size_t quote = arguments.find('"');
    const std::string temporary =
        arguments.substr(quote + 1, arguments.find('"', quote + 1) - quote - 1);
    const std::string handle = calls[*created].returned;
    ASSERT_FALSE(handle.empty() || handle == "ffffffffffffffff");

    std::optional<std::size_t> lastWrite;
    for (auto at = findCall(calls, "WriteFile", handle + ",", *created); at;
         at = findCall(calls, "WriteFile", handle + ",", *at + 1))
        lastWrite = at;
    const auto flush = findCall(calls, "FlushFileBuffers", handle, *created, true);
    const auto close = findCall(calls, "CloseHandle", handle, *created, true);
    std::optional<std::size_t> move;
    for (std::size_t i = *created; i < calls.size() && !move; ++i) {
        if (calls[i].function == "MoveFileExW" &&
            calls[i].arguments.find("\"" + temporary + "\"") != std::string::npos)
            move = i;
    }
    ASSERT_TRUE(lastWrite && close && move) << "WriteFile, CloseHandle or MoveFileExW missing";
    EXPECT_LT(*lastWrite, *close);
    EXPECT_LT(*close, *move) << "the file is closed before it is moved";
    // MOVEFILE_REPLACE_EXISTING (1) | MOVEFILE_WRITE_THROUGH (8), onto the output's name.
    EXPECT_TRUE(calls[*move].arguments.ends_with("\"" + c.output + "\",00000009"))
        << calls[*move].arguments;
    EXPECT_EQ(calls[*move].returned, "00000001");
    if (c.flushed) {
        ASSERT_TRUE(flush) << "no FlushFileBuffers(" << handle << ")";
        EXPECT_EQ(calls[*flush].returned, "00000001");
        EXPECT_LT(*lastWrite, *flush) << "flushed after the last write";
        EXPECT_LT(*flush, *close) << "flushed before it is closed and moved";
    } else {
        EXPECT_FALSE(flush) << "an output that replaces no recording is not flushed";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WindowsSave,
                         testing::Values(SaveCase{"replacesARecording", "a.wav", true},
                                         SaveCase{"replacesAnotherFile", "take.wav", false},
                                         SaveCase{"newOutput", "new.wav", false}),
                         support::caseName<SaveCase>);

}  // namespace
