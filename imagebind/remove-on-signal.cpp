// What a signal handler may touch here is async-signal-safe: a flag and a
// path in static storage, unlink, sigaction, raise and sigprocmask.  The
// handler runs with every signal blocked, so that neither another signal
// nor a second copy of its own (as `timeout` sends, to the child and then
// to its group) can end the process before the file is gone.  Only then
// does it put back the default action of its signal, raise it again and
// unblock that one alone: the process ends by the first signal, while any
// other that came meanwhile stays blocked to the end.
//
// The handler runs on a stack of its own (sigaltstack): a SIGSEGV that a
// stack overflow raises finds no room on the stack that overflowed, and
// without one the kernel ends the process at once, the file left behind.
//
// The default action must not come back any earlier, as SA_RESETHAND would
// bring it: the kernel resets the action when it takes the signal, before
// it blocks the handler's mask, and a copy that arrives in between finds a
// fatal default action not blocked and ends the process at once.
//
// LLVM's report_fatal_error ends the process by exit (or abort) without a
// signal and runs no destructor, so a fatal error handler of LLVM's removes
// the file too, before LLVM reports the error as it would without one.  An
// allocation that fails, by new (LLVM's new handler turns it into a report)
// or in LLVM's own allocators (report_bad_alloc_error), comes to a
// bad-alloc handler, which removes the file, writes the one line
// "LLVM ERROR: out of memory" and ends the process by abort, as LLVM's own
// report does after that line and its reason.  abort ends the process at
// SIGABRT's default action even where SIGABRT was inherited ignored and is
// not caught here.  The handlers are installed before any other
// initializer of the program runs, so that no allocation, LLVM's or the
// image's own, can fail before them.
#include "remove-on-signal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "llvm/Support/ErrorHandling.h"

namespace talvo {
namespace {

// Every signal whose default action ends the process (with or without a
// core file) and that can be caught; SIGKILL cannot.  SIGIO, SIGPWR and
// SIGSTKFLT end a process only on Linux; elsewhere SIGIO is ignored.
const int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU, SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF,
#if defined(__linux__)
    SIGIO,   SIGPWR,  SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// The file to remove, valid while gArmed is set; a path longer than PATH_MAX
// cannot have been created, so it always fits.
char gPath[PATH_MAX];
volatile sig_atomic_t gArmed = 0;
bool gCaught = false;

// The handler's stack: room for the kernel's signal frame (a few KiB with
// the widest vector registers) and removeAndEnd's few calls.
alignas(16) char gHandlerStack[64 * 1024];

void removeAndEnd(int sig)
{
    if (gArmed)
        unlink(gPath);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Catches sig unless the process inherited it ignored (or it is no signal
// of this system, as a real-time signal that the C library keeps for itself).
void catchSignal(int sig)
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removeAndEnd;
    sa.sa_flags = SA_ONSTACK;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Removes the file, if any, and disarms; from an error handler, which
// may run anywhere, so with every signal blocked.
void removeNow()
{
    SignalsBlocked blocked;
    if (gArmed)
        unlink(gPath);
    gArmed = 0;
}

// The file goes, then LLVM, without a handler, reports the error with
// "LLVM ERROR: <reason>" and ends the process as it would have.
void removeOnFatalError(void*, const char* reason, bool genCrashDiag)
{
    removeNow();
    llvm::remove_fatal_error_handler();
    llvm::report_fatal_error(reason, genCrashDiag);
}

// Allocates nothing: the allocation that failed may be the last one that
// the address space had room for.
void removeOnBadAlloc(void*, const char*, bool)
{
    removeNow();
    static const char kLine[] = "LLVM ERROR: out of memory\n";
    (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
    std::abort();
}

void catchEndings()
{
    if (gCaught)
        return;
    gCaught = true;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = gHandlerStack;
    ss.ss_size = sizeof gHandlerStack;
    sigaltstack(&ss, nullptr);
    for (int sig : kEndingSignals)
        catchSignal(sig);
#if defined(SIGRTMIN)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchSignal(sig);
#endif
}

// The bad-alloc handler first: LLVM asserts, when it installs it, that no
// fatal error handler is installed yet.  An allocation by new that fails is
// reported as LLVM reports its own, rather than as an exception that
// nothing catches.  Priority 101, the first that a program may use, runs
// this before every initializer without one, LLVM's included.
__attribute__((constructor(101))) void handleErrorsFromTheStart()
{
    llvm::install_bad_alloc_error_handler(removeOnBadAlloc);
    llvm::install_out_of_memory_new_handler();
    llvm::install_fatal_error_handler(removeOnFatalError);
}

}  // namespace

void removeOnSignal(const std::string& path)
{
    catchEndings();
    gArmed = 0;
    if (path.size() >= sizeof gPath)
        return;
    std::memcpy(gPath, path.c_str(), path.size() + 1);
    gArmed = 1;
}

void keepOnSignal()
{
    gArmed = 0;
}

SignalsBlocked::SignalsBlocked()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalsBlocked::~SignalsBlocked()
{
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace talvo
