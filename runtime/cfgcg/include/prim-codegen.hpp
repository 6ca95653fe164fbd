// prim-codegen.hpp -- what the translation of the CFG_Prim operators offers
// beside the operators' own codegen: the store-list entry of a boxed store,
// and the comparison predicates by operator value.
//
// The operators' codegen (declared with their classes) takes the carrier's
// operand values in order and emits at the builder's insertion point.  An
// alloc, arith, pure or looker operator gives its value, a branch operator
// an i1, a setter null.  ARITH leaves the insertion point at the end of a
// new block "ok"; every other operator leaves it where it was.  An
// operator given operands it cannot translate stops the process with a
// message naming the case (codegenFatal).

#pragma once

#include "llvm/IR/InstrTypes.h"

#include "cfg-prim.hpp"

namespace CFG_Prim {

/// Adds the store-list cell {addr, previous store-list pointer} at the
/// allocation pointer, makes it the newest cell and moves the allocation
/// pointer past its two words.  Emitted before every store of an ML value
/// into a mutable object, so that the next minor collection sees the slot
/// (the heap-limit test that covers the allocation counts these 16 bytes).
void recordStore(talvo::cfgcg::Context* cxt, llvm::Value* addr);

/// The integer predicate of cmpop c and a signedness: index
/// 2 * (c - 1) + (signed ? 0 : 1).
extern const llvm::CmpInst::Predicate ICmpMap[12];
/// The floating-point predicate of fcmpop f: index f - 1.
extern const llvm::CmpInst::Predicate FCmpMap[14];

} // namespace CFG_Prim
