// exec: replaces the process image with the program at a path; returns
// only by failing.
#include <unistd.h>

#include "exec-args.h"
#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_exec(MLState* msp, MLValue arg)
{
    std::vector<char*> argv = ExecVector(RecSel(arg, 1));
    execv(StringChars(RecSel(arg, 0)), argv.data());
    return RaiseSysError(msp, nullptr, "<exec>");
}
