// context-fixture.hpp -- a context with one module, and clusters entered as
// the module driver enters them.

#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codegen-test-support.hpp"

namespace talvo::cgtest {

class ContextTest : public testing::Test {
protected:
    explicit ContextTest(const cfgcg::TargetInfo* target = cfgcg::TargetInfo::native)
        : cx(makeContext(target))
    {
        cx->beginModule("m", 4);
    }

    /// A cluster of these fragments, kept alive by the test.
    CFG::cluster* cluster(std::vector<CFG::frag*> frags, bool needsBasePtr = false)
    {
        clusters.emplace_back(cfgtest::makeCluster(std::move(frags), needsBasePtr));
        return clusters.back().get();
    }

    /// Makes the cluster's function and enters its first fragment.
    CFG::cluster* enter(CFG::cluster* c, bool isEntry = true)
    {
        initCluster(*cx, c, isEntry);
        beginClusterCode(*cx, c);
        beginFragCode(*cx, c, 0);
        return c;
    }

    llvm::Argument* arg(unsigned i) const { return cx->curFn->getArg(i); }

    /// Ends the current block with a tail call of the current function.
    void returnToSelf()
    {
        tailCall(*cx, cx->curFn, cx->curFn->getFunctionType(), sameArgs());
    }
    /// The current function's own parameters as arguments: a call that
    /// always fits its type.
    std::vector<llvm::Value*> sameArgs() const
    {
        std::vector<llvm::Value*> v;
        for (llvm::Argument& a : cx->curFn->args()) {
            v.push_back(&a);
        }
        return v;
    }

    void expectVerified() const
    {
        EXPECT_FALSE(cx->verify()) << moduleText(*cx);
    }

    ContextPtr cx;
    std::vector<std::unique_ptr<CFG::cluster>> clusters;
};

} // namespace talvo::cgtest
