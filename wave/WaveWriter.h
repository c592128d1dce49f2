// The writer: the plan of a recording's output, and the file that a plan describes laid out, with
// every size and pad byte, and written to an output file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "os/FileSystem.h"
#include "wave/OutputPlan.h"
#include "wave/WaveFile.h"

namespace wave {

// The plan of wave's output (planOutput): its format, its fact chunk (in RF64 with the sample
// count where the recording knows it), the first recording's chunks that chooseChunks carries, its
// samples and its cue points and labels, as RF64 once its RIFF size passes riffLimit.
OutputPlan planOutput(const WaveFile& wave, std::uint64_t riffLimit = maxRiffSize);

// What the file that plan describes is made of, handed in file order to put: the bytes made in
// memory (adjacent ones joined into one stretch), then the pieces of the chunk whose body is read
// from them, or none at the end of the file; put returns false to stop there. Each chunk is
// followed by a pad byte when its body is odd. A plain RIFF file starts "RIFF" with its size; an
// RF64 file (EBU Tech 3306) "RF64" with a ds64 chunk first that holds the 64-bit RIFF and data
// sizes and the sample count (the plan's frames), and 0xFFFFFFFF in the 32-bit RIFF and data sizes
// (an empty data chunk that other chunks follow keeps its 0).
using PutStretch =
    std::function<bool(std::span<const std::uint8_t> bytes, std::span<const BodyPiece> pieces)>;
void layOut(const OutputPlan& plan, const PutStretch& put);

// The number of samples per channel in wave: derived from the data size for formats of the PCM
// family, else the count that the inputs' fact or ds64 chunks gave, else 0.
std::uint64_t sampleCountOf(const WaveFile& wave);

// Writes plan's file to out as layOut lays it out, its pieces read from the plan's sources (each
// file only while it is still the one whose header was read), progress told as it goes; then
// closes the files held open that it read from and commits out, which puts it in the place of the
// file it replaces. Raises os::IoError with the reason when it cannot (out is then left
// uncommitted).
void writeOutput(const OutputPlan& plan, os::OutputFile& out, const WriteProgress& progress = {});

}  // namespace wave
