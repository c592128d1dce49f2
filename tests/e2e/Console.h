// What the end-to-end tests expect brellix to print: each line written once, checked against the
// platform's line end, with system texts (strerror on POSIX, FormatMessage on Windows) compared
// literally on POSIX and only by shape on Windows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/Runner.h"

namespace e2e {

struct ExpectedLine {
    std::string head;               // the line's start; the whole line unless a flag below is set
    bool anyText = false;           // some further text follows head
    bool endsInSystemText = false;  // the line ends with a system text
    std::string posixEnd;           // that system text as POSIX gives it
    // On Windows the system text keeps its own CR LF, so the line ends with two line ends.
    bool systemLineEndKept = false;
};

// A line printed exactly as given.
inline ExpectedLine exactLine(std::string text) {
    return {std::move(text), false, false, {}, false};
}

// head followed by a system text, which is posixText on POSIX.
inline ExpectedLine systemTextLine(std::string head, std::string posixText) {
    return {std::move(head), false, true, std::move(posixText), false};
}

// An entry's line "Concatting file <entry>: error: " + a system text, printed as the system gives
// it: on Windows with the text's own CR LF before the line end.
inline ExpectedLine entrySystemTextLine(std::string head, std::string posixText) {
    return {std::move(head), false, true, std::move(posixText), true};
}

// head followed by any text.
inline ExpectedLine lineStartingWith(std::string head) {
    return {std::move(head), true, false, {}, false};
}

// head, any text, and a system text at the end, which is posixText on POSIX.
inline ExpectedLine lineStartingEndingInSystemText(std::string head, std::string posixText) {
    return {std::move(head), true, true, std::move(posixText), false};
}

namespace detail {

inline bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

inline bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline std::string describe(const ExpectedLine& want) {
    std::string text(1, '"');
    text += escaped(want.head);
    text += '"';
    if (want.anyText)
        text += " + some text";
    if (want.endsInSystemText)
        text += " + system text (\"" + escaped(want.posixEnd) + "\" on POSIX)";
    if (want.systemLineEndKept)
        text += " + its own CR LF on Windows";
    return text;
}

inline bool lineMatches(const std::string& got, const ExpectedLine& want) {
    const bool windows = windowsPlatform();
    // Outside the exact case a line must not hide a line break of another kind.
    const bool clean = got.find(windows ? '\n' : '\r') == std::string::npos;
    if (!want.anyText && !want.endsInSystemText)
        return got == want.head;
    if (!clean || !startsWith(got, want.head) || got.size() <= want.head.size())
        return false;
    if (!want.endsInSystemText || windows)
        return true;
    if (!want.anyText)
        return got == want.head + want.posixEnd;
    return got.size() > want.head.size() + want.posixEnd.size() && endsWith(got, want.posixEnd);
}

}  // namespace detail

// Whether out is exactly the expected lines, each ended by lineEnd(). On Windows a line ending in a
// system text may end with two line ends (the text's own CR LF kept), and must where the line
// says so.
inline testing::AssertionResult printedLines(const std::string& out,
                                             const std::vector<ExpectedLine>& lines) {
    const std::string end = lineEnd();
    std::size_t position = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t stop = out.find(end, position);
        if (stop == std::string::npos) {
            return testing::AssertionFailure()
                   << "line " << i + 1 << " missing or without its line end; expected "
                   << detail::describe(lines[i]) << "; stdout \"" << escaped(out) << "\"";
        }
        const std::string got = out.substr(position, stop - position);
        position = stop + end.size();
        if (windowsPlatform() && lines[i].endsInSystemText) {
            if (out.compare(position, end.size(), end) == 0) {
                position += end.size();
            } else if (lines[i].systemLineEndKept) {
                return testing::AssertionFailure()
                       << "line " << i + 1 << " \"" << escaped(got)
                       << "\" lacks the system text's own CR LF; stdout \"" << escaped(out) << "\"";
            }
        }
        if (!detail::lineMatches(got, lines[i])) {
            return testing::AssertionFailure()
                   << "line " << i + 1 << " is \"" << escaped(got) << "\"; expected "
                   << detail::describe(lines[i]) << "; stdout \"" << escaped(out) << "\"";
        }
    }
    if (position != out.size()) {
        return testing::AssertionFailure()
               << "more output after the " << lines.size() << " expected line(s): \""
               << escaped(out.substr(position)) << "\"; stdout \"" << escaped(out) << "\"";
    }
    return testing::AssertionSuccess();
}

// Whether err, a run's standard error, holds exactly the given warnings: a line "warning: " +
// text each, in order, each ended by lineEnd(). Under wine other lines (the emulator's own notes)
// may stand among them and are passed over; on POSIX there must be nothing else.
inline testing::AssertionResult warnedLines(const std::string& err,
                                            const std::vector<std::string>& warnings) {
    const std::string end = lineEnd();
    std::vector<std::string> got;
    std::size_t position = 0;
    while (position < err.size()) {
        const std::size_t stop = err.find('\n', position);
        const std::string line = err.substr(
            position, stop == std::string::npos ? std::string::npos : stop + 1 - position);
        position = stop == std::string::npos ? err.size() : stop + 1;
        if (windowsPlatform() && !detail::startsWith(line, "warning: "))
            continue;
        got.push_back(line);
    }
    std::vector<std::string> expected;
    for (const std::string& text : warnings) expected.push_back("warning: " + text + end);
    if (got == expected)
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "stderr \"" << escaped(err) << "\"; expected the warnings:";
    for (const std::string& line : expected) failure << "\n  \"" << escaped(line) << "\"";
    return failure;
}

// Whether a run ended normally with status, printed exactly lines on stdout and exactly warnings
// on stderr (see warnedLines).
inline testing::AssertionResult ranWithWarnings(const RunResult& result, int status,
                                                const std::vector<ExpectedLine>& lines,
                                                const std::vector<std::string>& warnings) {
    if (result.timedOut || result.signal != 0 || result.exitStatus != status) {
        return testing::AssertionFailure()
               << "expected exit status " << status << ", got " << result;
    }
    testing::AssertionResult printed = printedLines(result.out, lines);
    if (!printed)
        return printed;
    return warnedLines(result.err, warnings);
}

// Whether a run ended normally with status and printed exactly lines. On POSIX stderr must be
// empty as well; under wine it carries the emulator's own notes and is not checked.
inline testing::AssertionResult ranWith(const RunResult& result, int status,
                                        const std::vector<ExpectedLine>& lines) {
    if (result.timedOut || result.signal != 0 || result.exitStatus != status) {
        return testing::AssertionFailure()
               << "expected exit status " << status << ", got " << result;
    }
    if (!windowsPlatform() && !result.err.empty()) {
        return testing::AssertionFailure() << "stderr is not empty: " << result;
    }
    testing::AssertionResult printed = printedLines(result.out, lines);
    if (!printed)
        return printed;
    return testing::AssertionSuccess();
}

// Standard error as the program under test wrote it: under wine, less the emulator's own notes
// (lines such as "0024:fixme:..." or "wine: ..."); on POSIX all of it.
inline std::string programsStandardError(const std::string& err) {
    if (!windowsPlatform())
        return err;
    std::string kept;
    for (std::size_t position = 0; position < err.size();) {
        std::size_t stop = err.find('\n', position);
        stop = stop == std::string::npos ? err.size() : stop + 1;
        const std::string line = err.substr(position, stop - position);
        position = stop;
        const std::size_t colon = line.find(':');
        const bool threadNote = colon == 4 && line.find_first_not_of("0123456789abcdef") == 4;
        if (!threadNote && !detail::startsWith(line, "wine: ") &&
            !detail::startsWith(line, "wine client error"))
            kept += line;
    }
    return kept;
}

// Whether a run ended normally with status and printed exactly lines on standard error (see
// printedLines), as a run whose standard output carries the recording prints them.
inline testing::AssertionResult ranWithLinesOnStandardError(
    const RunResult& result, int status, const std::vector<ExpectedLine>& lines) {
    if (result.timedOut || result.signal != 0 || result.exitStatus != status) {
        return testing::AssertionFailure()
               << "expected exit status " << status << ", got exit status " << result.exitStatus
               << (result.signal != 0 ? ", ended by signal " + std::to_string(result.signal) : "")
               << "; stderr \"" << escaped(result.err) << "\"";
    }
    return printedLines(programsStandardError(result.err), lines);
}

}  // namespace e2e
