// From an address to its generation, and to its big-object descriptor.
#include "heap.h"

// The address lies on a big-object page.  The region's first 256 KiB page
// carries the head id, and the first word of that page (the base of the
// region's memory object) holds the region record.  The walk never passes
// the head page, which every region has.
BigObjDesc* AddrToBigObjDesc(uint64_t addr)
{
    uint64_t p = addr >> BibopPageShift;
    while (!IsBigObjHeadAid(LookupAid(BIBOP, p << BibopPageShift))) p--;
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
