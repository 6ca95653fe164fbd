// context-frame.cpp -- the ML frame and the machine registers.
//
// Generated code never keeps the stack pointer or the limit pointer in a
// temporary: every frame access reads rsp afresh, and every use of the limit
// reads R14 afresh, each through one call of llvm.read_register (the
// module's one declaration of it).  A read of rsp is as good as any other,
// since rsp never moves inside generated code; a read of R14 must be fresh
// because a signal handler may zero R14 between any two instructions, and a
// copy taken before would hide that from the next limit test and, copied
// back at the next call, undo it.

#include "context.hpp"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"

namespace talvo::cfgcg {

void Context::_initSPAccess()
{
    readRegisterFn = _getIntrinsic(llvm::Intrinsic::read_register, wordIntType);
    stackPointerMD = llvm::MDNode::get(*this, {llvm::MDString::get(*this, target->stackPointerName)});
    limitRegMD = llvm::MDNode::get(*this, {llvm::MDString::get(*this, target->limitRegName)});
}

namespace {

llvm::Value* readRegister(Context& cx, llvm::MDNode* reg)
{
    return cx.builder.CreateCall(cx.readRegisterFn, {llvm::MetadataAsValue::get(cx, reg)});
}

} // namespace

llvm::Value* Context::stkAddr(llvm::Type*, int offset)
{
    if (readRegisterFn == nullptr) {
        _initSPAccess();
    }
    llvm::Value* sp = readRegister(*this, stackPointerMD);
    return createIntToPtr(createAdd(sp, llvm::ConstantInt::get(wordIntType, offset, /*isSigned=*/true)));
}

llvm::Value* Context::_readLimitReg()
{
    if (readRegisterFn == nullptr) {
        _initSPAccess();
    }
    return createIntToPtr(readRegister(*this, limitRegMD));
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
