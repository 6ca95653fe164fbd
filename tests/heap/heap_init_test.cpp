/*
 * Builds ML states and checks the heap that comes with them: defaults, size limits, arena ids and
 * the spaces that exist at the start. The first argument of AllocMLState decides the last point:
 * true gives generation 1 its to-spaces, false leaves every generation without one. Arena sizes
 * derive from the allocation space, so an odd and a very large one are tried too.
 */
#include <gtest/gtest.h>

#include "heap-check.h"
#include "heap.h"
#include "ml-state.h"
#include "test-heap.h"

namespace {

TEST(InitHeap, DefaultsAreWrittenBackAndSizeTheArenas)
{
    // 0 and -1 ask for the defaults.
    HeapParams params = {0, -1, -1};
    MLState* msp = AllocMLState(true, &params);
    HeapDesc* heap = msp->heap;
    EXPECT_EQ(params.allocSzB, 0x80000u);
    EXPECT_EQ(params.numGens, 5);
    EXPECT_EQ(params.cacheGen, 2);
    EXPECT_EQ(heap->allocSzB, 0x80000u);
    EXPECT_EQ(heap->numGens, 5);
    EXPECT_EQ(heap->cacheGen, 2);

    // 3 MiB, 7.5 MiB, 18.75 MiB, 46.875 MiB, then 64 MiB.
    const uint64_t maxSizes[] = {0x300000, 0x780000, 0x12c0000, 0x2ee0000, 0x4000000, 0x4000000};
    // Each limit is 2.5 times the one before, up to 64 MiB. Generation 6 is beyond the five in use
    // but has its limit and ids too.
    for (int g = 1; g <= 6; g++)
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = GenOf(heap, g)->arena[k];
            EXPECT_EQ(a->maxSizeB, maxSizes[g - 1]) << "generation " << g;
            EXPECT_EQ(a->id, MakeAid(g, ArenaKindOf(k)));
        }
    EXPECT_EQ(heap->gen[13]->arena[ArrayIndex]->id, 0xe400);
    FreeMLState(msp);
}

TEST(InitHeap, BootingGivesGenerationOneItsToSpaces)
{
    TestHeap t;
    HeapDesc* heap = t.heap();
    for (int k = 0; k < NumArenas; k++) {
        ArenaDesc* a = t.arena(1, k);
        EXPECT_EQ(a->tospSizeB, 0x100000u);
        EXPECT_EQ(a->oldTop, a->tospBase);
        EXPECT_EQ(a->nextw, a->tospBase);
        EXPECT_EQ(AddrToAid(uint64_t(a->tospTop) - 8), a->id);
        EXPECT_EQ(a->nextGen, t.arena(2, k));
        // The oldest generation in use is its own nextGen, so the chain ends there.
        EXPECT_EQ(t.arena(5, k)->nextGen, t.arena(5, k));
        EXPECT_FALSE(ArenaHasTosp(t.arena(2, k)));
    }
    ArenaDesc* pairs = t.arena(1, PairIndex);
    // These two words lie in the pair space, ahead of its first pair.
    EXPECT_EQ(pairs->tospBase[-2], 1u);
    EXPECT_EQ(pairs->tospBase[-1], 1u);
    EXPECT_EQ(AddrToAid(uint64_t(heap->allocBase)), AidNew);
    EXPECT_EQ(t.msp->allocPtr, heap->allocBase);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(InitHeap, LoadingLeavesEveryGenerationWithoutToSpace)
{
    HeapParams params = {0, 3, -1};
    MLState* msp = AllocMLState(false, &params);
    for (int g = 0; g < MaxNumGens; g++)
        for (int k = 0; k < NumArenas; k++) EXPECT_FALSE(ArenaHasTosp(msp->heap->gen[g]->arena[k]));
    EXPECT_EQ(msp->heap->gen[2]->arena[0]->nextGen, msp->heap->gen[2]->arena[0]);
    FreeMLState(msp);
}

TEST(InitHeap, OddAllocationSizeKeepsItsValueAndLimit)
{
    TestHeap t(600 * 1024);
    HeapDesc* heap = t.heap();
    EXPECT_EQ(heap->allocSzB, 600u * 1024);
    // 600 KiB rounds up to three 256 KiB pages, yet the limit below counts from the 600 KiB asked
    // for.
    EXPECT_EQ(heap->allocObj->sizeB, 768u * 1024);
    EXPECT_EQ(reinterpret_cast<char*>(t.msp->limitPtr),
              reinterpret_cast<char*>(heap->allocBase) + 600 * 1024 - 9216);
    // Generation 1's to-spaces: twice 600 KiB rounded up to whole pages.
    EXPECT_EQ(t.arena(1, RecordIndex)->tospSizeB, 0x140000u);
}

// A GiB-sized allocation space must not wrap the size limits of the arenas.
TEST(InitHeap, LargeAllocationSpaceSizesInSixtyFourBits)
{
    HeapParams params = {uint64_t(1) << 30, 2, -1};
    MLState* msp = AllocMLState(false, &params);
    // Six times the allocation space: in 32 bits, 6 GiB would wrap to 2 GiB. The 64 MiB cap holds
    // for generation 2 but not for this one.
    EXPECT_EQ(msp->heap->gen[0]->arena[0]->maxSizeB, uint64_t(6) << 30);
    EXPECT_EQ(msp->heap->gen[1]->arena[0]->maxSizeB, 0x4000000u);
    FreeMLState(msp);
}

}  // namespace
