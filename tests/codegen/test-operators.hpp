// test-operators.hpp -- operators of the tests' own for the statements and
// expressions that carry one, so that statement translation is tested
// without the CFG_Prim translation (whose stand-ins these tests link).
// Each takes its operands as the translation hands them and uses only the
// context.  They are never pickled: their tags are those of real
// constructors only so that the trees print.

#pragma once

#include <cstdint>
#include <vector>

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"

#include "context.hpp"

namespace talvo::cgtest {

/// Whether a0 and a1 are the same word.
class WordsEqual : public CFG_Prim::branch {
public:
    WordsEqual() : branch(CFG_Prim::PEQL::tag) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override
    {
        return cx->builder.CreateICmpEQ(cx->asInt(a.at(0)), cx->asInt(a.at(1)));
    }
};

/// A record of the operands with the descriptor, at the allocation pointer.
class Record : public CFG_Prim::alloc {
public:
    explicit Record(uint64_t desc) : alloc(CFG_Prim::RECORD::tag), desc(desc) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override
    {
        return cx->allocRecord(cx->builder.getInt64(desc), a);
    }
    uint64_t desc;
};

/// The word sum of a0 and a1, after which code goes on in a new block
/// named "ok", as after a trapping operator's overflow test.
class AddThenOk : public CFG_Prim::arith {
public:
    AddThenOk() : arith(CFG_Prim::ARITH::tag) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override
    {
        llvm::Value* sum = cx->createAdd(a.at(0), a.at(1));
        llvm::BasicBlock* ok = llvm::BasicBlock::Create(*cx, "ok", cx->curFn);
        cx->builder.CreateBr(ok);
        cx->builder.SetInsertPoint(ok);
        return sum;
    }
};

/// The word sum of a0 and a1.
class Add : public CFG_Prim::pure {
public:
    Add() : pure(CFG_Prim::PURE_ARITH::tag) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override
    {
        return cx->createAdd(a.at(0), a.at(1));
    }
};

/// The var register.
class GetVar : public CFG_Prim::looker {
public:
    GetVar() : looker(CFG_Prim::GET_VAR::tag) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>&) override
    {
        return cx->getMLReg(cfgcg::CMRegId::varPtr);
    }
};

/// Sets the var register to a0.
class SetVar : public CFG_Prim::setter {
public:
    SetVar() : setter(CFG_Prim::SET_VAR::tag) {}
    llvm::Value* codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a) override
    {
        cx->setMLReg(cfgcg::CMRegId::varPtr, a.at(0));
        return nullptr;
    }
};

} // namespace talvo::cgtest
