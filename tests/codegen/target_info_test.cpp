// The target row of x86_64, its look-up, and the register model built from
// it.

#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Type.h"

#include "cm-registers.hpp"
#include "codegen-test-support.hpp"
#include "mc-gen.hpp"
#include "target-info.hpp"

namespace {

using namespace talvo::cfgcg;

// The look-up compares whole names: a change of case, a dropped last character, a trailing space,
// the empty string and a hyphen for the underscore all give null. Results are compared by address,
// so the look-up has to hand out the row itself and not a copy of it.
TEST(TargetInfo, LookUpIsExact)
{
    EXPECT_EQ(TargetInfo::infoForTarget("x86_64"), &X86_64Info);
    for (const char* name : {"X86_64", "x86_6", "x86_64 ", "", "x86-64"}) {
        EXPECT_EQ(TargetInfo::infoForTarget(name), nullptr) << "'" << name << "'";
    }
    // The whole list is compared, so adding a target row means extending this line too.
    EXPECT_EQ(TargetInfo::targetNames(), std::vector<std::string>{"x86_64"});
    EXPECT_EQ(TargetInfo::native, &X86_64Info);
}

TEST(TargetInfo, LinuxTriple)
{
    // The parts are checked one by one as well as the string, because code that asks the triple
    // for its OS or environment gets the enumerators and not the text.
    const llvm::Triple t = X86_64Info.getTriple();
    EXPECT_EQ(t.getArch(), llvm::Triple::x86_64);
    EXPECT_EQ(t.getVendor(), llvm::Triple::UnknownVendor);
    EXPECT_EQ(t.getOS(), llvm::Triple::Linux);
    EXPECT_EQ(t.getEnvironment(), llvm::Triple::GNU);
    EXPECT_EQ(t.str(), "x86_64-unknown-linux-gnu");
    EXPECT_EQ(X86_64Info.archKind, llvm::Triple::x86_64);
}

// The row's data layout is the one the target machine makes, which is the
// one every module gets.
TEST(TargetInfo, DataLayoutIsTheTargetMachines)
{
    talvo::cgtest::initNativeTarget();
    MCGen gen(&X86_64Info);
    EXPECT_EQ(gen.machine()->createDataLayout().getStringRepresentation(),
              X86_64Info.dataLayoutString);
    EXPECT_EQ(gen.machine()->getTargetTriple().str(), "x86_64-unknown-linux-gnu");
    EXPECT_EQ(gen.machine()->getTargetCPU(), "generic");
}

TEST(TargetInfo, X86Numbers)
{
    const TargetInfo& t = X86_64Info;
    EXPECT_EQ(t.stackPointerName, "rsp");
    EXPECT_EQ(t.limitRegName, "r14");
    EXPECT_EQ(t.wordBytes, 8);
    EXPECT_EQ(t.wordBits, 64);
    EXPECT_EQ(t.calleeSaveCount, 3);
    EXPECT_TRUE(t.pcRelative);
    // The three zeros go with the registers that CMRegs keeps in hardware; 8224 and 8232 are the
    // frame offsets that the X86Model test expects for exnPtr and varPtr.
    EXPECT_EQ(t.memRegOffset, (std::array<int, 5>{0, 0, 0, 8224, 8232}));
    // The entry offsets carry on from the last register slot in steps of wordBytes: 8232 + 8 =
    // 8240, then 8248. Moving one slot means checking its neighbours.
    EXPECT_EQ(t.gcEntryOffset, 8240);
    EXPECT_EQ(t.overflowEntryOffset, 8248);
    EXPECT_EQ(t.heapSlopBytes, 8192);
}

TEST(CMRegs, X86Model)
{
    CMRegs regs(&X86_64Info);
    EXPECT_FALSE(regs.useBasePointer);
    ASSERT_EQ(regs.hwRegCount, 3);
    const CMRegId hw[] = {CMRegId::allocPtr, CMRegId::limitPtr, CMRegId::storePtr};
    // The position in hwRegs is also the argument index, so the order of hw matters and not just
    // its contents. The last check in the loop compares pointers: hwRegs and reg() must lead to
    // the same CMRegInfo.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(regs.hwRegs[i]->regId, hw[i]);
        EXPECT_EQ(regs.hwRegs[i]->argIndex, i);
        EXPECT_EQ(regs.hwRegs[i]->frameOffset, 0);
        EXPECT_EQ(regs.hwRegs[i], regs.reg(hw[i]));
    }
    // The entry after the last hardware register is null, so hwRegs has room for more than
    // hwRegCount entries.
    EXPECT_EQ(regs.hwRegs[3], nullptr);
    struct Resident {
        CMRegId id;
        int offset;
        const char* name;
    };
    // Registers that live in the frame have a negative argIndex, which marks them as not passed as
    // arguments, and are found by their offset instead.
    for (const Resident& r : {Resident{CMRegId::exnPtr, 8224, "exnPtr"}, Resident{CMRegId::varPtr, 8232, "varPtr"}}) {
        const CMRegInfo* info = regs.reg(r.id);
        EXPECT_EQ(info->regId, r.id);
        EXPECT_LT(info->argIndex, 0);
        EXPECT_EQ(info->frameOffset, r.offset);
        EXPECT_EQ(info->regName, r.name);
    }
    EXPECT_EQ(regs.reg(CMRegId::allocPtr)->regName, "allocPtr");
}

TEST(CMRegState, CopyFromKeepsTheBasePointer)
{
    llvm::LLVMContext llvm;
    llvm::Type* i64 = llvm::Type::getInt64Ty(llvm);
    CMRegs regs(&X86_64Info);
    CMRegState a(regs), b(regs);
    EXPECT_EQ(a.basePtrVal, nullptr);
    for (llvm::Value* v : a.regVals) {
        EXPECT_EQ(v, nullptr);
    }
    // The two base pointers differ, so copying one would show. LLVM keeps one ConstantInt for each
    // type and value in a context, which lets the checks below compare pointers.
    a.basePtrVal = llvm::ConstantInt::get(i64, 1);
    b.basePtrVal = llvm::ConstantInt::get(i64, 2);
    for (int i = 0; i < cmRegCount; ++i) {
        // Values from 10 up are distinct from each other and from both base pointers, so a
        // register copied to the wrong index fails the comparison.
        b.regVals[i] = llvm::ConstantInt::get(i64, 10 + i);
    }
    a.copyFrom(b);
    EXPECT_EQ(a.regVals, b.regVals);
    EXPECT_EQ(a.basePtrVal, llvm::ConstantInt::get(i64, 1));
}

} // namespace
