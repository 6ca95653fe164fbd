/*
 * Lays out, frees and reuses the memory objects behind a generation's spaces. The tests set the
 * arenas' tospSizeB and call NewGeneration, which makes the to-spaces; MoveToFromSpace then turns
 * these into from-spaces, and after another NewGeneration, FreeGeneration disposes of them.
 * Whether the old object went into the generation's single cacheObj or was released shows in
 * cacheObj and in VMSizeB.
 */
#include <gtest/gtest.h>

#include "heap.h"
#include "test-heap.h"

namespace {

// The sizes go in the order of the arena indexes: record, pair, string, array. A size of 0 leaves
// that arena without a to-space.
void SetSizes(GenDesc* gen, uint64_t rec, uint64_t pair, uint64_t str, uint64_t arr)
{
    uint64_t sizes[] = {rec, pair, str, arr};
    for (int k = 0; k < NumArenas; k++) gen->arena[k]->tospSizeB = sizes[k];
}

// What a major collection does to a generation before NewGeneration.
void MoveToFromSpace(GenDesc* gen)
{
    gen->fromObj = gen->toObj;
    for (ArenaDesc* a : gen->arena) {
        a->frspBase = a->tospBase;
        a->frspSizeB = a->tospSizeB;
        // The used part ends at nextw, not at tospTop.
        a->frspTop = a->nextw;
    }
}

TEST(NewGeneration, LaysOutArenasInOrderAndSkipsEmptyOnes)
{
    TestHeap t;
    GenDesc* gen = t.heap()->gen[2];
    SetSizes(gen, BibopPageSzB, 2 * BibopPageSzB, 0, BibopPageSzB);
    ASSERT_EQ(NewGeneration(gen), 1);
    ArenaDesc** a = gen->arena;
    EXPECT_EQ(a[RecordIndex]->tospBase, gen->toObj->base);
    // The pair arena starts two words into its space, hence the + 2 after the end of the records.
    EXPECT_EQ(a[PairIndex]->tospBase, a[RecordIndex]->tospTop + 2);
    EXPECT_EQ(a[StringIndex]->tospBase, nullptr);
    EXPECT_EQ(a[StringIndex]->nextw, nullptr);
    EXPECT_EQ(a[ArrayIndex]->tospBase, a[PairIndex]->tospTop);
    // Ids begin with the generation number, and gen[2] is generation 3. tospTop is exclusive, so
    // the last word lies 8 bytes below it.
    EXPECT_EQ(AddrToAid(uint64_t(a[PairIndex]->tospTop) - 8), 0x3200);
    EXPECT_EQ(AddrToAid(uint64_t(a[ArrayIndex]->tospBase)), 0x3400);
    EXPECT_EQ(a[PairIndex]->nextw, a[PairIndex]->tospBase);
    EXPECT_EQ(a[PairIndex]->sweepNextw, a[PairIndex]->tospBase);
}

TEST(FreeGeneration, CachesTheLargerObjectAndUnmarksFromSpace)
{
    TestHeap t;  // cacheGen 2: generations 1 and 2 cache
    GenDesc* gen = t.heap()->gen[1];
    SetSizes(gen, BibopPageSzB, BibopPageSzB, BibopPageSzB, BibopPageSzB);
    ASSERT_EQ(NewGeneration(gen), 1);
    Word* oldBase = gen->arena[RecordIndex]->tospBase;
    MemObj* first = gen->toObj;
    MoveToFromSpace(gen);
    ASSERT_EQ(NewGeneration(gen), 1);
    // The second argument indexes heap->gen: 1 is generation 2, the last that caches here.
    FreeGeneration(t.heap(), 1);
    EXPECT_EQ(gen->cacheObj, first);
    EXPECT_EQ(gen->fromObj, nullptr);
    EXPECT_EQ(gen->arena[RecordIndex]->frspBase, nullptr);
    EXPECT_EQ(AddrToAid(uint64_t(oldBase)), AidUnmapped);

    // The cached object is reused when it is large enough.
    MoveToFromSpace(gen);
    ASSERT_EQ(NewGeneration(gen), 1);
    EXPECT_EQ(gen->toObj, first);
    EXPECT_EQ(gen->cacheObj, nullptr);
    FreeGeneration(t.heap(), 1);

}

struct CacheCase {
    uint64_t cachedB, freedB;
    bool keepsFreed;
};

// The larger object stays cached; the freed one on equal sizes.
const CacheCase CacheCases[] = {{0, BibopPageSzB, true}, {2 * BibopPageSzB, BibopPageSzB, false},
                                {BibopPageSzB, 2 * BibopPageSzB, true}, {BibopPageSzB, BibopPageSzB, true}};

class CacheTest : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheTest, KeepsTheLargerObject)
{
    const CacheCase& c = GetParam();
    TestHeap t;
    GenDesc* gen = t.heap()->gen[0];
    MemObj* cached = c.cachedB ? MEM_AllocMemObj(c.cachedB) : nullptr;
    MemObj* freed = MEM_AllocMemObj(c.freedB);
    uint64_t vm = VMSizeB;
    gen->cacheObj = cached;
    MemObj* saved = gen->fromObj;
    gen->fromObj = freed;
    FreeGeneration(t.heap(), 0);
    EXPECT_EQ(gen->cacheObj, c.keepsFreed ? freed : cached);
    // With two pages cached and one freed, the freed page goes and VMSizeB drops by one page; with
    // nothing cached, it stays.
    uint64_t released = c.cachedB == 0 ? 0 : (c.keepsFreed ? c.cachedB : c.freedB);
    EXPECT_EQ(VMSizeB, vm - released);
    gen->fromObj = saved;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CacheTest, testing::ValuesIn(CacheCases));

TEST(FreeGeneration, ReleasesAboveCacheGen)
{
    TestHeap t(0, 5, 1);
    GenDesc* gen = t.heap()->gen[1];
    SetSizes(gen, BibopPageSzB, 0, 0, 0);
    ASSERT_EQ(NewGeneration(gen), 1);
    // Taken with one space in place: the second one adds as much as FreeGeneration then releases.
    uint64_t vm = VMSizeB;
    MoveToFromSpace(gen);
    ASSERT_EQ(NewGeneration(gen), 1);
    FreeGeneration(t.heap(), 1);
    EXPECT_EQ(gen->cacheObj, nullptr);
    EXPECT_EQ(VMSizeB, vm);
}

TEST(FreeGeneration, WithoutFromSpaceDoesNothing)
{
    TestHeap t;
    FreeGeneration(t.heap(), 0);
    EXPECT_EQ(t.heap()->gen[0]->cacheObj, nullptr);
}

}  // namespace
