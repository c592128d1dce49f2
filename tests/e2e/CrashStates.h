// Every state a crash could leave, at every point of a run, from the operations a CrashFileSystem
// wrote down. The model:
// - A file's data (each write, each truncation) is durable once the file is flushed (fsync or
//   fdatasync) after it; until then it may be lost, each write on its own, whole.
// - A name change (create, rename, unlink) is durable once its directory is flushed after it, or
//   once a later name change that depends on it is durable: a rename or unlink depends on the
//   change that put the name it moves or removes there. Until then it may be lost, in any
//   combination that keeps those dependencies.
// - What was there before the run is durable.
// A crash point is the number of operations that reached the file system before the crash: 0 (none)
// to all of them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/CrashFileSystem.h"

namespace crash {

struct CrashState {
    std::size_t point = 0;               // the operations that were made before the crash
    std::map<std::string, Bytes> files;  // what each name holds after it, by path
    std::vector<std::size_t> lost;       // the operations before point that it lost (that matter)
};

// Calls visit with each distinct state at each crash point, in order of the points, the first at
// each point being the one that loses nothing; returns the number of states visited. Throws
// std::runtime_error when the log holds more lost-or-kept choices at one point than can be tried
// one by one.
std::size_t forEachCrashState(const Tree& start, const std::vector<Operation>& log,
                              const std::function<void(const CrashState&)>& visit);

}  // namespace crash
