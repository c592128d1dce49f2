// What an output does with each kind of chunk that its first recording holds: the one table of
// chunk kinds, and the choice it makes for a recording's chunks. The warning about the chunks a
// choice leaves out is the driver's (driver/Messages.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wave/Records.h"

namespace wave {

// What a join does with a chunk of its first recording.
enum class JoinTreatment {
    carried,  // copied as it is: it stays true for the joined recording
    rebuilt,  // written anew by the writer from what was read (fmt, fact, ds64, data, cue, adtl)
    leftOut,  // not carried, and said: it would be false for the joined recording
    padding,  // not carried, and not said: it holds nothing
};

// One row of the table. form is the form type of a LIST chunk (its first four body bytes); a row
// of a LIST identifier with a form of zero bytes stands for every form no other row names.
struct ChunkKind {
    FourCC id;
    FourCC form;
    JoinTreatment treatment;
    // A carried chunk written before the samples wherever it stood (bext, iXML); the others keep
    // the side of the samples they stood on.
    bool beforeSamples;
    std::string_view why;
};

// Every row, in the order docs/formats.md shows them.
std::span<const ChunkKind> chunkKinds();

// The row for a chunk; for an identifier no row names, a left-out row (id and form as given).
ChunkKind kindOf(const FourCC& id, const FourCC& form);

// Whether chunks of id have a form type that tells their kind apart ("LIST", and "list" as one
// editor writes it).
bool hasFormType(const FourCC& id);

// An identifier for messages, in double quotes, with bytes that do not print (and the quote and
// backslash) shown as \xNN.
std::string quoted(const FourCC& id);

// A chunk of a recording, the first of its kind: where it stood and its body as ranges of a
// source (of the file the walker walked, or of a recording's source table).
struct RecordingChunk {
    FourCC id;
    FourCC form;  // a LIST's form type; zero bytes for every other chunk
    bool afterSamples = false;
    std::vector<SourceRange> body;

    std::uint64_t size() const;
    bool operator==(const RecordingChunk&) const = default;
};

// The chunks of a recording, the first of each kind in file order, as the walker records them: up
// to maxRecordedKinds kinds, with a count of the chunks of further kinds, which are not recorded.
struct RecordingChunks {
    std::vector<RecordingChunk> list;
    std::uint64_t notRecorded = 0;

    // The first chunk of id (of any form), or null.
    const RecordingChunk* find(const FourCC& id) const;
    RecordingChunk* find(const FourCC& id);
    bool operator==(const RecordingChunks&) const = default;
};
inline constexpr std::size_t maxRecordedKinds = 256;

// A chunk that an output may carry, as its choice sees it: its kind and the side of the samples it
// stood on.
struct ChunkCandidate {
    FourCC id;
    FourCC form;  // a LIST's form type; zero bytes for every other chunk
    bool afterSamples = false;
};

// What an output does with the chunks it may carry (its first recording's, in that recording's
// order): the indexes of those it carries before and after the samples, each list in the order
// they are written, and of those it leaves out with a warning. An output whose samples are the
// recording's own as read (joined false) carries every chunk the writer does not rebuild, padding
// aside; one with later samples, or with its partial last block cut (WaveFile::samplesChanged),
// decides by the table. Before the samples come the chunks with a place there of their own (bext,
// iXML), in the table's order, then the others that stood there; after them, those that stood
// there. Where the form of the output moves some of them is its plan's (wave/OutputPlan.h).
struct ChunkChoice {
    std::vector<std::size_t> before;
    std::vector<std::size_t> after;
    std::vector<std::size_t> leftOut;
};
ChunkChoice chooseChunks(std::span<const ChunkCandidate> chunks, bool joined);

}  // namespace wave
