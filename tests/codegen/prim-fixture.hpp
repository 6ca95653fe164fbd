// prim-fixture.hpp -- a function to translate operators in: a standard
// function whose parameters are one value of each type that operators
// take, with helpers to run an operator's codegen on them and to read the
// addresses it computes.

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "llvm/IR/DataLayout.h"
#include "llvm/IR/Module.h"

#include "context-fixture.hpp"
#include "prim-codegen.hpp"

namespace talvo::cgtest {

class PrimTest : public ContextTest {
public:
    // The parameters' names.
    enum : LambdaVar::lvar { obj = 11, i64 = 12, i32 = 13, f64 = 14, f32 = 15, i8 = 16, i16 = 17, obj2 = 18 };

protected:
    PrimTest()
    {
        using cfgtest::makeParam;
        enter(cluster({fragWith(CFG::frag_kind::STANDARD_FUNCTION, 1,
                                {makeParam(obj, new CFG::PTRt()), makeParam(i64, new CFG::NUMt(64)),
                                 makeParam(i32, new CFG::NUMt(32)), makeParam(f64, new CFG::FLTt(64)),
                                 makeParam(f32, new CFG::FLTt(32)), makeParam(i8, new CFG::NUMt(8)),
                                 makeParam(i16, new CFG::NUMt(16)), makeParam(obj2, new CFG::PTRt())})}));
    }

    llvm::Value* v(LambdaVar::lvar name) const { return cx->varMap.at(name); }
    llvm::Value* reg(cfgcg::CMRegId id) const { return cx->regState[id]; }

    /// The operator's codegen on these operands.
    template <class Op, class... A>
    llvm::Value* gen(const std::vector<llvm::Value*>& operands, A... fields)
    {
        Op op(fields...);
        return op.codegen(cx.get(), operands);
    }

    /// The value an address is computed from by constant offsets, and the
    /// offset in bytes.
    std::pair<const llvm::Value*, int64_t> baseAndOffset(const llvm::Value* p) const
    {
        llvm::APInt offset(64, 0);
        const llvm::Value* base =
            p->stripAndAccumulateConstantOffsets(cx->module->getDataLayout(), offset, /*AllowNonInbounds=*/false);
        return {base, offset.getSExtValue()};
    }
    /// The byte offset of address p from address q, both computed from one
    /// value by constant offsets.
    int64_t offsetFrom(const llvm::Value* p, const llvm::Value* q) const
    {
        auto [pb, po] = baseAndOffset(p);
        auto [qb, qo] = baseAndOffset(q);
        EXPECT_EQ(pb, qb) << "the addresses have different bases";
        return po - qo;
    }

    /// The stores of the current block, in order.
    std::vector<llvm::StoreInst*> stores() const
    {
        std::vector<llvm::StoreInst*> s;
        for (llvm::Instruction& i : *cx->builder.GetInsertBlock()) {
            if (auto* st = llvm::dyn_cast<llvm::StoreInst>(&i)) {
                s.push_back(st);
            }
        }
        return s;
    }

    void finish()
    {
        returnToSelf();
        expectVerified();
    }
};

} // namespace talvo::cgtest
