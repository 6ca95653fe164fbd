// The operators inside whole units: translated by the module driver,
// optimised, emitted, loaded and run through the glue.  The code after an
// overflow test goes on in its "ok" block; the failing path raises
// Overflow with the path's registers.

#include <memory>

#include <gtest/gtest.h>

#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "test-heap.h"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;
using namespace CFG_Prim;

using PrimUnit = UnitTest;

// x -> (x + 1, x) on tagged integers: IADD of the tagged x and 2, then a
// pair allocated after the test.
TEST_F(PrimUnit, IncrementAndPairRaisesOverflowAtTheTop)
{
    const StdNames n = stdNames(11);
    CFG::stm* body = new CFG::ARITH(
        new ARITH(arithop::IADD, 64), {var(n.arg), makeNum(2, 64)}, makeParam(30, new CFG::TAGt()),
        new CFG::ALLOC(RECORD::make(asdl::integer(0x102), false), {var(30), var(n.arg)}, 31,
                       stdReturn(n, var(31))));
    translate({stdFunction(1, n, body, new CFG::TAGt())});
    expectVerified();
    cx->optimize();

    TestHeap h;
    MLState* msp = h.msp;
    MLValue code;
    {
        std::unique_ptr<talvo::cfgcg::ObjectFile> obj = cx->compile();
        code = MkCodeObject(msp, obj->data(), obj->size(), "<prim unit>");
    }
    for (int64_t x : {int64_t{0}, int64_t{5}, int64_t{-7}, (int64_t{1} << 62) - 2}) {
        SCOPED_TRACE(x);
        Caught c = ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, code), MkInt(x)));
        ASSERT_FALSE(c.raised);
        std::vector<MLValue> pair = GetFields(c.value);
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(GetInt(pair[0]), x + 1);
        EXPECT_EQ(GetInt(pair[1]), x);
    }
    Caught c = ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, code), MkInt((int64_t{1} << 62) - 1)));
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(RecSel(c.value, ExnId), StaticValue(_Overflow_id0));
}

} // namespace
