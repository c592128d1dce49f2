// The reference is written once: the code's tables hold the options, the fixed texts and the chunk
// kinds with their reasons, and the documents must say what the tables say. The manual page
// (man/brellix.1) names every option in its SYNOPSIS and has an item for it in OPTIONS, and gives
// every fixed text of the message table; docs/formats.md's chunk table has a row for every chunk
// kind, with what a join does with it and its reason word for word, in the table's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/Messages.h"
#include "driver/Options.h"
#include "wave/ChunkKinds.h"

namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = BRELLIX_SOURCE_DIR;
constexpr std::string_view manualName = "man/brellix.1";
constexpr std::string_view formatsName = "docs/formats.md";

std::string readText(std::string_view name) {
    std::ifstream in(sourceDir / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One roff escape, at text[at] == '\\': its length, and the text it stands for (nullopt for one
// this reader does not know).
struct Escape {
    std::size_t length;
    std::optional<std::string> text;
};
Escape escapeAt(std::string_view text, std::size_t at) {
    static const std::map<std::string, std::string, std::less<>> known = {
        {"\\-", "-"},    {"\\e", "\\"},  {"\\&", ""},     {"\\|", ""},     {"\\~", " "},
        {"\\ ", " "},    {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(lq", "\""}, {"\\(rq", "\""},
        {"\\(rs", "\\"}, {"\\(ti", "~"}, {"\\(bu", "*"},  {"\\(*m", "µ"},  {"\\fB", ""},
        {"\\fI", ""},    {"\\fR", ""},   {"\\fP", ""},
    };
    std::size_t length = 2;
    if (at + 1 < text.size() && text[at + 1] == '(')
        length = 4;
    else if (at + 1 < text.size() && text[at + 1] == 'f')
        length = 3;
    length = std::min(length, text.size() - at);
    const auto found = known.find(text.substr(at, length));
    if (found == known.end())
        return {length, std::nullopt};
    return {length, found->second};
}

// The words of a macro line after its name: split at spaces, a quoted one taken whole ("" inside
// it a quote), an escape kept with the word it is in.
std::vector<std::string> macroArguments(std::string_view rest) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i == rest.size())
            break;
        std::string word;
        const bool quoted = rest[i] == '"';
        if (quoted)
            ++i;
        while (i < rest.size()) {
            if (rest[i] == '\\') {
                const std::size_t length = escapeAt(rest, i).length;
                word.append(rest.substr(i, length));
                i += length;
            } else if (quoted && rest[i] == '"') {
                if (i + 1 < rest.size() && rest[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            } else if (!quoted && rest[i] == ' ') {
                break;
            } else {
                word += rest[i++];
            }
        }
        arguments.push_back(word);
    }
    return arguments;
}

// The manual page as a reader sees it: each section's text (fonts dropped, escapes replaced,
// lines filled into one with single spaces) and the tags of its items (.TP and .TQ).
struct ManualSection {
    std::string text;
    std::vector<std::string> tags;
};
struct Manual {
    std::map<std::string, ManualSection> sections;  // by .SH title
    std::string text;                               // of the whole page
    std::vector<std::string> unknownEscapes;
};

Manual readManual(const std::string& page) {
    Manual manual;
    std::string section;
    bool tagNext = false;
    const auto unescaped = [&manual](std::string_view raw) {
        std::string text;
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] != '\\') {
                text += raw[i++];
                continue;
            }
            const Escape escape = escapeAt(raw, i);
            if (escape.text)
                text += *escape.text;
            else
                manual.unknownEscapes.emplace_back(raw.substr(i, escape.length));
            i += escape.length;
        }
        return text;
    };
    const auto add = [&](const std::string& text) {
        if (text.empty())
            return;
        ManualSection& into = manual.sections[section];
        if (tagNext)
            into.tags.push_back(text);
        tagNext = false;
        into.text += " " + text;
        manual.text += " " + text;
    };
    for (const std::string& line : linesOf(page)) {
        if (line.starts_with(".\\\""))
            continue;
        if (!line.starts_with('.')) {
            add(unescaped(line));
            continue;
        }
        const std::size_t end = line.find(' ');
        const std::string macro = line.substr(1, end == std::string::npos ? end : end - 1);
        const std::vector<std::string> arguments =
            macroArguments(end == std::string::npos ? "" : std::string_view(line).substr(end));
        // The font macros: B and I join their words with spaces, the alternating ones without.
        const bool spaced = macro == "B" || macro == "I" || macro == "SH" || macro == "SS";
        const bool alternating = macro == "BI" || macro == "IB" || macro == "BR" || macro == "RB" ||
                                 macro == "IR" || macro == "RI";
        if (macro == "TP" || macro == "TQ") {
            tagNext = true;
        } else if (spaced || alternating) {
            std::string text;
            for (const std::string& word : arguments) {
                if (spaced && !text.empty())
                    text += ' ';
                text += unescaped(word);
            }
            if (macro == "SH") {
                section = text;
                tagNext = false;
            }
            add(text);
        }
    }
    return manual;
}

// Whether text holds word with no letter, digit or '-' right before or after it.
bool holdsWord(const std::string& text, std::string_view word) {
    const auto partOfName = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if ((at == 0 || !partOfName(text[at - 1])) &&
            (after == text.size() || !partOfName(text[after])))
            return true;
    }
    return false;
}

// text with every run of spaces made one.
std::string filled(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    return out;
}

class ManualPage : public testing::Test {
protected:
    void SetUp() override {
        const std::string page = readText(manualName);
        ASSERT_FALSE(page.empty()) << "cannot read " << sourceDir / manualName;
        manual = readManual(page);
        ASSERT_TRUE(manual.unknownEscapes.empty())
            << manualName
            << " has an escape this test does not read: " << manual.unknownEscapes.front();
    }
    Manual manual;
};

TEST_F(ManualPage, NamesEveryOptionInItsSynopsisAndHasAnItemForItInOptions) {
    const std::vector<std::string_view> options = driver::optionNames();
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(manual.sections.contains("SYNOPSIS")) << manualName << " has no SYNOPSIS";
    ASSERT_TRUE(manual.sections.contains("OPTIONS")) << manualName << " has no OPTIONS";
    const ManualSection& synopsis = manual.sections["SYNOPSIS"];
    const std::vector<std::string>& items = manual.sections["OPTIONS"].tags;
    for (const std::string_view option : options) {
        EXPECT_TRUE(holdsWord(synopsis.text, option))
            << "the option " << option << " (driver/Options.cpp) is missing from the SYNOPSIS of "
            << manualName;
        const bool hasItem = std::any_of(items.begin(), items.end(), [option](const auto& tag) {
            return tag == option || tag.starts_with(std::string(option) + " ");
        });
        EXPECT_TRUE(hasItem) << "the option " << option
                             << " (driver/Options.cpp) has no item (.TP) in the OPTIONS of "
                             << manualName;
    }
}

TEST_F(ManualPage, GivesEveryFixedText) {
    const std::vector<std::string_view> texts = driver::text::fixedTexts();
    ASSERT_FALSE(texts.empty());
    const std::string page = filled(manual.text);
    for (const std::string_view text : texts) {
        EXPECT_NE(page.find(text), std::string::npos)
            << "the fixed text \"" << text << "\" (driver/Messages.cpp) is missing from "
            << manualName;
    }
}

// What a join does with a kind, as the chunk table of docs/formats.md words it.
std::string treatmentText(const wave::ChunkKind& kind) {
    switch (kind.treatment) {
        case wave::JoinTreatment::carried:
            return kind.beforeSamples ? "carried, before the samples" : "carried";
        case wave::JoinTreatment::rebuilt:
            return "rebuilt";
        case wave::JoinTreatment::leftOut:
            return "left out, said";
        case wave::JoinTreatment::padding:
            break;
    }
    return "left out in silence";
}

std::string labelOf(const wave::FourCC& id, const wave::FourCC& form) {
    std::string label = wave::quoted(id);
    if (form != wave::FourCC{}) {
        label += '/';
        label += wave::quoted(form);
    }
    return label;
}

// A row of the chunk table: the chunks its first cell names (each `id`, or `id`/`form` for a
// LIST of one form type), and its other two cells.
struct ChunkRow {
    std::vector<std::pair<wave::FourCC, wave::FourCC>> names;
    std::string treatment;
    std::string why;
    std::size_t line;
};

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::vector<ChunkRow> chunkTable(const std::string& doc) {
    const std::vector<std::string> lines = linesOf(doc);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "| Identifier | What a join does | Why |") ++at;
    std::vector<ChunkRow> rows;
    for (at += 2; at < lines.size() && lines[at].starts_with('|'); ++at) {
        std::vector<std::string> cells;
        std::string_view rest = std::string_view(lines[at]).substr(1);
        for (std::size_t bar = rest.find('|'); bar != std::string_view::npos;
             bar = rest.find('|')) {
            cells.push_back(trimmed(rest.substr(0, bar)));
            rest.remove_prefix(bar + 1);
        }
        if (cells.size() != 3)
            continue;
        ChunkRow row{{}, cells[1], cells[2], at + 1};
        // The identifiers: four bytes in backquotes, a form type after a slash.
        const auto spanAt = [&cells](std::size_t open) -> std::optional<std::string> {
            const std::size_t close = cells[0].find('`', open + 1);
            if (close == std::string::npos)
                return std::nullopt;
            return cells[0].substr(open + 1, close - open - 1);
        };
        const auto toId = [](const std::string& text) {
            wave::FourCC id{};
            std::copy(text.begin(), text.end(), id.begin());
            return id;
        };
        for (std::size_t open = cells[0].find('`'); open != std::string::npos;) {
            const std::optional<std::string> id = spanAt(open);
            if (!id)
                break;
            std::size_t next = open + id->size() + 2;
            std::optional<std::string> form;
            if (cells[0].compare(next, 2, "/`") == 0) {
                form = spanAt(next + 1);
                if (form)
                    next += form->size() + 3;
            }
            if (id->size() == 4 && (!form || form->size() == 4))
                row.names.emplace_back(toId(*id), form ? toId(*form) : wave::FourCC{});
            open = cells[0].find('`', next);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(ChunkTable, DocsGiveEveryKindWhatAJoinDoesAndItsReasonInTheTablesOrder) {
    const std::string doc = readText(formatsName);
    ASSERT_FALSE(doc.empty()) << "cannot read " << sourceDir / formatsName;
    const std::vector<ChunkRow> rows = chunkTable(doc);
    ASSERT_FALSE(rows.empty()) << formatsName << " has no chunk table (\"| Identifier | ...\")";

    // Every chunk a row names says what the table of chunk kinds says of it: for an identifier no
    // kind names, what is said of every unknown one.
    for (const ChunkRow& row : rows) {
        for (const auto& [id, form] : row.names) {
            const wave::ChunkKind kind = wave::kindOf(id, form);
            EXPECT_EQ(row.treatment, treatmentText(kind))
                << formatsName << ":" << row.line << ": the chunk table says what a join does with "
                << labelOf(id, form) << " otherwise than wave/ChunkKinds.cpp";
            EXPECT_EQ(row.why, kind.why)
                << formatsName << ":" << row.line << ": the reason of " << labelOf(id, form)
                << " in wave/ChunkKinds.cpp is missing from the chunk table";
        }
    }
    // Every kind has its row, in the table's order.
    std::size_t previous = 0;
    for (const wave::ChunkKind& kind : wave::chunkKinds()) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < rows.size() && !found; ++i) {
            for (const auto& name : rows[i].names) {
                if (name.first == kind.id && name.second == kind.form)
                    found = i;
            }
        }
        if (!found) {
            ADD_FAILURE() << "the chunk kind " << labelOf(kind.id, kind.form)
                          << " (wave/ChunkKinds.cpp) is missing from the chunk table of "
                          << formatsName << ", with its reason \"" << kind.why << "\"";
            continue;
        }
        EXPECT_GE(*found, previous)
            << "the chunk kind " << labelOf(kind.id, kind.form) << " is at " << formatsName << ":"
            << rows[*found].line << ", before a kind that comes before it in wave/ChunkKinds.cpp";
        previous = *found;
    }
}

}  // namespace
