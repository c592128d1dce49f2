/*
 * Enumerates the file trees that a crash could leave behind, given a starting tree and the log of
 * operations made on it. For every point in the log it sorts the changes so far into durable ones,
 * which flushes have secured, and optional ones. It then tries the combinations of optional name
 * changes and, for each resulting set of reachable files, the combinations of optional writes and
 * truncations. Each combination is replayed in log order over the starting tree, and results that
 * differ within a point are handed to the visitor. Log indices identify operations throughout, so
 * the log must not change during a run.
 */
#include "e2e/CrashStates.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace crash {

namespace {

using Kind = Operation::Kind;

// Name changes are secured by a directory flush and data changes by a file flush. Attribute
// changes and refused operations belong to neither group, so they add crash points but never alter
// a state.
bool changesName(const Operation& operation) {
    return operation.kind == Kind::create || operation.kind == Kind::rename ||
           operation.kind == Kind::unlink;
}

bool changesData(const Operation& operation) {
    return operation.kind == Kind::write || operation.kind == Kind::truncate;
}

// Whether flushing directory makes the name change durable: it is one of the directories the
// change is in (a rename between two directories is taken whole).
bool isIn(const Operation& operation, Inode directory) {
    return operation.directory == directory ||
           (operation.kind == Kind::rename && operation.toDirectory == directory);
}

// For each name change, the earlier one that put the name it moves or removes there.
std::vector<std::optional<std::size_t>> dependencies(const std::vector<Operation>& log) {
    // For create a.tmp (0), rename a.tmp to a (1), unlink a (2), the result is 1 on 0 and 2 on 1.
    // A name that comes from the starting tree has no entry in placedBy and gives no dependency.
    std::vector<std::optional<std::size_t>> result(log.size());
    std::map<std::pair<Inode, std::string>, std::size_t> placedBy;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Operation& operation = log[i];
        const std::pair<Inode, std::string> source{operation.directory, operation.name};
        if (operation.kind == Kind::rename || operation.kind == Kind::unlink) {
            if (const auto found = placedBy.find(source); found != placedBy.end()) {
                result[i] = found->second;
                // The name is gone after this change, so a later one must not find the old entry.
                placedBy.erase(found);
            }
        }
        if (operation.kind == Kind::create)
            placedBy[source] = i;
        // Replaces whatever had placed the target name, so a later change to that name depends on
        // this rename alone.
        if (operation.kind == Kind::rename)
            placedBy[{operation.toDirectory, operation.toName}] = i;
    }
    return result;
}

void apply(const Operation& operation, Bytes& data) {
    if (operation.kind == Kind::truncate) {
        // Growing fills the new bytes with zeros, as does the resize for a write beyond the end:
        // two bytes at offset 6 of a 4-byte file give 8 bytes, with bytes 4 and 5 zero.
        data.resize(operation.offset);
        return;
    }
    if (data.size() < operation.offset + operation.bytes.size())
        data.resize(operation.offset + operation.bytes.size());
    std::copy(operation.bytes.begin(), operation.bytes.end(),
              data.begin() + static_cast<std::ptrdiff_t>(operation.offset));
}

// The directories' names after the name changes kept, applied in order to the start.
using Names = std::map<Inode, std::map<std::string, Inode>>;

Names namesAfter(const Tree& start, const std::vector<Operation>& log,
                 const std::vector<bool>& kept, std::size_t point) {
    Names names;
    for (const auto& [inode, node] : start.nodes) {
        if (node.directory)
            names[inode] = node.entries;
    }
    for (std::size_t i = 0; i < point; ++i) {
        // kept needs at least point elements; changes from point onwards have not happened yet.
        if (!kept[i] || !changesName(log[i]))
            continue;
        const Operation& operation = log[i];
        // This reference stays valid if the rename below adds another directory to names, because
        // inserting into a std::map moves no elements.
        auto& from = names[operation.directory];
        if (operation.kind == Kind::create) {
            from[operation.name] = operation.inode;
        } else if (operation.kind == Kind::unlink) {
            from.erase(operation.name);
        } else if (const auto found = from.find(operation.name); found != from.end()) {
            // Moves the inode that holds the name in this state, copied out before the erase
            // invalidates the iterator. If the name is absent, the rename does nothing.
            const Inode moved = found->second;
            from.erase(found);
            names[operation.toDirectory][operation.toName] = moved;
        }
    }
    return names;
}

// The files reachable from the root, by path.
std::map<std::string, Inode> filesOf(const Names& names) {
    std::map<std::string, Inode> result;
    const std::function<void(Inode, const std::string&)> walk = [&](Inode directory,
                                                                    const std::string& prefix) {
        const auto found = names.find(directory);
        if (found == names.end())
            return;
        for (const auto& [name, inode] : found->second) {
            // An inode with its own entry in names is a directory; anything else counts as a file.
            if (names.count(inode) != 0) {
                walk(inode, prefix + name + "/");
            } else {
                result[prefix + name] = inode;
            }
        }
    };
    walk(rootInode, "");
    return result;
}

// A 64-bit FNV-1a hash over paths and contents. The map's sorted order makes equal trees hash
// equally, and the zero byte and the size mark where a path ends and how long its contents are.
std::uint64_t hashOf(const std::map<std::string, Bytes>& files) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const auto& [path, bytes] : files) {
        for (const char ch : path) add(static_cast<std::uint8_t>(ch));
        add(0);
        for (const std::uint64_t size = bytes.size(); const int shift : {0, 8, 16, 24, 32, 40})
            add(static_cast<std::uint8_t>(size >> shift));
        for (const std::uint8_t byte : bytes) add(byte);
    }
    return hash;
}

// Name and data choices share this limit, which also keeps the mask shifts below far under 64
// bits.
constexpr std::size_t maxChoices = 20;  // 2^20 combinations at one crash point at most

}  // namespace

// Returns the number of states visited. Point is how many operations came before the crash, so it
// runs from 0 to the log's size, and an empty log still yields one visit, with the starting files.
// An exception for too many choices can come after some states have been visited.
std::size_t forEachCrashState(const Tree& start, const std::vector<Operation>& log,
                              const std::function<void(const CrashState&)>& visit) {
    const std::vector<std::optional<std::size_t>> dependsOn = dependencies(log);
    std::size_t visited = 0;
    for (std::size_t point = 0; point <= log.size(); ++point) {
        // What is durable at this point: every name change and write followed by a flush of its
        // directory or file, and what a durable name change depends on.
        std::vector<bool> durable(point, false);
        // With create (0), write (1) and a file flush (2), the write is durable at point 3 but the
        // create is not, so the whole file may still be missing.
        for (std::size_t i = 0; i < point; ++i) {
            const Operation& operation = log[i];
            for (std::size_t later = i + 1; later < point && !durable[i]; ++later) {
                const Operation& flush = log[later];
                durable[i] = (changesName(operation) && flush.kind == Kind::flushDirectory &&
                              isIn(operation, flush.inode)) ||
                             (changesData(operation) && flush.kind == Kind::flushFile &&
                              flush.inode == operation.inode);
            }
        }
        // A dependency always has a lower index, so going backwards carries durability down a
        // whole chain in one pass.
        for (std::size_t i = point; i-- > 0;) {
            if (durable[i] && dependsOn[i])
                durable[*dependsOn[i]] = true;
        }

        std::vector<std::size_t> optionalNames;
        for (std::size_t i = 0; i < point; ++i) {
            if (changesName(log[i]) && !durable[i])
                optionalNames.push_back(i);
        }
        // Checked before the shift that builds the name mask.
        if (optionalNames.size() > maxChoices)
            throw std::runtime_error("too many name changes that a crash could lose at point " +
                                     std::to_string(point));

        // From everything kept down to everything lost: the first state at each point is the one
        // that loses nothing, and each state is named by the first combination that leaves it.
        std::set<std::uint64_t> seen;
        // Two optional changes give masks 3, 2, 1, 0, where a set bit keeps its change. With none,
        // the loop runs once with mask 0.
        for (std::uint64_t nameMask = std::uint64_t{1} << optionalNames.size(); nameMask-- > 0;) {
            std::vector<bool> kept = durable;
            for (std::size_t bit = 0; bit < optionalNames.size(); ++bit)
                kept[optionalNames[bit]] = ((nameMask >> bit) & 1) != 0;
            // A change is kept only with the one it depends on.
            bool consistent = true;
            // If a rename (bit 1) depends on a create (bit 0), mask 2 is skipped. Durable changes
            // need no check, as their dependencies were made durable above.
            for (const std::size_t i : optionalNames)
                consistent = consistent && (!kept[i] || !dependsOn[i] || kept[*dependsOn[i]]);
            if (!consistent)
                continue;

            const std::map<std::string, Inode> files = filesOf(namesAfter(start, log, kept, point));
            std::set<Inode> reachable;
            for (const auto& [path, inode] : files) reachable.insert(inode);
            // The writes to those files that a crash could lose.
            std::vector<std::size_t> optionalData;
            // Data changes to a file without a name in this state cannot show in it, so leaving
            // them out saves combinations and keeps them out of the lost list.
            for (std::size_t i = 0; i < point; ++i) {
                if (changesData(log[i]) && !durable[i] && reachable.count(log[i].inode) != 0)
                    optionalData.push_back(i);
            }
            // Five optional name changes leave room for 15 optional data changes.
            if (optionalNames.size() + optionalData.size() > maxChoices)
                throw std::runtime_error("too many operations that a crash could lose at point " +
                                         std::to_string(point));

            // Each write or truncation is kept or lost whole and independently of the others, so a
            // later write can survive an earlier one to the same file.
            for (std::uint64_t dataMask = std::uint64_t{1} << optionalData.size();
                 dataMask-- > 0;) {
                std::vector<bool> all = kept;
                for (std::size_t bit = 0; bit < optionalData.size(); ++bit)
                    all[optionalData[bit]] = ((dataMask >> bit) & 1) != 0;
                CrashState state;
                state.point = point;
                for (const auto& [path, inode] : files) {
                    const auto found = start.nodes.find(inode);
                    // A file created after the start has no node there and begins empty.
                    Bytes data = found != start.nodes.end() ? found->second.data : Bytes{};
                    for (std::size_t i = 0; i < point; ++i) {
                        if (all[i] && changesData(log[i]) && log[i].inode == inode)
                            apply(log[i], data);
                    }
                    state.files[path] = std::move(data);
                }
                // Two identical writes give the same files whether one or both survive, so masks 2
                // and 1 are skipped after 3. The set is new for each point, so the same files are
                // visited again at another point.
                if (!seen.insert(hashOf(state.files)).second)
                    continue;
                for (const std::size_t i : optionalNames) {
                    if (!all[i])
                        state.lost.push_back(i);
                }
                for (const std::size_t i : optionalData) {
                    if (!all[i])
                        state.lost.push_back(i);
                }
                // Names were added before data, so sorting puts the indices back in log order.
                std::sort(state.lost.begin(), state.lost.end());
                visit(state);
                ++visited;
            }
        }
    }
    return visited;
}

}  // namespace crash
