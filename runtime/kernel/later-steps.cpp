// Stand-ins for start-up steps not written yet; see later-steps.h.
#include "later-steps.h"

#include "messages.h"

void BootML(const char*, HeapParams*)
{
    Die("cannot boot: the boot loader is not built into this runtime");
}
