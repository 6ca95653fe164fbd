// The signals that ML code knows, by their names; the numbers are this
// platform's.
#include "ml-alloc.h"
#include "ml-state.h"
#include "signals.h"

// The GC pseudo-signal must stay last: the mask code walks rows 0 to NumSysSigs - 1 and treats
// only those as operating-system signals.
static SysConst SigNames[] = {
    {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"},     {SIGPIPE, "PIPE"},   {SIGALRM, "ALRM"},
    {SIGTERM, "TERM"}, {SIGURG, "URG"},   {SIGTSTP, "TSTP"},     {SIGCONT, "CONT"},   {SIGCHLD, "CHLD"},
    {SIGTTIN, "TTIN"}, {SIGTTOU, "TTOU"}, {SIGIO, "IO"},         {SIGVTALRM, "VTALRM"}, {SIGWINCH, "WINCH"},
    {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"}, {GCSignalCode, "GC"},
};

const SysConstTable SigTbl = {int32_t(sizeof SigNames / sizeof SigNames[0]), SigNames};

static_assert(sizeof SigNames / sizeof SigNames[0] == NumSysSigs + 1);

// Returns -1 for an unknown code. The 64-bit parameter keeps a large ML integer from being cut
// down to a known code.
int SigTblIndex(int64_t code)
{
    for (int i = 0; i < SigTbl.count; i++)
        if (SigTbl.consts[i].id == code) return i;
    return -1;
}

MLValue ListSignals(MLState* msp) { return ML_SysConstList(msp, &SigTbl); }
