// Big-object regions: a memory object whose first 1 KiB page holds the
// address of the region record and whose other pages are object pages.
// Every object page is covered by exactly one descriptor, of an object or
// of a free block, and objMap names it.  Free blocks are on the heap's
// circular free list; objects are on their generation's bigObjs list.
// Neighbouring free blocks are always merged by BO_Free.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "bigobj.h"
#include "messages.h"

static void Unlink(BigObjDesc* d)
{
    d->prev->next = d->next;
    d->next->prev = d->prev;
}

static void PushFree(HeapDesc* heap, BigObjDesc* d)
{
    BigObjDesc* s = heap->freeBigObjs;
    d->next = s->next;
    d->prev = s;
    s->next->prev = d;
    s->next = d;
}

static size_t PageIndex(const BigObjRegion* r, const Word* addr)
{
    return size_t(reinterpret_cast<const char*>(addr) - reinterpret_cast<const char*>(r->firstPage)) / BigObjPageSzB;
}

static void MapPages(BigObjRegion* r, size_t first, size_t nPages, BigObjDesc* d)
{
    for (size_t i = first; i < first + nPages; i++) r->objMap[i] = d;
}

BigObjDesc* BO_AllocRegion(HeapDesc* heap, uint64_t szB)
{
    uint64_t regionSize = RoundUp(RoundUp(szB > MemObjAlignB ? szB : MemObjAlignB, BigObjPageSzB) + BigObjPageSzB, MemObjAlignB);
    int32_t nPages = int32_t(regionSize / BigObjPageSzB - 1);
    MemObj* m = MEM_AllocMemObj(regionSize);
    BigObjRegion* r = static_cast<BigObjRegion*>(
        malloc(offsetof(BigObjRegion, objMap) + size_t(nPages) * sizeof(BigObjDesc*)));
    if (m == nullptr || r == nullptr) Die("unable to allocate memory object for bigobject region");
    BigObjDesc* d = static_cast<BigObjDesc*>(calloc(1, sizeof(BigObjDesc)));
    if (d == nullptr) Die("unable to allocate big-object descriptor");

    *reinterpret_cast<BigObjRegion**>(m->base) = r;
    r->firstPage = m->base + BigObjPageSzB / WordSzB;
    r->nPages = r->nFree = nPages;
    r->minGen = MaxNumGens;
    r->memObj = m;
    r->next = heap->bigRegions;
    heap->bigRegions = r;
    heap->numBORegions++;

    d->obj = r->firstPage;
    d->sizeB = uint64_t(nPages) * BigObjPageSzB;
    d->state = BOFree;
    d->region = r;
    MapPages(r, 0, size_t(nPages), d);
    return d;
}

// Splits the front `need` bytes off the free block b into a new descriptor,
// which covers them in objMap; b keeps the rest and its list position.
static BigObjDesc* SplitFront(BigObjDesc* b, uint64_t need)
{
    BigObjDesc* d = static_cast<BigObjDesc*>(calloc(1, sizeof(BigObjDesc)));
    if (d == nullptr) Die("unable to allocate big-object descriptor");
    d->obj = b->obj;
    d->region = b->region;
    b->obj += need / WordSzB;
    b->sizeB -= need;
    MapPages(d->region, PageIndex(d->region, d->obj), need / BigObjPageSzB, d);
    return d;
}

static void MarkRegionGen(BigObjRegion* r, int gen)
{
    r->minGen = gen;
    MarkRegion(BIBOP, r->memObj->base, r->memObj->sizeB, BigObjAid(gen));
    MarkRegion(BIBOP, r->memObj->base, BibopPageSzB, BigObjHeadAid(gen));
}

BigObjDesc* BO_Alloc(HeapDesc* heap, int gen, uint64_t szB)
{
    uint64_t pages = (szB + BigObjPageSzB - 1) / BigObjPageSzB;
    uint64_t need = pages * BigObjPageSzB;
    BigObjDesc* s = heap->freeBigObjs;
    BigObjDesc* b = s->next;
    while (b != s && b->sizeB < need) b = b->next;

    BigObjDesc* d;
    if (b == s) {
        b = BO_AllocRegion(heap, need);
        if (b->sizeB == need) {
            d = b;
        } else {
            d = SplitFront(b, need);
            PushFree(heap, b);
        }
    } else if (b->sizeB == need) {
        Unlink(b);
        d = b;
    } else {
        d = SplitFront(b, need);
    }
    d->sizeB = szB;
    d->state = BOYoung;
    d->gen = uint8_t(gen);
    d->region->nFree -= int32_t(pages);
    if (gen < d->region->minGen) MarkRegionGen(d->region, gen);
    return d;
}

// Takes the free block n, a neighbour of desc, into desc's pages.
static uint64_t Absorb(HeapDesc* heap, BigObjDesc* desc, BigObjDesc* n)
{
    BigObjRegion* r = desc->region;
    Unlink(n);
    MapPages(r, PageIndex(r, n->obj), n->sizeB / BigObjPageSzB, desc);
    uint64_t size = n->sizeB;
    if (n->obj < desc->obj) desc->obj = n->obj;
    free(n);
    return size;
}

void BO_Free(HeapDesc* heap, BigObjDesc* desc)
{
    BigObjRegion* r = desc->region;
    size_t first = PageIndex(r, desc->obj);
    uint64_t size = RoundUp(desc->sizeB, BigObjPageSzB);
    size_t end = first + size / BigObjPageSzB;
    int32_t freed = int32_t(end - first);
    if (first > 0 && r->objMap[first - 1]->state == BOFree) size += Absorb(heap, desc, r->objMap[first - 1]);
    if (end < size_t(r->nPages) && r->objMap[end]->state == BOFree) size += Absorb(heap, desc, r->objMap[end]);
    desc->sizeB = size;
    desc->state = BOFree;
    r->nFree += freed;
    PushFree(heap, desc);
}

BigObjDesc* BO_GetDesc(uint64_t addr) { return AddrToBigObjDesc(addr); }

// The tag's bytes come from whoever made the code object (ML code can make
// one from any byte vector), so a tag is returned only when its length byte
// keeps it inside the object and a zero byte ends its name there.
const char* BO_GetCodeObjTag(const BigObjDesc* desc)
{
    const char* obj = reinterpret_cast<const char*>(desc->obj);
    if (desc->sizeB == 0) return nullptr;
    const char* end = obj + desc->sizeB;
    uint64_t len = static_cast<unsigned char>(end[-1]);
    if (len == 0 || 8 * len > desc->sizeB) return nullptr;
    const char* tag = end - 8 * len;
    if (memchr(tag, 0, size_t(end - 1 - tag)) == nullptr) return nullptr;
    return tag;
}

const char* BO_AddrToCodeObjTag(uint64_t pc)
{
    if (AidKind(AddrToAid(pc)) != BigObjKind) return nullptr;
    return BO_GetCodeObjTag(AddrToBigObjDesc(pc));
}
