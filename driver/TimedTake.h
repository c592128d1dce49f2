// A take placed by its parts' bext TimeReferences (--timecode): every entry is read first, the
// parts are laid on the take's timeline in the order of their starts, and then joined in that
// order, gaps filled with silence and overlaps trimmed. The first entry names the take and its
// channel: a part of another take or channel, or of another recording of the same time, is
// refused wherever it lies. The entries keep the playlist's order, each with the end of its line
// and its warnings once they are decided.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "wave/Ixml.h"
#include "wave/Markers.h"
#include "wave/SampleFormat.h"
#include "wave/Timeline.h"
#include "wave/WaveFile.h"

namespace driver {

// The longest gap that is filled with silence: a part that starts later is more likely of another
// take than after a lost split.
inline constexpr std::uint64_t maxGapSeconds = 600;

class TimedTake {
public:
    struct Entry {
        std::string name;     // as the playlist gives it
        std::string shown;    // as the console shows it
        std::string verdict;  // "ok." or "error: " and the reason, once decided
        std::vector<std::string> warnings;
        // The playlist line it was read from.
        std::uint64_t line = 0;
        // For a part: the file it was read from, its TimeReference and what its iXML says.
        os::FileIdentity identity;
        std::uint64_t timeReference = 0;
        wave::IxmlTake take;
    };

    // Why a recording cannot be placed by its time reference; none when it can.
    static std::optional<std::string> untimed(const wave::WaveFile& wave);

    // A take whose first entry (name, shown as shown, read from the file identity names on
    // playlist line line) is first: its start is the origin of the take's clock, its format is
    // every part's, and its iXML names the take and channel. Raises wave::JoinError with the
    // reason when it cannot be placed by its time reference (untimed) or its length in frames is
    // not known.
    TimedTake(const wave::WaveFile& first, std::string name, std::string shown, std::uint64_t line,
              const os::FileIdentity& identity);

    // Adds a later entry of playlist line line, read as wave from the file identity names, with
    // the warnings its reading gave. It is refused (its verdict the reason) when it cannot be a
    // part: the file of an earlier line, another format, no time reference, no known length.
    void add(std::string name, std::string shown, std::uint64_t line,
             const os::FileIdentity& identity, const wave::WaveFile& wave,
             std::vector<std::string> warnings);
    // Adds a later entry that could not be read, for reason.
    void addUnread(std::string name, std::string shown, std::string reason);

    // Lays the parts on the take's timeline in time order (parts that start together in the
    // playlist's order, those of the first entry's iXML family first), each measured against the
    // end of what is placed, and refuses those that are not of the first entry's take and channel
    // (takeRefusal) or cannot go there. Returns the reason when the first entry cannot be placed
    // (nothing else is then decided).
    std::optional<std::string> place();

    // Joins the placed parts in time order into result, which holds the first entry's recording
    // and becomes the take: silence before each gap, the frames under what is placed left out of
    // each overlap, each said in a warning and marked in labels; with mark, also the first frame
    // of every part. loadAgain gives the recording of a later part, read again; joined is told
    // what appending each later part found, and may add to its entry's warnings.
    using Load = std::function<wave::WaveFile(const Entry&)>;
    using Joined = std::function<void(Entry&, const wave::JoinFindings&)>;
    void join(wave::WaveFile& result, const Load& loadAgain, const Joined& joined,
              wave::PlaceLabels& labels, bool mark);

    const std::vector<Entry>& entries() const { return entries_; }
    // The entry placed first, whose recording starts the take (once placed).
    const Entry& earliest() const { return entries_[placed_.front().entry]; }
    // The entries after the first that were refused.
    std::uint64_t refused() const { return refused_; }

private:
    struct Placed {
        std::uint32_t entry;
        wave::Fit fit;
        std::uint32_t previous;  // the entry placed before it
    };

    // The placed parts that give an iXML FAMILY_UID, as far as a later part of another family
    // could overlap them: the one that ends latest, and the one that ends latest among those of
    // another family than its own. Parts are placed in time order, so a part overlaps a placed
    // part of another family than its own where it starts before the later end of the two that
    // is not of its family.
    struct FamilyEnds {
        struct End {
            std::int64_t end;
            std::uint32_t entry;
        };
        std::optional<End> latest;
        std::optional<End> latestOfAnother;  // of another family than latest's
    };

    void addPart(const wave::WaveFile& wave, std::uint32_t entry);
    // The parts in the order they are placed.
    std::vector<std::uint32_t> placingOrder() const;
    std::optional<std::string> takeRefusal(std::uint32_t part, const wave::Fit& fit,
                                           std::optional<std::uint32_t> previous,
                                           const FamilyEnds& families, bool firstPlaced) const;
    std::optional<std::uint32_t> overlappedFamily(std::uint32_t part, const FamilyEnds& families,
                                                  bool firstPlaced) const;
    void placeFamily(FamilyEnds& families, std::uint32_t part) const;
    std::optional<std::string> fitRefusal(const wave::Fit& fit, std::uint32_t beforeEntry) const;

    std::uint64_t origin_;  // the first entry's TimeReference
    std::uint32_t rate_;
    bool pcm_;  // of the PCM family: frames can be cut
    bool silenceWritable_;
    // The first entry's format, which every part's must match.
    wave::SampleFormat format_;
    std::vector<Entry> entries_;
    std::vector<wave::TimedPart> parts_;
    std::vector<std::uint32_t> partEntry_;  // the entry of each part
    std::vector<Placed> placed_;            // in time order
    std::uint64_t refused_ = 0;
    // The playlist line of each file read, by its device and index: the first line that gave it.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> lineOfFile_;
};

}  // namespace driver
