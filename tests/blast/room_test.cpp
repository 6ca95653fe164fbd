// Reading a blast makes room in generation 1 for every arena the blast
// describes, also those that had room before the collection that the
// others needed: afterwards each of generation 1's arenas still has an
// allocation space free, which the next minor collection relies on.
#include <gtest/gtest.h>

#include <string>

#include "blast-test-util.h"
#include "blast.h"
#include "gc.h"
#include "heap-check.h"
#include "heap.h"
#include "ml-alloc.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

constexpr uint64_t AllocSzB = 1 << 20;

// A chain of n records {next, string, i}: 56 bytes of record data (the
// record and the string's header) and 64 of string data per element.
MLValue Chain(MLState* msp, int n)
{
    MLValue chain = MLUnit;
    for (int i = 0; i < n; i++) {
        if (NeedGC(msp, 256)) InvokeGCWithRoots(msp, 0, &chain, nullptr);
        std::string s = "element " + std::to_string(i);
        s.resize(55, '.');
        MLValue str = MkString(msp, s);
        chain = MkTuple(msp, {chain, str, MkInt(i)});
    }
    return chain;
}

TEST(BlastInRoom, ArenaThatHadRoomKeepsAnAllocationSpaceFree)
{
    std::vector<uint8_t> bytes;
    uint64_t fp;
    {
        TestHeap th(AllocSzB);
        th.msp->calleeSave[0] = Chain(th.msp, 7000);
        fp = Fingerprint(th.msp->calleeSave[0]);
        MLValue blast = BlastOut(th.msp, th.msp->calleeSave[0]);
        ASSERT_NE(blast, MLUnit);
        bytes = BlastBytes(blast);
    }
    BlastView v = ViewBlast(bytes);
    const uint64_t recordB = v.sizeB[RecordIndex], stringB = v.sizeB[StringIndex];
    ASSERT_GT(recordB, AllocSzB / 4);
    ASSERT_GT(stringB, AllocSzB / 4);

    TestHeap th(AllocSzB);
    MLState* msp = th.msp;
    // Long strings, made directly in generation 1, leave its string arena
    // too little room for the blast's string data; its record arena has
    // room for the record data, but only before the collection.
    msp->calleeSave[0] = MLNil;
    while (ArenaFreeB(th.arena(1, StringIndex)) > stringB + AllocSzB)
        msp->calleeSave[0] = MkTuple(msp, {ML_AllocString(msp, 64 * 1024), msp->calleeSave[0]});
    ASSERT_GT(ArenaFreeB(th.arena(1, RecordIndex)), recordB + AllocSzB);
    ASSERT_EQ(msp->heap->gen[0]->numGCs, 0);

    int error = -1;
    msp->calleeSave[1] = BlastInCopy(msp, bytes, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(msp->heap->gen[0]->numGCs, 1);
    for (int k = 0; k < NumArenas; k++)
        EXPECT_GE(ArenaFreeB(th.arena(1, k)), AllocSzB) << "arena " << k;
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fp);

    // A minor collection whose survivors fill an allocation space, all of
    // them records.
    msp->calleeSave[2] = MLUnit;
    while (!NeedGC(msp, 64)) msp->calleeSave[2] = MkTuple(msp, {msp->calleeSave[2], MkInt(1), MkInt(2)});
    InvokeGC(msp, -1);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fp);
}

}  // namespace
