// cfg-exp.cpp -- expressions: variables, labels, literals, loads, pure
// operations and record fields.
//
// An expression with operands generates them left to right before its own
// code.  It does so with a stack of its own (genExp), not by recursion, so
// that an expression nested as deep as the reader allows needs no more
// machine stack than a flat one.

#include <span>

#include "llvm/ADT/APInt.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Metadata.h"
#include "llvm/Support/ErrorHandling.h"

#include "cfg-gen.hpp"
#include "codegen-error.hpp"
#include "operand-checks.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {

namespace {

// The operands of an expression; none for VAR, LABEL and NUM.
std::span<CFG::exp* const> operands(CFG::exp* e)
{
    switch (e->_tag) {
    case CFG::LOOKER::tag:
        return static_cast<CFG::LOOKER*>(e)->args;
    case CFG::PURE::tag:
        return static_cast<CFG::PURE*>(e)->args;
    case CFG::SELECT::tag:
        return {&static_cast<CFG::SELECT*>(e)->arg, 1};
    default:
        return {};
    }
}

bool isLeaf(const CFG::exp* e)
{
    return e->_tag == CFG::VAR::tag || e->_tag == CFG::LABEL::tag || e->_tag == CFG::NUM::tag;
}

// Word `index` of the record at base.  A record's fields never change
// after it is made, so the load may be moved and merged freely.
llvm::Value* selectWord(Context* cx, int index, llvm::Value* record)
{
    llvm::Value* base = asPtrChecked(*cx, "SELECT", "operand 0", record);
    llvm::Value* addr = cx->builder.CreateInBoundsGEP(cx->mlValueType, base, cx->builder.getInt32(index));
    llvm::LoadInst* load = cx->builder.CreateLoad(cx->mlValueType, addr);
    load->setMetadata(llvm::LLVMContext::MD_invariant_load, llvm::MDNode::get(*cx, {}));
    return load;
}

// The code of an expression whose operands have these values.
llvm::Value* finish(Context* cx, CFG::exp* e, const std::vector<llvm::Value*>& vals)
{
    switch (e->_tag) {
    case CFG::LOOKER::tag:
        return static_cast<CFG::LOOKER*>(e)->oper->codegen(cx, vals);
    case CFG::PURE::tag:
        return static_cast<CFG::PURE*>(e)->oper->codegen(cx, vals);
    case CFG::SELECT::tag:
        return selectWord(cx, static_cast<CFG::SELECT*>(e)->index, vals[0]);
    }
    llvm_unreachable("only expressions with operands are finished");
}

} // namespace

llvm::Value* genExp(Context* cx, CFG::exp* e)
{
    // Each frame is an expression whose operands are being generated.
    struct Frame {
        CFG::exp* e;
        std::size_t next;
        std::vector<llvm::Value*> vals;
    };
    std::vector<Frame> frames;
    frames.push_back({e, 0, {}});
    for (;;) {
        Frame& f = frames.back();
        std::span<CFG::exp* const> ops = operands(f.e);
        if (f.next < ops.size()) {
            CFG::exp* op = ops[f.next++];
            if (isLeaf(op)) {
                f.vals.push_back(op->codegen(cx));
            } else {
                frames.push_back({op, 0, {}});
            }
            continue;
        }
        llvm::Value* v = finish(cx, f.e, f.vals);
        frames.pop_back();
        if (frames.empty()) {
            return v;
        }
        frames.back().vals.push_back(v);
    }
}

std::vector<llvm::Value*> genExps(Context* cx, const std::vector<CFG::exp*>& es)
{
    std::vector<llvm::Value*> vals;
    vals.reserve(es.size());
    for (CFG::exp* e : es) {
        vals.push_back(e->codegen(cx));
    }
    return vals;
}

} // namespace talvo::cfgcg

using talvo::cfgcg::Context;
using talvo::cfgcg::codegenFatal;

llvm::Value* CFG::VAR::codegen(Context* cxt)
{
    auto it = cxt->varMap.find(name);
    if (it == cxt->varMap.end()) {
        codegenFatal("variable " + llvm::Twine(name) + " is not bound where " +
                     talvo::cfgcg::whereName(cxt) + " uses it");
    }
    return it->second;
}

llvm::Value* CFG::LABEL::codegen(Context* cxt)
{
    return cxt->evalLabel(talvo::cfgcg::clusterOf(cxt, name)->function);
}

// A negative literal is taken as a signed 64-bit value, any other as an
// unsigned one; the constant keeps the low bits that its type holds.
llvm::Value* CFG::NUM::codegen(Context* cxt)
{
    const bool isSigned = value.isNegative();
    uint64_t bits = 0;
    bool outside;
    if (isSigned) {
        int64_t n = 0;
        outside = value.toInt64(n);
        bits = static_cast<uint64_t>(n);
    } else {
        outside = value.toUInt64(bits);
    }
    if (outside) {
        codegenFatal("integer literal " + value.toString() + " in " + talvo::cfgcg::whereName(cxt) +
                     " is outside the 64-bit range");
    }
    llvm::IntegerType* type = talvo::cfgcg::checkedIntType(
        *cxt, "integer literal of " + llvm::Twine(size) + " bits in " + talvo::cfgcg::whereName(cxt), size);
    return llvm::ConstantInt::get(type, llvm::APInt(64, bits, isSigned).trunc(type->getBitWidth()));
}

llvm::Value* CFG::LOOKER::codegen(Context* cxt)
{
    return talvo::cfgcg::genExp(cxt, this);
}

llvm::Value* CFG::PURE::codegen(Context* cxt)
{
    return talvo::cfgcg::genExp(cxt, this);
}

llvm::Value* CFG::SELECT::codegen(Context* cxt)
{
    return talvo::cfgcg::genExp(cxt, this);
}
