// prim-support.hpp -- what the translations of the CFG_Prim operators
// share: operand counts, raw element types and alignments, address
// computations, the loads that two families make, descriptor words and
// raw stores.
//
// Every address is an inbounds getelementptr: over ML words from an
// object's address, over bytes for a byte offset, over the element type for
// an element index.  A raw access of `bits` is aligned to bits / 8 bytes, or
// to LLVM's default for its type below 8 bits; a whole ML word to
// Context::wordBytes.

#pragma once

#include <cstddef>
#include <vector>

#include "llvm/Support/Alignment.h"

#include "cfg-prim.hpp"

namespace llvm {
class ConstantInt;
class Type;
class Value;
}

namespace talvo::cfgcg {

class Context;

/// Stops translation unless the operator `op` has exactly n operands: an
/// operator reads its operands by position.
void expectOperands(const std::vector<llvm::Value*>& args, std::size_t n, const char* op);

/// The sized integer type for INT (of 1 to 64 bits, or translation stops),
/// the sized float type for any other kind.
llvm::Type* rawElemType(Context& cx, CFG_Prim::numkind kind, int bits, const char* op);
/// bits / 8 bytes from 8 bits on, none (the type's own) below; a size whose
/// byte count is not a power of two has no alignment and stops translation.
llvm::MaybeAlign rawAlign(int bits, const char* op);

llvm::Value* wordAddr(Context& cx, llvm::Value* obj, llvm::Value* index);
llvm::Value* byteAddr(Context& cx, llvm::Value* obj, llvm::Value* offset);
llvm::Value* elemAddr(Context& cx, llvm::Type* elem, llvm::Value* obj, llvm::Value* index);

/// SUBSCRIPT and PURE_SUBSCRIPT: the word of object args[0] at word index
/// args[1].
llvm::Value* loadSubscript(Context& cx, const std::vector<llvm::Value*>& args, const char* op);
/// RAW_SUBSCRIPT and PURE_RAW_SUBSCRIPT: the raw element of object args[0]
/// at element index args[1].
llvm::Value* loadRawSubscript(Context& cx, CFG_Prim::numkind kind, int bits,
                              const std::vector<llvm::Value*>& args, const char* op);

/// An allocation operator's descriptor as a word constant; a descriptor
/// outside 0 to 2^64 - 1 stops translation.
llvm::ConstantInt* descriptorWord(Context& cx, const asdl::integer& desc, const char* op);

/// Stores v into a raw field of `bits` at addr.  A store must cover its
/// field exactly, so v must have that many bits (an ML value: a word): a
/// wider one would write past the field.
void storeRaw(Context& cx, llvm::Value* v, llvm::Value* addr, int bits, const char* what);

/// x rem y of two floats of one type, exactly as fmod computes it, without
/// a call (FREM).
llvm::Value* exactRemainder(Context& cx, llvm::Value* x, llvm::Value* y);

} // namespace talvo::cfgcg
