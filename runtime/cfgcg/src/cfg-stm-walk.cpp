// cfg-stm-walk.cpp -- the code of a statement tree, in one loop.
//
// A chain is followed in place: each statement emits its code at the
// current insertion point and names the one after it.  A split (SWITCH,
// BRANCH) ends its block and leaves its arms pending, each with a copy of
// the machine-register values at the split and a mark of the variable
// bindings there, so that every path starts from the values and the names
// that hold where it leaves the split and no arm sees what another arm
// allocated, stored or bound: a value bound in one arm does not dominate
// its sibling, and a name bound there is unbound in the sibling.  The
// paths are never joined: every arm ends in a terminator of its own (a
// tail call and ret, a branch to an internal fragment whose PHI nodes take
// the registers, or a further split).  The arms are generated in the order
// of a recursive walk: the whole of an arm, its own splits included, before
// the next arm of the same split, so the bindings to take back when the
// walk moves to the next arm are the newest ones, those made since the
// split's mark (an undo log, Context::unbindTo): each binding is made and
// taken back once, however wide or deep the tree.

#include "llvm/IR/BasicBlock.h"
#include "llvm/Support/ErrorHandling.h"

#include "cfg-gen.hpp"

namespace talvo::cfgcg {

void PendingArms::add(CFG::stm* arm)
{
    _arms.push_back({arm, CMRegState(_cx->regInfo), _cx->bindingMark()});
    _arms.back().regs.copyFrom(_cx->regState);
}

CFG::stm* PendingArms::resume()
{
    Arm& a = _arms.back();
    CFG::stm* s = a.stm;
    _cx->regState.copyFrom(a.regs);
    _cx->unbindTo(a.bindings);
    _arms.pop_back();
    _cx->builder.SetInsertPoint(s->block);
    return s;
}

namespace {

CFG::stm* genStep(Context* cx, CFG::stm* s, PendingArms& arms)
{
    switch (s->_tag) {
    case CFG::LET::tag:
        return genLet(cx, static_cast<CFG::LET*>(s));
    case CFG::ALLOC::tag:
        return genAlloc(cx, static_cast<CFG::ALLOC*>(s));
    case CFG::APPLY::tag:
        return genApply(cx, static_cast<CFG::APPLY*>(s));
    case CFG::THROW::tag:
        return genThrow(cx, static_cast<CFG::THROW*>(s));
    case CFG::GOTO::tag:
        return genGoto(cx, static_cast<CFG::GOTO*>(s));
    case CFG::SWITCH::tag:
        return genSwitch(cx, static_cast<CFG::SWITCH*>(s), arms);
    case CFG::BRANCH::tag:
        return genBranch(cx, static_cast<CFG::BRANCH*>(s), arms);
    case CFG::ARITH::tag:
        return genArith(cx, static_cast<CFG::ARITH*>(s));
    case CFG::SETTER::tag:
        return genSetter(cx, static_cast<CFG::SETTER*>(s));
    case CFG::CALLGC::tag:
        return genCallGC(cx, static_cast<CFG::CALLGC*>(s));
    case CFG::RCC::tag:
        return genRCC(cx, static_cast<CFG::RCC*>(s));
    }
    llvm_unreachable("a statement's tag is one of its constructors'");
}

} // namespace

void genStatements(Context* cx, CFG::stm* root)
{
    PendingArms arms(cx);
    CFG::stm* s = root;
    for (;;) {
        while (s != nullptr) {
            s = genStep(cx, s, arms);
        }
        if (arms.empty()) {
            return;
        }
        s = arms.resume();
    }
}

} // namespace talvo::cfgcg

// Every statement's codegen emits the whole tree below it.
#define TALVO_STM_CODEGEN(C)                                               \
    void CFG::C::codegen(talvo::cfgcg::Context* cxt)                       \
    {                                                                      \
        talvo::cfgcg::genStatements(cxt, this);                            \
    }
TALVO_STM_CODEGEN(LET)
TALVO_STM_CODEGEN(ALLOC)
TALVO_STM_CODEGEN(APPLY)
TALVO_STM_CODEGEN(THROW)
TALVO_STM_CODEGEN(GOTO)
TALVO_STM_CODEGEN(SWITCH)
TALVO_STM_CODEGEN(BRANCH)
TALVO_STM_CODEGEN(ARITH)
TALVO_STM_CODEGEN(SETTER)
TALVO_STM_CODEGEN(CALLGC)
TALVO_STM_CODEGEN(RCC)
#undef TALVO_STM_CODEGEN
