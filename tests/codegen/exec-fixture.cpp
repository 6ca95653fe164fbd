// exec-fixture.cpp -- units compiled, loaded and run through the glue; the
// shorthands of exec-build.hpp that build more than one node.

#include "exec-fixture.hpp"

#include <stdexcept>

#include "exec-build.hpp"
#include "ml-state.h"
#include "ml-values.h"
#include "object-file.hpp"
#include "run-ml.h"

namespace talvo::cgtest {

// Turns a CFG unit into a running code object and builds the CFG nodes that need more than one
// constructor call. A load translates, verifies, optimises and compiles the unit, keeps the
// image's bytes in the fixture, then creates the heap and copies the image into it. The calls then
// apply closures over that copy through the fixture's one ML state, so a load must come first.
MLValue ExecTest::load(CFG::comp_unit* u, uint64_t allocSzB)
{
    if (heap != nullptr) {
        throw std::logic_error("one unit per test");
    }
    translate(u);
    EXPECT_FALSE(cx->verify()) << moduleText(*cx);
    cx->optimize();
    {
        // The object lives only to the end of this block, so the bytes and the read-only size are
        // taken out of it here.
        std::unique_ptr<cfgcg::ObjectFile> obj = cx->compile();
        image.assign(obj->data(), obj->data() + obj->size());
        readOnlyBytes = obj->memManager->roPart.used;
    }
    // The heap must exist before copyImage(), which reaches the ML state through it.
    heap = std::make_unique<TestHeap>(allocSzB);
    codeObjects = std::make_unique<CRootVar>();
    return copyImage();
}

MLValue ExecTest::load(std::vector<CFG::frag*> entryFrags, std::vector<CFG::cluster*> others, uint64_t allocSzB)
{
    return load(cfgtest::makeUnit("exec", cfgtest::makeCluster(std::move(entryFrags)), std::move(others)),
                allocSzB);
}

MLValue ExecTest::copyImage()
{
    MLValue code = MkCodeObject(msp(), image.data(), image.size(), "<exec unit>");
    // The new pair has the previous list as its tail, so code objects from earlier copies stay
    // reachable too.
    codeObjects->value = MkTuple(msp(), {code, codeObjects->value});
    return code;
}

MLValue ExecTest::call(MLValue code, MLValue arg)
{
    return ApplyMLFn(msp(), MkClosure(msp(), code), arg, false);
}

Caught ExecTest::callCatching(MLValue closure, MLValue arg)
{
    return ReadCaught(ApplyVia(msp(), ml_catch, closure, arg));
}

std::vector<MLValue> ExecTest::entryRecord(MLValue code)
{
    return GetFields(call(code, MLUnit));
}

namespace exec {

CFG::ty* typeOf(Param::Type t)
{
    switch (t) {
    case Param::Ptr: return new CFG::PTRt();
    case Param::Label: return new CFG::LABt();
    case Param::Tagged: return new CFG::TAGt();
    case Param::Int64: return new CFG::NUMt(64);
    case Param::Int32: return new CFG::NUMt(32);
    case Param::Float64: return new CFG::FLTt(64);
    }
    return nullptr;
}

CFG::frag* internal(lvar label, const std::vector<Param>& params, CFG::stm* body)
{
    std::vector<CFG::param*> ps;
    for (const Param& p : params) {
        ps.push_back(cfgtest::makeParam(p.name, typeOf(p.type)));
    }
    return cfgtest::makeFrag(CFG::frag_kind::INTERNAL_FRAGMENT, label, std::move(ps), body);
}

// New names run consecutively: live {44, 47} with firstNew 51 comes back as 51 and 52, so that
// range must be unused in the cluster.
CFG::stm* limitCheck(unsigned amount, const std::vector<lvar>& live, lvar firstNew, lvar join)
{
    std::vector<CFG::exp*> roots;
    std::vector<lvar> newRoots;
    std::vector<CFG::exp*> moved;
    std::vector<CFG::exp*> same;
    for (std::size_t i = 0; i < live.size(); ++i) {
        roots.push_back(v(live[i]));
        newRoots.push_back(firstNew + static_cast<lvar>(i));
        moved.push_back(v(firstNew + static_cast<lvar>(i)));
        same.push_back(v(live[i]));
    }
    // This only pads: two live values get five units, while more than seven would pass through
    // uncut. The units get no new names.
    while (roots.size() < 7) {
        roots.push_back(mlUnit());
    }
    auto* collect = new CFG::CALLGC(std::move(roots), std::move(newRoots), jump(join, std::move(moved)));
    return ifTest(new CFG_Prim::LIMIT(amount), {}, collect, jump(join, std::move(same)));
}

} // namespace exec
} // namespace talvo::cgtest
