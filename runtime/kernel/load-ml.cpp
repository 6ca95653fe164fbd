// The load path: run the ML program saved in a heap image.
#include "load-ml.h"

#include "heap-image.h"
#include "ml-state.h"
#include "run-ml.h"
#include "signals.h"

void LoadML(const char* imagePath, HeapParams* params)
{
    MLState* msp = ImportHeapImage(imagePath, params);
    InitFaultHandlers();
    RunML(msp);
    // No handler may count into the virtual processor once it is freed.
    ResetSignalHandlers();
    FreeMLState(msp);
}
