/*
 * Checks the runtime's allocators for the descriptor an object gets, the place it lands in and the
 * pointers and counters left behind. A case table drives one test over the sized allocators;
 * strings, vectors, constant tables, record concatenation and the room tests have tests of their
 * own. A new heap is made for every case, so an object's address can be compared exactly with the
 * pointer read before the call. Small data must appear at the allocation pointer, large data in a
 * generation-1 arena. Several tests set these pointers by hand to reach a limit and put them back
 * before the heap goes away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

// ---- sized objects: descriptor and placement ----

struct SizedCase {
    // Becomes part of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<MLValue(MLState*, size_t)> make;
    // Bytes for strings, bytearrays and C data, but words or elements for the other kinds. A
    // string needs one byte more for its terminator: 7 characters fit in 1 word, 8 need 2, and
    // 4095 is the last length that fits in 512 words.
    size_t n;             // the argument
    Descriptor dataDesc;  // descriptor of the data object
    Descriptor header;    // descriptor of the header, 0 when the result is the data
    // 512 data words is the largest small object in the table; 513 words already go to an arena.
    int arena;            // generation-1 arena of a large object, -1 when small
};

// These wrappers give allocators with different parameters the one shape that SizedCase::make can
// hold.
MLValue Str(MLState* m, size_t n) { return ML_AllocString(m, n); }
MLValue Bytes(MLState* m, size_t n) { return ML_AllocBytearray(m, n); }
MLValue Reals(MLState* m, size_t n) { return ML_AllocRealdarray(m, n); }
MLValue Raw(MLState* m, size_t n) { return ML_AllocRaw(m, n); }
MLValue Raw64(MLState* m, size_t n) { return ML_AllocRaw64(m, n); }
MLValue CData(MLState* m, size_t n) { return ML_AllocCData(m, n); }
// The fill value 7 is what the test later looks for in every data word of a nonempty array.
MLValue ArrData(MLState* m, size_t n) { return ML_AllocArrayData(m, n, MkInt(7)); }
MLValue Arr(MLState* m, size_t n) { return ML_AllocArray(m, n, MkInt(7)); }

constexpr Descriptor RawD(uint64_t n) { return MakeDesc(n, TagRaw); }
constexpr Descriptor Raw64D(uint64_t n) { return MakeDesc(n, TagRaw64); }
constexpr Descriptor ArrD(uint64_t n) { return MakeDesc(n, TagArrayData); }

// Zero-length objects keep one data word.
const SizedCase SizedCases[] = {
    {"String0", Str, 0, RawD(1), DescString, -1},
    {"String7", Str, 7, RawD(1), DescString, -1},
    {"String8", Str, 8, RawD(2), DescString, -1},
    {"String4095", Str, 4095, RawD(512), DescString, -1},
    {"String4096", Str, 4096, RawD(513), DescString, StringIndex},
    {"Bytes0", Bytes, 0, RawD(1), DescWord8Arr, -1},
    {"Bytes8", Bytes, 8, RawD(1), DescWord8Arr, -1},
    {"Bytes9", Bytes, 9, RawD(2), DescWord8Arr, -1},
    {"Bytes5000", Bytes, 5000, RawD(625), DescWord8Arr, StringIndex},
    {"Reals0", Reals, 0, Raw64D(1), DescRealArr, -1},
    {"Reals512", Reals, 512, Raw64D(512), DescRealArr, -1},
    {"Reals513", Reals, 513, Raw64D(513), DescRealArr, StringIndex},
    {"Raw0", Raw, 0, RawD(1), 0, -1},
    {"Raw100", Raw, 100, RawD(100), 0, -1},
    {"Raw600", Raw, 600, RawD(600), 0, StringIndex},
    {"Raw64_600", Raw64, 600, Raw64D(600), 0, StringIndex},
    {"CData13", CData, 13, Raw64D(2), 0, -1},
    {"CData4097", CData, 4097, Raw64D(513), 0, StringIndex},
    {"ArrayData0", ArrData, 0, ArrD(1), 0, -1},
    {"ArrayData512", ArrData, 512, ArrD(512), 0, -1},
    {"ArrayData600", ArrData, 600, ArrD(600), 0, ArrayIndex},
    {"Array3", Arr, 3, ArrD(3), DescPolyArr, -1},
    {"Array600", Arr, 600, ArrD(600), DescPolyArr, ArrayIndex},
};

class SizedAllocTest : public testing::TestWithParam<SizedCase> {};

TEST_P(SizedAllocTest, DescriptorAndPlacement)
{
    const SizedCase& c = GetParam();
    TestHeap t;
    HeapDesc* heap = t.heap();
    // Read before the allocation, because a small object's descriptor must land exactly here.
    Word* start = t.msp->allocPtr;
    int minorGCs = heap->numMinorGCs;
    MLValue v = c.make(t.msp, c.n);
    // With a header the result points to the header, and the data object is reached through it;
    // otherwise the result is the data.
    MLValue data = c.header ? SeqData(v) : v;
    size_t words = GetDescLen(c.dataDesc);

    EXPECT_EQ(ObjDesc(data), c.dataDesc);
    if (c.header) {
        EXPECT_EQ(ObjDesc(v), c.header);
        EXPECT_EQ(SeqLen(v), int64_t(c.n));
        // The header stays in the allocation space even when its data is large and lies in
        // generation 1.
        EXPECT_EQ(GetObjGen(v), 0);
    }
    // Selects strings and bytearrays, since real arrays carry the other raw tag. In String4096 the
    // last word, index 512, holds nothing but the terminator.
    if (c.dataDesc == RawD(words) && c.header) {
        EXPECT_EQ(PtrOf(data)[words - 1], 0u) << "last word zeroed";
    }
    if (GetDescTag(c.dataDesc) == TagArrayData) {
        // The single word kept by an empty array holds unit, not the fill value.
        for (size_t i = 0; i < words; i++) ASSERT_EQ(PtrOf(data)[i], c.n ? MkInt(7) : MLUnit);
    }

    if (c.arena < 0) {
        EXPECT_EQ(PtrOf(data), start + 1);
        EXPECT_EQ(heap->numAlloc1st, 0u);
    } else {
        ArenaDesc* a = t.arena(1, c.arena);
        // The arena was empty, so the descriptor takes its first word and the data starts at the
        // second. For Raw600 nextw moves 601 words and the counter shows 4808 bytes.
        EXPECT_EQ(PtrOf(data), a->tospBase + 1);
        EXPECT_EQ(a->nextw, a->tospBase + words + 1);
        EXPECT_EQ(heap->numAlloc1st, 8 * (words + 1));
        // Array elements are ML values, and they are already filled in, so the sweep pointer must
        // have moved along with nextw. The string arena is left out of this check.
        if (c.arena != StringIndex) {
            EXPECT_EQ(a->sweepNextw, a->nextw);
        }
        // A nonzero size would stand for a request that still waits for room, as
        // StringArenaNeedsGC records it.
        EXPECT_EQ(a->reqSizeB, 0u);
    }
    EXPECT_EQ(heap->numMinorGCs, minorGCs) << "no collection";
    EXPECT_EQ(CheckHeap(t.msp), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SizedAllocTest, testing::ValuesIn(SizedCases),
                         [](const testing::TestParamInfo<SizedCase>& i) { return std::string(i.param.name); });

// ---- strings ----

TEST(CString, EmptyAndNullAreTheStaticEmptyString)
{
    TestHeap t;
    Word* start = t.msp->allocPtr;
    EXPECT_EQ(ML_CString(t.msp, nullptr), StaticValue(_ML_string0));
    EXPECT_EQ(ML_CString(t.msp, ""), StaticValue(_ML_string0));
    // Neither call may allocate, so the pointer has not moved.
    EXPECT_EQ(t.msp->allocPtr, start);
}

TEST(CString, CopiesWithATerminator)
{
    TestHeap t;
    // The lengths lie on both sides of a word boundary and of the large-object limit: 4095
    // characters and the terminator fill 512 words, 4096 need 513.
    for (size_t len : {1, 7, 8, 4095, 4096, 10000}) {
        std::string s(len, 'x');
        // A first character unlike the rest makes a copy that starts at the wrong offset show up.
        s[0] = 'a';
        MLValue v = ML_CString(t.msp, s.c_str());
        EXPECT_EQ(GetString(v), s);
        EXPECT_EQ(StringChars(v)[len], '\0');
        // Asks for the generation of the data, because the header is in generation 0 either way.
        EXPECT_EQ(GetObjGen(SeqData(v)), len >= 4096 ? 1 : 0) << len;
    }
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(CStringList, ListsTheStringsInOrder)
{
    TestHeap t;
    // The array ends at its null pointer, so this one holds no strings.
    char* none[] = {nullptr};
    EXPECT_EQ(ML_CStringList(t.msp, none), MLNil);
    char a[] = "alpha", b[] = "", c[] = "gamma";
    char* strs[] = {a, b, c, nullptr};
    std::vector<MLValue> l = GetList(ML_CStringList(t.msp, strs));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(GetString(l[0]), "alpha");
    // Compared as a value: an empty string in the list is the shared static one, not a new object.
    EXPECT_EQ(l[1], StaticValue(_ML_string0));
    EXPECT_EQ(GetString(l[2]), "gamma");
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// ---- raw data ----

TEST(CData, ZeroBytesIsUnitAndAllocatesNothing)
{
    TestHeap t;
    Word* start = t.msp->allocPtr;
    // The count decides, not the source pointer, which is valid here.
    EXPECT_EQ(ML_CData(t.msp, "abc", 0), MLUnit);
    EXPECT_EQ(t.msp->allocPtr, start);
    const char src[] = "0123456789abc";
    MLValue v = ML_CData(t.msp, src, 13);
    EXPECT_EQ(memcmp(PtrOf(v), src, 13), 0);
    // 13 bytes round up to two words; the three bytes left over are not compared above.
    EXPECT_EQ(ObjDesc(v), Raw64D(2));
}

// Shrinking gives words back by moving the allocation pointer or the arena's nextw down. The
// object must therefore be the last one in its space, or the words of its successor would be
// handed out again.
TEST(ShrinkRaw, MovesThePointerThatTheOldLengthSelects)
{
    TestHeap t;
    MLValue small = ML_AllocRaw(t.msp, 100);
    Word* top = t.msp->allocPtr;
    ML_ShrinkRaw(t.msp, small, 100);
    EXPECT_EQ(t.msp->allocPtr, top);
    ML_ShrinkRaw(t.msp, small, 40);
    // From 100 words to 40, so the pointer drops by 60.
    EXPECT_EQ(t.msp->allocPtr, top - 60);
    EXPECT_EQ(ObjDesc(small), RawD(40));

    ArenaDesc* strings = t.arena(1, StringIndex);
    MLValue big = ML_AllocRaw(t.msp, 600);
    uint64_t alloc1st = t.heap()->numAlloc1st;
    ML_ShrinkRaw(t.msp, big, 300);
    // The new length of 300 would count as small, but the object was allocated with 600 words and
    // so it is the arena that shrinks.
    EXPECT_EQ(strings->nextw, PtrOf(big) + 300);
    // The count of allocated bytes is not reduced by the words given back.
    EXPECT_EQ(t.heap()->numAlloc1st, alloc1st);
    // An object keeps one data word.
    ML_ShrinkRaw(t.msp, big, 0);
    EXPECT_EQ(ObjDesc(big), RawD(1));
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// ---- vectors ----

TEST(AllocVector, CopiesTheListInOrderUpToN)
{
    TestHeap t;
    // Longer than the vector, so that copying must stop at n and not at the end of the list.
    MLValue list = MkList(t.msp, {MkInt(1), MkInt(2), MkInt(3), MkInt(4), MkInt(5)});
    MLValue v = ML_AllocVector(t.msp, 3, list);
    EXPECT_EQ(GetSeq(v), (std::vector<MLValue>{MkInt(1), MkInt(2), MkInt(3)}));
    // The header follows the three data words at once: nothing was written past n.
    EXPECT_EQ(PtrOf(v) - 1, PtrOf(SeqData(v)) + 3);
    EXPECT_EQ(ObjDesc(v), DescPolyVec);
    EXPECT_EQ(ObjDesc(SeqData(v)), MakeDesc(3, TagRecord));

    MLValue empty = ML_AllocVector(t.msp, 0, MLNil);
    EXPECT_EQ(SeqLen(empty), 0);
    // An empty vector also keeps one data word.
    EXPECT_EQ(ObjDesc(SeqData(empty)), MakeDesc(1, TagRecord));
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(AllocVector, FiveHundredTwelveElementsNeedNoCollection)
{
    TestHeap t;
    std::vector<MLValue> elems;
    for (int i = 0; i < 512; i++) elems.push_back(MkInt(i));
    MLValue list = MkList(t.msp, elems);
    // Read after the list is built, so that only the vector's own allocation is measured.
    int minor = t.heap()->numMinorGCs;
    MLValue v = ML_AllocVector(t.msp, 512, list);
    EXPECT_EQ(t.heap()->numMinorGCs, minor);
    EXPECT_EQ(GetSeq(v), elems);
    EXPECT_EQ(GetObjGen(SeqData(v)), 0);
}

// ---- constants ----

SysConst Rows[] = {{1, "UNIX"}, {2, "INET"}, {7, "ISO"}, {7, "OSI"}};
// Id 7 stands in two rows, so a search that ran on to the last match would give OSI.
const SysConstTable Table = {4, Rows};

TEST(SysConst, FindsTheFirstRowOrUnknown)
{
    TestHeap t;
    std::vector<MLValue> p = GetFields(ML_SysConst(t.msp, &Table, 7));
    EXPECT_EQ(p[0], MkInt(7));
    EXPECT_EQ(GetString(p[1]), "ISO");
    p = GetFields(ML_SysConst(t.msp, &Table, 99));
    // An unknown id is not handed back: the field has all bits set instead of holding 99.
    EXPECT_EQ(p[0], ~uint64_t(0));
    EXPECT_EQ(GetString(p[1]), "<UNKNOWN>");
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(SysConstList, ListsAllRowsInOrder)
{
    TestHeap t;
    // The row pointer is valid, so only the count of 0 can make the list empty.
    const SysConstTable empty = {0, Rows};
    EXPECT_EQ(ML_SysConstList(t.msp, &empty), MLNil);
    std::vector<MLValue> l = GetList(ML_SysConstList(t.msp, &Table));
    ASSERT_EQ(l.size(), 4u);
    for (size_t i = 0; i < l.size(); i++) {
        EXPECT_EQ(GetInt(RecSel(l[i], 0)), Rows[i].id);
        // Both rows with id 7 appear; the list does not drop duplicates.
        EXPECT_EQ(GetString(RecSel(l[i], 1)), Rows[i].name);
    }
    EXPECT_EQ(CheckHeap(t.msp), "");
}

// ---- records ----

// A pair as the minor collection leaves it: two bare words in a pair arena.
MLValue PairInPairArena(TestHeap& t, MLValue a, MLValue b)
{
    ArenaDesc* pairs = t.arena(1, PairIndex);
    // No descriptor is written in front of the pair, so its length has to be known from the arena
    // it lies in.
    Word* p = pairs->nextw;
    p[0] = a;
    p[1] = b;
    // Both pointers move, so the pair counts as a finished object that needs no sweep.
    pairs->nextw = pairs->sweepNextw = p + 2;
    return PtrToML(p);
}

TEST(RecordConcat, JoinsRecordsWhereverTheyLie)
{
    TestHeap t;
    MLValue pair = PairInPairArena(t, MkInt(1), MkInt(2));
    MLValue triple = MkTuple(t.msp, {MkInt(3), MkInt(4), MkInt(5)});
    MLValue r = RecordConcat(t.msp, pair, triple);
    EXPECT_EQ(ObjDesc(r), MakeDesc(5, TagRecord));
    EXPECT_EQ(GetFields(r), (std::vector<MLValue>{MkInt(1), MkInt(2), MkInt(3), MkInt(4), MkInt(5)}));
    EXPECT_EQ(CheckHeap(t.msp), "");
}

TEST(RecordConcat, IsUnitForAnythingButTwoRecords)
{
    TestHeap t;
    // Has a proper pair descriptor but lies outside the heap, so a test of the descriptor alone
    // would accept it.
    static Word staticRec[3] = {DescPair, MkInt(1), MkInt(2)};
    MLValue rec = MkTuple(t.msp, {MkInt(1)});
    MLValue cases[] = {MkString(t.msp, "ab"), MLUnit, MkRef(t.msp, MkInt(0)), PtrToML(&staticRec[1]),
                       ML_AllocRaw(t.msp, 2)};
    // Each value is tried on both sides, because either argument alone must be enough to refuse.
    for (MLValue other : cases) {
        EXPECT_EQ(RecordConcat(t.msp, rec, other), MLUnit);
        EXPECT_EQ(RecordConcat(t.msp, other, rec), MLUnit);
    }
}

// ---- room tests ----

TEST(NeedGC, TrueExactlyAtTheLimit)
{
    TestHeap t;
    HeapDesc* heap = t.heap();
    Word* limit = heap->allocBase + (heap->allocSzB - AllocSlopSzB) / 8;
    // One word below the limit: a request of 0 bytes still passes, while 8 bytes reach the limit
    // exactly and already need a collection.
    t.msp->allocPtr = limit - 1;
    EXPECT_FALSE(NeedGC(t.msp, 0));
    EXPECT_TRUE(NeedGC(t.msp, 8));
    t.msp->allocPtr = limit;
    EXPECT_TRUE(NeedGC(t.msp, 0));
    t.msp->allocPtr = heap->allocBase;
}

TEST(StringArenaNeedsGC, SmallFromTheAllocationSpaceLargeFromTheArena)
{
    HeapParams params = {0, -1, -1};
    MLState* msp = AllocMLState(false, &params);  // generation 1 without to-spaces
    // 0 means there is room, 1 that the allocation space is short and 2 that the arena is. 4096
    // bytes are 512 words, still a small object.
    EXPECT_EQ(StringArenaNeedsGC(msp, 4096), 0);
    EXPECT_EQ(StringArenaNeedsGC(msp, 4097), 2);
    // 4097 bytes take 513 words, and the descriptor makes 514.
    EXPECT_EQ(msp->heap->gen[0]->arena[StringIndex]->reqSizeB, 8u * 514);
    // Leaves 100 words below the limit, too few for 512.
    msp->allocPtr = msp->heap->allocBase + (msp->heap->allocSzB - AllocSlopSzB) / 8 - 100;
    EXPECT_EQ(StringArenaNeedsGC(msp, 4096), 1);
    FreeMLState(msp);
}

// The test is the one ML_AllocRaw applies, descriptor included: a request
// that just passes it is placed without a collection.
TEST(StringArenaNeedsGC, AgreesWithAllocRaw)
{
    TestHeap t;
    HeapDesc* heap = t.heap();
    ArenaDesc* strings = t.arena(1, StringIndex);
    const size_t words = 600;
    // Leave exactly allocSzB + 8 * (words + 1) free: no room for the object.
    strings->nextw = strings->tospTop - (heap->allocSzB + 8 * (words + 1)) / 8;
    EXPECT_EQ(StringArenaNeedsGC(t.msp, 8 * words), 2);
    // Clears the request that the failed test recorded.
    strings->reqSizeB = 0;
    // One more free word is enough to pass, so the free space must exceed the bound and not just
    // equal it.
    strings->nextw -= 1;
    EXPECT_EQ(StringArenaNeedsGC(t.msp, 8 * words), 0);
    ML_AllocRaw(t.msp, words);
    EXPECT_EQ(heap->numMinorGCs, 0);
    // The words skipped by hand hold no objects, so the arena is made empty again.
    strings->nextw = strings->tospBase;
}

}  // namespace
