// cfg-stm-init.cpp -- the blocks of a statement tree, made before any code
// of its cluster.
//
// A statement that starts a block gets a new unnamed block at the end of
// the current function: a fragment's body, and each case of a SWITCH and
// arm of a BRANCH.  The statements of a chain go on in the block of the
// statement before them.  The blocks stand in pre-order: a statement's
// block before those of its cases or arms, the true arm before the false
// arm.  The first fragment's body block is thus the function's entry.

#include "llvm/IR/BasicBlock.h"

#include "cfg-gen.hpp"

namespace talvo::cfgcg {

namespace {

// The statement that goes on in s's block, or null when s ends its path;
// the statements that start blocks of their own are added to `arms`, last
// first.
CFG::stm* initStep(CFG::stm* s, std::vector<CFG::stm*>& arms)
{
    switch (s->_tag) {
    case CFG::LET::tag:
        return static_cast<CFG::LET*>(s)->next;
    case CFG::ALLOC::tag:
        return static_cast<CFG::ALLOC*>(s)->next;
    case CFG::ARITH::tag:
        return static_cast<CFG::ARITH*>(s)->next;
    case CFG::SETTER::tag:
        return static_cast<CFG::SETTER*>(s)->next;
    case CFG::CALLGC::tag:
        return static_cast<CFG::CALLGC*>(s)->next;
    case CFG::RCC::tag:
        return static_cast<CFG::RCC*>(s)->next;
    case CFG::SWITCH::tag: {
        const std::vector<CFG::stm*>& cases = static_cast<CFG::SWITCH*>(s)->cases;
        arms.insert(arms.end(), cases.rbegin(), cases.rend());
        return nullptr;
    }
    case CFG::BRANCH::tag: {
        auto* b = static_cast<CFG::BRANCH*>(s);
        arms.push_back(b->ifFalse);
        arms.push_back(b->ifTrue);
        return nullptr;
    }
    default:  // APPLY, THROW, GOTO
        return nullptr;
    }
}

} // namespace

void initStatements(Context* cx, CFG::stm* root, bool newBlock)
{
    std::vector<CFG::stm*> arms;
    CFG::stm* s = root;
    for (;;) {
        for (; s != nullptr; newBlock = false) {
            s->block = newBlock ? llvm::BasicBlock::Create(*cx, "", cx->curFn) : nullptr;
            s = initStep(s, arms);
        }
        if (arms.empty()) {
            return;
        }
        s = arms.back();
        arms.pop_back();
        newBlock = true;
    }
}

} // namespace talvo::cfgcg

// Every statement's init prepares the whole tree below it.
#define TALVO_STM_INIT(C)                                                  \
    void CFG::C::init(talvo::cfgcg::Context* cxt, bool newBlock)           \
    {                                                                      \
        talvo::cfgcg::initStatements(cxt, this, newBlock);                 \
    }
TALVO_STM_INIT(LET)
TALVO_STM_INIT(ALLOC)
TALVO_STM_INIT(APPLY)
TALVO_STM_INIT(THROW)
TALVO_STM_INIT(GOTO)
TALVO_STM_INIT(SWITCH)
TALVO_STM_INIT(BRANCH)
TALVO_STM_INIT(ARITH)
TALVO_STM_INIT(SETTER)
TALVO_STM_INIT(CALLGC)
TALVO_STM_INIT(RCC)
#undef TALVO_STM_INIT
