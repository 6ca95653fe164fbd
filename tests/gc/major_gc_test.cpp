/*
 * Builds small object graphs, runs collections of chosen levels and checks where the objects end
 * up, what they contain and what the heap's bookkeeping says. Objects are held by the registers of
 * the ML state, which the collector updates, so tests read addresses from there again after a
 * collection. Generations count from 1 but heap->gen from 0, so gen[0] is generation 1. An object
 * is first copied into generation 1 and is promoted by a later collection once it counts as old
 * there. CheckHeap returns an empty string for a consistent heap and closes nearly every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bigobj.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "mutator.h"
#include "runtime-globals.h"
#include "test-heap.h"

namespace {

// Makes a 2048-byte code object whose name starts at byte 2032, where BO_AddrToCodeObjTag later
// finds it. The last byte, 2047, is written after the name, so a name may have at most 14
// characters and its terminator.
MLValue MakeCode(MLState* msp, const char* name)
{
    unsigned char code[2048] = {0};
    memset(code, 0xc3, 1024);
    strcpy(reinterpret_cast<char*>(code) + sizeof code - 16, name);
    code[sizeof code - 1] = 2;
    return ML_AllocCode(msp, code, sizeof code);
}

BigObjDesc* DescOf(MLValue code) { return BO_GetDesc(code); }

TEST(MajorGC, LevelOnePromotesOldObjectsAndAgesYoungOnes)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    HeapDesc* heap = t.heap();
    msp->calleeSave[0] = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
    InvokeGC(msp, 1);  // copied into generation 1, then made old there
    EXPECT_EQ(GetObjGen(msp->calleeSave[0]), 1);
    msp->calleeSave[1] = MkTuple(msp, {MkInt(4), MkInt(5), MkInt(6)});
    InvokeGC(msp, 1);  // generation 2 gets its first to-spaces for the promotion
    EXPECT_EQ(GetObjGen(msp->calleeSave[0]), 2);
    EXPECT_EQ(GetObjGen(msp->calleeSave[1]), 1);
    EXPECT_EQ(heap->gen[1]->numGCs, 1);

    msp->calleeSave[2] = MkTuple(msp, {MkInt(7), MkInt(8), MkInt(9)});
    InvokeGC(msp, 0);  // young in generation 1
    InvokeGC(msp, 1);  // generation 2 has room: only generation 1 is collected
    // Three level 1 collections so far; the level 0 one in between did not collect generation 1.
    EXPECT_EQ(heap->gen[0]->numGCs, 3);
    EXPECT_EQ(heap->gen[1]->numGCs, 1);
    EXPECT_EQ(GetObjGen(msp->calleeSave[1]), 2);
    EXPECT_EQ(GetObjGen(msp->calleeSave[2]), 1);
    // What lies below oldTop counts as old and is promoted by the next collection of the
    // generation. With oldTop at nextw, all that stayed behind will move up next time.
    for (ArenaDesc* a : heap->gen[0]->arena) EXPECT_EQ(a->oldTop, a->nextw);
    EXPECT_EQ(GetFields(msp->calleeSave[2]), (std::vector<MLValue>{MkInt(7), MkInt(8), MkInt(9)}));
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MajorGC, ObjectsClimbToTheOldestGenerationAndStay)
{
    for (int numGens : {1, 2, 5, 14}) {
        TestHeap t(0, numGens);
        MLState* msp = t.msp;
        msp->calleeSave[0] = MkList(msp, {MkString(msp, "a"), MkReal(msp, 1.5), MkRef(msp, MkInt(3))});
        uint64_t fp = Fingerprint(msp->calleeSave[0]);
        ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], numGens, numGens)) << numGens;
        // No older generation exists, so further collections have to copy the objects within the
        // last one, or leave them there, without losing any.
        for (int i = 0; i < 3; i++) InvokeGC(msp, numGens);
        EXPECT_EQ(GetObjGen(msp->calleeSave[0]), numGens);
        EXPECT_EQ(Fingerprint(msp->calleeSave[0]), fp);
        EXPECT_EQ(CheckHeap(msp), "") << numGens;
    }
}

TEST(MajorGC, CodeReachableOnlyFromThePCSurvives)
{
    TestHeap t(0, 2);
    MLState* msp = t.msp;
    MLValue code = MakeCode(msp, "pc.sml");
    // The register points into the middle of the object, so the collector has to find the object
    // from an inner address.
    msp->pc = code + 13;  // a return address need not be aligned
    MLValue other = MakeCode(msp, "link.sml");
    msp->linkReg = other + 5;
    for (int i = 0; i < 4; i++) InvokeGC(msp, 2);
    EXPECT_STREQ(BO_AddrToCodeObjTag(msp->pc), "pc.sml");
    EXPECT_STREQ(BO_AddrToCodeObjTag(msp->linkReg), "link.sml");
    // The local code is no root and is not updated; it can still be used after four collections
    // because code objects do not move.
    EXPECT_NE(DescOf(code)->state, BOFree);
    msp->linkReg = MLUnit;
    // Again without extra roots, now through the other entry point; pc alone has to keep its code
    // alive.
    for (int i = 0; i < 4; i++) InvokeGCWithRoots(msp, 2, nullptr);
    EXPECT_NE(DescOf(code)->state, BOFree);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MajorGC, CodeObjectsAgeMoveUpAndDie)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    MLValue garbage = MakeCode(msp, "dead.sml");
    msp->calleeSave[0] = MakeCode(msp, "live.sml");
    // Both descriptors are fetched before the collection, since garbage is about to be freed and
    // its state is then read through the descriptor.
    BigObjDesc* live = DescOf(msp->calleeSave[0]);
    BigObjDesc* dead = DescOf(garbage);
    InvokeGC(msp, 2);
    EXPECT_EQ(dead->state, BOFree);
    EXPECT_EQ(live->state, BOOld);
    EXPECT_EQ(live->gen, 2);
    InvokeGC(msp, 2);
    EXPECT_EQ(live->gen, 3);
    EXPECT_EQ(msp->calleeSave[0], PtrToML(live->obj));  // never moves
    // Promotion changes the generation in the descriptor and the id of the region's pages, while
    // the object keeps its address.
    EXPECT_EQ(AddrToAid(uint64_t(live->region->memObj->base)), BigObjHeadAid(3));
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MajorGC, WeakPointers)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    // Target in an older generation that is not collected: kept as it is.
    msp->calleeSave[1] = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[1], 3, 5));
    MLValue oldTarget = msp->calleeSave[1];
    MLValue dying = MkTuple(msp, {MkInt(4), MkInt(5), MkInt(6)});
    msp->calleeSave[0] = MkTuple(msp, {MkWeak(msp, dying), MkWeak(msp, oldTarget), MkInt(0)});
    // A temporary strong root. Without it the minor collection would already null the weak
    // pointer, and the level 1 collection would have nothing left to decide.
    MLValue keep = dying;
    InvokeGCWithRoots(msp, 0, &keep, nullptr);  // all in generation 1 now
    keep = MLUnit;
    InvokeGC(msp, 1);
    std::vector<MLValue> w = GetFields(msp->calleeSave[0]);
    EXPECT_EQ(ObjDesc(w[0]), DescNulledWeak);
    EXPECT_EQ(RecSel(w[0], 0), MLUnit);
    EXPECT_EQ(ObjDesc(w[1]), DescWeak);
    // The target is in generation 3, which a level 1 collection leaves alone, so even its address
    // is unchanged.
    EXPECT_EQ(RecSel(w[1], 0), oldTarget);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MajorGC, CardsNameTheGenerationStillReferenced)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    msp->calleeSave[0] = ML_AllocArray(msp, 2, MkInt(0));
    // Points at the root slot, not at the array, so each use through it sees the current address.
    MLValue* arr = &msp->calleeSave[0];
    ASSERT_TRUE(CollectUntilGen(msp, arr, 2, 5));
    ASSERT_EQ(GetObjGen(SeqData(*arr)), 2);
    Word* data = PtrOf(SeqData(*arr));
    StoreWithBarrier(msp, data, MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)}));
    InvokeGC(msp, -1);
    data = PtrOf(SeqData(*arr));
    DirtyVector* dv = t.heap()->gen[1]->dirty;
    // Byte offset of the slot from the start of the covered area, divided by the card size. The
    // card holds the number of the generation referred to, here 1.
    uint64_t card = (PtrToML(data) - PtrToML(dv->baseAddr)) >> CardShift;
    EXPECT_EQ(dv->cards[card], 1);
    InvokeGC(msp, 1);  // the young tuple stays in generation 1, now old
    // data is still valid here because generation 2 itself was not collected; had it been, the
    // address would have to be fetched again.
    EXPECT_EQ(GetObjGen(RecSel(PtrToML(data), 0)), 1);
    EXPECT_EQ(dv->cards[card], 1);
    for (uint64_t c = 0; c < t.heap()->gen[0]->dirty->numCards; c++)
        ASSERT_EQ(t.heap()->gen[0]->dirty->cards[c], CardClean);
    InvokeGC(msp, 1);  // promoted into generation 2: the card is clean
    EXPECT_EQ(GetObjGen(RecSel(PtrToML(data), 0)), 2);
    EXPECT_EQ(dv->cards[card], CardClean);
    EXPECT_EQ(GetFields(RecSel(PtrToML(data), 0)), (std::vector<MLValue>{MkInt(1), MkInt(2), MkInt(3)}));
    EXPECT_EQ(CheckHeap(msp), "");
}

// Only cards that name a collected generation are scanned: a word in a
// clean card is not looked at, even when it points into generation 1.
TEST(MajorGC, OnlyDirtyCardsAreScanned)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    msp->calleeSave[0] = ML_AllocArray(msp, 200, MkInt(0));  // 1600 bytes: several cards
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 2, 5));
    Word* data = PtrOf(SeqData(msp->calleeSave[0]));
    MLValue young = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
    StoreWithBarrier(msp, data, young);
    InvokeGC(msp, -1);
    MLValue copy = data[0];
    ASSERT_EQ(GetObjGen(copy), 1);
    // Behind the barrier's back: a far card of the array also points at it.
    data[150] = copy;
    InvokeGC(msp, 1);
    EXPECT_NE(data[0], copy) << "the dirty card was scanned and its word updated";
    EXPECT_EQ(data[150], copy) << "the clean card was not scanned";
    // The word still holds the tuple's former address, so it has to go before CheckHeap walks the
    // array.
    data[150] = MkInt(0);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(MajorGC, TraceLinesWithGCMessages)
{
    TestHeap t(0, 5);
    GCMessages = 1;
    testing::internal::CaptureStderr();
    InvokeGC(t.msp, 1);
    std::string err = testing::internal::GetCapturedStderr();
    // GCMessages is global and would make later tests print as well.
    GCMessages = 0;
    // Six counts: four zeros for the older generations 2 to 5, then one collection of generation 1
    // and one minor collection. The time after them varies, so only the two ends of the text are
    // compared.
    EXPECT_EQ(err.substr(0, 17), "GC #0.0.0.0.1.1: ");
    EXPECT_EQ(err.substr(err.size() - 5), " ms)\n");
}

// Fills generation 1's array arena with young, unreachable arrays of
// integers after growing it well past its maximum size, then collects it.
void CollectOversizedArena(TestHeap& t)
{
    ArenaDesc* a = t.arena(1, ArrayIndex);
    // Asks the next collection for 8 MB more room in this arena. The request is withdrawn below,
    // so that the second collection is free to cut the arena back.
    a->reqSizeB = 8 << 20;
    InvokeGC(t.msp, 1);
    a->reqSizeB = 0;
    while (ArenaFreeB(a) > t.heap()->allocSzB + 2 * 8 * 601) ML_AllocArrayData(t.msp, 600, MkInt(0));
    // The loop stops while two more arrays of 601 words would fit above allocSzB, so the one
    // collection counted is the one that grew the arena. A failed ASSERT returns from this helper
    // only; the calling test goes on.
    ASSERT_EQ(t.heap()->gen[0]->numGCs, 1) << "no collection while filling";
    InvokeGC(t.msp, 1);
}

// An oversized to-space is cut back to whole pages, and the pages it
// gives up are unmarked.
TEST(MajorGC, ShrinkingKeepsWholePagesAndUnmarksTheRest)
{
    TestHeap t(600 * 1024, 5);  // maxSizeB 3.6 MB, not a page multiple
    ArenaDesc* a = t.arena(1, ArrayIndex);
    CollectOversizedArena(t);
    Word* start = a->tospBase;
    // Rounds the maximum up to a page multiple, which works because the page size is a power of
    // two: with 64 KB pages, 100 KB would become 128 KB.
    EXPECT_EQ(a->tospSizeB, (a->maxSizeB + BibopPageSzB - 1) & ~(BibopPageSzB - 1));
    EXPECT_EQ(a->tospTop, start + a->tospSizeB / 8);
    // The last word kept still carries the arena's id, and the first address behind it belongs to
    // no arena.
    EXPECT_EQ(AddrToAid(PtrToML(a->tospTop) - 8), a->id);
    EXPECT_EQ(AddrToAid(PtrToML(a->tospTop)), AidUnmapped);
    EXPECT_EQ(CheckHeap(t.msp), "");
    InvokeGC(t.msp, 1);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(MajorGC, UnlimitedHeapKeepsLargeToSpaces)
{
    TestHeap t(600 * 1024, 5);
    UnlimitedHeap = 1;
    CollectOversizedArena(t);
    // Reset before any check, because the flag is global and would change how later tests' arenas
    // shrink.
    UnlimitedHeap = 0;
    ArenaDesc* a = t.arena(1, ArrayIndex);
    // Well above the 3.6 MB maximum that the previous test's arena is cut back to.
    EXPECT_GT(a->tospSizeB, 6u << 20);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(MajorGCDeath, StoreOutsideAnArrayArenaStops)
{
    // The statement runs in a child process, so the broken heap never reaches the other tests. The
    // store goes through the barrier into a record in generation 2, and the collection stops when
    // it handles that entry, since a record is in no array arena.
    EXPECT_DEATH(
        {
            TestHeap t(0, 5);
            MLState* msp = t.msp;
            msp->calleeSave[0] = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
            CollectUntilGen(msp, &msp->calleeSave[0], 2, 5);
            StoreWithBarrier(msp, PtrOf(msp->calleeSave[0]), MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)}));
            InvokeGC(msp, 0);
        },
        "lies in no array arena");
}

}  // namespace
