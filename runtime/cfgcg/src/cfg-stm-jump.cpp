// cfg-stm-jump.cpp -- the statements that leave a path: standard calls
// (APPLY), throws to continuations (THROW) and jumps to internal fragments
// (GOTO).
//
// A call or throw is a tail call in convention 21 followed by a ret
// without a value; with guaranteed tail calls off, LLVM lowers it as a
// sibling call, a jump with every ML register in its argument register.
// Its arguments are the extra ones of the kind the callee is entered as,
// then the statement's own, each converted to its parameter's type where
// the two differ (only between integers and pointers).  A GOTO passes the
// same values to the target's entry PHI nodes instead and branches.
//
// An argument list that does not fit is a fatal error, not broken IR:
// a count other than the callee's or the target's, extra values whose
// types are not those of the callee's leading parameters (a THROW to a
// label whose function is not shaped as a continuation), an argument
// that no cast turns into its parameter's type, or more arguments than
// convention 21 has registers for (cfg-register-fit.cpp).

#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"

#include "cfg-codegen.hpp"
#include "cfg-gen.hpp"
#include "codegen-error.hpp"

namespace talvo::cfgcg {

namespace {

// vals holds the `extra` values of the kind; `given` values follow.
void checkCount(std::size_t extra, std::size_t given, std::size_t params, CFG::frag_kind kind,
                const llvm::Twine& what)
{
    if (extra + given != params) {
        codegenFatal(what + " passes " + llvm::Twine(given) + " arguments after the " +
                     llvm::Twine(extra) + " extra ones of kind " + kindName(kind) + "; it takes " +
                     llvm::Twine(params >= extra ? params - extra : 0));
    }
}

llvm::Value* fitValue(Context* cx, llvm::Value* v, llvm::Type* to, std::size_t index,
                      const llvm::Twine& what)
{
    llvm::Type* from = v->getType();
    if (from == to) {
        return v;
    }
    if (!Context::castable(from, to)) {
        codegenFatal(what + ": argument " + llvm::Twine(index) + " is " + typeName(from) +
                     ", which does not convert to its parameter's " + typeName(to));
    }
    return cx->castTy(from, to, v);
}

// APPLY and THROW: a label callee is the function of its cluster, called
// directly with that function's type; any other callee is a code address
// of the type that the statement's argument types give.  A THROW enters
// every callee as a continuation, a label included.
void genTransfer(Context* cx, CFG::exp* fn, const std::vector<CFG::exp*>& args,
                 const std::vector<CFG::ty*>& argTys, bool isThrow)
{
    const CFG::frag_kind standard =
        isThrow ? CFG::frag_kind::STANDARD_CONTINUATION : CFG::frag_kind::STANDARD_FUNCTION;
    const char* verb = isThrow ? "throw to " : "call of ";
    llvm::FunctionType* fnTy;
    llvm::Value* callee;
    CFG::frag_kind kind = standard;
    std::string what;
    if (fn->_tag == CFG::LABEL::tag) {
        CFG::cluster* c = clusterOf(cx, static_cast<CFG::LABEL*>(fn)->name);
        callee = c->function;
        fnTy = c->function->getFunctionType();
        if (!isThrow) {
            kind = c->frags[0]->kind;
        }
        what = verb + c->function->getName().str();
    } else {
        fnTy = cx->createFnTy(standard, CFG::genTypes(cx, argTys));
        callee = fn->codegen(cx);
        what = std::string(verb) + "a code address";
        if (!callee->getType()->isPointerTy()) {
            codegenFatal(what + " in " + whereName(cx) + ": the callee is " +
                         typeName(callee->getType()) + ", not an ML value");
        }
    }
    what += " in " + whereName(cx);
    std::vector<llvm::Value*> vals = CFG::SetupStdArgs(cx, fnTy, kind, args, what);
    // A label's function was checked when it was made.
    if (fn->_tag != CFG::LABEL::tag) {
        checkRegisterFit(*cx, fnTy, kind, what, "arguments");
    }
    llvm::CallInst* call = cx->builder.CreateCall(fnTy, callee, vals);
    call->setTailCallKind(llvm::CallInst::TCK_Tail);
    call->setCallingConv(llvm::CallingConv::KVT);
    cx->builder.CreateRetVoid();
}

} // namespace

CFG::stm* genApply(Context* cx, CFG::APPLY* s)
{
    genTransfer(cx, s->fn, s->args, s->argTys, false);
    return nullptr;
}

CFG::stm* genThrow(Context* cx, CFG::THROW* s)
{
    genTransfer(cx, s->fn, s->args, s->argTys, true);
    return nullptr;
}

// The target's PHI nodes take the values as incoming from the block that
// branches; the casts stand before the branch.
CFG::stm* genGoto(Context* cx, CFG::GOTO* s)
{
    auto it = cx->fragMap.find(s->label);
    if (it == cx->fragMap.end()) {
        codegenFatal("goto in " + whereName(cx) + ": label " + llvm::Twine(s->label) +
                     " names no fragment of the cluster");
    }
    CFG::frag* target = it->second;
    if (target->kind != CFG::frag_kind::INTERNAL_FRAGMENT) {
        codegenFatal("goto in " + whereName(cx) + ": fragment " + llvm::Twine(s->label) + " is of kind " +
                     kindName(target->kind) + "; a goto enters only fragments of kind INTERNAL_FRAGMENT");
    }
    const std::string what = "goto fragment " + std::to_string(s->label) + " in " + whereName(cx);
    std::vector<llvm::Value*> vals =
        cx->createArgs(CFG::frag_kind::INTERNAL_FRAGMENT, static_cast<int>(s->args.size()));
    const std::size_t extra = vals.size();
    checkCount(extra, s->args.size(), target->entryPhis.size(), CFG::frag_kind::INTERNAL_FRAGMENT, what);
    for (CFG::exp* e : s->args) {
        vals.push_back(e->codegen(cx));
    }
    llvm::BasicBlock* from = cx->builder.GetInsertBlock();
    for (std::size_t i = 0; i < vals.size(); ++i) {
        llvm::PHINode* phi = target->entryPhis[i];
        // The extra values have the PHI nodes' types: both are the same
        // cluster's INTERNAL_FRAGMENT layout.
        phi->addIncoming(i < extra ? vals[i] : fitValue(cx, vals[i], phi->getType(), i - extra, what), from);
    }
    cx->builder.CreateBr(target->body->block);
    return nullptr;
}

} // namespace talvo::cfgcg

std::vector<llvm::Value*> CFG::SetupStdArgs(talvo::cfgcg::Context* cxt, llvm::FunctionType* fnTy,
                                            CFG::frag_kind kind, const std::vector<CFG::exp*>& args,
                                            const llvm::Twine& callee)
{
    using namespace talvo::cfgcg;
    std::vector<llvm::Value*> vals = cxt->createArgs(kind, static_cast<int>(args.size()));
    const std::size_t k = vals.size();
    checkCount(k, args.size(), fnTy->getNumParams(), kind, callee);
    for (std::size_t i = 0; i < k; ++i) {
        if (vals[i]->getType() != fnTy->getParamType(static_cast<unsigned>(i))) {
            codegenFatal(callee + ": the extra arguments of kind " + kindName(kind) +
                         " do not fit the callee's type " + typeName(fnTy));
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        llvm::Type* param = fnTy->getParamType(static_cast<unsigned>(k + i));
        vals.push_back(fitValue(cxt, args[i]->codegen(cxt), param, i, callee));
    }
    return vals;
}
