// Memory objects: private anonymous mappings, readable, writable and
// executable, whose base is 256 KiB-aligned and whose size is a multiple of
// 256 KiB, so that one page-map entry never covers two spaces.  The mapping
// is one alignment unit larger than the object to leave room for aligning.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "heap.h"
#include "messages.h"

uint64_t VMSizeB = 0;

void MEM_InitMemory() { VMSizeB = 0; }

static uint64_t MemObjSize(uint64_t szB)
{
    if (szB <= MemObjAlignB) return MemObjAlignB;
    return (szB + MemObjAlignB - 1) & ~(MemObjAlignB - 1);
}

// The mapping of a memory object of size bytes (a MemObjSize), or
// MAP_FAILED.
static void* MapMemObj(uint64_t size)
{
    return mmap(nullptr, size + MemObjAlignB, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                0);
}

MemObj* MEM_AllocMemObj(uint64_t szB)
{
    MemObj* m = static_cast<MemObj*>(malloc(sizeof(MemObj)));
    if (m == nullptr) {
        Error("unable to allocate chunk descriptor\n");
        return nullptr;
    }
    uint64_t size = MemObjSize(szB);
    void* map = MapMemObj(size);
    if (map == MAP_FAILED) {
        Error("unable to map %llu bytes, errno = %d\n", (unsigned long long)size, errno);
        free(m);
        return nullptr;
    }
    uint64_t aligned = (reinterpret_cast<uint64_t>(map) & ~(MemObjAlignB - 1)) + MemObjAlignB;
    m->mapBase = map;
    m->mapSizeB = size + MemObjAlignB;
    m->base = reinterpret_cast<Word*>(aligned);
    m->sizeB = size;
    VMSizeB += size;
    return m;
}

void MEM_FreeMemObj(MemObj* m)
{
    if (m == nullptr) return;
    if (munmap(m->mapBase, m->mapSizeB) != 0) {
        uint64_t b = reinterpret_cast<uint64_t>(m->mapBase);
        Die("error unmapping [%#llx, %#llx), errno = %d\n", (unsigned long long)b,
            (unsigned long long)(b + m->mapSizeB), errno);
    }
    VMSizeB -= m->sizeB;
    free(m);
}

bool MEM_CanMap(uint64_t szB)
{
    uint64_t size = MemObjSize(szB);
    void* map = MapMemObj(size);
    if (map == MAP_FAILED) return false;
    munmap(map, size + MemObjAlignB);
    return true;
}

uint64_t MEM_GetVMSize() { return VMSizeB >> 10; }

// ---- faulting in ahead ----

// A fresh mapping is faulted in one page at a time by the first write to
// each page, which costs a trap and the kernel's bookkeeping per 4 KiB.  A
// range that is about to be written in full is cheaper to make present in
// one call, and a large one cheaper still in huge pages, which take that
// bookkeeping once per 2 MiB.
namespace {

constexpr uint64_t HugePageSzB = uint64_t(2) << 20;
constexpr uint64_t HugePageMinB = uint64_t(4) << 20;  // ranges below stay in small pages

}  // namespace

void MEM_FaultIn(void* base, uint64_t szB)
{
    if (szB == 0) return;
    uint64_t b = reinterpret_cast<uint64_t>(base) & ~uint64_t(getpagesize() - 1);
    uint64_t e = reinterpret_cast<uint64_t>(base) + szB;
#ifdef MADV_HUGEPAGE
    if (szB >= HugePageMinB) {
        uint64_t hb = (b + HugePageSzB - 1) & ~(HugePageSzB - 1);
        uint64_t he = e & ~(HugePageSzB - 1);
        if (hb < he) madvise(reinterpret_cast<void*>(hb), he - hb, MADV_HUGEPAGE);
    }
#endif
#ifdef MADV_POPULATE_WRITE
    // Best effort: where the kernel refuses, the pages are faulted in by
    // the writes as before.
    madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#endif
}
