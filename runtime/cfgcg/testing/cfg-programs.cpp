// cfg-programs.cpp -- small ML programs as CFG units.

#include "cfg-programs.hpp"

#include <array>
#include <utility>
#include <vector>

#include "cfg-build.hpp"
#include "cfg-shapes.hpp"

namespace talvo::cfgtest {

namespace {

using namespace CFG_Prim;
using LV = LambdaVar::lvar;

// Variable names, fresh on every call; labels are the small numbers each
// program picks.
class Names {
public:
    LV operator()() { return next_++; }
    StdNames std()
    {
        StdNames n = stdNames(next_);
        next_ += 7;
        return n;
    }

private:
    LV next_ = 1000;
};

CFG::ty* tagTy() { return new CFG::TAGt(); }
CFG::ty* ptrTy() { return new CFG::PTRt(); }
CFG::ty* rawTy() { return new CFG::NUMt(64); }
CFG::ty* realTy() { return new CFG::FLTt(64); }

CFG::exp* num(int64_t v) { return makeNum(v, 64); }
// The ML integer n.
CFG::exp* mlInt(int64_t n) { return num(2 * n + 1); }
CFG::exp* unit() { return num(1); }
CFG::exp* pure(pureop op, CFG::exp* a, CFG::exp* b) { return new CFG::PURE(new PURE_ARITH(op, 64), {a, b}); }
CFG::exp* select(int i, CFG::exp* e) { return new CFG::SELECT(i, e); }
// The raw integer of an ML integer.
CFG::exp* untag(CFG::exp* e) { return pure(pureop::ASHR, e, num(1)); }
// The ML integer of a raw one (its low 63 bits).
CFG::exp* retag(CFG::exp* e) { return pure(pureop::OR, pure(pureop::SHL, e, num(1)), num(1)); }

std::vector<CFG::exp*> vars(const std::vector<LV>& names)
{
    std::vector<CFG::exp*> es;
    for (LV n : names) es.push_back(var(n));
    return es;
}

template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<CFG::exp*> cat(std::vector<CFG::exp*> a, const std::vector<CFG::exp*>& b) { return joined(std::move(a), b); }
std::vector<LV> catNames(std::vector<LV> a, const std::vector<LV>& b) { return joined(std::move(a), b); }

// A return continuation: its code address and the three callee-saves
// that hold its state.
struct Ret {
    LV cont;
    std::array<LV, 3> saves;

    static Ret of(const StdNames& n) { return {n.cont, n.calleeSaves}; }
    static Ret fresh(Names& names) { return {names(), {names(), names(), names()}}; }
    std::vector<LV> names() const { return {cont, saves[0], saves[1], saves[2]}; }
    std::vector<CFG::exp*> args() const { return vars(names()); }
    std::vector<CFG::param*> params() const
    {
        return {makeParam(cont, new CFG::LABt()), makeParam(saves[0], ptrTy()), makeParam(saves[1], ptrTy()),
                makeParam(saves[2], ptrTy())};
    }
};

// Passes v of type ty to the continuation.
CFG::stm* returnTo(const Ret& k, CFG::exp* v, CFG::ty* ty)
{
    return new CFG::THROW(var(k.cont), cat(k.args(), {v}),
                          {new CFG::LABt(), ptrTy(), ptrTy(), ptrTy(), ty});
}

std::vector<CFG::param*> withParams(std::vector<CFG::param*> ps, std::vector<std::pair<LV, CFG::ty*>> more)
{
    for (auto& [n, t] : more) ps.push_back(makeParam(n, t));
    return ps;
}

CFG::frag* internal(LV label, std::vector<CFG::param*> params, CFG::stm* body)
{
    return makeFrag(CFG::frag_kind::INTERNAL_FRAGMENT, label, std::move(params), body);
}

CFG::frag* known(LV label, std::vector<CFG::param*> params, CFG::stm* body)
{
    return makeFrag(CFG::frag_kind::KNOWN_FUNCTION, label, std::move(params), body);
}

// The heap-limit test before `bytes` are allocated: when the room is
// short the collector runs with the live values as roots (made up to the
// seven it takes with unit) and the internal fragment `alloc` goes on with
// their new names; otherwise it goes on with them as they are.
CFG::stm* withRoom(unsigned bytes, const std::vector<LV>& live, LV alloc, Names& names)
{
    std::vector<CFG::exp*> roots = vars(live);
    while (roots.size() < 7) roots.push_back(unit());
    std::vector<LV> moved;
    for (std::size_t i = 0; i < live.size(); ++i) moved.push_back(names());
    return new CFG::BRANCH(new LIMIT(bytes), {}, 1,
                           new CFG::CALLGC(roots, moved, new CFG::GOTO(alloc, vars(moved))),
                           new CFG::GOTO(alloc, vars(live)));
}

CFG::ALLOC* allocRecord(std::vector<CFG::exp*> fields, LV result, CFG::stm* next)
{
    const uint64_t desc = (fields.size() << 7) | 2;
    return new CFG::ALLOC(RECORD::make(asdl::integer(static_cast<unsigned long long>(desc)), false),
                          std::move(fields), result, next);
}

// A standard call of the entry function `fn` (a label) of the unit.
CFG::stm* callStd(LV fn, CFG::exp* cont, std::array<CFG::exp*, 3> saves, CFG::exp* arg, CFG::ty* argTy)
{
    return stdCall(new CFG::LABEL(fn), {new CFG::LABEL(fn), unit(), cont, saves[0], saves[1], saves[2], arg},
                   argTy);
}

CFG::stm* callKnown(LV fn, std::vector<CFG::exp*> args)
{
    return new CFG::APPLY(new CFG::LABEL(fn), std::move(args), {});
}

} // namespace

CFG::comp_unit* identityUnit()
{
    const StdNames n = stdNames(11);
    return makeUnit("identity", makeCluster({stdFunction(1, n, stdReturn(n, var(n.arg)))}));
}

// entry1 calls fn2 (link: fn2's own address) with its closure,
// continuation, callee-saves and argument; fn2 returns the argument
// through a switch of one case.
CFG::comp_unit* crossClusterUnit()
{
    const StdNames n = stdNames(11);
    const StdNames k = stdNames(21);
    std::array<CFG::exp*, 7> args = stdVars(n);
    delete args[0];
    args[0] = new CFG::LABEL(2);
    CFG::stm* body2 = new CFG::SWITCH(makeNum(0, 32), {stdReturn(k, var(k.arg))});
    return makeUnit("cross-cluster", makeCluster({stdFunction(1, n, stdCall(new CFG::LABEL(2), args))}),
                    {makeCluster({stdFunction(2, k, body2)})});
}

CFG::comp_unit* incrementUnit()
{
    const StdNames n = stdNames(11);
    CFG::stm* body = new CFG::ARITH(new ARITH(arithop::IADD, 64), {var(n.arg), num(2)}, makeParam(30, tagTy()),
                                    stdReturn(n, var(30), tagTy()));
    return makeUnit("increment", makeCluster({stdFunction(1, n, body, tagTy())}));
}

// fib n = if n < 2 then n else fib (n - 1) + fib (n - 2), where
//   fib      (1) makes the frame {n, return continuation} and calls
//            fib (n - 1) with continuation k1 and the frame;
//   k1       (3) receives fib (n - 1), makes {fib (n - 1), frame} and calls
//            fib (n - 2) with continuation k2 and that record;
//   k2       (5) adds and returns to the frame's continuation.
CFG::comp_unit* fibUnit()
{
    Names names;
    constexpr LV fib = 1, frame = 2, k1 = 3, k1Frame = 4, k2 = 5;

    const StdNames n = names.std();
    const Ret ret = Ret::of(n);
    CFG::stm* fibBody = new CFG::BRANCH(new CMP(cmpop::LT, true, 64), {var(n.arg), mlInt(2)}, 0,
                                        stdReturn(n, var(n.arg), tagTy()),
                                        withRoom(48, catNames(ret.names(), {n.arg}), frame, names));
    const Ret fr = Ret::fresh(names);
    const LV fn = names(), rec = names();
    CFG::stm* frameBody = allocRecord(cat(vars({fn}), fr.args()), rec,
                                      callStd(fib, new CFG::LABEL(k1), {var(rec), unit(), unit()},
                                              pure(pureop::SUB, var(fn), num(2)), tagTy()));
    CFG::cluster* fibCluster = makeCluster(
        {stdFunction(fib, n, fibBody, tagTy()),
         internal(frame, withParams(fr.params(), {{fn, tagTy()}}), frameBody)});

    const StdNames c1 = names.std();
    CFG::stm* k1Body = withRoom(24, {c1.calleeSaves[0], c1.arg}, k1Frame, names);
    const LV f1 = names(), r1 = names(), n1 = names(), rec1 = names();
    CFG::stm* k1FrameBody = new CFG::LET(
        select(0, var(f1)), makeParam(n1, ptrTy()),
        allocRecord(vars({r1, f1}), rec1,
                    callStd(fib, new CFG::LABEL(k2), {var(rec1), unit(), unit()},
                            pure(pureop::SUB, var(n1), num(4)), tagTy())));
    CFG::cluster* k1Cluster = makeCluster(
        {stdContinuation(k1, c1, k1Body, tagTy()),
         internal(k1Frame, withParams({}, {{f1, ptrTy()}, {r1, tagTy()}}), k1FrameBody)});

    const StdNames c2 = names.std();
    const LV r2first = names(), f2 = names(), sum = names();
    auto saved = [&](int i) { return select(i, var(f2)); };
    CFG::stm* k2Body = new CFG::LET(
        select(0, var(c2.calleeSaves[0])), makeParam(r2first, ptrTy()),
        new CFG::LET(select(1, var(c2.calleeSaves[0])), makeParam(f2, ptrTy()),
                     new CFG::ARITH(new ARITH(arithop::IADD, 64),
                                    {var(r2first), pure(pureop::SUB, var(c2.arg), num(1))}, makeParam(sum, tagTy()),
                                    new CFG::THROW(saved(1), {saved(1), saved(2), saved(3), saved(4), var(sum)},
                                                   {new CFG::LABt(), ptrTy(), ptrTy(), ptrTy(), tagTy()}))));
    CFG::cluster* k2Cluster = makeCluster({stdContinuation(k2, c2, k2Body, tagTy())});

    return makeUnit("fib", fibCluster, {k1Cluster, k2Cluster});
}

// sumList n = sum (build (n, [])), where
//   build (2) (i, acc) = if i = 0 then sum (acc, 0) else build (i - 1, i :: acc)
//   sum   (4) (l, s)   = case l of [] => s | x :: r => sum (r, s + x)
// (the cons of build in fragment 3, after its heap-limit test).
CFG::comp_unit* sumListUnit()
{
    Names names;
    constexpr LV entry = 1, build = 2, cons = 3, sum = 4;

    const StdNames n = names.std();
    CFG::stm* entryBody = callKnown(build, cat(Ret::of(n).args(), {var(n.arg), unit()}));

    const Ret rb = Ret::fresh(names);
    const LV i = names(), acc = names();
    CFG::stm* buildBody = new CFG::BRANCH(new CMP(cmpop::EQ, true, 64), {var(i), mlInt(0)}, 0,
                                          callKnown(sum, cat(rb.args(), {var(acc), mlInt(0)})),
                                          withRoom(24, catNames(rb.names(), {i, acc}), cons, names));
    const Ret rc = Ret::fresh(names);
    const LV ci = names(), cacc = names(), cell = names();
    CFG::stm* consBody = allocRecord(vars({ci, cacc}), cell,
                                     callKnown(build, cat(rc.args(), {pure(pureop::SUB, var(ci), num(2)), var(cell)})));

    const Ret rs = Ret::fresh(names);
    const LV l = names(), s = names(), s2 = names();
    CFG::stm* sumBody = new CFG::BRANCH(
        new PEQL(), {var(l), unit()}, 0, returnTo(rs, var(s), tagTy()),
        new CFG::ARITH(new ARITH(arithop::IADD, 64), {var(s), pure(pureop::SUB, select(0, var(l)), num(1))},
                       makeParam(s2, tagTy()), callKnown(sum, cat(rs.args(), {select(1, var(l)), var(s2)}))));

    return makeUnit(
        "sum-list", makeCluster({stdFunction(entry, n, entryBody, tagTy())}),
        {makeCluster({known(build, withParams(rb.params(), {{i, tagTy()}, {acc, ptrTy()}}), buildBody),
                      internal(cons, withParams(rc.params(), {{ci, tagTy()}, {cacc, ptrTy()}}), consBody)}),
         makeCluster({known(sum, withParams(rs.params(), {{l, ptrTy()}, {s, tagTy()}}), sumBody)})});
}

// The sum is an ML integer; i and n are raw.
CFG::comp_unit* loopSumUnit()
{
    Names names;
    constexpr LV entry = 1, loop = 2;
    const StdNames n = names.std();
    CFG::stm* entryBody = new CFG::GOTO(loop, cat(Ret::of(n).args(), {num(0), untag(var(n.arg)), mlInt(0)}));

    const Ret r = Ret::fresh(names);
    const LV i = names(), limit = names(), s = names(), s2 = names();
    CFG::stm* loopBody = new CFG::BRANCH(
        new CMP(cmpop::LT, true, 64), {var(i), var(limit)}, 999,
        new CFG::ARITH(new ARITH(arithop::IADD, 64), {var(s), pure(pureop::ADD, var(i), var(i))},
                       makeParam(s2, tagTy()),
                       new CFG::GOTO(loop, cat(r.args(), {pure(pureop::ADD, var(i), num(1)), var(limit), var(s2)}))),
        returnTo(r, var(s), tagTy()));
    return makeUnit("loop-sum", makeCluster({stdFunction(entry, n, entryBody, tagTy()),
                                             internal(loop, withParams(r.params(), {{i, rawTy()},
                                                                                    {limit, rawTy()},
                                                                                    {s, tagTy()}}),
                                                      loopBody)}));
}

// The boxed result is allocated after the loop, which does not collect:
// its heap-limit test comes first.
CFG::comp_unit* dotProductUnit()
{
    Names names;
    constexpr LV entry = 1, start = 2, loop = 3;
    const StdNames n = names.std();
    CFG::stm* entryBody = withRoom(16, catNames(Ret::of(n).names(), {n.arg}), start, names);

    const Ret rs = Ret::fresh(names);
    const LV arg = names(), a = names(), b = names();
    CFG::stm* startBody = new CFG::LET(
        select(0, var(arg)), makeParam(a, ptrTy()),
        new CFG::LET(select(1, var(arg)), makeParam(b, ptrTy()),
                     new CFG::GOTO(loop, cat(rs.args(), {select(0, var(a)), select(0, var(b)), num(0),
                                                        untag(select(1, var(a))),
                                                        new CFG::PURE(new BITS_TO_FLOAT(64), {num(0)})}))));

    const Ret r = Ret::fresh(names);
    const LV pa = names(), pb = names(), i = names(), len = names(), acc = names(), box = names();
    auto elem = [&](LV p) { return new CFG::PURE(new PURE_RAW_SUBSCRIPT(numkind::FLT, 64), {var(p), var(i)}); };
    auto fop = [](pureop op, CFG::exp* x, CFG::exp* y) { return new CFG::PURE(new PURE_ARITH(op, 64), {x, y}); };
    // the box owns its field type
    std::vector<raw_ty*> boxFields = {new raw_ty(numkind::FLT, 64)};
    CFG::stm* loopBody = new CFG::BRANCH(
        new CMP(cmpop::LT, true, 64), {var(i), var(len)}, 999,
        new CFG::GOTO(loop, cat(r.args(), {var(pa), var(pb), pure(pureop::ADD, var(i), num(1)), var(len),
                                           fop(pureop::FADD, var(acc), fop(pureop::FMUL, elem(pa), elem(pb)))})),
        new CFG::ALLOC(RAW_RECORD::make(asdl::integer(0x96ULL), 8, boxFields), {var(acc)}, box,
                       returnTo(r, var(box), ptrTy())));

    return makeUnit("dot-product",
                    makeCluster({stdFunction(entry, n, entryBody),
                                 internal(start, withParams(rs.params(), {{arg, ptrTy()}}), startBody),
                                 internal(loop, withParams(r.params(), {{pa, ptrTy()},
                                                                        {pb, ptrTy()},
                                                                        {i, rawTy()},
                                                                        {len, rawTy()},
                                                                        {acc, realTy()}}),
                                          loopBody)}));
}

// The eight cases, with s the sum and i the index (raw, wrapping):
//   s + i, s ^ i, s - i, s + 3i, s + 4i, s ^ 7i, s - i / 2, 3s + i.
CFG::comp_unit* switchDispatchUnit()
{
    Names names;
    constexpr LV entry = 1, loop = 2;
    const StdNames n = names.std();
    CFG::stm* entryBody = new CFG::GOTO(loop, cat(Ret::of(n).args(), {num(0), untag(var(n.arg)), num(0)}));

    const Ret r = Ret::fresh(names);
    const LV i = names(), limit = names(), s = names();
    auto step = [&](CFG::exp* next) {
        return new CFG::GOTO(loop, cat(r.args(), {pure(pureop::ADD, var(i), num(1)), var(limit), next}));
    };
    auto times = [&](int k) { return pure(pureop::MUL, var(i), num(k)); };
    std::vector<CFG::stm*> cases = {
        step(pure(pureop::ADD, var(s), var(i))),
        step(pure(pureop::XOR, var(s), var(i))),
        step(pure(pureop::SUB, var(s), var(i))),
        step(pure(pureop::ADD, var(s), times(3))),
        step(pure(pureop::ADD, var(s), pure(pureop::SHL, var(i), num(2)))),
        step(pure(pureop::XOR, var(s), times(7))),
        step(pure(pureop::SUB, var(s), pure(pureop::ASHR, var(i), num(1)))),
        step(pure(pureop::ADD, pure(pureop::MUL, var(s), num(3)), var(i))),
    };
    CFG::stm* loopBody = new CFG::BRANCH(new CMP(cmpop::LT, true, 64), {var(i), var(limit)}, 999,
                                         new CFG::SWITCH(pure(pureop::AND, var(i), num(7)), cases),
                                         returnTo(r, retag(var(s)), tagTy()));
    return makeUnit("switch-dispatch",
                    makeCluster({stdFunction(entry, n, entryBody, tagTy()),
                                 internal(loop, withParams(r.params(), {{i, rawTy()}, {limit, rawTy()}, {s, rawTy()}}),
                                          loopBody)}));
}

// Cluster 1 is the entry; cluster j > 1 adds 2 and calls cluster j + 1,
// or returns when it is the last.  A negative sum returns at once (a
// branch that the code generator cannot remove).
CFG::comp_unit* chainUnit(int clusters)
{
    Names names;
    const StdNames n = names.std();
    CFG::stm* entryBody = clusters > 1 ? callKnown(2, cat(Ret::of(n).args(), {var(n.arg)}))
                                       : stdReturn(n, var(n.arg), tagTy());
    std::vector<CFG::cluster*> fns;
    for (LV j = 2; j <= clusters; ++j) {
        const Ret r = Ret::fresh(names);
        const LV x = names(), y = names();
        CFG::stm* next = j < clusters ? callKnown(j + 1, cat(r.args(), {var(y)})) : returnTo(r, var(y), tagTy());
        CFG::stm* body = new CFG::ARITH(
            new ARITH(arithop::IADD, 64), {var(x), num(4)}, makeParam(y, tagTy()),
            new CFG::BRANCH(new CMP(cmpop::LT, true, 64), {var(y), num(0)}, 1, returnTo(r, var(y), tagTy()), next));
        fns.push_back(makeCluster({known(j, withParams(r.params(), {{x, tagTy()}}), body)}));
    }
    return makeUnit("chain", makeCluster({stdFunction(1, n, entryBody, tagTy())}), std::move(fns));
}

CFG::comp_unit* wideSwitchUnit(int cases)
{
    Names names;
    const StdNames n = names.std();
    std::vector<CFG::stm*> arms;
    arms.reserve(static_cast<std::size_t>(cases));
    for (int i = 0; i < cases; ++i) arms.push_back(stdReturn(n, mlInt(i), tagTy()));
    CFG::stm* body = new CFG::SWITCH(untag(var(n.arg)), std::move(arms));
    return makeUnit("wide-switch", makeCluster({stdFunction(1, n, body, tagTy())}));
}

// Built from the last branch up, so that nothing recurses over the depth.
CFG::comp_unit* deepBranchUnit(int depth)
{
    Names names;
    const StdNames n = names.std();
    CFG::stm* body = stdReturn(n, mlInt(-1), tagTy());
    for (int i = depth - 1; i >= 0; --i) {
        body = new CFG::BRANCH(new CMP(cmpop::EQ, true, 64), {var(n.arg), mlInt(i)}, 0,
                               stdReturn(n, mlInt(i), tagTy()), body);
    }
    return makeUnit("deep-branch", makeCluster({stdFunction(1, n, body, tagTy())}));
}

} // namespace talvo::cfgtest
