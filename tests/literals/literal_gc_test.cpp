// Programs that build more than the allocation space holds: the
// interpreters collect between instructions and inside large ones, and
// every value built so far, the save slots and the program itself survive.
#include <gtest/gtest.h>

#include <cstring>

#include "heap-check.h"
#include "gc.h"
#include "lit-asm.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

constexpr uint64_t SmallAlloc = 128 * 1024;
constexpr int NumStrings = 3000;  // about 400 KiB of strings and cells

std::string Nth(int i) { return "literal string number " + std::to_string(i) + std::string(i % 90, '.'); }

// NumStrings strings, slot 0 saved from the first, all in one vector,
// paired with slot 0 loaded at the end.
LitAsm ManyStrings()
{
    LitAsm a(1);
    for (int i = 0; i < NumStrings; i++) {
        a.Str(Nth(i));
        if (i == 0) a.Save(0);
    }
    return a.Vector(NumStrings).Load(0).Record(2).Ret();
}

void ExpectManyStrings(TestHeap& h, MLValue r)
{
    ASSERT_EQ(RecordLength(r), 2u);
    std::vector<MLValue> strs = GetSeq(RecSel(r, 0));
    ASSERT_EQ(strs.size(), size_t(NumStrings));
    for (int i = 0; i < NumStrings; i++) ASSERT_EQ(GetString(strs[i]), Nth(i)) << i;
    EXPECT_EQ(RecSel(r, 1), strs[0]);
    EXPECT_GT(h.heap()->numMinorGCs, 1);
}

TEST(LiteralCollections, ValuesSurviveCollectionsMidProgram)
{
    TestHeap h(SmallAlloc);
    LitAsm a = ManyStrings();
    MLValue r = BuildLiterals(h.msp, a.code.data(), int(a.code.size()));
    ExpectManyStrings(h, r);
    EXPECT_EQ(CheckHeap(h.msp), "");
}

// A program in a byte vector of the allocation space moves with the
// collections it starts; the interpreter follows it.
TEST(LiteralCollections, ProgramInTheHeapIsFollowed)
{
    TestHeap h(SmallAlloc);
    LitAsm a(1);
    const int n = 100;
    for (int i = 0; i < n; i++) a.Str(Nth(i % 10)).Save(0);
    a.Vector(n).Load(0).Record(2).Ret();
    ASSERT_LE(a.code.size(), SmallObjMaxWords * WordSzB);
    MLValue prog = ML_AllocBytearray(h.msp, a.code.size());
    memcpy(PtrOf<char>(SeqData(prog)), a.code.data(), a.code.size());
    // Garbage up to a few KiB below the limit, so that the program's
    // strings do not fit.
    while (!NeedGC(h.msp, 4096)) MkString(h.msp, std::string(4000, 'g'));
    int gcsBefore = h.heap()->numMinorGCs;
    MLValue r = BuildLiterals(h.msp, PtrOf<uint8_t>(SeqData(prog)), int(a.code.size()));
    EXPECT_GT(h.heap()->numMinorGCs, gcsBefore);
    std::vector<MLValue> strs = GetSeq(RecSel(r, 0));
    ASSERT_EQ(strs.size(), size_t(n));
    for (int i = 0; i < n; i++) ASSERT_EQ(GetString(strs[i]), Nth(i % 10)) << i;
    EXPECT_EQ(RecSel(r, 1), strs[n - 1]);
    EXPECT_EQ(CheckHeap(h.msp), "");
}

TEST(LiteralCollections, OldFormatCollectsToo)
{
    TestHeap h(SmallAlloc);
    LitAsmV1 a;
    for (int i = 0; i < NumStrings; i++) a.Str(Nth(i));
    a.op(8, NumStrings).op(7, 0).op(9, 2).Ret();
    MLValue r = BuildLiteralsV1(h.msp, a.code.data(), 8, int(a.code.size()));
    ASSERT_EQ(RecordLength(r), 2u);
    std::vector<MLValue> strs = GetSeq(RecSel(r, 0));
    ASSERT_EQ(strs.size(), size_t(NumStrings));
    for (int i = 0; i < NumStrings; i++) ASSERT_EQ(GetString(strs[i]), Nth(i)) << i;
    EXPECT_EQ(RecSel(r, 1), RecSel(r, 0));
    EXPECT_EQ(CheckHeap(h.msp), "");
}

// One string larger than the whole allocation space.
TEST(LiteralCollections, StringLargerThanTheAllocationSpace)
{
    TestHeap h(SmallAlloc);
    std::string big(3 * SmallAlloc, 'q');
    big[12345] = 'z';
    LitAsm a;
    a.Str("before").Str(big).Str("after").Record(3).Ret();
    MLValue r = BuildLiterals(h.msp, a.code.data(), int(a.code.size()));
    EXPECT_EQ(GetString(RecSel(r, 0)), "before");
    EXPECT_EQ(GetString(RecSel(r, 1)), big);
    EXPECT_EQ(GetString(RecSel(r, 2)), "after");
    EXPECT_EQ(CheckHeap(h.msp), "");
}

}  // namespace
