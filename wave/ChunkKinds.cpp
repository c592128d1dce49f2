/*
 * Sorts the chunks of a recording into those an output carries before its samples, carries after
 * them, or leaves out with a warning. The decisions rest on one constant table, searched by
 * identifier and form: kindOf hands out a copy of the matching row, while chooseChunks works on
 * the rows themselves and uses their places in the table as a sort key. Row order therefore
 * matters for the chunks that have a place of their own before the samples. Choices are given as
 * indexes into the caller's list, so that list must stay unchanged while they are in use.
 */
#include "wave/ChunkKinds.h"

#include <algorithm>
#include <array>
#include <utility>

namespace wave {

namespace {

using enum JoinTreatment;

// Serves both as the form of chunks that have none and, in a LIST row, as the fallback for forms
// without a row.
constexpr FourCC anyForm{};

// Carrying one more kind of chunk is one more row here, and its row in the table of
// docs/formats.md, which gives each reason word for word (tests/ReferenceTest.cpp checks it).
constexpr std::array kinds{
    ChunkKind{fourCC("bext"), anyForm, carried, true,
              "describes the take and its first sample; its loudness values, measured on the "
              "first recording alone, say \"not used\" once later samples follow"},
    ChunkKind{fourCC("iXML"), anyForm, carried, true,
              "describes the take (project, scene, take, tracks) from its first sample"},
    ChunkKind{fourCC("LIST"), fourCC("INFO"), carried, false,
              "title, artist, comment, software: true of the whole work"},
    ChunkKind{fourCC("id3 "), anyForm, carried, false, "an ID3v2 tag: title, artist and the like"},
    ChunkKind{fourCC("ID3 "), anyForm, carried, false, "an ID3v2 tag: title, artist and the like"},
    ChunkKind{fourCC("cart"), anyForm, carried, false,
              "radio traffic data of the cut; its timers lie in the first recording"},
    ChunkKind{fourCC("umid"), anyForm, carried, false, "identifies the material"},
    ChunkKind{fourCC("iXTC"), anyForm, carried, false,
              "the recorder's timecode, from the first sample"},
    ChunkKind{fourCC("smpl"), anyForm, carried, false,
              "sampler loops; their positions lie in the first recording"},
    ChunkKind{fourCC("inst"), anyForm, carried, false, "MIDI note, gain and ranges"},

    ChunkKind{fourCC("fmt "), anyForm, rebuilt, false, "written from the format read"},
    ChunkKind{fourCC("fact"), anyForm, rebuilt, false,
              "written with the joined frame count where the format needs one"},
    ChunkKind{fourCC("ds64"), anyForm, rebuilt, false, "written when the output is RF64"},
    ChunkKind{fourCC("data"), anyForm, rebuilt, false, "the joined samples"},
    ChunkKind{fourCC("cue "), anyForm, rebuilt, false,
              "the cue points of every recording, moved to their places"},
    ChunkKind{fourCC("LIST"), fourCC("adtl"), rebuilt, false, "the labels of those cue points"},
    ChunkKind{fourCC("list"), fourCC("adtl"), rebuilt, false, "the labels of those cue points"},

    ChunkKind{fourCC("MD5 "), anyForm, leftOut, false,
              "a checksum of the first recording's samples alone"},
    ChunkKind{fourCC("PEAK"), anyForm, leftOut, false,
              "the peaks of the first recording's samples alone"},
    ChunkKind{fourCC("levl"), anyForm, leftOut, false,
              "the peak envelope of the first recording's samples alone"},
    ChunkKind{fourCC("acid"), anyForm, leftOut, false,
              "the first recording's length in beats, for looping"},
    ChunkKind{fourCC("_PMX"), anyForm, leftOut, false,
              "XMP, which may hold the first recording's duration and markers"},
    ChunkKind{fourCC("axml"), anyForm, leftOut, false,
              "ADM XML, with programme and object times in the first recording"},
    ChunkKind{fourCC("chna"), anyForm, leftOut, false,
              "maps tracks to the ADM XML, which is left out"},
    ChunkKind{fourCC("dbmd"), anyForm, leftOut, false,
              "Dolby metadata that goes with the ADM XML, which is left out"},
    ChunkKind{fourCC("LIST"), anyForm, leftOut, false, "a list of a form not known here"},
    ChunkKind{fourCC("list"), anyForm, leftOut, false, "a list of a form not known here"},

    ChunkKind{fourCC("JUNK"), anyForm, padding, false, "padding"},
    ChunkKind{fourCC("junk"), anyForm, padding, false, "padding"},
    ChunkKind{fourCC("PAD "), anyForm, padding, false, "padding"},
    ChunkKind{fourCC("FLLR"), anyForm, padding, false, "padding"},
    ChunkKind{fourCC("Fake"), anyForm, padding, false, "padding"},
};

constexpr std::string_view unknownWhy =
    "not known here: it may describe the first recording's samples";

// The row that names a chunk of id and form; null for a chunk no row names.
const ChunkKind* rowFor(const FourCC& id, const FourCC& form) {
    // Needs both identifier and form to be equal, so anyForm is no wildcard here; the fallback
    // comes from the second call below.
    const auto match = [&](const FourCC& wanted) {
        return std::find_if(kinds.begin(), kinds.end(), [&](const ChunkKind& kind) {
            return kind.id == id && kind.form == wanted;
        });
    };
    // The exact form goes first, or a LIST could miss its own row. LIST with INFO finds its
    // carried row at once; LIST with an unlisted form finds nothing, then takes the LIST row of
    // anyForm, which is left out.
    auto row = match(form);
    if (row == kinds.end())
        row = match(anyForm);
    // Points into the constant table, so the row outlives each call and its address tells its
    // place in the table.
    return row == kinds.end() ? nullptr : &*row;
}

}  // namespace

std::span<const ChunkKind> chunkKinds() {
    return kinds;
}

ChunkKind kindOf(const FourCC& id, const FourCC& form) {
    if (const ChunkKind* row = rowFor(id, form))
        return *row;
    // Mirrors the treatment chooseChunks gives a chunk without a row, so the two must change
    // together.
    return ChunkKind{id, form, leftOut, false, unknownWhy};
}

bool hasFormType(const FourCC& id) {
    return id == fourCC("LIST") || id == fourCC("list");
}

std::string quoted(const FourCC& id) {
    std::string out = "\"";
    for (char c : id) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second. Both ways they are written as hex.
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
            out += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            // Without the cast a negative char would give a negative index into digits. Byte 0xA9
            // gives 10 and 9, written as \xA9.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out + "\"";
}

std::uint64_t RecordingChunk::size() const {
    std::uint64_t size = 0;
    // A body may lie in several ranges, so its size is their sum; a chunk without ranges has size
    // 0.
    for (const SourceRange& range : body) size += range.length;
    return size;
}

// Compares the identifier alone, so a search for LIST gives the first LIST of whatever form. The
// pointer leads into list and is lost when the vector reallocates.
const RecordingChunk* RecordingChunks::find(const FourCC& id) const {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&id](const RecordingChunk& chunk) { return chunk.id == id; });
    return found == list.end() ? nullptr : &*found;
}

RecordingChunk* RecordingChunks::find(const FourCC& id) {
    // as_const picks the const overload; without it this function would call itself without end.
    // Casting const away is allowed because this object is not const.
    return const_cast<RecordingChunk*>(std::as_const(*this).find(id));
}

// Given fmt, LIST INFO, iXML, bext and data, then an id3 chunk after the samples, a joined output
// gets before = 3, 2, 1 and after = 5: fmt and data are rebuilt, and bext and iXML move ahead of
// the LIST.
ChunkChoice chooseChunks(std::span<const ChunkCandidate> chunks, bool joined) {
    ChunkChoice choice;
    // Chunks with a place before the samples of their own (bext, iXML) come first there, in the
    // table's order, as they always were written; then the others that stood there, in order.
    std::vector<std::pair<const ChunkKind*, std::size_t>> placed;
    std::vector<std::size_t> standing;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const ChunkCandidate& chunk = chunks[i];
        const ChunkKind* row = rowFor(chunk.id, chunk.form);
        const JoinTreatment treatment = row != nullptr ? row->treatment : leftOut;
        if (treatment == rebuilt || treatment == padding)
            continue;
        // When nothing is joined, a left-out chunk is still true of the samples, so it falls
        // through to the branches below and keeps its side.
        if (treatment == leftOut && joined) {
            choice.leftOut.push_back(i);
        } else if (row != nullptr && row->beforeSamples) {
            // This test comes before the one for the side, so a bext found after the samples is
            // still written before them.
            placed.emplace_back(row, i);
        } else {
            (chunk.afterSamples ? choice.after : standing).push_back(i);
        }
    }
    // Comparing the pointers is comparing table rows, since both lead into the same array. The
    // sort is stable, so two chunks of one row keep the order they came in.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : placed) choice.before.push_back(entry.second);
    choice.before.insert(choice.before.end(), standing.begin(), standing.end());
    return choice;
}

}  // namespace wave
