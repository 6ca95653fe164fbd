// exece: exec with an environment of its own; returns only by failing.
#include <unistd.h>

#include "exec-args.h"
#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_exece(MLState* msp, MLValue arg)
{
    std::vector<char*> argv = ExecVector(RecSel(arg, 1));
    std::vector<char*> envp = ExecVector(RecSel(arg, 2));
    execve(StringChars(RecSel(arg, 0)), argv.data(), envp.data());
    return RaiseSysError(msp, nullptr, "<exece>");
}
