// emit-fixture.hpp -- a module of two clusters that reaches its read-only
// data and its second function PC-relatively, built with the context's
// operations as the module driver calls them.
//
//   entry1 (link 11, closure 12, cont 13, callee-saves 14-16, arg 17):
//       d := address of fn2 - link; jump to fn2 (13, 14, 15, 16, 17, d)
//   fn2 (cont 21, callee-saves 22-24, x 25, d 26):
//       throw {floor(untag(x) * 2.5), d} to cont
//
// Entered at its own address (the link register), entry1 finds d, the
// distance from the image's start to fn2, wherever the image lies; the
// factor 2.5 is a constant of the read-only part.

#pragma once

#include <vector>

#include "llvm/IR/Constants.h"

#include "context-fixture.hpp"

namespace talvo::cgtest {

class EmitTest : public ContextTest {
protected:
    static constexpr double scaleFactor = 2.5;

    void buildScaleModule()
    {
        using Kind = CFG::frag_kind;
        CFG::cluster* entry = cluster({frag(Kind::STANDARD_FUNCTION, 1, {11, 12, 13, 14, 15, 16, 17})});
        CFG::cluster* scale = cluster({frag(Kind::KNOWN_FUNCTION, 2, {21, 22, 23, 24, 25, 26})});
        initCluster(*cx, entry, true);
        initCluster(*cx, scale, false);

        beginClusterCode(*cx, entry);
        beginFragCode(*cx, entry, 0);
        llvm::Value* d = cx->createSub(cx->evalLabel(scale->function), cx->varMap.at(11));
        tailCall(*cx, scale->function, scale->function->getFunctionType(),
                 stdArgs(*cx, Kind::KNOWN_FUNCTION, {bound(13), bound(14), bound(15), bound(16), bound(17), tagged(d)}));

        beginClusterCode(*cx, scale);
        beginFragCode(*cx, scale, 0);
        llvm::Value* n = cx->createAShr(bound(25), cx->builder.getInt64(1));
        llvm::Value* y = cx->builder.CreateFPToSI(
            cx->builder.CreateFMul(cx->builder.CreateSIToFP(n, cx->floatTypes[1]),
                                   llvm::ConstantFP::get(cx->floatTypes[1], scaleFactor)),
            cx->i64Type);
        llvm::Value* pair = cx->allocRecord(cx->builder.getInt64(0x102), {tagged(y), bound(26)});
        llvm::Value* k = bound(21);
        llvm::FunctionType* contTy =
            cx->createFnTy(Kind::STANDARD_CONTINUATION, std::vector<llvm::Type*>(5, cx->mlValueType));
        tailCall(*cx, k, contTy,
                 stdArgs(*cx, Kind::STANDARD_CONTINUATION, {k, bound(22), bound(23), bound(24), pair}));
        expectVerified();
        cx->optimize();
    }

public:
    llvm::Value* bound(LambdaVar::lvar name) const { return cx->varMap.at(name); }
    /// 2v + 1, as an ML value.
    llvm::Value* tagged(llvm::Value* v)
    {
        return cx->asPtr(cx->createAdd(cx->createShl(v, cx->builder.getInt64(1)), cx->builder.getInt64(1)));
    }
};

} // namespace talvo::cgtest
