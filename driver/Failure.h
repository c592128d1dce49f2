// How a run fails: each step that fails raises a Failure, the name it concerns and the reason,
// which the run turns into its one "error:" line and exit status.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "driver/Messages.h"
#include "os/FileSystem.h"

namespace driver {

// Why a run ends without its output (a named output is not written at all; standard output may
// have taken a part of the recording): the name it concerns and the reason. A reader of standard
// output that has gone is told nothing (silent): it stopped reading on purpose.
struct Failure {
    std::string subject;
    std::string reason;
    bool silent = false;
};

// Maps what a step raises to the Failure that ends the run: a failure in it is one about the
// subject it is given; a write to a standard output whose reader has gone, a silent one; running
// out of memory anywhere, one about the output, which is then not written. A Failure raised in a
// step passes as it is.
class Guard {
public:
    explicit Guard(std::string output) : output_(std::move(output)) {}

    template <class Step>
    auto run(const std::string& subject, Step step) const -> decltype(step()) {
        try {
            return step();
        } catch (const std::bad_alloc&) {
            throw Failure{output_, text::fixed(text::Fixed::outOfMemory)};
        } catch (const os::BrokenPipe&) {
            throw Failure{subject, {}, true};
        } catch (const std::exception& error) {
            throw Failure{subject, error.what()};
        }
    }
    // A step whose failure is one about the output.
    template <class Step>
    auto aboutOutput(Step step) const -> decltype(step()) {
        return run(output_, step);
    }

private:
    std::string output_;
};

// What may go wrong with one entry after the first: whatever step raises refuses that entry alone
// (refused is told the reason, and the run goes on), but running out of memory stops the run
// (stopping is told first, then it passes on to the Guard).
template <class Step, class Refused, class Stopping>
void refusingEntry(Step step, Refused refused, Stopping stopping) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        stopping();
        throw;
    } catch (const std::exception& error) {
        refused(error.what());
    }
}

}  // namespace driver
