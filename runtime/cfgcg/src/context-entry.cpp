// context-entry.cpp -- generated functions, the extra leading parameters
// and arguments of each fragment kind, and the binding of a fragment's
// entry values.
//
// Every function and every call in convention 21 starts with the extra
// values of its kind: the hardware machine registers in CMRegs::hwRegs
// order, a base pointer on a target without PC-relative addressing where
// the cluster asks for one, and for a continuation two placeholders in the
// positions of the link and closure registers, so that its own parameters
// start at the continuation register's position.

#include "context.hpp"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

llvm::Function* Context::newFunction(llvm::FunctionType* type, std::string_view name, bool isPublic)
{
    llvm::Function* fn = llvm::Function::Create(
        type, isPublic ? llvm::GlobalValue::ExternalLinkage : llvm::GlobalValue::PrivateLinkage,
        llvm::StringRef(name.data(), name.size()), module);
    fn->setCallingConv(llvm::CallingConv::KVT);
    fn->addFnAttr(llvm::Attribute::NoUnwind);
    // Calls of it go straight to it, never through a PLT or GOT.
    fn->setDSOLocal(true);
    return fn;
}

Context::arg_info Context::_getArgInfo(CFG::frag_kind kind) const
{
    const int hw = regInfo.hwRegCount;
    switch (kind) {
    case CFG::frag_kind::STANDARD_FUNCTION:
        return {hw, false, 0};
    case CFG::frag_kind::STANDARD_CONTINUATION:
        return {hw, false, 2};
    case CFG::frag_kind::KNOWN_FUNCTION:
    case CFG::frag_kind::INTERNAL_FRAGMENT:
        return {hw,
                regInfo.useBasePointer && curCluster != nullptr && curCluster->attrs->needsBasePtr,
                0};
    }
    codegenFatal("fragment kind " + llvm::Twine(static_cast<int>(kind)) + " is not one of 1 to 4");
}

void Context::_addExtraParamTys(std::vector<llvm::Type*>& tys, const arg_info& info) const
{
    tys.insert(tys.end(), info.numHWArgs, ptrType);
    if (info.basePtr) {
        tys.push_back(wordIntType);
    }
}

void Context::_addExtraArgs(std::vector<llvm::Value*>& args, const arg_info& info, bool toFragment)
{
    for (int i = 0; i < info.numHWArgs; ++i) {
        const CMRegId id = regInfo.hwRegs[i]->regId;
        args.push_back(id == CMRegId::limitPtr ? _readLimitReg(toFragment) : getMLReg(id));
    }
    if (info.basePtr) {
        args.push_back(regState.basePtrVal);
    }
}

std::vector<llvm::Type*> Context::createParamTys(CFG::frag_kind kind, int n) const
{
    const arg_info info = _getArgInfo(kind);
    std::vector<llvm::Type*> tys;
    tys.reserve(info.count() + n);
    _addExtraParamTys(tys, info);
    tys.insert(tys.end(), info.numPlaceholders, mlValueType);
    return tys;
}

llvm::FunctionType* Context::createFnTy(CFG::frag_kind kind, const std::vector<llvm::Type*>& tys) const
{
    std::vector<llvm::Type*> params = createParamTys(kind, static_cast<int>(tys.size()));
    params.insert(params.end(), tys.begin(), tys.end());
    return llvm::FunctionType::get(voidType, params, false);
}

std::vector<llvm::Value*> Context::createArgs(CFG::frag_kind kind, int n)
{
    const arg_info info = _getArgInfo(kind);
    std::vector<llvm::Value*> args;
    args.reserve(info.count() + n);
    _addExtraArgs(args, info, kind == CFG::frag_kind::INTERNAL_FRAGMENT);
    args.insert(args.end(), info.numPlaceholders, llvm::UndefValue::get(mlValueType));
    return args;
}

void Context::setupStdEntry(CFG::attrs* attrs, CFG::frag* frag)
{
    const arg_info info = _getArgInfo(frag->kind);
    const int h = regInfo.hwRegCount;
    auto arg = [this](int i) -> llvm::Value* { return curFn->getArg(i); };

    int d = 0;
    for (int r = 0; r < cmRegCount; ++r) {
        regState.regVals[r] = regInfo.allRegs[r]->isHardware() ? arg(d++) : nullptr;
    }

    // Where the base pointer comes from: a standard function's own code
    // address arrives in the link register, a continuation's in the
    // continuation register, a known function's as an explicit argument.
    if (regInfo.useBasePointer && attrs->needsBasePtr) {
        const int at = frag->kind == CFG::frag_kind::STANDARD_CONTINUATION ? h + 2 : h;
        regState.basePtrVal = createPtrToInt(arg(at));
    }

    // The parameters follow the placeholders and the explicit base pointer.
    for (std::size_t i = 0; i < frag->params.size(); ++i) {
        bindVar(frag->params[i]->name, arg(info.count() + static_cast<int>(i)));
    }
}

void Context::setupFragEntry(CFG::frag* frag, const std::vector<llvm::PHINode*>& phis)
{
    const arg_info info = _getArgInfo(CFG::frag_kind::INTERNAL_FRAGMENT);
    const int h = regInfo.hwRegCount;
    for (int i = 0; i < h; ++i) {
        regState[regInfo.hwRegs[i]->regId] = phis[i];
    }
    if (info.basePtr) {
        regState.basePtrVal = phis[h];
    }
    for (std::size_t i = 0; i < frag->params.size(); ++i) {
        bindVar(frag->params[i]->name, phis[static_cast<std::size_t>(info.count()) + i]);
    }
}

} // namespace talvo::cfgcg
