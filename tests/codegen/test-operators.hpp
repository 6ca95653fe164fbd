// test-operators.hpp -- operators of the tests' own for the statements and
// expressions that carry one, so that statement translation is tested
// without the CFG_Prim translation (whose stand-ins these tests link).
// Each takes its operands as the translation hands them and uses only the
// context.  They are never pickled: their tags are those of real
// constructors only so that the trees print.
//
// Like the generated operator classes, each has its vtable where its
// destructor is defined, in test-operator-types.cpp, which is built with
// RTTI as the CFG classes are: the generated destructors that delete these
// operators check their dynamic type in the sanitizer build (UBSan's vptr
// check).  Their codegen, which uses LLVM, is in test-operators.cpp, built
// without RTTI as LLVM is.

#pragma once

#include <cstdint>
#include <vector>

#include "cfg-prim.hpp"

namespace talvo::cgtest {

/// Whether a0 and a1 are the same word.
class WordsEqual : public CFG_Prim::branch {
public:
    WordsEqual();
    ~WordsEqual() override;
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override;
};

/// A record of the operands with the descriptor, at the allocation pointer.
class Record : public CFG_Prim::alloc {
public:
    explicit Record(uint64_t desc);
    ~Record() override;
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override;

    uint64_t desc;
};

/// The word sum of a0 and a1, after which code goes on in a new block
/// named "ok", as after a trapping operator's overflow test.
class AddThenOk : public CFG_Prim::arith {
public:
    AddThenOk();
    ~AddThenOk() override;
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override;
};

/// The word sum of a0 and a1.
class Add : public CFG_Prim::pure {
public:
    Add();
    ~Add() override;
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override;
};

/// Sets the var register to a0.
class SetVar : public CFG_Prim::setter {
public:
    SetVar();
    ~SetVar() override;
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override;
};

} // namespace talvo::cgtest
