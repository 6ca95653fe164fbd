// cfg-stm-seq.cpp -- the statements that go on with `next`: bindings,
// allocation, trapping arithmetic, stores and collector calls.
//
// Names are bound in the fragment's variable map, insert-if-absent: a name
// bound already keeps its earlier value, and no value is cast to its
// declared type.  A binding holds on the statement's own path only: the
// walk takes back an arm's bindings before the next arm of its split
// (Context::bindVar, cfg-stm-walk.cpp).
//
// The declared type of a LET or ARITH name is translated as a fragment
// parameter's type is, only to be checked: a unit that declares a size no
// value has (a NUMt outside 1 to 64 bits) is refused wherever it declares
// it, with the message a parameter of that type gets.

#include "cfg-gen.hpp"
#include "codegen-error.hpp"
#include "operand-checks.hpp"

namespace talvo::cfgcg {

namespace {

void bindDeclared(Context* cx, const CFG::param* p, llvm::Value* v)
{
    p->type->codegen(cx);
    cx->bindVar(p->name, v);
}

} // namespace

CFG::stm* genLet(Context* cx, CFG::LET* s)
{
    bindDeclared(cx, s->var, s->rhs->codegen(cx));
    return s->next;
}

CFG::stm* genAlloc(Context* cx, CFG::ALLOC* s)
{
    cx->bindVar(s->result, s->oper->codegen(cx, genExps(cx, s->args)));
    return s->next;
}

// The operator may end the block and leave the insertion point in a new
// one (the "ok" block of an overflow test), where the chain goes on.
CFG::stm* genArith(Context* cx, CFG::ARITH* s)
{
    bindDeclared(cx, s->result, s->oper->codegen(cx, genExps(cx, s->args)));
    return s->next;
}

CFG::stm* genSetter(Context* cx, CFG::SETTER* s)
{
    s->oper->codegen(cx, genExps(cx, s->args));
    return s->next;
}

// The collector takes the hardware registers and exactly calleeSaveCount + 4
// roots (callGC refuses any other count) and gives them all back, moved;
// the registers and the new root names are bound to what it gives.
CFG::stm* genCallGC(Context* cx, CFG::CALLGC* s)
{
    std::vector<llvm::Value*> args =
        cx->createArgs(CFG::frag_kind::STANDARD_FUNCTION, static_cast<int>(s->roots.size()));
    for (std::size_t i = 0; i < s->roots.size(); ++i) {
        args.push_back(asPtrChecked(*cx, "collector call", "root " + llvm::Twine(i), s->roots[i]->codegen(cx)));
    }
    cx->callGC(args, s->newRoots);
    return s->next;
}

// A raw C call has no translation, so a unit that holds one is refused;
// init has still made the blocks of the statements after it.
CFG::stm* genRCC(Context* cx, CFG::RCC*)
{
    codegenFatal("raw C call (RCC) in " + whereName(cx) + ": raw C calls have no translation");
}

} // namespace talvo::cfgcg
