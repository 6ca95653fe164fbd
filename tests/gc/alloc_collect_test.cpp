// The allocation functions that must make room by collecting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

// Fills the arena with one array of integers so that exactly freeB bytes
// stay free.
void FillArena(ArenaDesc* a, uint64_t freeB)
{
    // One word is taken off for the descriptor. With 1000 bytes free and freeB 200, words is 800 /
    // 8 - 1 = 99, and 99 elements plus the descriptor take up the 800 bytes. The arithmetic is
    // unsigned, so freeB has to be well below the present free space, and it has to differ from it
    // by whole words for the result to be exact.
    uint64_t words = (ArenaFreeB(a) - freeB) / 8 - 1;
    Word* p = a->nextw;
    p[0] = MakeDesc(words, TagArrayData);
    for (uint64_t i = 1; i <= words; i++) p[i] = MkInt(0);
    // One past the last element. Both pointers move together, so the filler lies below the sweep
    // pointer as well as below the allocation pointer.
    a->nextw = a->sweepNextw = p + words + 1;
}

std::vector<MLValue> Ints(int n)
{
    std::vector<MLValue> v;
    for (int i = 0; i < n; i++) v.push_back(MkInt(i));
    return v;
}

TEST(AllocVector, MoreThan512ElementsAlwaysCollect)
{
    TestHeap t;
    MLState* msp = t.msp;
    std::vector<MLValue> elems;
    // Odd elements are plain integers and even ones are pointers to three-field tuples, so the
    // vector mixes words that a collection must leave alone with words it must update.
    for (int i = 0; i < 513; i++) elems.push_back(i % 2 ? MkInt(i) : MkTuple(msp, {MkInt(i), MkInt(i), MkInt(i)}));
    std::vector<uint64_t> before;
    // The fingerprints have to be taken now: the collection moves the tuples, and the addresses in
    // elems are stale afterwards.
    for (MLValue e : elems) before.push_back(Fingerprint(e));
    MLValue list = MkList(msp, elems);
    MLValue v = ML_AllocVector(msp, 513, list);
    EXPECT_EQ(t.heap()->numMinorGCs, 1);
    EXPECT_EQ(GetObjGen(SeqData(v)), 1);
    // Vector data shares its arena with records that keep a descriptor; a copied three-field tuple
    // gets the same id.
    EXPECT_EQ(AddrToAid(SeqData(v)), 0x1100);
    // The elements left the allocation space with the collection and are
    // the vector's, in order and unchanged.
    std::vector<MLValue> got = GetSeq(v);
    ASSERT_EQ(got.size(), 513u);
    EXPECT_EQ(got[1], MkInt(1));
    EXPECT_EQ(GetFields(got[2]), (std::vector<MLValue>{MkInt(2), MkInt(2), MkInt(2)}));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(Fingerprint(got[i]), before[i]) << "element " << i;
        EXPECT_NE(GetObjGen(got[i]), 0) << "element " << i;
    }
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(AllocArrayData, PointerInitialValueIsMovedOutFirst)
{
    TestHeap t;
    MLValue init = MkTuple(t.msp, {MkInt(1), MkInt(2), MkInt(3)});
    MLValue a = ML_AllocArrayData(t.msp, 600, init);
    EXPECT_EQ(t.heap()->numMinorGCs, 1);
    // The local init still holds the address from before the collection, so the tuple's new place
    // is read from the array itself.
    MLValue moved = PtrOf(a)[0];
    EXPECT_EQ(GetObjGen(moved), 1);
    for (int i = 0; i < 600; i++) ASSERT_EQ(PtrOf(a)[i], moved);
    EXPECT_EQ(GetFields(moved), (std::vector<MLValue>{MkInt(1), MkInt(2), MkInt(3)}));
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// The minor collection fills the arena with survivors, so the room it had
// before is gone: the function collects further instead of assuming room.
TEST(AllocArrayData, RetestsRoomAfterTheMinorCollection)
{
    TestHeap t;
    HeapDesc* heap = t.heap();
    MLState* msp = t.msp;
    ArenaDesc* arrays = t.arena(1, ArrayIndex);
    // One descriptor and 600 elements, 4808 bytes.
    const uint64_t bytes = 8 * 601;
    msp->calleeSave[0] = MkTuple(msp, {ML_AllocArrayData(msp, 300, MkInt(1)), ML_AllocArrayData(msp, 300, MkInt(2))});
    const uint64_t survivors = 2 * 8 * 301;
    // The survivors are two arrays of 301 words, 4816 bytes. The arena is left with allocSzB +
    // 4808 + 4816 - 2400 = allocSzB + 7224 bytes, enough for the new array at first. Once the
    // survivors are copied in, about allocSzB + 2408 remain, some 2400 bytes too few.
    FillArena(arrays, heap->allocSzB + bytes + survivors - 8 * 300);
    MLValue init = MkRef(msp, MkInt(5));
    MLValue a = ML_AllocArrayData(msp, 600, init);
    EXPECT_EQ(heap->gen[0]->numGCs, 1) << "a major collection made the room";
    EXPECT_GE(ArenaFreeB(arrays), heap->allocSzB);
    // The last element still leads to the ref cell holding 5, so the initial value was followed
    // through both collections.
    EXPECT_EQ(RecSel(PtrOf(a)[599], 0), MkInt(5));
    EXPECT_EQ(arrays->reqSizeB, 0u);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST(AllocString, CollectsWhenTheStringArenaIsFull)
{
    TestHeap t;
    ArenaDesc* strings = t.arena(1, StringIndex);
    // The 100 bytes above allocSzB cannot take a 6000-byte string, and allocSzB has to stay free
    // for the survivors of the next minor collection.
    FillArena(strings, t.heap()->allocSzB + 100);
    MLValue s = ML_AllocString(t.msp, 6000);
    EXPECT_EQ(t.heap()->gen[0]->numGCs, 1);
    EXPECT_EQ(GetObjGen(SeqData(s)), 1);
    EXPECT_GE(ArenaFreeB(strings), t.heap()->allocSzB);
    EXPECT_EQ(strings->reqSizeB, 0u);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// A caller that collects as StringArenaNeedsGC says is not collected under
// by ML_AllocRaw, and the request is cleared afterwards.
TEST(StringArenaNeedsGC, CollectingAsToldLeavesRoomForAllocRaw)
{
    TestHeap t;
    ArenaDesc* strings = t.arena(1, StringIndex);
    FillArena(strings, t.heap()->allocSzB + 5000);
    MLValue keep = MkString(t.msp, "source name");
    const uint64_t nbytes = 8 << 10;
    int need = StringArenaNeedsGC(t.msp, nbytes);
    ASSERT_EQ(need, 2);
    // The answer is one more than the level to collect: 2 means level 1, which includes generation
    // 1 itself. The address of keep is passed so that the string survives and the local is
    // updated; nullptr ends the list of roots.
    InvokeGCWithRoots(t.msp, need - 1, &keep, nullptr);
    // Counted after the collection just made, so that an equal count below proves ML_AllocRaw
    // started none of its own.
    int gcs = t.heap()->numMinorGCs;
    MLValue raw = ML_AllocRaw(t.msp, nbytes / 8);
    EXPECT_EQ(t.heap()->numMinorGCs, gcs);
    EXPECT_EQ(GetObjGen(raw), 1);
    EXPECT_EQ(GetString(keep), "source name");
    EXPECT_EQ(strings->reqSizeB, 0u);
}

// Argument lists can be far larger than the room a C call has.
TEST(CStringList, CollectsWithThePartialListAsRoot)
{
    TestHeap t(128 * 1024);
    std::vector<std::string> texts;
    // The leading number makes each text distinct, so a lost or swapped element shows. Together
    // the texts come to about 1.3 MB, roughly ten times the size given to the heap.
    for (int i = 0; i < 400; i++) texts.push_back(std::to_string(i) + std::string(i % 7 == 0 ? 5000 : 3000, 'a' + i % 26));
    std::vector<char*> strs;
    for (std::string& s : texts) strs.push_back(s.data());
    strs.push_back(nullptr);
    MLValue l = ML_CStringList(t.msp, strs.data());
    EXPECT_GT(t.heap()->numMinorGCs, 0);
    std::vector<MLValue> got = GetList(l);
    ASSERT_EQ(got.size(), texts.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(GetString(got[i]), texts[i]) << i;
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(SysConstList, CollectsWithThePartialListAsRoot)
{
    TestHeap t(128 * 1024);
    std::vector<std::string> names;
    for (int i = 0; i < 3000; i++) names.push_back("name-" + std::to_string(i));
    std::vector<SysConst> rows;
    // The rows borrow the characters of names, so names must be complete before this loop and must
    // outlive the table.
    for (int i = 0; i < 3000; i++) rows.push_back({i, names[i].c_str()});
    SysConstTable table = {3000, rows.data()};
    std::vector<MLValue> got = GetList(ML_SysConstList(t.msp, &table));
    EXPECT_GT(t.heap()->numMinorGCs, 0);
    ASSERT_EQ(got.size(), 3000u);
    for (int i = 0; i < 3000; i += 97) {
        EXPECT_EQ(GetInt(RecSel(got[i], 0)), i);
        EXPECT_EQ(GetString(RecSel(got[i], 1)), names[i]);
    }
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(RecordConcat, LargeResultGoesToGenerationOne)
{
    TestHeap t;
    MLState* msp = t.msp;
    std::vector<MLValue> a = Ints(300), b = Ints(300);
    // The only pointer among the integers. Element 7 of the second record becomes field 300 + 7 =
    // 307 of the result.
    b[7] = MkString(msp, "seven");
    MLValue r1 = MkTuple(msp, a), r2 = MkTuple(msp, b);
    MLValue r = RecordConcat(msp, r1, r2);
    EXPECT_EQ(ObjDesc(r), MakeDesc(600, TagRecord));
    EXPECT_EQ(GetObjGen(r), 1);
    EXPECT_EQ(RecSel(r, 299), MkInt(299));
    EXPECT_EQ(GetString(RecSel(r, 307)), "seven");
    EXPECT_EQ(CheckHeap(msp), "");
}

}  // namespace
