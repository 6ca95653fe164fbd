// exportFn: writes an image that runs the function f on the command line
// of the process that loads it, then ends this process.  The writer leaves
// the heap unusable, so there is no way back to ML code.
#include "export-file.h"
#include "heap-image.h"
#include "messages.h"
#include "ml-exceptions.h"
#include "talvo-runt.h"

MLValue _ml_RunT_export_fun(MLState* msp, MLValue arg)
{
    MLValue name = RecSel(arg, 0);
    MLValue f = RecSel(arg, 1);
    ExportFile out;
    if (!OpenExportFile(name, &out))
        return RaiseSysError(msp, "unable to open file for writing", "<export-fun>");
    bool written = ExportFnImage(msp, f, out.file) != 0;
    if (!CloseExportFile(&out, written))
        Die("export failed");
    Exit(0);
}
