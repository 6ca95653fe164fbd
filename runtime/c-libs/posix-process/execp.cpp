// execp: exec of a file searched for on the command path; returns only by
// failing.
#include <unistd.h>

#include "exec-args.h"
#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_execp(MLState* msp, MLValue arg)
{
    std::vector<char*> argv = ExecVector(RecSel(arg, 1));
    execvp(StringChars(RecSel(arg, 0)), argv.data());
    return RaiseSysError(msp, nullptr, "<execp>");
}
