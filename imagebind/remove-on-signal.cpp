// What a signal handler may touch here is async-signal-safe: a flag and a
// path in static storage, unlink, and raise.  The handler is installed with
// SA_RESETHAND, so the default action is back when it runs, and with
// SA_NODEFER, so that raising the signal again ends the process at once.
#include "remove-on-signal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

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

void removeAndEnd(int sig)
{
    if (gArmed)
        unlink(gPath);
    raise(sig);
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
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void catchEndingSignals()
{
    if (gCaught)
        return;
    gCaught = true;
    for (int sig : kEndingSignals)
        catchSignal(sig);
#if defined(SIGRTMIN)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        catchSignal(sig);
#endif
}

}  // namespace

void removeOnSignal(const std::string& path)
{
    catchEndingSignals();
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
