// Removing imagebind's temporary output file when a signal, a fatal error
// of LLVM or a failed allocation ends the process.
#pragma once

#include <signal.h>

#include <string>

namespace talvo {

// From the first call on, every signal whose default action ends the process
// and that the process did not inherit as ignored is caught: the handler
// removes the file named here, if any, and then ends the process by the same
// signal at its default action, so that the wait status still shows it.  A
// signal inherited as ignored stays ignored.  A fatal error that LLVM
// reports (report_fatal_error) removes the file too and is then reported
// and ends the process as LLVM does.  An allocation that fails, from the
// program's start on (LLVM's report_bad_alloc_error, or a new), removes
// it and ends the process with the one line "LLVM ERROR: out of memory"
// and SIGABRT.  One file at a time; path is whole, not a name still to be
// made unique.
void removeOnSignal(const std::string& path);

// No file is removed by a signal or a fatal error from now on.
void keepOnSignal();

// Runs its scope with every catchable signal blocked, so that a signal sees
// the file system and the name to remove both before or both after a step
// (creating the file, renaming or removing it), never one without the other.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;  // the caller's mask
};

}  // namespace talvo
