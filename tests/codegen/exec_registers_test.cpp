// Generated code run through the glue keeps the ML registers: the ten
// hardware registers of a call and a return, and the handler and var
// registers in their frame slots, where the glue, the collector and the
// run loop's raise of Overflow read and write them.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"

extern "C" void cgx_registers_through();

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;

using ExecRegisters = ExecTest;

// The identity, entered by cgx_registers_through with known values in all
// ten registers: it returns its argument when its link register holds its
// own code and its closure's code is that link, else unit; the caller
// reports what the other eight hold when it is back.
TEST_F(ExecRegisters, TheIdentityGivesBackAllTenRegisters)
{
    const StdNames n = stdNames(11);
    CFG::stm* body = ifTest(new CFG_Prim::PEQL(), {v(n.link), label(1)},
                            ifTest(new CFG_Prim::PEQL(), {sel(0, v(n.closure)), v(n.link)}, stdReturn(n, v(n.arg)),
                                   stdReturn(n, mlUnit())),
                            stdReturn(n, mlUnit()));
    MLValue code = load({stdFunction(1, n, body)});
    for (MLValue x : {MkInt(42), MkInt(-1)}) {
        std::vector<MLValue> r =
            GetFields(ApplyVia(msp(), cgx_registers_through, MkClosure(msp(), code), x));
        ASSERT_EQ(r.size(), 8u);
        EXPECT_EQ(r[0], r[3]) << "allocation pointer";
        EXPECT_EQ(r[1], r[4]) << "limit pointer";
        EXPECT_EQ(r[2], r[5]) << "store-list pointer";
        EXPECT_EQ(r[6], x) << "argument (link and closure as the identity saw them)";
        EXPECT_EQ(r[7], MLTrue) << "continuation";
    }
}

// The entry installs a handler (cluster 2) whose closure holds the entry's
// continuation and the handler it found, and puts obj, the second field of
// its argument (x, obj), in the var register; after a collection both
// registers hold the moved objects.  Then the tagged 2x: its overflow
// raises Overflow through the run loop, which enters the handler in the
// exception register's frame slot.  Either way the old handler is put
// back.  The entry gives (2x, var); the handler gives (99, var, packet).
TEST_F(ExecRegisters, HandlerAndVarRegistersLiveInTheFrameSlots)
{
    using namespace CFG_Prim;
    const StdNames n = stdNames(11);
    CFG::stm* afterGC = let(
        look(new GET_VAR()), 41, new CFG::PTRt(),
        new CFG::ARITH(new ARITH(arithop::IADD, 64), {sel(0, v(37)), pureOp(pureop::SUB, sel(0, v(37)), num(1))},
                       makeParam(42, new CFG::TAGt()),
                       let(look(new GET_HDLR()), 43, new CFG::PTRt(),
                           set(new SET_HDLR(), {sel(2, v(43))},
                               record({v(42), v(41)}, 44, ret(33, {34, 35, 36}, v(44)))))));
    CFG::stm* entry = let(
        look(new GET_HDLR()), 21, new CFG::PTRt(),
        record({label(2), v(n.cont), v(21)}, 22,
               set(new SET_HDLR(), {v(22)},
                   set(new SET_VAR(), {sel(1, v(n.arg))},
                       new CFG::CALLGC({v(11), v(12), v(13), v(14), v(15), v(16), v(17)},
                                       {31, 32, 33, 34, 35, 36, 37}, afterGC)))));
    const StdNames h = stdNames(51);
    CFG::stm* handler =
        set(new SET_HDLR(), {sel(2, v(h.closure))},
            record({tag(99), look(new GET_VAR()), v(h.arg)}, 58,
                   throwTo(sel(1, v(h.closure)),
                           {sel(1, v(h.closure)), v(h.calleeSaves[0]), v(h.calleeSaves[1]), v(h.calleeSaves[2]),
                            v(58)})));
    MLValue code = load({stdFunction(1, n, entry)}, {makeCluster({stdFunction(2, h, handler)})});
    const uint64_t minorGCs = heap->heap()->numMinorGCs;

    MLValue r = call(code, MkTuple(msp(), {MkInt(5), MkTuple(msp(), {MkInt(7), MkInt(8), MkInt(9)})}));
    std::vector<MLValue> f = GetFields(r);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], MkInt(10));
    EXPECT_EQ(f[1], msp()->varPtr);
    EXPECT_EQ(GetFields(f[1]), (std::vector<MLValue>{MkInt(7), MkInt(8), MkInt(9)}));
    EXPECT_EQ(msp()->exnPtr, StaticValue(handle_v));
    EXPECT_GE(heap->heap()->numMinorGCs, minorGCs + 2);  // the entry's and the return's

    r = call(code, MkTuple(msp(), {MkInt(int64_t{1} << 61), MkTuple(msp(), {MkInt(3), MkInt(2), MkInt(1)})}));
    f = GetFields(r);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], MkInt(99));
    EXPECT_EQ(f[1], msp()->varPtr);
    EXPECT_EQ(GetFields(f[1]), (std::vector<MLValue>{MkInt(3), MkInt(2), MkInt(1)}));
    EXPECT_EQ(RecSel(f[2], ExnId), StaticValue(_Overflow_id0));
    EXPECT_EQ(msp()->exnPtr, StaticValue(handle_v));
}

// A register of the frame holds any ML value: a tagged integer as well as a
// pointer.  The entry puts its argument, an ML integer, in the register,
// calls the collector, reads the register back and returns what it read,
// after putting back the register's earlier value, which the collector got
// as a root.
struct FrameRegister {
    const char* name;
    CFG_Prim::setter* (*setter)();
    CFG_Prim::looker* (*looker)();
    MLValue MLState::*slot;
};

void PrintTo(const FrameRegister& r, std::ostream* os)
{
    *os << r.name;
}

const FrameRegister kFrameRegisters[] = {
    {"Var", []() -> CFG_Prim::setter* { return new CFG_Prim::SET_VAR(); },
     []() -> CFG_Prim::looker* { return new CFG_Prim::GET_VAR(); }, &MLState::varPtr},
    {"Handler", []() -> CFG_Prim::setter* { return new CFG_Prim::SET_HDLR(); },
     []() -> CFG_Prim::looker* { return new CFG_Prim::GET_HDLR(); }, &MLState::exnPtr},
};

class FrameRegisters : public ExecTest, public testing::WithParamInterface<FrameRegister> {};

TEST_P(FrameRegisters, HoldATaggedIntegerAcrossACollection)
{
    const FrameRegister& r = GetParam();
    const StdNames n = stdNames(11);
    CFG::stm* afterGC =
        let(look(r.looker()), 41, new CFG::PTRt(), set(r.setter(), {v(37)}, ret(33, {34, 35, 36}, v(41))));
    CFG::stm* entry = let(look(r.looker()), 21, new CFG::PTRt(),
                          set(r.setter(), {v(n.arg)},
                              new CFG::CALLGC({v(11), v(12), v(13), v(14), v(15), v(16), v(21)},
                                              {31, 32, 33, 34, 35, 36, 37}, afterGC)));
    MLValue code = load({stdFunction(1, n, entry, new CFG::TAGt())});
    const uint64_t minorGCs = heap->heap()->numMinorGCs;

    for (MLValue x : {MkInt(21), MkInt(-3)}) {
        EXPECT_EQ(call(code, x), x);
        EXPECT_NE(msp()->*r.slot, x) << "the earlier value is not back";
    }
    EXPECT_GE(heap->heap()->numMinorGCs, minorGCs + 2);
}

INSTANTIATE_TEST_SUITE_P(Registers, FrameRegisters, testing::ValuesIn(kFrameRegisters),
                         [](const testing::TestParamInfo<FrameRegister>& i) { return std::string(i.param.name); });

} // namespace
