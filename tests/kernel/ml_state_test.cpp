// The ML state, the runtime's static ML objects and the records that booting
// builds from them.
#include <gtest/gtest.h>

#include <string>

#include "asm-entries.h"
#include "c-globals.h"
#include "heap.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "timers.h"

namespace {

// Every test gets a newly allocated ML state and gives it back, so allocation starts at the base
// of a fresh heap each time.
class MLStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params_ = {0, -1, -1};
        msp_ = AllocMLState(true, &params_);
    }
    void TearDown() override { FreeMLState(msp_); }

    HeapParams params_;
    MLState* msp_ = nullptr;
};

TEST_F(MLStateTest, StartsWithUnitRegistersAndFreshCounters)
{
    // The fields are listed by address, so that a failure can report the byte offset of the
    // register that is wrong.
    const MLValue* regs[] = {&msp_->storePtr, &msp_->exnPtr, &msp_->varPtr, &msp_->linkReg,
                             &msp_->closureReg, &msp_->contReg, &msp_->calleeSave[0],
                             &msp_->calleeSave[1], &msp_->calleeSave[2], &msp_->argReg, &msp_->pc};
    for (const MLValue* r : regs)
        EXPECT_EQ(*r, MLUnit) << "field at offset " << (reinterpret_cast<const char*>(r) - reinterpret_cast<const char*>(msp_));
    EXPECT_EQ(msp_->allocPtr, msp_->heap->allocBase);
    EXPECT_LT(msp_->allocPtr, msp_->limitPtr);

    VProcState* vsp = msp_->vproc;
    // The state must be attached to the one global VProc. This is an assertion that stops the
    // test, because everything below reads through vsp.
    ASSERT_EQ(vsp, VProc);
    EXPECT_EQ(NumVProcs, 1);
    EXPECT_EQ(vsp->mlState, msp_);
    EXPECT_EQ(vsp->heap, msp_->heap);
    // The three flags are combined with OR, so the result is zero only if each of them is zero.
    EXPECT_EQ(vsp->inML | vsp->handlerPending | vsp->inSigHandler, 0u);
    EXPECT_EQ(vsp->totalSigsReceived + vsp->totalSigsHandled, 0u);
    for (const SigCounts& c : vsp->sigCounts)
        EXPECT_EQ(c.nReceived + c.nHandled, 0u);
    EXPECT_EQ(vsp->nextPendingSig, 1);
    EXPECT_EQ(vsp->gcSigThreshold, 1);
    EXPECT_EQ(vsp->gcSigState, 0);
    ASSERT_NE(vsp->gcTime, nullptr);
    ASSERT_NE(vsp->gcTime0, nullptr);
    EXPECT_EQ(vsp->gcTime->seconds, 0);
    EXPECT_EQ(vsp->gcTime->uSeconds, 0);
}

TEST_F(MLStateTest, InitMLStateEmptiesTheStoreList)
{
    // The register already holds unit after allocation, so it first gets another value; otherwise
    // the test would pass even if InitMLState did nothing.
    msp_->storePtr = PtrToML(msp_->allocPtr);
    InitMLState(msp_);
    EXPECT_EQ(msp_->storePtr, MLUnit);
}

TEST_F(MLStateTest, SaveCStateParksVariablesInOrder)
{
    // The three values differ in kind: a tagged integer, a constant and a pointer to a static
    // object, which points at the data field behind the descriptor.
    MLValue a = INT_CtoML(1), b = MLTrue, c = PtrToML(&_ML_string0.data);
    // The start must be noted before the save, which moves allocPtr past the new block.
    Word* start = msp_->allocPtr;
    SaveCState(msp_, &a, &b, &c, nullptr);
    // The block takes four words, one descriptor and three values. The saved pointer is start + 1,
    // since an ML pointer addresses the first field and not the descriptor.
    EXPECT_EQ(msp_->allocPtr, start + 4);
    EXPECT_EQ(msp_->calleeSave[0], PtrToML(start + 1));
    EXPECT_EQ(start[0], MakeDesc(3, TagArrayData));
    EXPECT_EQ(msp_->contReg, return_c);

    // The variables are cleared so that only values read back from the block can pass. They are
    // named in the order of the save, because the block holds values without names.
    a = b = c = 0;
    RestoreCState(msp_, &a, &b, &c);
    EXPECT_EQ(a, INT_CtoML(1));
    EXPECT_EQ(b, MLTrue);
    EXPECT_EQ(c, PtrToML(&_ML_string0.data));
}

TEST_F(MLStateTest, SaveCStateWithNoVariableStillHasADataWord)
{
    // The descriptor says length 0, yet two words are used. The extra word keeps start + 1 inside
    // this object; without it the pointer would land on whatever is allocated next.
    Word* start = msp_->allocPtr;
    // Some other value goes in first, to show that the save replaces the continuation register
    // even when there is nothing to park.
    msp_->contReg = INT_CtoML(5);
    SaveCState(msp_, nullptr);
    EXPECT_EQ(start[0], MakeDesc(0, TagArrayData));
    EXPECT_EQ(msp_->allocPtr, start + 2);
    EXPECT_EQ(msp_->calleeSave[0], PtrToML(start + 1));
    EXPECT_EQ(msp_->contReg, return_c);
    RestoreCState(msp_);  // stores nothing
}

// The record at v: its descriptor and fields.
void ExpectRecord(MLValue v, const std::vector<MLValue>& fields)
{
    // A wrong length leaves this helper before any field is read, so RecSel can't run past the
    // record. It ends only the helper, not the calling test.
    ASSERT_EQ(ObjDesc(v), MakeDesc(fields.size(), TagRecord));
    for (size_t i = 0; i < fields.size(); i++)
        EXPECT_EQ(RecSel(v, i), fields[i]) << "field " << i;
}

TEST_F(MLStateTest, AllocGlobalsBuildsRunVecCStructAndTheUnit)
{
    // The 28 words are two records of 12 fields and one of a single field, each with its
    // descriptor: 13 + 13 + 2.
    Word* start = msp_->allocPtr;
    AllocGlobals(msp_);
    EXPECT_EQ(msp_->allocPtr, start + 28);
    MLValue unit = RunTimeCompUnit;
    // The field count sits above the low seven bits of the descriptor: 1 gives 0x80 + 2 = 0x82,
    // and 12 gives 0x600 + 2 = 0x602.
    ASSERT_EQ(ObjDesc(unit), 0x82u);
    MLValue cStruct = RecSel(unit, 0);
    MLValue runVec = RecSel(cStruct, 0);
    EXPECT_EQ(ObjDesc(runVec), 0x602u);
    // Fields are found by position, so the order is part of the contract. Slots 8, 10 and 11 hold
    // unit and must stay in place to keep the later ones from shifting.
    ExpectRecord(runVec, {StaticValue(array_v), StaticValue(bind_cfun_v), StaticValue(callc_v),
                          StaticValue(create_b_v), StaticValue(create_r_v), StaticValue(create_s_v),
                          StaticValue(create_v_v), StaticValue(floor_v), MLUnit, StaticValue(scalb_v),
                          MLUnit, MLUnit});
    // Slot 0 links to the first record, so the unit reaches everything: unit, then CStruct, then
    // RunVec.
    ExpectRecord(cStruct, {runVec, StaticValue(_Div_id0), StaticValue(_Overflow_id0),
                           StaticValue(SysErr_id0), StaticValue(_ProfCurrent), MLUnit, MLUnit, MLUnit,
                           MLUnit, StaticValue(_PervStruct), StaticValue(_MLSignalHandler),
                           StaticValue(_ML_vector0)});
    // The global points into this test's heap, so it is reset before TearDown releases the state.
    RunTimeCompUnit = MLUnit;
}

TEST(StaticObjects, LookLikeHeapObjects)
{
    // A static closure has the descriptor of a one-field record, and that field is the address of
    // the code.
    EXPECT_EQ(array_v.desc, 0x82u);
    EXPECT_EQ(array_v.word, reinterpret_cast<MLValue>(&array_a));
    EXPECT_EQ(try_lock_v.word, reinterpret_cast<MLValue>(&unlock_a));
    EXPECT_EQ(unlock_v.word, reinterpret_cast<MLValue>(&unlock_a));
    EXPECT_EQ(handle_v.word, reinterpret_cast<MLValue>(&handle_a));
    EXPECT_EQ(return_c, reinterpret_cast<MLValue>(&return_a));
    EXPECT_EQ(sigh_return_c, reinterpret_cast<MLValue>(&sigh_return_a));

    EXPECT_EQ(_ProfCurrent.desc, DescRef);
    EXPECT_EQ(_ProfCurrent.word, INT_CtoML(0));
    EXPECT_EQ(_PervStruct.word, MLNil);
    EXPECT_EQ(_MLSignalHandler.word, MLUnit);

    struct Exn {
        const MLStaticWord& id;
        const char* name;
    } exns[] = {{_Div_id0, "Div"}, {_Overflow_id0, "Overflow"}, {SysErr_id0, "SysErr"}};
    // An exception identity is a reference cell whose word points to a string object, so the name
    // is reached in two steps: the cell, then the string header with its length and data.
    for (const Exn& e : exns) {
        EXPECT_EQ(e.id.desc, DescRef);
        MLValue s = e.id.word;
        EXPECT_EQ(ObjDesc(s), DescString);
        EXPECT_EQ(SeqLen(s), int64_t(strlen(e.name)));
        EXPECT_STREQ(StringChars(s), e.name);
        // The data has room for at least one zero byte after the characters: "Div" needs (3 + 8) /
        // 8 = 1 word, while "Overflow" with its 8 characters needs 2.
        EXPECT_EQ(GetDescLen(ObjDesc(SeqData(s))), (strlen(e.name) + 8) / 8);
    }
    EXPECT_EQ(_ML_string0.desc, DescString);
    EXPECT_EQ(SeqLen(StaticValue(_ML_string0)), 0);
    // Even the empty string has a data word, and it is zero, so its characters read as an empty C
    // string.
    EXPECT_EQ(*PtrOf(SeqData(StaticValue(_ML_string0))), 0u);
    EXPECT_EQ(_ML_vector0.desc, DescPolyVec);
    EXPECT_EQ(_ML_vector0.data, MLUnit);
    EXPECT_EQ(SeqLen(StaticValue(_ML_vector0)), 0);

    // The count is asserted first because the next lines index the array. A root is the address of
    // a variable, not its value, so a later assignment to the variable is seen through it.
    ASSERT_EQ(NumCRoots, 3);
    EXPECT_EQ(CRoots[0], &RunTimeCompUnit);
    EXPECT_EQ(CRoots[1], &_PervStruct.word);
    EXPECT_EQ(CRoots[2], &_MLSignalHandler.word);
}

TEST(RecordGlobals, RegistersTheRuntimeNames)
{
    // No ML state is needed here: the names stand for static objects and code, whose addresses are
    // fixed while the process runs.
    RecordGlobals();
    struct Name {
        const char* name;
        MLValue addr;
    } names[] = {
        {"nullptr", 0},
        {"handle", StaticValue(handle_v)},
        {"return", return_c},
        {"RunVec.array", StaticValue(array_v)},
        {"RunVec.bind_cfun", StaticValue(bind_cfun_v)},
        {"RunVec.callc", StaticValue(callc_v)},
        {"RunVec.create_b", StaticValue(create_b_v)},
        {"RunVec.create_r", StaticValue(create_r_v)},
        {"RunVec.create_s", StaticValue(create_s_v)},
        {"RunVec.create_v", StaticValue(create_v_v)},
        {"RunVec.floor", StaticValue(floor_v)},
        {"RunVec.logb", StaticValue(logb_v)},
        {"RunVec.scalb", StaticValue(scalb_v)},
        {"RunVec.try_lock", StaticValue(try_lock_v)},
        {"RunVec.unlock", StaticValue(unlock_v)},
        {"CStruct.DivId", StaticValue(_Div_id0)},
        {"CStruct.OverflowId", StaticValue(_Overflow_id0)},
        {"CStruct.SysErrId", StaticValue(SysErr_id0)},
        {"CStruct.PervStruct", StaticValue(_PervStruct)},
        {"CStruct.MLSignalHandler", StaticValue(_MLSignalHandler)},
        {"CStruct.vector0", StaticValue(_ML_vector0)},
        {"CStruct.profCurrent", StaticValue(_ProfCurrent)},
        {"CStruct.MLPollHandler", StaticValue(_MLPollHandler)},
        {"CStruct.pollEvent", StaticValue(_PollEvent0)},
        {"CStruct.pollFreq", StaticValue(_PollFreq0)},
        {"CStruct.activeProcs", StaticValue(_ActiveProcs0)},
        {"string0", StaticValue(_ML_string0)},
    };
    EXPECT_EQ(std::size(names), 27u);
    // Of these only return is code; the rest, static closures included,
    // are data.
    for (const Name& n : names) {
        // Each entry is checked in both directions, so two names sharing one address would show up
        // as well.
        EXPECT_EQ(ImportCSymbol(n.name), n.addr) << n.name;
        EXPECT_STREQ(AddrToCSymbol(n.addr), n.name);
        EXPECT_EQ(IsCodeCSymbol(n.addr), n.addr == return_c) << n.name;
    }
    // What a running signal handler holds comes after the fixed names.
    EXPECT_EQ(ImportCSymbol("sigh_return"), sigh_return_c);
    EXPECT_STREQ(AddrToCSymbol(sigh_return_c), "sigh_return");
    EXPECT_TRUE(IsCodeCSymbol(sigh_return_c));
    // The address of the function itself is registered here, so it is converted to an ML value
    // before comparing.
    const MLValue resume = reinterpret_cast<MLValue>(sigh_resume);
    EXPECT_EQ(ImportCSymbol("sigh_resume"), resume);
    EXPECT_STREQ(AddrToCSymbol(resume), "sigh_resume");
    EXPECT_TRUE(IsCodeCSymbol(resume));
}

}  // namespace
