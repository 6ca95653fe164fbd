// The blast collection completed as a real collection, when the repair
// records do not fit in the to-spaces; and the blasting C functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bigobj.h"
#include "blast-test-util.h"
#include "blast.h"
#include "c-library.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

MLValue _ml_RunT_blast_in(MLState* msp, MLValue arg);
MLValue _ml_RunT_blast_out(MLState* msp, MLValue arg);

namespace {

MLValue IntList(MLState* msp, int n)
{
    MLValue l = MLNil;
    for (int i = 0; i < n; i++) {
        if (NeedGC(msp, 64)) InvokeGCWithRoots(msp, 0, &l, nullptr);
        l = MkTuple(msp, {MkInt(n - i), l});
    }
    return l;
}

// A list of pairs that fills generation 2's pair arena: its to-space holds
// the copies but not a repair record for each as well.
TEST(BlastCompletion, RunsOutOfRepairRecordsAndCollects)
{
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    // An older ref cell that points at a young list: reached through its card.
    msp->calleeSave[1] = MkRef(msp, MLUnit);
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[1], 3, 3));
    msp->calleeSave[2] = MkList(msp, {MkString(msp, "via a card"), MkInt(1)});
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[2], 2, 2));
    StoreWithBarrier(msp, PtrOf(msp->calleeSave[1]), msp->calleeSave[2]);
    msp->calleeSave[2] = MLUnit;

    msp->calleeSave[0] = IntList(msp, 30000);
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 2, 2));
    InvokeGC(msp, 0);
    ASSERT_EQ(CheckHeap(msp), "");
    uint64_t fpList = Fingerprint(msp->calleeSave[0]);
    uint64_t fpRef = Fingerprint(msp->calleeSave[1]);
    MLValue oldList = msp->calleeSave[0];

    MLValue blast = BlastOut(msp, msp->calleeSave[0]);
    ASSERT_NE(blast, MLUnit);
    // Completed, not repaired: the list moved, and the heap is sound.
    EXPECT_NE(msp->calleeSave[0], oldList);
    EXPECT_EQ(GetObjGen(msp->calleeSave[0]), 2);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[0]), fpList);
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fpRef);

    std::vector<uint8_t> bytes = BlastBytes(blast);
    int error = -1;
    MLValue back = BlastInCopy(msp, bytes, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Fingerprint(back), fpList);

    // The collector goes on from the completed state.
    InvokeGC(msp, msp->heap->numGens);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[0]), fpList);
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fpRef);
}

// A code object and a pair that references it, both young in generation 2
// (where code objects are made) when a blast collection is completed: the
// pair becomes old, and the code object must too, or the next collection
// of generation 2 promotes the pair alone, an immutable object of
// generation 3 then points at code in generation 2 that no card records,
// and a collection of generation 2 alone frees it.
TEST(BlastCompletion, CodeObjectsAgeWithTheirGeneration)
{
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    msp->calleeSave[0] = IntList(msp, 30000);
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 2, 2));
    std::vector<uint8_t> code(2000, 0xc3);
    memcpy(&code[code.size() - 16], "aged.sml\0\0\0\0\0\0\0\2", 16);
    msp->calleeSave[1] = MkTuple(msp, {ML_AllocCode(msp, code.data(), code.size()), MkInt(1)});
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[1], 2, 1));
    MLValue c = GetFields(msp->calleeSave[1])[0];
    ASSERT_EQ(GetObjGen(c), 2);
    ASSERT_EQ(AddrToBigObjDesc(c)->state, BOYoung);

    MLValue oldList = msp->calleeSave[0];
    ASSERT_NE(BlastOut(msp, msp->calleeSave[0]), MLUnit);
    ASSERT_NE(msp->calleeSave[0], oldList) << "the blast collection was repaired, not completed";
    ASSERT_EQ(CheckHeap(msp), "");
    for (int i = 1; i <= 4; i++) {
        InvokeGC(msp, 2);
        ASSERT_EQ(CheckHeap(msp), "") << "after collection " << i;
        c = GetFields(msp->calleeSave[1])[0];
        ASSERT_EQ(memcmp(PtrOf(c), code.data(), code.size()), 0) << "after collection " << i;
        EXPECT_STREQ(BO_AddrToCodeObjTag(c), "aged.sml");
    }
}

// The collection is completed also when the blast fails: an unregistered
// C address at the end of a list too long to repair.
TEST(BlastCompletion, FailedBlastIsCompletedToo)
{
    static Word unregistered[2] = {MakeDesc(1, TagRecord), 1};
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    msp->calleeSave[0] = MkTuple(msp, {PtrToML(&unregistered[1])});
    msp->calleeSave[0] = MkTuple(msp, {msp->calleeSave[0], MLNil});
    for (int i = 0; i < 30000; i++) {
        if (NeedGC(msp, 64)) InvokeGC(msp, 0);
        msp->calleeSave[0] = MkTuple(msp, {MkInt(i), msp->calleeSave[0]});
    }
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 2, 2));
    InvokeGC(msp, 0);
    uint64_t fp = Fingerprint(msp->calleeSave[0]);
    MLValue oldList = msp->calleeSave[0];
    testing::internal::CaptureStderr();
    EXPECT_EQ(BlastOut(msp, msp->calleeSave[0]), MLUnit);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(msp->calleeSave[0], oldList);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[0]), fp);
}

// ---- the C functions of "TALVO-RunT" ----

struct CFunHeap : TestHeap {
    CFunHeap() : TestHeap(1 << 20)
    {
        EnsureCSymbols();
        msp->exnPtr = StaticValue(handle_v);
    }
};

void ExpectSysErr(MLValue packet, const char* msg, const char* location)
{
    ASSERT_EQ(RecSel(packet, ExnId), StaticValue(SysErr_id0));
    MLValue arg = RecSel(packet, ExnArg);
    EXPECT_EQ(GetString(RecSel(arg, 0)), msg);
    EXPECT_EQ(RecSel(arg, 1), MLNone);
    std::vector<MLValue> tb = GetList(RecSel(packet, ExnTraceback));
    ASSERT_EQ(tb.size(), 1u);
    EXPECT_EQ(GetString(tb[0]), location);
}

TEST(BlastCFunctions, OutAndIn)
{
    CFunHeap th;
    MLState* msp = th.msp;
    ASSERT_EQ(PtrOf<CFunction>(BindCFun("TALVO-RunT", "blastOut"))->fn, _ml_RunT_blast_out);
    ASSERT_EQ(PtrOf<CFunction>(BindCFun("TALVO-RunT", "blastIn"))->fn, _ml_RunT_blast_in);
    msp->calleeSave[0] = MkTuple(msp, {MkString(msp, "through ML"), MkInt(9), TestCObjectValue()});
    uint64_t fp = Fingerprint(msp->calleeSave[0]);
    msp->calleeSave[1] = _ml_RunT_blast_out(msp, msp->calleeSave[0]);
    EXPECT_EQ(ObjDesc(msp->calleeSave[1]), DescString);
    EXPECT_EQ(Fingerprint(_ml_RunT_blast_in(msp, msp->calleeSave[1])), fp);
}

TEST(BlastCFunctions, FailuresRaiseSysErr)
{
    static Word unregistered[2] = {MakeDesc(1, TagRecord), 1};
    CFunHeap th;
    MLState* msp = th.msp;
    testing::internal::CaptureStderr();
    ExpectSysErr(_ml_RunT_blast_in(msp, MkString(msp, "not a blast at all, but long enough")), "blast_in", "<blast-in>");
    ExpectSysErr(_ml_RunT_blast_in(msp, MkString(msp, "short")), "blast_in", "<blast-in>");
    msp->calleeSave[0] = MkTuple(msp, {PtrToML(&unregistered[1])});
    ExpectSysErr(_ml_RunT_blast_out(msp, msp->calleeSave[0]), "attempt to blast object failed", "<blast-out>");
    testing::internal::GetCapturedStderr();
}

// The blast lies in the heap and moves with the collection that makes room
// for it in generation 1.
TEST(BlastCFunctions, BlastInTheHeapMovesWithTheCollection)
{
    CFunHeap th;
    MLState* msp = th.msp;
    msp->calleeSave[0] = MkTuple(msp, {MkString(msp, std::string(300000, 'b')), MkInt(4)});
    uint64_t fp = Fingerprint(msp->calleeSave[0]);
    msp->calleeSave[1] = _ml_RunT_blast_out(msp, msp->calleeSave[0]);
    // Fill generation 1's string arena so that the blast does not fit.
    ArenaDesc* strings = msp->heap->gen[0]->arena[StringIndex];
    msp->calleeSave[2] = MLNil;
    for (int i = 0; i < 100 && ArenaFreeB(strings) > 300000 + msp->heap->allocSzB; i++) {
        MLValue s = MkString(msp, std::string(100000, 'f'));
        msp->calleeSave[2] = MkTuple(msp, {s, msp->calleeSave[2]});
    }
    ASSERT_LE(ArenaFreeB(strings), 300000 + msp->heap->allocSzB);
    MLValue data = SeqData(msp->calleeSave[1]);
    int numGCs = msp->heap->gen[0]->numGCs;
    MLValue back = _ml_RunT_blast_in(msp, msp->calleeSave[1]);
    EXPECT_GT(msp->heap->gen[0]->numGCs, numGCs);
    EXPECT_NE(SeqData(msp->calleeSave[1]), data);
    EXPECT_EQ(Fingerprint(back), fp);
    EXPECT_EQ(CheckHeap(msp), "");
}

// The message names the code object by its tag, whose bytes are escaped.
TEST(BlastDeath, ValueReachingCodeEndsTheProcess)
{
    TestHeap th;
    // A ret, then the tag "a\n\"b" in the last word, whose last byte gives
    // the tag's length in words.
    uint8_t code[64] = {0xc3};
    const uint8_t tag[8] = {'a', '\n', '"', 'b', 0, 0, 0, 1};
    std::copy(std::begin(tag), std::end(tag), code + 56);
    th.msp->calleeSave[0] = MkTuple(th.msp, {ML_AllocCode(th.msp, code, sizeof code), MkInt(1)});
    EXPECT_EXIT(BlastOut(th.msp, th.msp->calleeSave[0]), testing::ExitedWithCode(1),
                R"(BlastGC_AssignLits: the blasted value reaches code object 0x[0-9a-f]+ \(a\\n\\"b\))");
}

// A blast must be smaller than the allocation space less the room of a C
// call.  A blast of a string whose data are w words takes 180 + 8w bytes,
// 4 more than a multiple of 8, so that with an allocation space of a whole
// number of words the limit falls between two blasts; the spaces of 4 and 5
// bytes more, which a heap image may ask for, put it at a blast and just
// past one.
TEST(BlastDeath, BlastsBelowTheAllocationSpaceLessTheRoomOfACCall)
{
    struct Case {
        uint64_t allocSzB;
        uint64_t blastSzB;
        bool written;
    };
    const uint64_t limit = MinAllocSzB - CCallRoomSzB;
    const Case cases[] = {
        {MinAllocSzB, limit - 4, true},
        {MinAllocSzB, limit + 4, false},
        {MinAllocSzB + 4, limit + 4, false},
        {MinAllocSzB + 5, limit + 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blastSzB) + " bytes, allocation space of " + std::to_string(c.allocSzB));
        TestHeap th(c.allocSzB);
        MLState* msp = th.msp;
        const uint64_t words = (c.blastSzB - 180) / 8;
        msp->calleeSave[0] = MkString(msp, std::string(8 * (words - 1), 's'));
        if (!c.written) {
            std::string message = "blasting out of " + std::to_string(c.blastSzB) + " bytes not supported yet";
            EXPECT_EXIT(BlastOut(msp, msp->calleeSave[0]), testing::ExitedWithCode(1), message);
            continue;
        }
        msp->calleeSave[1] = BlastOut(msp, msp->calleeSave[0]);
        ASSERT_EQ(SeqLen(msp->calleeSave[1]), c.blastSzB);
        int error = 0;
        MLValue back = BlastInCopy(msp, BlastBytes(msp->calleeSave[1]), &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(GetString(back), GetString(msp->calleeSave[0]));
        EXPECT_EQ(CheckHeap(msp), "");
    }
}

}  // namespace
