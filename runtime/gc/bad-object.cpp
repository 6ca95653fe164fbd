// The fatal messages of a collection that meets an object it cannot copy.
#include "gc-internal.h"
#include "messages.h"

void DieBadObject(const char* where, const Word* obj, Descriptor d, DieForm form)
{
    int tag = int(GetDescTag(d));
    if (form == DieForm::Word)
        Die("bad %s tag %d, obj = %#llx, desc = %#llx", where, tag, (unsigned long long)PtrToML(obj),
            (unsigned long long)d);
    Die("bad %s tag %d, obj = %p, desc = %p", where, tag, (const void*)obj, (void*)d);
}

void DieBadSpecial(const Word* obj, Descriptor d)
{
    Die("strange/unexpected special object @ %p; desc = %p\n", (const void*)obj, (void*)d);
}
