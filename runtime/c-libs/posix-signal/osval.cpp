// osval: the platform's number of a signal, by its lower-case name.
#include <csignal>
#include <iterator>

#include "name-value.h"
#include "posix-signal.h"

namespace {

// Sorted by strcmp on the names.
NameValue values[] = {
    {"abrt", SIGABRT}, {"alrm", SIGALRM}, {"bus", SIGBUS},   {"chld", SIGCHLD}, {"cont", SIGCONT},
    {"fpe", SIGFPE},   {"hup", SIGHUP},   {"ill", SIGILL},   {"int", SIGINT},   {"kill", SIGKILL},
    {"pipe", SIGPIPE}, {"quit", SIGQUIT}, {"segv", SIGSEGV}, {"stop", SIGSTOP}, {"term", SIGTERM},
    {"tstp", SIGTSTP}, {"ttin", SIGTTIN}, {"ttou", SIGTTOU}, {"usr1", SIGUSR1}, {"usr2", SIGUSR2},
};

static_assert(std::size(values) == 20);

}  // namespace

MLValue _ml_P_Signal_osval(MLState* msp, MLValue arg)
{
    return NameValueToML(msp, StringChars(arg), values, int32_t(std::size(values)));
}
