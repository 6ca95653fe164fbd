// waitpid: (pid, how, value) of a child that changed state: how 0 exited
// with status value, 1 killed by signal value, 2 stopped by signal value.
#include <sys/wait.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_waitpid(MLState* msp, MLValue arg)
{
    pid_t pid = pid_t(INT_MLtoC(RecSel(arg, 0)));
    int options = int(uint32_t(WORD_MLtoC(RecSel(arg, 1))));
    int status = 0;
    pid_t got = waitpid(pid, &status, options);
    if (got < 0)
        return RaiseSysError(msp, nullptr, "<waitpid>");

    int how, value;
    if (got == 0) {
        // WNOHANG and no child to report.
        how = 0;
        value = 0;
    } else if (WIFEXITED(status)) {
        how = 0;
        value = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        how = 1;
        value = WTERMSIG(status);
    } else if (WIFSTOPPED(status)) {
        how = 2;
        value = WSTOPSIG(status);
    } else {
        return RaiseSysError(msp, "unknown child status", "<waitpid>");
    }
    return MakeTuple(msp, {INT_CtoML(got), INT_CtoML(how), INT_CtoML(value)});
}
