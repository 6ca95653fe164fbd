// The entry of runtime: options, the C-symbol table, then booting or
// loading.  Option errors end the process with status 1, but only after
// every argument was examined and every error reported.
#include <cstdlib>

#include "boot.h"
#include "c-library.h"
#include "heap.h"
#include "kernel-options.h"
#include "load-ml.h"
#include "messages.h"
#include "ml-globals.h"
#include "runtime-globals.h"
#include "timers.h"

int main(int argc, char** argv)
{
    DebugF = stderr;
    // The heap options' messages already name the command.
    if (argc > 0 && argv[0] != nullptr)
        MLCmdName = argv[0];
    HeapParams* heapParams = ParseHeapParams(argv);
    bool errors = heapParams == nullptr;
    if (ParseKernelOptions(argc, argv))
        errors = true;
    if (errors)
        exit(1);

    InitTimers();
    RecordGlobals();
    InitCFunList();

    if (isBoot)
        BootML(BootFrom, heapParams);
    else
        LoadML(LoadImage, heapParams);
    exit(0);
}
