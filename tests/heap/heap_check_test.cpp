// The checker itself must catch the faults that later tests rely on it for.
#include <gtest/gtest.h>

#include <functional>

#include "heap-alloc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

// One way to break a heap: make does the damage, and expect must turn up somewhere in CheckHeap's
// report. name becomes part of a gtest name, so it can hold just letters, digits and underscores.
struct Fault {
    const char* name;
    std::function<void(TestHeap&)> make;
    const char* expect;  // a part of the report
};

// A ref cell in generation 1's array arena, made as the runtime would.
MLValue OldRef(TestHeap& t, MLValue v)
{
    ArenaDesc* a = t.arena(1, ArrayIndex);
    Word* p = a->nextw;
    p[0] = DescRef;
    p[1] = v;
    // Both pointers move past the descriptor and its one data word, so the cell counts as part of
    // the arena's data.
    a->nextw = a->sweepNextw = p + 2;
    return PtrToML(p + 1);
}

const Fault Faults[] = {
    {"ZeroLengthObject", [](TestHeap& t) { AllocSmall(t.msp, MakeDesc(0, TagRaw), 0); }, "without a data word"},
    {"InteriorPointer",
     [](TestHeap& t) {
         // r + 8 is the address of the second field, inside the record.
         MLValue r = MkTuple(t.msp, {MkInt(1), MkInt(2), MkInt(3)});
         MkRef(t.msp, r + 8);
     },
     "not an object"},
    {"YoungPointerWithoutStoreList", [](TestHeap& t) { OldRef(t, MkRef(t.msp, MkInt(1))); }, "without a store-list cell"},
    {"BadTag", [](TestHeap& t) { AllocSmall(t.msp, MakeDesc(1, 9), 1); }, "bad tag"},
    {"StringWithoutTerminator",
     [](TestHeap& t) {
         // Seven characters and the zero byte fill one word; index 7 is that zero byte.
         MLValue s = MkString(t.msp, "abcdefg");
         StringChars(s)[7] = 'x';
     },
     "no zero byte"},
    {"HeaderLongerThanData",
     [](TestHeap& t) {
         // Word 1 of the header is the length: 5 elements claimed over data made for one.
         MLValue a = MkArray(t.msp, {MkInt(1)});
         PtrOf(a)[1] = MkInt(5);
     },
     "exceeds its data"},
    {"UnmarkedPage", [](TestHeap& t) { MarkRegion(BIBOP, t.arena(1, RecordIndex)->tospBase, BibopPageSzB, AidUnmapped); },
     "has id 0xffff"},
};

class HeapCheckTest : public testing::TestWithParam<Fault> {};

TEST_P(HeapCheckTest, ReportsTheFault)
{
    TestHeap t;
    GetParam().make(t);
    EXPECT_NE(CheckHeap(t.msp).find(GetParam().expect), std::string::npos) << CheckHeap(t.msp);
}

INSTANTIATE_TEST_SUITE_P(Faults, HeapCheckTest, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

TEST(HeapCheck, AcceptsAYoungPointerOnTheStoreList)
{
    TestHeap t;
    MLValue ref = OldRef(t, MkInt(0));
    MLValue young = MkTuple(t.msp, {MkInt(1), MkInt(2)});
    PtrOf(ref)[0] = young;
    // A store-list cell is two words without a descriptor: the changed address and the previous
    // head of the list. Without it this heap would have the YoungPointerWithoutStoreList fault.
    Word* cell = t.msp->allocPtr;
    cell[0] = ref;
    cell[1] = t.msp->storePtr;
    t.msp->allocPtr += 2;
    t.msp->storePtr = PtrToML(cell);
    EXPECT_EQ(CheckHeap(t.msp), "");
}

}  // namespace
