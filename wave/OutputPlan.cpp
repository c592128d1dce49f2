#include "wave/OutputPlan.h"

#include <algorithm>
#include <utility>

#include "wave/LittleEndian.h"

namespace wave {

namespace {

OutputChunk inMemory(const FourCC& id, std::vector<std::uint8_t> body) {
    return OutputChunk{id, std::move(body), {}};
}

// The chunks an output may carry, each as its choice sees it and as it is written: the first
// recording's, but those of a kind written anew, then those written anew (whose bodies offerOf
// takes out of the content).
struct Offer {
    std::vector<ChunkCandidate> candidates;
    std::vector<OutputChunk> chunks;
};

Offer offerOf(OutputContent& content) {
    Offer offer;
    const auto rewritten = [&content](const RecordingChunk& chunk) {
        return std::any_of(content.rewritten.begin(), content.rewritten.end(),
                           [&chunk](const RewrittenChunk& kind) {
                               return kind.id == chunk.id && kind.form == chunk.form;
                           });
    };
    if (content.chunks != nullptr) {
        for (const RecordingChunk& chunk : content.chunks->list) {
            if (rewritten(chunk))
                continue;
            offer.candidates.push_back(ChunkCandidate{chunk.id, chunk.form, chunk.afterSamples});
            offer.chunks.push_back(
                OutputChunk{chunk.id, {}, {BodyPiece{chunk.body, chunk.size(), nullptr}}});
        }
    }
    for (RewrittenChunk& kind : content.rewritten) {
        if (!kind.body)
            continue;
        offer.candidates.push_back(ChunkCandidate{kind.id, kind.form, false});
        offer.chunks.push_back(inMemory(kind.id, std::move(*kind.body)));
    }
    return offer;
}

// Puts into plan what a file of form asks of its chunks: the fact value, and where each chunk
// that choice carries stands, or that it is left out.
void place(OutputPlan& plan, OutputForm form, const OutputContent& content, const Offer& offer,
           const ChunkChoice& choice) {
    const bool rf64 = form == OutputForm::rf64;
    if (content.fact) {
        const std::uint64_t value = rf64 && content.factCountsFrames
                                        ? std::min<std::uint64_t>(content.frames, sizePlaceholder)
                                        : *content.fact;
        std::vector<std::uint8_t> body;
        appendU32(body, static_cast<std::uint32_t>(value));
        plan.fact = inMemory(fourCC("fact"), std::move(body));
    }
    plan.before.clear();
    plan.after.clear();
    plan.leftOut.chunks.clear();
    for (const std::size_t i : choice.leftOut) plan.leftOut.chunks.push_back(offer.candidates[i]);
    // In RF64 an odd-sized chunk goes first after the samples, or is left out where its identifier
    // does not print.
    std::vector<std::size_t> moved;
    for (const std::size_t i : choice.before) {
        if (!rf64 || offer.chunks[i].size() % 2 == 0)
            plan.before.push_back(offer.chunks[i]);
        else if (isPrintable(offer.chunks[i].id))
            moved.push_back(i);
        else
            plan.leftOut.chunks.push_back(offer.candidates[i]);
    }
    for (const std::size_t i : moved) plan.after.push_back(offer.chunks[i]);
    for (const std::size_t i : choice.after) plan.after.push_back(offer.chunks[i]);
}

}  // namespace

std::uint64_t OutputChunk::size() const {
    std::uint64_t size = bytes.size();
    for (const BodyPiece& piece : pieces) size += piece.size();
    return size;
}

bool OutputChunk::readsPieces() const {
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const BodyPiece& piece) { return piece.reads(); });
}

std::vector<const OutputChunk*> OutputPlan::chunks() const {
    std::vector<const OutputChunk*> chunks{&format};
    if (fact)
        chunks.push_back(&*fact);
    for (const OutputChunk& chunk : before) chunks.push_back(&chunk);
    chunks.push_back(&data);
    for (const OutputChunk& chunk : after) chunks.push_back(&chunk);
    for (const OutputChunk& chunk : markers) chunks.push_back(&chunk);
    return chunks;
}

std::uint64_t OutputPlan::riffSize() const {
    std::uint64_t size = 4;
    for (const OutputChunk* chunk : chunks()) size += 8 + paddedSize(chunk->size());
    return size;
}

OutputPlan planOutput(OutputContent content, std::uint64_t riffLimit) {
    const Offer offer = offerOf(content);
    const ChunkChoice choice = chooseChunks(offer.candidates, content.joined);
    OutputPlan plan;
    plan.format = inMemory(fourCC("fmt "), std::move(content.format));
    plan.data = OutputChunk{fourCC("data"), {}, std::move(content.samples)};
    if (content.markers != nullptr) {
        if (auto cue = encodeCueChunk(*content.markers))
            plan.markers.push_back(inMemory(fourCC("cue "), std::move(*cue)));
        if (auto adtl = encodeAdtlList(*content.markers))
            plan.markers.push_back(inMemory(fourCC("LIST"), std::move(*adtl)));
    }
    plan.frames = content.frames;
    plan.leftOut.notRecorded = content.chunks != nullptr ? content.chunks->notRecorded : 0;
    plan.sources = content.sources;
    // Placed for a plain file, the chunks may pass riffLimit: they are then placed for RF64, which
    // changes the fact value and where odd chunks stand, and may leave one out. The form follows
    // from their size as placed, which a chunk left out may bring back within the limit.
    place(plan, OutputForm::riff, content, offer, choice);
    if (plan.riffSize() > riffLimit)
        place(plan, OutputForm::rf64, content, offer, choice);
    plan.form = plan.riffSize() > riffLimit ? OutputForm::rf64 : OutputForm::riff;
    return plan;
}

}  // namespace wave
