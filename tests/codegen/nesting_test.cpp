// Units as deep as the reader accepts translate on the default stack: a
// statement chain, a tree of splits and an expression nest, each
// maxReadNesting levels deep.  The translation runs on a thread with a
// stack of 512 KiB, about 50 bytes a level, which no translation that
// recursed once per level would fit in.  The pickles are written here byte
// by byte, since the tests' own writers recurse, and read on the main
// thread, since the reader does.

#include <pthread.h>

#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Instructions.h"

#include "cfg-read.hpp"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using talvo::cfgtest::readUnit;

class Nesting : public UnitTest {
protected:
    /// Translates the unit on a thread with a small stack.
    void translateDeep(CFG::comp_unit* u)
    {
        struct Job {
            Nesting* test;
            CFG::comp_unit* unit;
        } job{this, u};
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
        pthread_t thread;
        auto run = [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            j->test->translate(j->unit);
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        pthread_attr_destroy(&attr);
    }
};

constexpr int kBound = talvo::cfgcg::maxReadNesting;

// The unit "m" of one cluster of one STANDARD_FUNCTION, label 1, with one
// parameter, variable 5, of PTRt, whose body is `body`.  Unit, cluster,
// fragment and the parameter's type nest five readers deep; the body's
// statement is the fourth level.
std::string unitWithBody(const std::string& body)
{
    return std::string("\x01m", 2) + std::string("\x00\x01\x01\x01", 4)  // name; attrs
           + "\x01"                                                      // one fragment:
           + "\x01\x01" + std::string("\x01\x05\x02", 3)                 // kind, label, params
           + body + std::string("\x00", 1);                              // body; no more clusters
}

// THROW to variable 5 without arguments: the statement and the variable.
const std::string kThrow("\x04\x01\x05\x00\x00", 5);
// VAR 5.
const std::string kVar("\x01\x05", 2);

std::string repeated(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

TEST_F(Nesting, AStatementChainAtTheBound)
{
    // LET i stands at level 3 + i, its parameter's type at 5 + i, the
    // THROW after the last at 4 + n and its variable at 5 + n.
    const int n = kBound - 5;
    const std::string let = std::string("\x01", 1) + kVar + std::string("\x06\x02", 2);
    translateDeep(readUnit(unitWithBody(repeated(let, n) + kThrow)));
    expectVerified();
    llvm::Function& f = fn("entry1");
    EXPECT_EQ(f.size(), 1u);
    EXPECT_NE(tailCallOf(f.getEntryBlock()).getCalledOperand(), nullptr);
}

TEST_F(Nesting, ATreeOfSplitsAtTheBound)
{
    // SWITCH i (at 3 + i) on variable 5 has two cases, a THROW and the
    // next SWITCH; the last one's second case is a THROW too.
    const int n = kBound - 5;
    const std::string sw = std::string("\x06", 1) + kVar + std::string("\x02", 1) + kThrow;
    translateDeep(readUnit(unitWithBody(repeated(sw, n) + kThrow)));
    expectVerified();
    // per switch: its "impossible" block and a block per case; the first
    // case block is the body's
    EXPECT_EQ(fn("entry1").size(), static_cast<std::size_t>(3 * n + 1));
}

TEST_F(Nesting, AnExpressionNestAtTheBound)
{
    // LET (level 4) of SELECT 0 of SELECT 0 ... of variable 5: SELECT j
    // at 4 + j, the variable at 5 + m.
    const int m = kBound - 5;
    const std::string body = std::string("\x01", 1) + repeated(std::string("\x06\x00", 2), m) + kVar +
                             std::string("\x06\x02", 2) + kThrow;
    translateDeep(readUnit(unitWithBody(body)));
    expectVerified();
    int loads = 0;
    for (llvm::Instruction& i : fn("entry1").getEntryBlock()) {
        loads += llvm::isa<llvm::LoadInst>(i) ? 1 : 0;
    }
    EXPECT_EQ(loads, m);
}

} // namespace
