// cfg-gen.hpp -- what the translation of the CFG classes shares between its
// files (not a public interface).
//
// Depth: a unit may nest as deep as its reader allows (maxReadNesting
// levels), in statement chains, in trees of splits and in expressions.
// None of that depth reaches the machine stack here: the virtual init and
// codegen of a statement run one loop over the whole tree below it
// (initStatements, genStatements), which follows `next` chains in place and
// keeps the arms of splits on a heap-allocated stack, and an expression's
// codegen evaluates its operands with a stack of its own (genExp).

#pragma once

#include <string>
#include <vector>

#include "llvm/ADT/Twine.h"

#include "cfg.hpp"
#include "context.hpp"

namespace talvo::cfgcg {

// ---- statements ----

/// init of a statement tree: a block for every statement that starts one
/// (the root when newBlock; each case and arm of a split), appended to the
/// current function in pre-order; the others' blocks are null.
void initStatements(Context* cx, CFG::stm* root, bool newBlock);
/// codegen of a statement tree, at the current insertion point.
void genStatements(Context* cx, CFG::stm* root);

/// The arms of the splits generated so far that wait for their code, each
/// with the machine-register values and the variable bindings at its
/// split.  The last one added is generated first.
class PendingArms {
public:
    explicit PendingArms(Context* cx) : _cx(cx) {}

    /// An arm that starts from the current register values and bindings.
    void add(CFG::stm* arm);
    bool empty() const { return _arms.empty(); }
    /// The next arm, with its register values restored, the bindings made
    /// since its split taken back and the insertion point at the end of
    /// its block.
    CFG::stm* resume();

private:
    struct Arm {
        CFG::stm* stm;
        CMRegState regs;
        std::size_t bindings;  ///< Context::bindingMark at the split
    };
    Context* _cx;
    std::vector<Arm> _arms;
};

// The statements' own code: each emits its statement and gives the one
// that goes on in the same block, or null when the statement ends its path
// (a split leaves its arms in `arms`).
CFG::stm* genLet(Context* cx, CFG::LET* s);
CFG::stm* genAlloc(Context* cx, CFG::ALLOC* s);
CFG::stm* genArith(Context* cx, CFG::ARITH* s);
CFG::stm* genSetter(Context* cx, CFG::SETTER* s);
CFG::stm* genCallGC(Context* cx, CFG::CALLGC* s);
CFG::stm* genRCC(Context* cx, CFG::RCC* s);
CFG::stm* genApply(Context* cx, CFG::APPLY* s);
CFG::stm* genThrow(Context* cx, CFG::THROW* s);
CFG::stm* genGoto(Context* cx, CFG::GOTO* s);
CFG::stm* genSwitch(Context* cx, CFG::SWITCH* s, PendingArms& arms);
CFG::stm* genBranch(Context* cx, CFG::BRANCH* s, PendingArms& arms);

// ---- expressions ----

/// The value of an expression with operands (LOOKER, PURE, SELECT).
llvm::Value* genExp(Context* cx, CFG::exp* e);
/// The values of the expressions, left to right.
std::vector<llvm::Value*> genExps(Context* cx, const std::vector<CFG::exp*>& es);

// ---- calling convention ----

/// Stops translation unless convention 21 passes every parameter of the
/// type, a function or a call of the kind, in a register; `what` names the
/// function or the call, `values` its "parameters" or "arguments".
void checkRegisterFit(const Context& cx, const llvm::FunctionType* type, CFG::frag_kind kind,
                      const llvm::Twine& what, const char* values);

// ---- names ----

/// The cluster registered under the label; a fatal error when there is
/// none.
CFG::cluster* clusterOf(Context* cx, LambdaVar::lvar label);
/// "STANDARD_FUNCTION" and so on, or the number outside the enumeration.
std::string kindName(CFG::frag_kind kind);
/// The current function's name, for messages.
std::string whereName(const Context* cx);

} // namespace talvo::cfgcg
