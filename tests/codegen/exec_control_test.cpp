// Control flow of generated code run through the glue: a loop of internal
// fragments whose PHI nodes carry values of four types, against the same
// loop in C++, and switches of no, one and many cases, the last a jump
// table in the read-only part that must work wherever the image is copied.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "ml-base.h"
#include "ml-values.h"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;

using ExecControl = ExecTest;

// The Collatz walk from x: its steps, its highest value and the sum of the
// values it leaves, as doubles.
struct Walk {
    uint32_t steps;
    int64_t peak;
    double sum;
};

Walk collatz(int64_t x)
{
    Walk w = {0, x, 0.0};
    while (x > 1) {
        w.sum += static_cast<double>(x);
        x = x % 2 == 0 ? x / 2 : 3 * x + 1;
        w.peak = x > w.peak ? x : w.peak;
        w.steps++;
    }
    return w;
}

CFG::exp* toDouble(CFG::exp* e)
{
    return new CFG::PURE(new CFG_Prim::INT_TO_FLOAT(64, 64), {e});
}

CFG::exp* plus1(lvar steps)
{
    return pureOp(pureop::ADD, v(steps), num(1, 32), 32);
}

CFG::exp* plusDouble(lvar sum, lvar x)
{
    return pureOp(pureop::FADD, v(sum), toDouble(v(x)));
}

// The walk in three fragments: the entry jumps to the loop's head 2 with
// (x, 0, x, 0.0); the head ends the walk with a raw record of its steps
// (32 bits), peak and sum, or halves an even x and jumps back, or passes
// an odd x to fragment 3, which steps to 3x + 1 and jumps back with the
// peak raised or kept.  The head has four incoming edges.
TEST_F(ExecControl, AGotoLoopCarriesItsValuesThroughPhiNodes)
{
    using namespace CFG_Prim;
    const StdNames n = stdNames(11);
    auto regs = [](lvar cont) {
        return std::vector<CFG::exp*>{v(cont), v(cont + 1), v(cont + 2), v(cont + 3)};
    };
    auto with = [](std::vector<CFG::exp*> a, std::vector<CFG::exp*> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto loopParams = [](lvar first) {
        return std::vector<Param>{{first, Param::Label},      {first + 1, Param::Ptr},   {first + 2, Param::Ptr},
                                  {first + 3, Param::Ptr},    {first + 4, Param::Int64}, {first + 5, Param::Int32},
                                  {first + 6, Param::Int64},  {first + 7, Param::Float64}};
    };

    CFG::stm* entry = let(pureOp(pureop::ASHR, v(n.arg), num(1)), 18, new CFG::NUMt(64),
                          jump(2, with(regs(n.cont), {v(18), num(0, 32), v(18), toDouble(num(0))})));
    // head: cont 21, callee-saves 22-24, x 25, steps 26, peak 27, sum 28
    auto* result = RAW_RECORD::make(asdl::integer(static_cast<unsigned long long>(MakeDesc(3, TagRaw64))), 8,
                                    {new raw_ty(numkind::INT, 32), new raw_ty(numkind::INT, 64),
                                     new raw_ty(numkind::FLT, 64)});
    CFG::stm* head = ifCmp(
        cmpop::LE, v(25), num(1),
        new CFG::ALLOC(result, {v(26), v(27), v(28)}, 29, ret(21, {22, 23, 24}, v(29))),
        ifTest(new CMP(cmpop::EQ, true, 64), {pureOp(pureop::AND, v(25), num(1)), num(0)},
               jump(2, with(regs(21), {pureOp(pureop::LSHR, v(25), num(1)), plus1(26), v(27), plusDouble(28, 25)})),
               jump(3, with(regs(21), {v(25), v(26), v(27), v(28)}))));
    // odd: cont 31, callee-saves 32-34, x 35, steps 36, peak 37, sum 38
    CFG::stm* odd = let(
        pureOp(pureop::ADD, pureOp(pureop::MUL, v(35), num(3)), num(1)), 39, new CFG::NUMt(64),
        ifCmp(cmpop::GT, v(39), v(37), jump(2, with(regs(31), {v(39), plus1(36), v(39), plusDouble(38, 35)})),
              jump(2, with(regs(31), {v(39), plus1(36), v(37), plusDouble(38, 35)}))));
    MLValue code =
        load({stdFunction(1, n, entry), internal(2, loopParams(21), head), internal(3, loopParams(31), odd)});

    for (int64_t x : {1, 2, 3, 7, 27, 97, 871, 77031, 837799, 8400511}) {
        SCOPED_TRACE(x);
        const Walk want = collatz(x);
        const auto* raw = PtrOf<const unsigned char>(call(code, MkInt(x)));
        Walk got;
        std::memcpy(&got.steps, raw, 4);
        std::memcpy(&got.peak, raw + 8, 8);
        std::memcpy(&got.sum, raw + 16, 8);
        EXPECT_EQ(got.steps, want.steps);
        EXPECT_EQ(got.peak, want.peak);
        EXPECT_EQ(got.sum, want.sum);
    }
}

// i -> the i-th of nine results by a switch of nine cases (case 3 goes on
// through a switch of one case on i - 3); i = 1000 -> 5000 by a switch of
// one case on i - 1000; any other i -> -1, past a switch of no cases in
// the arm that i = -7 would take.  The nine-case switch is a jump table of
// label differences in the read-only part; it runs from two copies of the
// image after the loaded one is gone.
TEST_F(ExecControl, SwitchesOfNoOneAndManyCases)
{
    using namespace CFG_Prim;
    const std::vector<int64_t> results = {17, -4, 300, 5, 0, 123456, 8, -99, 42};
    const StdNames n = stdNames(11);
    std::vector<CFG::stm*> cases;
    for (std::size_t k = 0; k < results.size(); ++k) {
        CFG::stm* back = stdReturn(n, tag(results[k]));
        cases.push_back(k == 3 ? new CFG::SWITCH(pureOp(pureop::SUB, v(21), num(3)), {back}) : back);
    }
    CFG::stm* others = ifCmp(cmpop::EQ, v(21), num(1000),
                             new CFG::SWITCH(pureOp(pureop::SUB, v(21), num(1000)), {stdReturn(n, tag(5000))}),
                             ifCmp(cmpop::EQ, v(21), num(-7), new CFG::SWITCH(v(21), {}), stdReturn(n, tag(-1))));
    CFG::stm* body =
        let(pureOp(pureop::ASHR, v(n.arg), num(1)), 21, new CFG::NUMt(64),
            ifTest(new CMP(cmpop::LT, false, 64), {v(21), num(static_cast<int64_t>(results.size()))},
                   new CFG::SWITCH(v(21), std::move(cases)), others));
    const MLValue first = load({stdFunction(1, n, body)});
    EXPECT_GE(readOnlyBytes, 4 * results.size()) << "no jump table in the read-only part";

    for (MLValue code : {first, copyImage()}) {
        for (int64_t i = -3; i < static_cast<int64_t>(results.size()) + 3; ++i) {
            const bool inTable = i >= 0 && i < static_cast<int64_t>(results.size());
            EXPECT_EQ(call(code, MkInt(i)), MkInt(inTable ? results[static_cast<std::size_t>(i)] : -1)) << i;
        }
        EXPECT_EQ(call(code, MkInt(1000)), MkInt(5000));
    }
}

} // namespace
