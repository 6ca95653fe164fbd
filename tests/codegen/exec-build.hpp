// exec-build.hpp -- shorthands for the units that the execution tests run:
// ML integers, record fields, integer operations, records, tests, throws,
// internal fragments and the heap-limit test with its collector call.
//
// Values are 64-bit: an ML integer n is the word 2n + 1 (tag(n)), so the
// tagged sum of a and b is a + (b - 1) and the successor of a is a + 2.

#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "cfg-build.hpp"
#include "cfg-prim.hpp"
#include "cfg-shapes.hpp"
#include "ml-base.h"

namespace talvo::cgtest::exec {

using LambdaVar::lvar;
using CFG_Prim::cmpop;
using CFG_Prim::pureop;

// The standard shapes and builders that go with these.
using cfgtest::StdNames;
using cfgtest::makeCluster;
using cfgtest::makeFrag;
using cfgtest::makeParam;
using cfgtest::stdCall;
using cfgtest::stdContinuation;
using cfgtest::stdFunction;
using cfgtest::stdNames;
using cfgtest::stdReturn;

inline CFG::exp* num(int64_t v, int size = 64)
{
    return cfgtest::makeNum(v, size);
}
/// The ML integer n.
inline CFG::exp* tag(int64_t n)
{
    return num(2 * n + 1);
}
inline CFG::exp* mlUnit()
{
    return num(1);
}
inline CFG::exp* v(lvar name)
{
    return cfgtest::var(name);
}
inline CFG::exp* label(lvar l)
{
    return new CFG::LABEL(l);
}
/// Word i of a record.
inline CFG::exp* sel(int i, CFG::exp* e)
{
    return new CFG::SELECT(i, e);
}
inline CFG::exp* pureOp(pureop op, CFG::exp* a, CFG::exp* b, int size = 64)
{
    return new CFG::PURE(new CFG_Prim::PURE_ARITH(op, size), {a, b});
}
/// The ML integer of the raw integer e.
inline CFG::exp* tagged(CFG::exp* e)
{
    return pureOp(pureop::ADD, pureOp(pureop::SHL, e, num(1)), num(1));
}
inline CFG::exp* look(CFG_Prim::looker* op, std::vector<CFG::exp*> args = {})
{
    return new CFG::LOOKER(op, std::move(args));
}

/// A record of the fields bound to result, then next.
inline CFG::stm* record(std::vector<CFG::exp*> fields, lvar result, CFG::stm* next)
{
    const Descriptor desc = MakeDesc(fields.size(), TagRecord);
    return new CFG::ALLOC(CFG_Prim::RECORD::make(asdl::integer(static_cast<unsigned long long>(desc)), false),
                          std::move(fields), result, next);
}
inline CFG::stm* let(CFG::exp* e, lvar name, CFG::ty* type, CFG::stm* next)
{
    return new CFG::LET(e, cfgtest::makeParam(name, type), next);
}
inline CFG::stm* set(CFG_Prim::setter* op, std::vector<CFG::exp*> args, CFG::stm* next)
{
    return new CFG::SETTER(op, std::move(args), next);
}

inline CFG::stm* ifTest(CFG_Prim::branch* test, std::vector<CFG::exp*> args, CFG::stm* ifTrue,
                        CFG::stm* ifFalse, int prob = 0)
{
    return new CFG::BRANCH(test, std::move(args), prob, ifTrue, ifFalse);
}
/// A signed 64-bit comparison a op b.
inline CFG::stm* ifCmp(cmpop op, CFG::exp* a, CFG::exp* b, CFG::stm* ifTrue, CFG::stm* ifFalse)
{
    return ifTest(new CFG_Prim::CMP(op, true, 64), {a, b}, ifTrue, ifFalse);
}
inline CFG::stm* jump(lvar fragment, std::vector<CFG::exp*> args)
{
    return new CFG::GOTO(fragment, std::move(args));
}

/// A throw to the continuation callee of the five values of a return: the
/// continuation, three callee-saves and the result.
inline CFG::THROW* throwTo(CFG::exp* callee, std::array<CFG::exp*, 5> args)
{
    return new CFG::THROW(callee, std::vector<CFG::exp*>(args.begin(), args.end()),
                          {new CFG::LABt(), new CFG::PTRt(), new CFG::PTRt(), new CFG::PTRt(), new CFG::PTRt()});
}
/// A return of result to the continuation named k, with the callee-saves
/// named cs.
inline CFG::THROW* ret(lvar k, std::array<lvar, 3> cs, CFG::exp* result)
{
    return throwTo(v(k), {v(k), v(cs[0]), v(cs[1]), v(cs[2]), result});
}

/// A parameter of an internal fragment.
struct Param {
    lvar name;
    enum Type { Ptr, Label, Tagged, Int64, Int32, Float64 } type = Ptr;
};
CFG::ty* typeOf(Param::Type t);
CFG::frag* internal(lvar label, const std::vector<Param>& params, CFG::stm* body);

/// The heap-limit test before allocating `amount` bytes: when it fails, the
/// collector is called with the live values (at most seven) as its roots,
/// units filling the rest, and they come back moved under the names from
/// firstNew on; either way the code goes on at fragment `join` with the
/// live values.
CFG::stm* limitCheck(unsigned amount, const std::vector<lvar>& live, lvar firstNew, lvar join);

} // namespace talvo::cgtest::exec
