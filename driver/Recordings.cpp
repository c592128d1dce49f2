/*
 * Opens recordings by name and settles for each whether it stays open and whether it is the
 * output's own file. loadFirst(), load() and read() meet in opened(), while loadAgain() checks the
 * identity from the earlier read instead. Both paths go through open(), which may add a hint to
 * the error.
 */
#include "driver/Recordings.h"

#include <utility>

#include "driver/Failure.h"
#include "driver/Messages.h"
#include "driver/Options.h"
#include "os/ConsoleText.h"
#include "wave/SampleData.h"

namespace driver {

Recordings::Loaded Recordings::loadFirst(const std::string& name,
                                         const std::optional<std::string>& output) {
    if (output) {
        // Has to precede load(): opened() asks target_ about the file and names output_ when it
        // refuses one.
        target_.noteAtStart(files_.identityOf(*output));
        output_ = *output;
    }
    return load(name);
}

Recordings::Loaded Recordings::load(const std::string& name) {
    return opened(name, true);
}

Recordings::Loaded Recordings::read(const std::string& name) {
    return opened(name, false);
}

Recordings::Loaded Recordings::opened(const std::string& name, bool mayHold) {
    os::InputFile file = open(name);
    const bool isOutput = target_.isOutput(file.identity());
    if (isOutput && !outputMayBeEntry_)
        throw Failure{output_, text::outputWouldOverwriteEntry(os::escapedText(name))};
    // A file read only to be placed is closed once read: it takes nothing of the budget.
    const bool held = mayHold && descriptors_.holds(file);
    // Copied before the next line moves file away: braced initializers run left to right, so the
    // third would see a moved-from file.
    const os::FileIdentity identity = file.identity();
    return {wave::WaveFile(std::move(file), name, held), isOutput, identity};
}

wave::WaveFile Recordings::loadAgain(const std::string& name, const os::FileIdentity& identity) {
    os::InputFile file = open(name);
    if (file.identity() != identity)
        throw Failure{name, text::fixed(text::Fixed::changedAfterRead)};
    const bool held = descriptors_.holds(file);
    return wave::WaveFile(std::move(file), name, held);
}

os::InputFile Recordings::open(const std::string& name) {
    try {
        return wave::openInput(files_, name);
    } catch (const os::TooManyOpenFiles&) {
        // Running out of descriptors says nothing about where the file lies, so this path looks
        // for no hint.
        descriptors_.ranOut();
        throw;
    } catch (const os::IoError& error) {
        const std::optional<std::string> beside = besidePlaylist(name);
        if (!beside)
            throw;
        // With a hint the error becomes a plain os::IoError; the bare throw above keeps the caught
        // type.
        throw os::IoError(text::withBesidePlaylist(error.what(), *beside));
    }
}

// The name of the file beside the playlist that name would name were it read from the
// playlist's folder, when there is such a file and name names another one (or none).
std::optional<std::string> Recordings::besidePlaylist(const std::string& name) {
    if (playlist_ == standardInputName || !os::isRelativePath(name))
        return std::nullopt;
    const std::string_view folder = os::splitPath(playlist_).before;
    // With no folder part, beside would equal name and tell nothing new.
    if (folder.empty())
        return std::nullopt;
    // Joined with nothing between, so folder must end in its separator: "sets/" and "a.wav" give
    // "sets/a.wav".
    std::string beside = std::string(folder) + name;
    const std::optional<os::FileIdentity> there = files_.identityOf(beside);
    if (!there)
        return std::nullopt;
    const std::optional<os::FileIdentity> here = files_.identityOf(name);
    // Both names lead to one file, so the folder cannot explain the failure.
    if (here && here->isSameFileAs(*there))
        return std::nullopt;
    return beside;
}

}  // namespace driver
