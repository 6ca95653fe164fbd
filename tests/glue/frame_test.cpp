// Entering and leaving ML code: the frame and the registers as ML code sees
// them, what the exit stores back, ApplyMLFn and the profiling index.
#include <gtest/gtest.h>

#include <cstddef>

#include "asm-entries.h"
#include "ml-frame.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"
#include "test-heap.h"

namespace {

// The frame is a contract with generated code: these numbers never change.
static_assert(offsetof(MLFrame, requestCode) == 8192);
static_assert(offsetof(MLFrame, mlState) == 8200);
static_assert(offsetof(MLFrame, pc) == 8208);
static_assert(offsetof(MLFrame, exnPtr) == 8224);
static_assert(offsetof(MLFrame, varPtr) == 8232);
static_assert(offsetof(MLFrame, callGC) == 8240);
static_assert(offsetof(MLFrame, raiseOverflow) == 8248);
static_assert(offsetof(MLFrame, minInt) == 8256);
static_assert(offsetof(MLFrame, maxInt) == 8264);
// From savedRegs to returnAddr is 8392 - 8344 = 48 bytes, room for six 8-byte registers.
static_assert(offsetof(MLFrame, savedRegs) == 8344);
static_assert(offsetof(MLFrame, returnAddr) == 8392);

TEST(GlueFrame, SlotsAsMLCodeSeesThem)
{
    TestHeap h;
    // The nine words are read while ML code runs and then pass through the collection at the
    // return. Raw words therefore travel with bit 0 set, and Raw clears it again.
    std::vector<MLValue> f = GetFields(ApplyCode(h.msp, ml_frame, MLUnit));
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(Raw(f[0]), CodeValue(saveregs)) << "callGC";
    EXPECT_EQ(Raw(f[1]), CodeValue(raise_overflow)) << "raiseOverflow";
    EXPECT_EQ(Raw(f[2]), 0x8000000000000000u) << "minInt";
    // maxInt has bit 0 set already, so it is compared whole: Raw would turn it into
    // 0x7ffffffffffffffe. minInt has bit 0 clear and needs Raw.
    EXPECT_EQ(f[3], 0x7fffffffffffffffu) << "maxInt";
    EXPECT_EQ(f[4], StaticValue(handle_v)) << "exnPtr";
    EXPECT_EQ(f[5], MLUnit) << "varPtr";
    EXPECT_EQ(Raw(f[6]), CodeValue(ml_frame)) << "pc: the entered code";
    EXPECT_EQ(Raw(f[7]), PtrToML(h.msp)) << "mlState";
    EXPECT_EQ(GetInt(f[8]), 0) << "the frame base is 16-byte aligned";
}

TEST(GlueFrame, TheTenRegistersComeFromTheMLState)
{
    TestHeap h;
    MLState* msp = h.msp;
    // Distinct values, 11, 12 and 13, so that two swapped registers show up in the checks of rbx,
    // rcx and rdx.
    for (int i = 0; i < NumCalleeSaves; i++)
        msp->calleeSave[i] = MkInt(11 + i);
    MLValue f = MkClosure(msp, ml_registers);
    // Read after MkClosure, which itself advances the allocation pointer. For the same reason the
    // test calls ApplyMLFn directly: ApplyCode would make another closure after these reads, and
    // rdi would no longer match.
    Word* allocAtEntry = msp->allocPtr;
    Word* limit = msp->limitPtr;
    std::vector<MLValue> r = GetFields(ApplyMLFn(msp, f, MkInt(99), false));
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(Raw(r[0]), PtrToML(allocAtEntry)) << "rdi";
    EXPECT_EQ(Raw(r[1]), PtrToML(limit)) << "r14";
    EXPECT_EQ(r[2], MLUnit) << "r15: ApplyMLFn empties the store list";
    EXPECT_EQ(Raw(r[3]), CodeValue(ml_registers)) << "r8";
    // The collection at the return may move the closure, so its contents are compared (one field,
    // the code address) and not its own address.
    EXPECT_EQ(GetFields(r[4]), std::vector<MLValue>{CodeValue(ml_registers)}) << "r9";
    EXPECT_EQ(Raw(r[5]), return_c) << "rsi";
    EXPECT_EQ(GetInt(r[6]), 11) << "rbx";
    EXPECT_EQ(GetInt(r[7]), 12) << "rcx";
    EXPECT_EQ(GetInt(r[8]), 13) << "rdx";
    EXPECT_EQ(GetInt(r[9]), 99) << "rbp";
}

TEST(GlueFrame, ReturnLeavesNoCodeAddressAndMLCodeNotRunning)
{
    TestHeap h;
    MLState* msp = h.msp;
    ApplyCode(msp, ml_identity, MkInt(1));
    EXPECT_EQ(msp->linkReg, MLUnit);
    EXPECT_EQ(msp->closureReg, MLUnit);
    EXPECT_EQ(msp->pc, MLUnit);
    EXPECT_EQ(msp->vproc->inML, 0u);
}

TEST(ApplyMLFn, ReturnsWhatTheFunctionPassesOn)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue arg = MkTuple(msp, {MkInt(1), MkString(msp, "two")});
    // The tuple and its string may be moved by the collection at the return, so the checks read
    // them through r; arg may be stale by then.
    MLValue r = ApplyCode(msp, ml_identity, arg);
    std::vector<MLValue> fields = GetFields(r);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(GetInt(fields[0]), 1);
    EXPECT_EQ(GetString(fields[1]), "two");
}

TEST(ApplyMLFn, KeepsTheCallersContinuationAndItsParkedValues)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue kept = MkString(msp, "kept across ML code");
    MLValue n = MkInt(5);
    MLValue f = MkClosure(msp, ml_identity);
    SaveCState(msp, &kept, &n, nullptr);
    EXPECT_EQ(GetInt(ApplyMLFn(msp, f, MkInt(8), true)), 8);
    // Overwritten first, so that the checks below pass only if RestoreCState brings both values
    // back.
    kept = n = MLUnit;
    RestoreCState(msp, &kept, &n);
    EXPECT_EQ(GetString(kept), "kept across ML code");
    EXPECT_EQ(GetInt(n), 5);
}

// ML code runs under its own profiling index, which survives a request;
// the runtime's own code runs under index 0.
TEST(RunML, KeepsTheProfilingIndexAroundEachEntry)
{
    TestHeap h;
    MLState* msp = h.msp;
    // ML code finds 3 in the reference, and C code finds 0 in it right afterwards: the index is
    // switched on entry and switched back on exit.
    EXPECT_EQ(GetInt(ApplyCode(msp, ml_deref, StaticValue(_ProfCurrent))), 3);
    EXPECT_EQ(_ProfCurrent.word, MkInt(0));
    MLValue arg = MkTuple(msp, {StaticValue(_ProfCurrent), MkInt(7)});
    EXPECT_EQ(GetInt(ApplyCode(msp, ml_set_ref_across_gc, arg)), 7);
    EXPECT_EQ(_ProfCurrent.word, MkInt(0));
}

}  // namespace
