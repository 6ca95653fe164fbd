// context-frame.cpp -- the ML frame and the machine registers.
//
// Generated code never keeps the stack pointer or the limit pointer in a
// temporary: every frame access reads rsp afresh and every use of the limit
// reads R14 afresh, each through one call of an intrinsic declared once per
// module.  A read of rsp is as good as any other, since rsp never moves
// inside generated code, so it is llvm.read_register, which LLVM may
// combine.  A read of R14 must be fresh because a signal handler may zero
// R14 between any two instructions, and a copy taken before would hide that
// from the next limit test and, copied back at the next call, undo it; LLVM
// combines llvm.read_register calls with no store between them (GVN does,
// from a limit test into the collector call on its arm), so the limit is
// read with llvm.read_volatile_register, which it neither combines nor
// moves.  The one exception is the value a GOTO passes for the limit: the
// internal fragment's limit PHI is never read, so that value is a plain
// read, dropped with the PHI; a volatile read would stay behind in every
// block that jumps, an instruction with a side effect that keeps LLVM from
// folding those blocks.

#include "context.hpp"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"

namespace talvo::cfgcg {

void Context::_initSPAccess()
{
    readRegisterFn = _getIntrinsic(llvm::Intrinsic::read_register, wordIntType);
    readVolatileRegisterFn = _getIntrinsic(llvm::Intrinsic::read_volatile_register, wordIntType);
    stackPointerMD = llvm::MDNode::get(*this, {llvm::MDString::get(*this, target->stackPointerName)});
    limitRegMD = llvm::MDNode::get(*this, {llvm::MDString::get(*this, target->limitRegName)});
}

namespace {

llvm::Value* readRegister(Context& cx, llvm::Function* intrinsic, llvm::MDNode* reg)
{
    return cx.builder.CreateCall(intrinsic, {llvm::MetadataAsValue::get(cx, reg)});
}

} // namespace

llvm::Value* Context::stkAddr(llvm::Type*, int offset)
{
    if (readRegisterFn == nullptr) {
        _initSPAccess();
    }
    llvm::Value* sp = readRegister(*this, readRegisterFn, stackPointerMD);
    return createIntToPtr(createAdd(sp, llvm::ConstantInt::get(wordIntType, offset, /*isSigned=*/true)));
}

llvm::Value* Context::_readLimitReg(bool droppable)
{
    if (readRegisterFn == nullptr) {
        _initSPAccess();
    }
    return createIntToPtr(
        readRegister(*this, droppable ? readRegisterFn : readVolatileRegisterFn, limitRegMD));
}

llvm::Value* Context::_loadMemReg(CMRegId reg)
{
    const CMRegInfo* info = regInfo.reg(reg);
    return builder.CreateAlignedLoad(mlValueType, stkAddr(mlValueType, info->frameOffset),
                                     llvm::Align(wordBytes), info->regName);
}

void Context::_storeMemReg(CMRegId reg, llvm::Value* v)
{
    const CMRegInfo* info = regInfo.reg(reg);
    builder.CreateAlignedStore(v, stkAddr(mlValueType, info->frameOffset), llvm::Align(wordBytes));
}

// Hardware registers are told from frame residents by the register model,
// not by whether regState holds a value, so that a register read or set
// before its fragment's entry binds it never touches the frame.
llvm::Value* Context::getMLReg(CMRegId reg)
{
    if (!regInfo.reg(reg)->isHardware()) {
        return _loadMemReg(reg);
    }
    if (reg == CMRegId::limitPtr) {
        return _readLimitReg();
    }
    return regState[reg];
}

void Context::setMLReg(CMRegId reg, llvm::Value* v)
{
    if (regInfo.reg(reg)->isHardware()) {
        regState[reg] = v;
    } else {
        _storeMemReg(reg, v);
    }
}

} // namespace talvo::cfgcg
