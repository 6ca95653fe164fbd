// exportHeap: writes the whole ML world as a heap image.  The image holds
// true as this call's result, so a process started from it resumes here
// with true; the exporting process goes on with false.
#include "export-file.h"
#include "heap-image.h"
#include "ml-exceptions.h"
#include "ml-state.h"
#include "talvo-runt.h"

MLValue _ml_RunT_export_heap(MLState* msp, MLValue arg)
{
    ExportFile out;
    if (!OpenExportFile(arg, &out))
        return RaiseSysError(msp, "unable to open file for writing", "<export-heap>");
    msp->argReg = MLTrue;
    bool written = ExportHeapImage(msp, out.file) != 0;
    if (!CloseExportFile(&out, written))
        return RaiseSysError(msp, "export failed", "<export-heap>");
    return MLFalse;
}
