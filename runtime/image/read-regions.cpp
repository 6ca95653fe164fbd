// The writer's big-object regions and where the image's code objects lay in
// them, for the relocation of code pointers.
//
// A region record claims an address range of up to a tebibyte, and the
// records come before the arena table and the code-object headers that say
// what the regions hold.  So the records are only kept, checked each and
// against each other; nothing is sized by what they claim.  The reader
// spends on a region what the image's code objects in it hold: their
// entries in a table sorted by old address, which a code pointer finds its
// object in by binary search.  The old page map holds the arenas only: a
// code object may lie anywhere in a region, tebibytes from the next one,
// and a page-map table for each would cost what the addresses span.  A
// listed region that holds no code object costs its record.
//
// Holds once PlaceCodeObjects has run: no two regions overlap; every code
// object lies on whole 1 KiB object pages of one region, overlaps no other
// and lies on no 256 KiB page that the old map gives an arena, so that a
// pointer whose page is an arena's is no code pointer.
#include <algorithm>

#include "heap-io.h"
#include "messages.h"
#include "read-heap.h"

namespace {

Word RegionBase(const RegionReloc& r) { return r.firstPage - BigObjPageSzB; }
Word RegionEnd(const RegionReloc& r) { return r.firstPage + r.nPages * BigObjPageSzB; }

RegionReloc MakeRegionReloc(const BigObjRegionInfo& info, uint32_t index, const char* image)
{
    if (info.base % MemObjAlignB != 0 || info.sizeB % MemObjAlignB != 0 || info.sizeB == 0 ||
        info.sizeB > MaxRegionSzB || info.base >= AddrLimit - info.sizeB)
        Die("bad big-object region [%#lx, +%#lx) in heap image \"%s\"", info.base, info.sizeB, image);
    return {info.base + BigObjPageSzB, info.sizeB / BigObjPageSzB - 1, index};
}

[[noreturn]] void Overlapping(const RegionReloc& a, const RegionReloc& b, const char* image)
{
    const RegionReloc& later = a.index > b.index ? a : b;
    const RegionReloc& earlier = a.index > b.index ? b : a;
    Die("big-object region %u [%#lx, +%#lx) overlaps region %u [%#lx, +%#lx) in heap image \"%s\"", later.index,
        RegionBase(later), RegionEnd(later) - RegionBase(later), earlier.index, RegionBase(earlier),
        RegionEnd(earlier) - RegionBase(earlier), image);
}

// The region with the highest base at or below addr; null when none.
const RegionReloc* RegionBelow(const std::vector<RegionReloc>& regions, Word addr)
{
    auto it = std::upper_bound(regions.begin(), regions.end(), addr,
                               [](Word a, const RegionReloc& r) { return a < RegionBase(r); });
    return it == regions.begin() ? nullptr : &*(it - 1);
}

uint64_t PagesOf(const ObjReloc& e) { return RoundUp(e.desc->sizeB, BigObjPageSzB); }

[[noreturn]] void NoPlace(Word addr, const char* image)
{
    Die("code object @ %#lx of heap image \"%s\" has no place in its big-object regions", addr, image);
}

// Each 256 KiB page of the object at e must be one that the old map gives
// no arena.
void CheckCodePages(const ImageReloc* rl, const ObjReloc& e)
{
    Word last = (e.oldAddr + PagesOf(e) - 1) >> BibopPageShift;
    for (Word page = e.oldAddr >> BibopPageShift; page <= last; page++)
        if (LookupAid(rl->oldMap, page << BibopPageShift) != AidUnmapped)
            NoPlace(e.oldAddr, rl->image);
}

}  // namespace

void ReadRegions(HeapInput* in, uint32_t n, ImageReloc* rl)
{
    std::vector<RegionReloc>& regions = rl->code.regions;
    // Sized once the input is known to hold the records: an entry of 24
    // bytes for each record of 16, where a vector grown by doubling would
    // hold its old and its new array at once, 4.5 times the records.
    if (n > HeapIO_BytesLeft(in) / sizeof(BigObjRegionInfo))
        Die("failure to read big-object region info of heap image \"%s\"\n", in->name);
    regions.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        BigObjRegionInfo info;
        if (!HeapIO_ReadBlock(in, &info, sizeof info))
            Die("failure to read big-object region info of heap image \"%s\"\n", in->name);
        regions.push_back(MakeRegionReloc(info, i, in->name));
    }
    // Records at one base stay in stream order, so that the first two of
    // them are named.
    std::sort(regions.begin(), regions.end(), [](const RegionReloc& a, const RegionReloc& b) {
        return a.firstPage != b.firstPage ? a.firstPage < b.firstPage : a.index < b.index;
    });
    for (size_t i = 1; i < regions.size(); i++)
        if (RegionEnd(regions[i - 1]) > RegionBase(regions[i]))
            Overlapping(regions[i - 1], regions[i], in->name);
}

void EnterObjReloc(ImageReloc* rl, const BigObjHeader& h, uint64_t r, BigObjDesc* desc)
{
    const RegionReloc* old = RegionBelow(rl->code.regions, h.addr);
    if (old == nullptr || h.addr < old->firstPage || (h.addr - old->firstPage) % BigObjPageSzB != 0 ||
        (h.addr - old->firstPage) / BigObjPageSzB + r / BigObjPageSzB > old->nPages)
        NoPlace(h.addr, rl->image);
    rl->code.objs.push_back({h.addr, desc});
}

void PlaceCodeObjects(ImageReloc* rl)
{
    std::vector<ObjReloc>& objs = rl->code.objs;
    std::sort(objs.begin(), objs.end(), [](const ObjReloc& a, const ObjReloc& b) { return a.oldAddr < b.oldAddr; });
    for (size_t i = 1; i < objs.size(); i++)
        if (objs[i - 1].oldAddr + PagesOf(objs[i - 1]) > objs[i].oldAddr)
            NoPlace(objs[i].oldAddr, rl->image);
    for (const ObjReloc& e : objs)
        CheckCodePages(rl, e);
}

bool InRegion(const ImageReloc* rl, Word w)
{
    const RegionReloc* r = RegionBelow(rl->code.regions, w);
    return r != nullptr && w < RegionEnd(*r);
}

Word RelocateCodePtr(const ImageReloc* rl, Word w, int* gen)
{
    const std::vector<ObjReloc>& objs = rl->code.objs;
    auto it = std::upper_bound(objs.begin(), objs.end(), w, [](Word a, const ObjReloc& e) { return a < e.oldAddr; });
    if (it == objs.begin() || w - (it - 1)->oldAddr >= (it - 1)->desc->sizeB)
        return 0;
    const ObjReloc& e = *(it - 1);
    *gen = e.desc->gen;
    return PtrToML(e.desc->obj) + (w - e.oldAddr);
}

Word OldCodePtr(const ImageReloc* rl, Word w)
{
    for (const ObjReloc& e : rl->code.objs)
        if (w - PtrToML(e.desc->obj) < e.desc->sizeB)
            return e.oldAddr + (w - PtrToML(e.desc->obj));
    return w;
}
