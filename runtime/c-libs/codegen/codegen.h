// The "CodeGen" library: how ML code reaches the code generator.  Each
// ML-callable function unpacks its argument and calls a C entry of the
// code generator, which keeps the process's one code-generation context.
//
// This header names no LLVM type, so the library's table (codegen-lib)
// builds with the rest of the runtime; the sources that define these
// functions include the code generator's headers and are built as LLVM is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ml-base.h"

struct MLState;

namespace talvo::cfgcg {
class Context;
}

// The functions, in the order of the library's table.
MLValue _ml_CodeGen_generate(MLState* msp, MLValue arg);     // (string * Word8Vector.vector) -> (Word8Vector.vector * word)
MLValue _ml_CodeGen_listTargets(MLState* msp, MLValue arg);  // unit -> string list
MLValue _ml_CodeGen_setTarget(MLState* msp, MLValue arg);    // string option -> bool

// The code generator's C entries.
//
// llvm_codegen compiles the pickled unit of len bytes at pickle and
// returns the pair (code, the raw word 0): code is a byte vector over a new
// raw object that holds the loaded image followed by the code-object tag
// naming src (its first 2038 bytes: a tag counts its words in one byte).
// src may be the characters of an ML string: a collection that
// llvm_codegen starts updates it.
MLValue llvm_codegen(MLState* msp, const char* src, const uint8_t* pickle, size_t len);
// The names of the targets, in table order, as an ML list of strings.
MLValue llvm_listTargets(MLState* msp);
// Chooses the target named name (null: the machine's own) for the
// compilations that follow; ML false when it is in place, true when there
// is no such target or no context could be made for it.
MLValue llvm_setTarget(const char* name);

// The current context: null until the first llvm_codegen or llvm_setTarget
// makes one, replaced when llvm_setTarget chooses another target, never
// freed at exit.  Every compilation adds its module to it.
extern talvo::cfgcg::Context* gContext;
