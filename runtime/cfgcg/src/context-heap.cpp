// context-heap.cpp -- allocation at the allocation pointer, calls of the
// collector entry, the shared overflow block and branch weights.
//
// The collector entry (saveregs) and the raise-Overflow entry are reached
// through their ML frame slots by notail calls in convention 21, with rsp at
// the frame base: the entries find the frame from rsp and take the call's
// return address as the ML program counter.

#include "context.hpp"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Metadata.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

llvm::Value* Context::allocRecord(llvm::Value* desc, const std::vector<llvm::Value*>& fields)
{
    const llvm::Align align(wordBytes);
    llvm::Value* ap = getMLReg(CMRegId::allocPtr);
    builder.CreateAlignedStore(desc, ap, align);
    auto word = [&](std::size_t i) {
        return builder.CreateInBoundsGEP(mlValueType, ap,
                                         llvm::ConstantInt::get(i32Type, static_cast<uint64_t>(i)));
    };
    for (std::size_t i = 1; i <= fields.size(); ++i) {
        builder.CreateAlignedStore(asPtr(fields[i - 1]), word(i), align);
    }
    llvm::Value* obj = asPtr(word(1));
    setMLReg(CMRegId::allocPtr, word(fields.size() + 1));
    return obj;
}

namespace {

// The slot holds the entry's address; with opaque pointers the load is
// already of the callee's type.
llvm::Value* loadEntry(Context& cx, int offset, const char* name)
{
    return cx.builder.CreateAlignedLoad(cx.mlValueType, cx.stkAddr(cx.mlValueType, offset),
                                        llvm::Align(cx.wordBytes), name);
}

} // namespace

void Context::callGC(const std::vector<llvm::Value*>& args, const std::vector<LambdaVar::lvar>& newRoots)
{
    const std::size_t hw = regInfo.hwRegCount;
    const std::size_t roots = target->calleeSaveCount + 4;
    if (args.size() != hw + roots) {
        codegenFatal("collector call with " + llvm::Twine(args.size() - std::min(args.size(), hw)) +
                     " roots; the collector takes " + llvm::Twine(roots));
    }
    if (newRoots.size() > roots) {
        codegenFatal("collector call binds " + llvm::Twine(newRoots.size()) +
                     " new roots; the collector returns " + llvm::Twine(roots));
    }

    llvm::Value* fn = loadEntry(*this, target->gcEntryOffset, "callGC");
    llvm::CallInst* r = builder.CreateCall(gcFnType, fn, args);
    r->setTailCallKind(llvm::CallInst::TCK_NoTail);
    r->setCallingConv(llvm::CallingConv::KVT);

    unsigned k = 0;
    for (int id = 0; id < cmRegCount; ++id) {
        if (regInfo.allRegs[id]->isHardware()) {
            setMLReg(CMRegId(id), builder.CreateExtractValue(r, k++));
        }
    }
    // Every root may have moved: a name bound before the collection would
    // keep the old address, so a unit that rebinds one is malformed.
    for (std::size_t j = 0; j < newRoots.size(); ++j) {
        llvm::Value* v = builder.CreateExtractValue(r, static_cast<unsigned>(hw + j));
        if (!bindVar(newRoots[j], v)) {
            codegenFatal("collector call rebinds variable " + llvm::Twine(newRoots[j]) +
                         ", bound before the collection");
        }
    }
}

llvm::BasicBlock* Context::getOverflowBB()
{
    llvm::BasicBlock* cur = builder.GetInsertBlock();
    const int hw = regInfo.hwRegCount;
    if (overflowBlock == nullptr) {
        overflowBlock = llvm::BasicBlock::Create(*this, "overflow", curFn);
        builder.SetInsertPoint(overflowBlock);
        for (int i = 0; i < hw; ++i) {
            overflowPhis.push_back(builder.CreatePHI(ptrType, 0));
        }
        llvm::Value* fn = loadEntry(*this, target->overflowEntryOffset, "raiseOverflow");
        // The limit is passed as R14 holds it now; its PHI node goes unused.
        std::vector<llvm::Value*> args(overflowPhis.begin(), overflowPhis.end());
        for (int i = 0; i < hw; ++i) {
            if (regInfo.hwRegs[i]->regId == CMRegId::limitPtr) {
                args[i] = _readLimitReg();
            }
        }
        llvm::CallInst* call = builder.CreateCall(overflowFnType, fn, args);
        call->setTailCallKind(llvm::CallInst::TCK_NoTail);
        call->setCallingConv(llvm::CallingConv::KVT);
        builder.CreateRetVoid();
        builder.SetInsertPoint(cur);
    }
    for (int i = 0; i < hw; ++i) {
        overflowPhis[i]->addIncoming(regState[regInfo.hwRegs[i]->regId], cur);
    }
    return overflowBlock;
}

llvm::MDNode* Context::overflowWeights()
{
    return branchProb(1);
}

llvm::MDNode* Context::branchProb(int p)
{
    auto weight = [this](int w) {
        return llvm::ConstantAsMetadata::get(llvm::ConstantInt::get(i32Type, w, /*isSigned=*/true));
    };
    return llvm::MDNode::get(*this, {llvm::MDString::get(*this, "branch_weights"), weight(p),
                                     weight(1000 - p)});
}

} // namespace talvo::cfgcg
