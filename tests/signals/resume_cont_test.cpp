// The handler argument and the resume continuation: built from the ML
// state's registers, and loaded back into them.
#include <gtest/gtest.h>

#include <csignal>

#include "gc.h"
#include "heap-check.h"
#include "ml-values.h"
#include "signals.h"
#include "test-heap.h"

namespace {

constexpr MLValue ResumeCode = 0x7f0000003000;

// Distinct tagged values in every register that a continuation keeps.
void SetRegisters(MLState* msp, int64_t base)
{
    msp->argReg = MkInt(base + 1);
    msp->contReg = MkInt(base + 2);
    msp->closureReg = MkInt(base + 3);
    msp->linkReg = MkInt(base + 4);
    msp->pc = MkInt(base + 5);
    msp->exnPtr = MkInt(base + 6);
    for (int i = 0; i < 3; i++) msp->calleeSave[i] = MkInt(base + 7 + i);
}

std::vector<MLValue> Registers(const MLState* msp)
{
    return {msp->argReg, msp->contReg, msp->closureReg, msp->linkReg, msp->pc,
            msp->exnPtr, msp->calleeSave[0], msp->calleeSave[1], msp->calleeSave[2]};
}

TEST(ResumeCont, HoldsTheRegistersInOrder)
{
    TestHeap h;
    SetRegisters(h.msp, 100);
    MLValue k = MakeResumeCont(h.msp, ResumeCode);
    EXPECT_EQ(ObjDesc(k), 0x502u);
    std::vector<MLValue> fields = GetFields(k);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], ResumeCode);
    EXPECT_EQ(std::vector<MLValue>(fields.begin() + 1, fields.end()), Registers(h.msp));
}

TEST(ResumeCont, HandlerArgCarriesTheChosenSignal)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    vsp->sigCode = SIGINT;
    vsp->sigCount = 2;
    SetRegisters(h.msp, 0);
    MLValue arg = MakeHandlerArg(h.msp, ResumeCode);
    EXPECT_EQ(ObjDesc(arg), 0x182u);
    EXPECT_EQ(GetInt(RecSel(arg, 0)), SIGINT);
    EXPECT_EQ(GetInt(RecSel(arg, 1)), 2);
    MLValue k = RecSel(arg, 2);
    EXPECT_EQ(ObjDesc(k), 0x502u);
    EXPECT_EQ(RecSel(k, 0), ResumeCode);
    EXPECT_EQ(RecSel(k, 1), h.msp->argReg);
}

TEST(ResumeCont, LoadResumeStateRestoresTheInterruptedRegisters)
{
    TestHeap h;
    SetRegisters(h.msp, 100);
    std::vector<MLValue> interrupted = Registers(h.msp);
    MLValue k = MakeResumeCont(h.msp, ResumeCode);
    SetRegisters(h.msp, 500);  // what the handler left
    h.msp->closureReg = k;
    LoadResumeState(h.msp);
    EXPECT_EQ(Registers(h.msp), interrupted);
}

// The handler may have left the allocation pointer anywhere below the end
// of the allocation space; the resumed code gets a fresh one, and the
// heap values of its registers follow the collection.
TEST(ResumeCont, ResumedCodeGetsTheRoomOfACollection)
{
    TestHeap h;
    SetRegisters(h.msp, 0);
    h.msp->argReg = MkString(h.msp, "interrupted");
    MLValue k = MakeResumeCont(h.msp, ResumeCode);
    h.msp->closureReg = k;
    while (!NeedGC(h.msp, 0)) MkString(h.msp, std::string(1000, 'h'));
    LoadResumeState(h.msp);
    EXPECT_EQ(h.allocUsed(), 0u);
    EXPECT_EQ(GetString(h.msp->argReg), "interrupted");
    EXPECT_EQ(h.msp->pc, MkInt(5));
    EXPECT_EQ(CheckHeap(h.msp), "");
}

}  // namespace
