// In machine code, every APPLY and THROW is a jump: a call would push a
// return address below the ML frame, and the callee, which addresses the
// frame from rsp, would find its slots eight bytes off.

#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;
using Kind = CFG::frag_kind;

using TailCalls = UnitTest;

TEST_F(TailCalls, CallsAndThrowsAreJumps)
{
    const StdNames n = stdNames(11);
    const StdNames k = stdNames(31);
    auto fiveOf = [](const StdNames& s) -> std::vector<CFG::exp*> {
        return {var(s.cont), var(s.calleeSaves[0]), var(s.calleeSaves[1]), var(s.calleeSaves[2]), var(s.arg)};
    };
    auto knownArgs = [&] {
        std::array<CFG::exp*, 7> a = stdVars(n);
        return std::vector<CFG::exp*>(a.begin(), a.end());
    };
    // entry1 transfers in each of five ways, by its argument
    CFG::stm* body = new CFG::SWITCH(
        var(n.arg), {
                        stdCall(new CFG::LABEL(2), stdVars(n)),                       // a function's label
                        stdCall(new CFG::SELECT(0, var(n.closure)), stdVars(n)),      // a code address
                        stdReturn(n, var(n.arg)),                                     // the continuation
                        new CFG::THROW(new CFG::LABEL(3), fiveOf(n), {}),             // a continuation's label
                        new CFG::APPLY(new CFG::LABEL(4), knownArgs(), {}),           // a known function
                    });
    std::vector<CFG::param*> knownParams = stdFunctionParams(k);
    translate({stdFunction(1, n, body)},
              {makeCluster({stdFunction(2, k, stdReturn(k, var(k.closure)))}),
               makeCluster({stdContinuation(3, k, stdReturn(k, var(k.arg)))}),
               makeCluster({makeFrag(Kind::KNOWN_FUNCTION, 4, std::move(knownParams),
                                     stdCall(new CFG::LABEL(1), stdVars(k)))})});
    expectVerified();

    Outcome llc = llcAssembly(*cx);
    ASSERT_EQ(llc.status, 0) << llc.err;

    const std::regex instruction("^\\s+([a-z][a-z0-9]*)\\b");
    const std::regex beginFunction("# -- Begin function (\\S+)");
    std::istringstream lines(llc.out);
    int functions = 0;
    int jumps = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, beginFunction)) {
            ++functions;
            continue;
        }
        if (!std::regex_search(line, m, instruction)) {
            continue;
        }
        const std::string op = m[1];
        EXPECT_NE(op.rfind("call", 0), 0u) << line << "\n" << llc.out;
        EXPECT_NE(op.rfind("ret", 0), 0u) << line << "\n" << llc.out;
        if (line.find("# TAILCALL") != std::string::npos) {
            EXPECT_EQ(op.rfind("jmp", 0), 0u) << line;
            ++jumps;
        }
    }
    EXPECT_EQ(functions, 4) << llc.out;
    // five transfers in entry1 and one in each other function
    EXPECT_EQ(jumps, 8) << llc.out;
}

} // namespace
