/*
 * Checks what a minor collection does with the allocation space: survivors are copied into the
 * arena of generation 1 for their kind, and roots, recorded stores and weak pointers are brought
 * up to date. The last two tests look at what InvokeGC does around it, namely when level 0 also
 * collects generation 1 and when the GC signal is counted. Objects hang from registers or from
 * extra roots passed by address, and their new addresses are read from there afterwards.
 * Three-field tuples are used where an arena or descriptor matters, because pairs are stored bare
 * in an arena of their own.
 */
#include <gtest/gtest.h>

#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

AidT IdOf(MLValue v) { return AddrToAid(v); }

TEST(MinorGC, CopiesEachKindIntoItsArena)
{
    TestHeap t;
    MLState* msp = t.msp;
    MLValue pair = MkTuple(msp, {MkInt(1), MkInt(2)});
    MLValue triple = MkTuple(msp, {MkInt(1), pair, MkInt(3)});
    MLValue str = MkString(msp, "hello");
    MLValue ref = MkRef(msp, str);
    MLValue real = MkReal(msp, 2.5);
    msp->argReg = MkTuple(msp, {triple, ref, real, MkVector(msp, {pair, MkInt(4)})});
    // Taken over the contents, not the addresses, so it must be the same after every object has
    // moved.
    uint64_t before = Fingerprint(msp->argReg);

    InvokeGC(msp, 0);

    EXPECT_EQ(msp->allocPtr, t.heap()->allocBase);
    EXPECT_EQ(Fingerprint(msp->argReg), before);
    std::vector<MLValue> f = GetFields(msp->argReg);
    EXPECT_EQ(IdOf(f[0]), 0x1100);                      // three fields, with descriptor
    EXPECT_EQ(ObjDesc(f[0]), MakeDesc(3, TagRecord));
    EXPECT_EQ(IdOf(RecSel(f[0], 1)), 0x1200);           // pair, bare
    EXPECT_EQ(IdOf(f[1]), 0x1400);                      // ref cell
    EXPECT_EQ(IdOf(RecSel(f[1], 0)), 0x1100);           // string header
    EXPECT_EQ(IdOf(SeqData(RecSel(f[1], 0))), 0x1300);  // string data
    EXPECT_EQ(GetString(RecSel(f[1], 0)), "hello");
    EXPECT_EQ(IdOf(f[2]), 0x1300);
    EXPECT_EQ(GetReal(f[2]), 2.5);
    EXPECT_EQ(t.heap()->numMinorGCs, 1);
    EXPECT_EQ(t.heap()->gen[0]->numGCs, 0);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MinorGC, ExtraRootsAreUpdated)
{
    TestHeap t;
    MLValue s = MkString(t.msp, "root");
    MLValue dead = MkString(t.msp, "dead");
    (void)dead;
    InvokeGCWithRoots(t.msp, 0, &s, nullptr);
    EXPECT_EQ(IdOf(s), 0x1100);
    EXPECT_EQ(IdOf(SeqData(s)), 0x1300);
    EXPECT_EQ(GetString(s), "root");
    // Only what was reachable was copied: one header and one data object.
    EXPECT_EQ(t.heap()->numCopied[0][RecordIndex], 24u);
    // The header is a descriptor and two words, 24 bytes; the data is a descriptor and one word
    // for the five bytes of "root" with its terminator, 16 bytes. Had "dead" been copied too, the
    // sums would be 48 and 32.
    EXPECT_EQ(t.heap()->numCopied[0][StringIndex], 16u);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(MinorGC, StoreIntoOldRefSetsItsCard)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    msp->calleeSave[0] = MkRef(msp, MkInt(0));
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 3, 5));
    ASSERT_EQ(GetObjGen(msp->calleeSave[0]), 3);
    // Generation 3, where the ref cell now is; gen counts from 0.
    DirtyVector* dv = t.heap()->gen[2]->dirty;
    uint64_t card = (msp->calleeSave[0] - PtrToML(dv->baseAddr)) >> CardShift;
    EXPECT_EQ(dv->cards[card], CardClean);

    MLValue young = MkTuple(msp, {MkInt(7), MkInt(8), MkInt(9)});
    StoreWithBarrier(msp, PtrOf(msp->calleeSave[0]), young);
    // The old cell points into the allocation space here, which is consistent only because the
    // store is still listed in storePtr.
    EXPECT_EQ(CheckHeap(msp), "");
    InvokeGC(msp, -1);
    // The collection has used up the store list; from now on the card records the reference from
    // generation 3 to generation 1.
    EXPECT_EQ(msp->storePtr, MLNil);
    MLValue moved = RecSel(msp->calleeSave[0], 0);
    EXPECT_EQ(GetObjGen(moved), 1);
    EXPECT_EQ(GetFields(moved), (std::vector<MLValue>{MkInt(7), MkInt(8), MkInt(9)}));
    EXPECT_EQ(dv->cards[card], 1);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MinorGC, StoreIntoGenerationOneSetsNoCard)
{
    TestHeap t;
    MLState* msp = t.msp;
    msp->calleeSave[0] = MkRef(msp, MkInt(0));
    // The ref cell has to be in generation 1 before the store, or the store would stay within the
    // allocation space.
    InvokeGC(msp, 0);
    // Only this cell refers to the tuple, and level 0 does not collect generation 1, so the
    // recorded store is what leads the collector to it.
    StoreWithBarrier(msp, PtrOf(msp->calleeSave[0]), MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)}));
    InvokeGC(msp, 0);
    EXPECT_EQ(GetObjGen(RecSel(msp->calleeSave[0], 0)), 1);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MinorGC, WeakPointerToDeadTargetIsNulledToLiveOneUpdated)
{
    TestHeap t;
    MLState* msp = t.msp;
    MLValue live = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
    MLValue dead = MkTuple(msp, {MkInt(4), MkInt(5), MkInt(6)});
    // The third field is a strong reference to live; it keeps the tuple alive and gives its new
    // address to compare with the weak pointer's.
    msp->argReg = MkTuple(msp, {MkWeak(msp, live), MkWeak(msp, dead), live});
    InvokeGC(msp, 0);
    std::vector<MLValue> f = GetFields(msp->argReg);
    EXPECT_EQ(ObjDesc(f[0]), DescWeak);
    EXPECT_EQ(RecSel(f[0], 0), f[2]);
    EXPECT_EQ(ObjDesc(f[1]), DescNulledWeak);
    EXPECT_EQ(RecSel(f[1], 0), MLUnit);
    // Weak pointers found while copying are settled at the end, and no entry may be left for the
    // next collection.
    EXPECT_EQ(t.heap()->weakList, nullptr);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(InvokeGC, LevelZeroCollectsGenerationOneOnlyWhenItLacksRoom)
{
    TestHeap t;
    InvokeGC(t.msp, 0);
    EXPECT_EQ(t.heap()->gen[0]->numGCs, 0);
    ArenaDesc* pairs = t.arena(1, PairIndex);
    // Lowering the top stands in for filling the arena. One arena that could not take a full
    // allocation space of survivors is enough to have generation 1 collected.
    pairs->tospTop = pairs->nextw + t.heap()->allocSzB / WordSzB - 1;  // one word short
    InvokeGC(t.msp, 0);
    EXPECT_EQ(t.heap()->gen[0]->numGCs, 1);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(InvokeGC, GCSignalCountsFromTheThreshold)
{
    TestHeap t;
    VProcState* vsp = t.msp->vproc;
    vsp->gcSigState = 2;
    // With threshold 1 a level 0 collection goes uncounted and a level 1 collection counts once.
    vsp->gcSigThreshold = 1;
    InvokeGC(t.msp, 0);
    EXPECT_EQ(vsp->sigCounts[GCSignalCode].nReceived, 0u);
    InvokeGC(t.msp, 1);
    EXPECT_EQ(vsp->sigCounts[GCSignalCode].nReceived, 1u);
    EXPECT_EQ(vsp->totalSigsReceived, 1u);
    EXPECT_EQ(INT_MLtoC(_ProfCurrent.word), 0);
}

}  // namespace
