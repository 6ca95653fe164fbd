// From an address to its generation, and to its big-object descriptor.
#include "heap.h"
#include "messages.h"

// The address lies on a big-object page.  The region's first 256 KiB page
// carries the head id, and the first word of that page (the base of the
// region's memory object) holds the region record.  The walk back to the
// head page never leaves the region's pages.
BigObjDesc* AddrToBigObjDesc(uint64_t addr)
{
    uint64_t p = addr >> BibopPageShift;
    for (AidT id; !IsBigObjHeadAid(id = LookupAid(BIBOP, p << BibopPageShift)); p--)
        if (AidKind(id) != BigObjKind) Die("%p lies in no big-object region (page id %#x)", (void*)addr, id);
    BigObjRegion* region = *reinterpret_cast<BigObjRegion**>(p << BibopPageShift);
    uint64_t first = reinterpret_cast<uint64_t>(region->firstPage);
    return region->objMap[(addr - first) / BigObjPageSzB];
}

int GetObjGen(MLValue w)
{
    if (!IsBoxed(w)) return -1;
    AidT id = AddrToAid(w);
    if (id == AidUnmapped) return -1;
    if (id == AidNew) return 0;
    if (AidKind(id) == BigObjKind) return AddrToBigObjDesc(w)->gen;
    return AidGen(id);
}
