// The plan of an output: everything its file is written from, decided once from the recording (or
// the channel set) it is made of. The warnings about what it leaves out are read off it, and the
// writer (wave/WaveWriter.h) lays it out and writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "os/FileSystem.h"
#include "wave/ChunkKinds.h"
#include "wave/Markers.h"
#include "wave/Records.h"
#include "wave/SampleData.h"

namespace wave {

// The largest RIFF size a plain RIFF file can declare; past it a file is written as RF64.
inline constexpr std::uint64_t maxRiffSize = sizePlaceholder;

// What an output's file is: a plain RIFF file, or an RF64 file (EBU Tech 3306), whose ds64 chunk
// holds the sizes that do not fit in 32 bits.
enum class OutputForm { riff, rf64 };

// A chunk body that is made while it is written, a block at a time: the samples of several
// recordings put side by side.
class MadeBody {
public:
    virtual ~MadeBody() = default;
    virtual std::uint64_t size() const = 0;
    // Writes the size() bytes to out, telling wrote the count of each block written.
    virtual void write(os::OutputFile& out,
                       const std::function<void(std::uint64_t)>& wrote) const = 0;
    // Closes the files it reads from that are held open, once it has been written.
    virtual void closeHeld() const = 0;
};

// A piece of a chunk's body that is read as it is written: ranges of the output's sources (a
// file's bytes, a buffer's, or a run of a silence source's), or a body made as it is written.
struct BodyPiece {
    std::span<const SourceRange> ranges;
    std::uint64_t rangesSize = 0;          // the bytes that ranges hold
    std::shared_ptr<const MadeBody> made;  // in place of ranges
    std::uint64_t size() const { return made != nullptr ? made->size() : rangesSize; }
    // Whether it has bytes to read: ranges or a made body.
    bool reads() const { return !ranges.empty() || made != nullptr; }
};

// One chunk of an output: its identifier and its body, the bytes made in memory followed by the
// pieces read as it is written.
struct OutputChunk {
    FourCC id;
    std::vector<std::uint8_t> bytes;
    std::vector<BodyPiece> pieces;
    std::uint64_t size() const;
    // Whether a piece of its body has bytes to read.
    bool readsPieces() const;
};

// The first recording's chunks that an output leaves out, for the warning that says so: those
// whose kind a join leaves out (chooseChunks), then those that placing them for RF64 leaves out,
// each as the choice saw it; and the count of chunks of kinds past maxRecordedKinds, which are
// never carried.
struct LeftOutChunks {
    std::vector<ChunkCandidate> chunks;
    std::uint64_t notRecorded = 0;
};

// An output as it is written: its form, decided once from the size of its chunks, and those
// chunks, in the order chunks() gives. The chunks carried from the first recording and the samples
// are read from sources, so a plan lives no longer than the recording (or channel set) it was made
// of.
struct OutputPlan {
    OutputForm form = OutputForm::riff;
    OutputChunk format;               // "fmt "
    std::optional<OutputChunk> fact;  // "fact", where the output has one
    // The first recording's chunks carried before the samples and after them, in file order.
    // Placed for RF64 (planOutput), no odd-sized chunk stands before the samples (a reader that
    // skips no pad byte there loses the data chunk): it goes first after them, in the same order,
    // or is left out where its identifier does not print (a reader's walk after the samples would
    // end there).
    std::vector<OutputChunk> before;
    // "data": its pieces are the samples.
    OutputChunk data;
    std::vector<OutputChunk> after;
    // The cue points and their labels: "cue " and "LIST"/"adtl", where there are any.
    std::vector<OutputChunk> markers;
    // The sample frames, which an RF64 file's ds64 chunk gives as its sample count.
    std::uint64_t frames = 0;
    LeftOutChunks leftOut;
    // The table that the pieces' ranges name sources of; null where no piece has ranges.
    SourceTable* sources = nullptr;

    // Every chunk in file order: fmt, fact, those before the samples, data, those after them, the
    // markers.
    std::vector<const OutputChunk*> chunks() const;
    // The RIFF size of a plain RIFF file holding the chunks: the form type and every chunk with
    // its header and pad byte.
    std::uint64_t riffSize() const;
};

// A kind of chunk that an output writes anew in place of its first recording's chunk of that
// kind (a channel set's iXML, its TRACK_LIST rewritten): its body, or none where it has none.
struct RewrittenChunk {
    FourCC id;
    FourCC form;  // a LIST's form type; zero bytes for every other chunk
    std::optional<std::vector<std::uint8_t>> body;
};

// What an output is made of, before its form decides the rest.
struct OutputContent {
    // The body of its fmt chunk.
    std::vector<std::uint8_t> format;
    // The value of its fact chunk as the recording holds it; none for an output without one.
    // Placed for RF64, where factCountsFrames, it is the frame count instead (the placeholder that
    // points to ds64 where that does not fit in 32 bits).
    std::optional<std::uint32_t> fact;
    bool factCountsFrames = false;
    std::uint64_t frames = 0;
    // The first recording's chunks, which the output chooses from (chooseChunks); joined where its
    // samples are no longer that recording's own as read.
    const RecordingChunks* chunks = nullptr;
    bool joined = false;
    // Kinds of chunk written anew in place of the first recording's.
    std::vector<RewrittenChunk> rewritten;
    const Markers* markers = nullptr;
    // The samples, in order.
    std::vector<BodyPiece> samples;
    SourceTable* sources = nullptr;
};

// The plan of the output that content makes: its chunks placed for RF64 once their RIFF size as
// placed for a plain file passes riffLimit, and the file an RF64 one where their size as placed
// passes it still. Each chunk of the first recording that the choice carries keeps its place; a
// rewritten one takes the place its kind has, by its own size. Raises std::length_error where the
// cue points or their labels do not fit in a chunk.
OutputPlan planOutput(OutputContent content, std::uint64_t riffLimit = maxRiffSize);

}  // namespace wave
