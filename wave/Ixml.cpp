#include "wave/Ixml.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace wave {

namespace {

constexpr std::array<std::string_view, 4> fieldNames = {"SCENE", "TAKE", "FAMILY_UID",
                                                        "FILE_SET_INDEX"};
// The longest tag name that can matter: "/FILE_SET_INDEX".
constexpr std::size_t maxTagLength = 15;
// The chunk is read this many bytes at a time.
constexpr std::size_t pieceSize = 1024;

std::size_t maxLengthOf(std::size_t field) {
    return field < 2 ? ixmlMaxShownLength : ixmlMaxValueBytes;
}

// raw with the five predefined entities replaced and the whitespace around it trimmed, when that
// leaves 1 to maxLength printable ASCII characters; else empty.
std::string fieldValue(std::string_view raw, std::size_t maxLength) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string text;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            text += raw[i++];
            continue;
        }
        const auto entity =
            std::find_if(std::begin(entities), std::end(entities),
                         [&](const auto& e) { return raw.substr(i).starts_with(e.first); });
        if (entity == std::end(entities))
            return {};
        text += entity->second;
        i += entity->first.size();
    }
    const char* const space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(space) + 1 - first);
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    return printable && text.size() <= maxLength ? text : std::string();
}

// Finds the fields in bytes fed one at a time. Every '<' starts a tag, which ends at the next '>'
// (or is given up at another '<', or once it is longer than any name that matters); a field's
// start tag opens its value, which the next tag must close.
class Scanner {
public:
    void feed(char c) {
        switch (state_) {
            case State::text:
                if (c == '<')
                    startTag();
                break;
            case State::tag:
                if (c == '>') {
                    endTag();
                } else if (c == '<') {
                    closeOpenField(false);
                    startTag();
                } else if (tag_.size() == maxTagLength) {
                    closeOpenField(false);
                    state_ = State::text;
                } else {
                    tag_ += c;
                }
                break;
            case State::value:
                if (c == '<') {
                    startTag();
                } else if (value_.size() == ixmlMaxValueBytes) {
                    closeOpenField(false);
                    state_ = State::text;
                } else {
                    value_ += c;
                }
                break;
        }
    }

    // The bytes have ended: a value still open is not read.
    void finish() { closeOpenField(false); }

    bool allDecided() const {
        return std::all_of(decided_.begin(), decided_.end(), [](bool d) { return d; });
    }

    IxmlTake result() && {
        return IxmlTake{std::move(values_[0]), std::move(values_[1]), std::move(values_[2]),
                        std::move(values_[3])};
    }

private:
    enum class State { text, tag, value };

    void startTag() {
        tag_.clear();
        state_ = State::tag;
    }

    void endTag() {
        state_ = State::text;
        if (open_)
            closeOpenField(tag_.size() == fieldNames[*open_].size() + 1 && tag_[0] == '/' &&
                           std::string_view(tag_).substr(1) == fieldNames[*open_]);
        for (std::size_t field = 0; field < fieldNames.size(); ++field) {
            if (!decided_[field] && tag_ == fieldNames[field]) {
                open_ = field;
                value_.clear();
                state_ = State::value;
                return;
            }
        }
    }

    // Decides the open field, if any: its value when its end tag closed it, else none.
    void closeOpenField(bool closed) {
        if (!open_)
            return;
        decided_[*open_] = true;
        if (closed)
            values_[*open_] = fieldValue(value_, maxLengthOf(*open_));
        open_.reset();
    }

    State state_ = State::text;
    std::string tag_;                  // the tag's name so far, after its '<'
    std::optional<std::size_t> open_;  // the field whose value is read, until its end tag
    std::string value_;
    std::array<bool, 4> decided_{};
    std::array<std::string, 4> values_;
};

}  // namespace

IxmlTake readIxmlTake(ByteSource& source, std::uint64_t offset, std::uint64_t size) {
    Scanner scanner;
    const std::uint64_t length = std::min(size, ixmlScanLimit);
    std::array<std::uint8_t, pieceSize> piece;
    for (std::uint64_t done = 0; done < length && !scanner.allDecided();) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, length - done));
        source.read(offset + done, std::span<std::uint8_t>(piece.data(), count));
        for (std::size_t i = 0; i < count && !scanner.allDecided(); ++i)
            scanner.feed(static_cast<char>(piece[i]));
        done += count;
    }
    scanner.finish();
    return std::move(scanner).result();
}

}  // namespace wave
