// unit-fixture.hpp -- whole units translated by the module driver, and
// what tests look for in the module it makes.

#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

#include "cfg-build.hpp"
#include "cfg-shapes.hpp"
#include "codegen-test-support.hpp"

namespace talvo::cgtest {

class UnitTest : public testing::Test {
protected:
    UnitTest() : cx(makeContext()) {}

    /// Translates the unit, which the test keeps, into a new module.
    void translate(CFG::comp_unit* u)
    {
        unit.reset(u);
        unit->codegen(cx.get());
    }
    /// A unit of one cluster, the entry, of these fragments.
    void translate(std::vector<CFG::frag*> frags, std::vector<CFG::cluster*> others = {})
    {
        translate(cfgtest::makeUnit("m", cfgtest::makeCluster(std::move(frags)), std::move(others)));
    }

    llvm::Function& fn(const std::string& name) const
    {
        llvm::Function* f = cx->module->getFunction(name);
        if (f == nullptr) {
            ADD_FAILURE() << "no function " << name << " in\n" << moduleText(*cx);
            throw std::runtime_error("no function " + name);
        }
        return *f;
    }
    /// The tail call that ends the block.
    static llvm::CallInst& tailCallOf(llvm::BasicBlock& b)
    {
        auto* ret = llvm::cast<llvm::ReturnInst>(b.getTerminator());
        return *llvm::cast<llvm::CallInst>(ret->getPrevNode());
    }
    /// The value bound to the name in the fragment translated last.
    llvm::Value* bound(LambdaVar::lvar name) const { return cx->varMap.at(name); }

    void expectVerified() const { EXPECT_FALSE(cx->verify()) << moduleText(*cx); }

    ContextPtr cx;
    std::unique_ptr<CFG::comp_unit> unit;  // after cx: deleted first
};

} // namespace talvo::cgtest
