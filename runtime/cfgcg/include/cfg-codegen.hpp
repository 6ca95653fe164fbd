// cfg-codegen.hpp -- the free functions of the CFG translation; the rest of
// it is the init and codegen operations that the CFG classes declare.

#pragma once

#include <vector>

#include "llvm/ADT/Twine.h"

#include "cfg.hpp"

namespace llvm {
class FunctionType;
class Type;
class Value;
}

namespace CFG {

/// The LLVM types of the CFG types, in order.
std::vector<llvm::Type*> genTypes(talvo::cfgcg::Context* cxt, const std::vector<CFG::ty*>& tys);

/// The arguments of a standard call of a function of type fnTy entered as
/// a fragment of kind `kind`: the kind's extra arguments, then the value of
/// each of args, converted to its parameter's type where the two differ.
/// An argument list that does not fit the type is a fatal error; `callee`
/// names the call in its message.
std::vector<llvm::Value*> SetupStdArgs(talvo::cfgcg::Context* cxt, llvm::FunctionType* fnTy,
                                       CFG::frag_kind kind, const std::vector<CFG::exp*>& args,
                                       const llvm::Twine& callee = "a standard call");

} // namespace CFG
