/*
 * Checks how big objects are carved out of regions of 1 KiB pages, merged when freed and found
 * again from an address. The helpers Alloc and Free pair the allocator with the generation's
 * object list, which the tests keep in order themselves. The first tests compare page counts, the
 * page map and the free list after each step; the later ones cover the page marks that follow a
 * region's youngest generation, and the name tag at the end of a code object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bigobj.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "test-heap.h"

namespace {

// A big object of generation gen, on its generation's list as its makers
// leave it.
BigObjDesc* Alloc(HeapDesc* heap, int gen, uint64_t szB)
{
    BigObjDesc* d = BO_Alloc(heap, gen, szB);
    d->next = GenOf(heap, gen)->bigObjs;
    GenOf(heap, gen)->bigObjs = d;
    return d;
}

// Takes d off its generation's list and frees it.
void Free(HeapDesc* heap, BigObjDesc* d)
{
    // d must be on the list of its generation, because the walk has no check for the end. It is
    // unlinked first, while its next field can still be read.
    BigObjDesc** p = &GenOf(heap, d->gen)->bigObjs;
    while (*p != d) p = &(*p)->next;
    *p = d->next;
    BO_Free(heap, d);
}

int FreeListLength(HeapDesc* heap)
{
    int n = 0;
    // The free list is a ring whose head is not a block itself, so the walk ends on returning to
    // the head.
    for (BigObjDesc* d = heap->freeBigObjs->next; d != heap->freeBigObjs; d = d->next) n++;
    return n;
}

TEST(BigObjects, OneByteTakesOnePage)
{
    TestHeap t;
    BigObjDesc* d = Alloc(t.heap(), 1, 1);
    // The descriptor keeps the size asked for, not the size rounded up to a page.
    EXPECT_EQ(d->sizeB, 1u);
    EXPECT_EQ(d->state, BOYoung);
    EXPECT_EQ(d->region->nFree, d->region->nPages - 1);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(BigObjects, QuarterMegabyteSplitsANewRegion)
{
    TestHeap t;
    BigObjDesc* d = Alloc(t.heap(), 1, 0x40000);
    BigObjRegion* r = d->region;
    EXPECT_EQ(r->memObj->sizeB, 0x80000u);
    // The region has 512 KiB, or 512 pages, but its first 128 words hold the pointer back to the
    // region descriptor, so 511 remain.
    EXPECT_EQ(r->nPages, 511);
    EXPECT_EQ(r->firstPage, r->memObj->base + 128);
    EXPECT_EQ(*reinterpret_cast<BigObjRegion**>(r->memObj->base), r);
    EXPECT_EQ(d->obj, r->firstPage);
    BigObjDesc* rest = t.heap()->freeBigObjs->next;
    // 511 pages less the 256 of the object.
    EXPECT_EQ(rest->sizeB, 255u * 1024);
    EXPECT_EQ(rest->obj, r->firstPage + 256 * 128);
    EXPECT_EQ(r->objMap[256], rest);
    EXPECT_EQ(r->objMap[255], d);
    EXPECT_EQ(t.heap()->numBORegions, 1);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(BigObjects, ExactFitTakesTheFreeBlockItself)
{
    TestHeap t;
    BigObjDesc* a = Alloc(t.heap(), 1, 0x40000);
    BigObjDesc* rest = t.heap()->freeBigObjs->next;
    // Exactly the size of the free block, so nothing is split and its descriptor is used again.
    BigObjDesc* b = Alloc(t.heap(), 1, 255 * 1024);
    EXPECT_EQ(b, rest);
    EXPECT_EQ(FreeListLength(t.heap()), 0);
    EXPECT_EQ(a->region->nFree, 0);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(BigObjects, FreeMergesBothNeighbours)
{
    TestHeap t;
    HeapDesc* heap = t.heap();
    // Rounded up to whole pages, the sizes take 3, 1, 5 and 1 pages. The last object stays
    // allocated and keeps c from merging with the free rest of the region.
    BigObjDesc* a = Alloc(heap, 1, 3000);
    BigObjDesc* b = Alloc(heap, 1, 1024);
    BigObjDesc* c = Alloc(heap, 1, 5000);
    BigObjDesc* d = Alloc(heap, 1, 1);
    BigObjRegion* r = a->region;
    // a and c are not neighbours, so they stay separate free blocks until b between them is freed.
    Free(heap, a);
    Free(heap, c);
    EXPECT_EQ(CheckHeap(t.msp), "");
    Free(heap, b);
    // a, b and c are one free block of 3 + 1 + 5 pages, named on every page.
    EXPECT_EQ(r->objMap[0], b);
    EXPECT_EQ(b->obj, r->firstPage);
    EXPECT_EQ(b->sizeB, 9u * 1024);
    for (int i = 0; i < 9; i++) EXPECT_EQ(r->objMap[i], b);
    EXPECT_EQ(r->objMap[9], d);
    EXPECT_EQ(r->nFree, r->nPages - 1);
    EXPECT_EQ(CheckHeap(t.msp), "");
    // First fit reuses the merged block.
    BigObjDesc* e = Alloc(heap, 1, 2048);
    EXPECT_EQ(e->obj, r->firstPage);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(BigObjects, RegionPagesFollowTheYoungestGeneration)
{
    TestHeap t;
    BigObjDesc* a = Alloc(t.heap(), 2, 100);
    uint64_t base = uint64_t(a->region->memObj->base);
    // The mark of the region's first page differs from that of the next page in its last digit,
    // and both change when a younger object arrives.
    EXPECT_EQ(AddrToAid(base), 0x2801);
    EXPECT_EQ(AddrToAid(base + BibopPageSzB), 0x2800);
    Alloc(t.heap(), 1, 100);
    EXPECT_EQ(AddrToAid(base), 0x1801);
    EXPECT_EQ(AddrToAid(base + BibopPageSzB), 0x1800);
    EXPECT_EQ(a->region->minGen, 1);
    Alloc(t.heap(), 3, 100);
    // An object of generation 3 is older than the minimum of 1 and changes nothing.
    EXPECT_EQ(AddrToAid(base), 0x1801);
}

TEST(BigObjects, CodeObjectTagFromAnyInteriorAddress)
{
    TestHeap t;
    unsigned char code[4000];
    memset(code, 0x90, sizeof code);
    memset(code + sizeof code - 16, 0, 16);
    strcpy(reinterpret_cast<char*>(code) + sizeof code - 16, "a.sml");
    // The last byte gives the tag's length in words: 2 words, so the name starts 16 bytes before
    // the end.
    code[sizeof code - 1] = 2;
    MLValue obj = ML_AllocCode(t.msp, code, sizeof code);
    EXPECT_EQ(memcmp(PtrOf(obj), code, sizeof code), 0);
    for (uint64_t off : {uint64_t(0), uint64_t(1500), uint64_t(sizeof code - 1)}) {
        const char* tag = BO_AddrToCodeObjTag(obj + off);
        ASSERT_NE(tag, nullptr);
        EXPECT_STREQ(tag, "a.sml");
        EXPECT_EQ(tag, reinterpret_cast<char*>(obj) + sizeof code - 16);
    }
    EXPECT_EQ(BO_GetCodeObjTag(BO_GetDesc(obj + 8)), reinterpret_cast<char*>(obj) + sizeof code - 16);
    // An address in the allocation space and one on the C stack belong to no big object.
    EXPECT_EQ(BO_AddrToCodeObjTag(uint64_t(t.msp->allocPtr)), nullptr);
    EXPECT_EQ(BO_AddrToCodeObjTag(uint64_t(&code[0])), nullptr);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// A code object made from arbitrary bytes: a length byte that reaches
// before the object, a zero length, or a name with no zero byte gives no tag.
TEST(BigObjects, MalformedCodeObjectTagIsNone)
{
    TestHeap t;
    struct Case {
        const char* what;
        // 200 words would be 1600 bytes, far more than the 64 of the object.
        unsigned char lastByte;
        bool nameEnds;
    } cases[] = {
        {"length past the start", 200, true},
        {"zero length", 0, true},
        {"no zero byte in the tag", 2, false},
    };
    for (const Case& c : cases) {
        unsigned char code[64];
        memset(code, c.nameEnds ? 0 : 'x', sizeof code);
        // Copies the five letters without a terminator, so with the x filler the tag has no zero
        // byte at all.
        memcpy(code + sizeof code - 16, "b.sml", 5);
        code[sizeof code - 1] = c.lastByte;
        MLValue obj = ML_AllocCode(t.msp, code, sizeof code);
        EXPECT_EQ(BO_AddrToCodeObjTag(obj), nullptr) << c.what;
    }
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(BigObjects, CodeGoesToGenerationTwoOrTheOnlyOne)
{
    for (int numGens : {1, 2, 5}) {
        TestHeap t(0, numGens);
        unsigned char code[16] = {0};
        code[15] = 1;
        MLValue obj = ML_AllocCode(t.msp, code, sizeof code);
        // The smaller of numGens and 2: heaps with 1, 2 and 5 generations give 1, 2 and 2.
        int want = numGens < 2 ? numGens : 2;
        EXPECT_EQ(GetObjGen(obj), want) << numGens;
        EXPECT_EQ(GenOf(t.heap(), want)->bigObjs->obj, PtrOf(obj));
        EXPECT_EQ(GenOf(t.heap(), want)->bigObjs->objKind, BOCode);
    }
}

}  // namespace
