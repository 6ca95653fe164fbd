// "generate" given malformed units, as a compiler with a bug could hand
// them over: each CFG test program mutated in one place at a time with a
// fixed seed (cfg-mutate.hpp), each mutant compiled in a child process.
// A mutant either compiles or stops the child with an "LLVM ERROR:" line
// of the code generator's own.  None may end it by a signal (an assertion
// or a crash inside LLVM), hang it, or get as far as the module verifier:
// a mutant whose module is broken has passed a check missing from the
// translation, and was handed to IRBuilder with operands it does not take.
// The mutants' code is not run: a mutated program may fault or loop by
// its own meaning.  Each program's mutants must include some that compile
// and some that are refused: a mutator that stopped mutating, or a
// translation that stopped refusing, would pass the rest unseen.
//
// Beside the mutants, fixed units of shapes that the mutator rarely
// reaches: functions and calls at the edge of the registers of convention
// 21 (at each count and one above it), and a fragment whose live values
// overflow the frame's spill area.  Each compiles or is refused with its
// own message.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "cfg-build.hpp"
#include "cfg-mutate.hpp"
#include "cfg-programs.hpp"
#include "cfg-shapes.hpp"
#include "codegen-test.h"
#include "fork-child.h"

namespace {

using namespace talvo::cfgtest;

constexpr int kMutantsPerProgram = 40;
// Far above what a mutant takes even in the sanitizer build, so that only
// a hang reaches it.
constexpr unsigned kTimeoutSeconds = 60;

struct Program {
    const char* name;
    CFG::comp_unit* (*make)();
    uint64_t seed;
};

CFG::comp_unit* chainOfThree() { return chainUnit(3); }

const Program kPrograms[] = {
    {"identity", identityUnit, 9729},
    {"crossCluster", crossClusterUnit, 9730},
    {"increment", incrementUnit, 9731},
    {"fib", fibUnit, 9732},
    {"sumList", sumListUnit, 9733},
    {"loopSum", loopSumUnit, 9734},
    {"dotProduct", dotProductUnit, 9735},
    {"switchDispatch", switchDispatchUnit, 9736},
    {"chain", chainOfThree, 9737},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Empty when the child ended as a mutant may; else what was wrong.
std::string Fault(int status, const std::string& err)
{
    if (ChildSignal(status) == SIGALRM) return "hung for " + std::to_string(kTimeoutSeconds) + " s";
    if (ChildSignal(status) != 0) return DescribeWaitStatus(status) + ": " + err;
    if (ChildExitCode(status) == 0) return "";
    const std::string line = FirstLine(err);
    const bool ours = ChildExitCode(status) == 1 && line.rfind("LLVM ERROR: ", 0) == 0 &&
                      !Contains(line, " is broken: ") && !Contains(line, "Cannot select") &&
                      !Contains(err, "Assertion") && !Contains(err, "UNREACHABLE") && !Contains(err, "Stack dump");
    return ours ? "" : DescribeWaitStatus(status) + ": " + err;
}

std::string ReadAll(FILE* f)
{
    std::string s;
    rewind(f);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

class InChild : public CodeGenTest {
protected:
    // The child's wait status and what it wrote on its standard error.
    int GenerateInChild(const std::string& pickle, std::string& err)
    {
        FILE* f = tmpfile();
        if (f == nullptr) throw std::runtime_error("tmpfile failed");
        const int status = RunInChild([&] {
            dup2(fileno(f), STDERR_FILENO);
            signal(SIGALRM, SIG_DFL);
            alarm(kTimeoutSeconds);
            Generate("mutant.sml", pickle);
            return 0;
        });
        err = ReadAll(f);
        fclose(f);
        return status;
    }
};

class Mutants : public InChild, public testing::WithParamInterface<Program> {};

TEST_P(Mutants, CompileOrAreRefusedByName)
{
    const std::string pristine = pickle(*std::unique_ptr<CFG::comp_unit>(GetParam().make()));
    // The context is made here, once: every child starts with it.
    Generate("pristine.sml", pristine);

    UnitMutator mutator(GetParam().seed);
    int compiled = 0, refused = 0;
    for (int i = 0; i < kMutantsPerProgram; i++) {
        std::unique_ptr<CFG::comp_unit> unit(readUnit(pristine));
        const std::string what = mutator.mutate(*unit);
        std::string err;
        const int status = GenerateInChild(pickle(*unit), err);
        const std::string fault = Fault(status, err);
        EXPECT_EQ(fault, "") << "mutant " << i << " of " << GetParam().name << ": " << what << "\n"
                             << show(*unit).substr(0, 4000);
        compiled += ChildExitCode(status) == 0 ? 1 : 0;
        refused += ChildExitCode(status) == 1 ? 1 : 0;
    }
    std::printf("%s: %d mutants, %d compiled, %d refused\n", GetParam().name, kMutantsPerProgram, compiled,
                refused);
    EXPECT_GT(compiled, 0) << "no mutant of " << GetParam().name << " compiled";
    EXPECT_GT(refused, 0) << "no mutant of " << GetParam().name << " was refused";
}

INSTANTIATE_TEST_SUITE_P(Programs, Mutants, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

// ---- fixed shapes ----

CFG::ty* ptrTy() { return new CFG::PTRt(); }
CFG::ty* doubleTy() { return new CFG::FLTt(64); }

// n parameters named from `first` on, of the type that `type` makes.
std::vector<CFG::param*> params(LambdaVar::lvar first, int n, CFG::ty* (*type)())
{
    std::vector<CFG::param*> ps;
    for (int i = 0; i < n; i++) ps.push_back(makeParam(first + i, type()));
    return ps;
}

std::vector<CFG::exp*> vars(const std::vector<CFG::param*>& ps)
{
    std::vector<CFG::exp*> vs;
    for (const CFG::param* p : ps) vs.push_back(var(p->name));
    return vs;
}

std::vector<CFG::ty*> types(int n, CFG::ty* (*type)())
{
    std::vector<CFG::ty*> ts;
    for (int i = 0; i < n; i++) ts.push_back(type());
    return ts;
}

// A cluster of one function of these parameters that calls itself with
// them: the function's type is all there is to it.
CFG::cluster* selfCalling(CFG::frag_kind kind, LambdaVar::lvar label, std::vector<CFG::param*> ps)
{
    std::vector<CFG::exp*> args = vars(ps);
    return makeCluster({makeFrag(kind, label, std::move(ps), new CFG::APPLY(new CFG::LABEL(label), args, {}))});
}

// The entry: a standard function of `ints` pointer and `floats` double
// parameters.
CFG::comp_unit* entryOf(int ints, int floats)
{
    std::vector<CFG::param*> ps = params(100, ints, ptrTy);
    for (CFG::param* f : params(200, floats, doubleTy)) ps.push_back(f);
    return makeUnit("shape", selfCalling(CFG::frag_kind::STANDARD_FUNCTION, 1, std::move(ps)));
}

// The entry passes n copies of its argument to fn7, a known function (or
// a continuation, thrown to) of n parameters.
CFG::comp_unit* labelCallOf(CFG::frag_kind kind, int n)
{
    const StdNames s = stdNames(11);
    std::vector<CFG::exp*> args;
    for (int i = 0; i < n; i++) args.push_back(var(s.arg));
    CFG::stm* body = kind == CFG::frag_kind::STANDARD_CONTINUATION
                         ? static_cast<CFG::stm*>(new CFG::THROW(new CFG::LABEL(7), args, {}))
                         : new CFG::APPLY(new CFG::LABEL(7), args, {});
    return makeUnit("shape", makeCluster({stdFunction(1, s, body)}), {selfCalling(kind, 7, params(100, n, ptrTy))});
}

CFG::comp_unit* knownCallOf(int n) { return labelCallOf(CFG::frag_kind::KNOWN_FUNCTION, n); }
CFG::comp_unit* continuationOf(int n) { return labelCallOf(CFG::frag_kind::STANDARD_CONTINUATION, n); }

// A call (or throw) of a code address, the link (the continuation) of an
// entry of names s whose argument is a double, with `ints` copies of its
// closure and then `floats` copies of its argument.
CFG::stm* transfer(const StdNames& s, bool isThrow, int ints, int floats)
{
    std::vector<CFG::exp*> args;
    for (int i = 0; i < ints; i++) args.push_back(var(s.closure));
    for (int i = 0; i < floats; i++) args.push_back(var(s.arg));
    std::vector<CFG::ty*> tys = types(ints, ptrTy);
    for (CFG::ty* t : types(floats, doubleTy)) tys.push_back(t);
    if (isThrow) return new CFG::THROW(var(s.cont), args, tys);
    return new CFG::APPLY(var(s.link), args, tys);
}

// The entry makes that call (or throw).
CFG::comp_unit* transferOf(bool isThrow, int ints, int floats = 0)
{
    const StdNames s = stdNames(11);
    return makeUnit("shape", makeCluster({stdFunction(1, s, transfer(s, isThrow, ints, floats), doubleTy())}));
}

// The entry switches on 0: case 0 calls its link with nothing, case 1,
// which no path takes and the optimiser removes, makes the call of `ints`.
CFG::comp_unit* callInACaseNoPathTakes(int ints)
{
    const StdNames s = stdNames(11);
    CFG::stm* body = new CFG::SWITCH(makeNum(0, 32), {transfer(s, false, 0, 0), transfer(s, false, ints, 0)});
    return makeUnit("shape", makeCluster({stdFunction(1, s, body, doubleTy())}));
}

// The entry computes n raw integers from its argument, each from the one
// before, calls the collector and then folds them, last first: all n are
// live across the call, which preserves no register, so each takes a
// stack slot of its own.
CFG::comp_unit* liveAcrossACollectionOf(int n)
{
    using namespace CFG_Prim;
    const StdNames s = stdNames(11);
    auto pure = [](pureop op, CFG::exp* a, CFG::exp* b) { return new CFG::PURE(new PURE_ARITH(op, 64), {a, b}); };
    auto let = [](CFG::exp* e, LambdaVar::lvar name, CFG::stm* next) {
        return new CFG::LET(e, makeParam(name, new CFG::TAGt()), next);
    };
    const LambdaVar::lvar value = 1000, fold = 3000;  // value i, fold i: names value + i, fold + i
    CFG::stm* body = new CFG::THROW(var(33), {var(33), var(34), var(35), var(36), var(fold + n - 1)},
                                    {new CFG::LABt(), ptrTy(), ptrTy(), ptrTy(), new CFG::TAGt()});
    for (int i = n - 1; i >= 0; i--) {
        CFG::exp* before = i == 0 ? static_cast<CFG::exp*>(makeNum(1, 64)) : var(fold + i - 1);
        body = let(pure(pureop::SUB, pure(pureop::XOR, before, var(value + n - 1 - i)), makeNum(i, 64)), fold + i,
                   body);
    }
    body = new CFG::CALLGC({var(11), var(12), var(13), var(14), var(15), var(16), var(17)},
                           {31, 32, 33, 34, 35, 36, 37}, body);
    for (int i = n - 1; i >= 0; i--) {
        const LambdaVar::lvar before = i == 0 ? s.arg : value + i - 1;
        body = let(pure(pureop::ADD, pure(pureop::MUL, var(before), var(before)), makeNum(i, 64)), value + i, body);
    }
    return makeUnit("shape", makeCluster({stdFunction(1, s, body, new CFG::TAGt())}));
}

struct Shape {
    const char* name;
    CFG::comp_unit* (*make)();
    const char* refusal;  // a regular expression of the first line; null: it compiles
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"AllRegistersOfAFunction", [] { return entryOf(11, 16); }, nullptr},
    {"StandardFunctionOf12Parameters", [] { return entryOf(12, 0); },
     "LLVM ERROR: entry1 has 12 integer or pointer parameters after the 3 extra ones of kind STANDARD_FUNCTION; "
     "convention 21 has registers for 11"},
    {"StandardFunctionOf17Doubles", [] { return entryOf(7, 17); },
     "LLVM ERROR: entry1 has 17 floating-point parameters; convention 21 has registers for 16"},
    {"KnownFunctionOf11Parameters", [] { return knownCallOf(11); }, nullptr},
    {"KnownFunctionOf12Parameters", [] { return knownCallOf(12); },
     "LLVM ERROR: fn7 has 12 integer or pointer parameters after the 3 extra ones of kind KNOWN_FUNCTION; "
     "convention 21 has registers for 11"},
    {"ContinuationOf9Parameters", [] { return continuationOf(9); }, nullptr},
    {"ContinuationOf10Parameters", [] { return continuationOf(10); },
     "LLVM ERROR: fn7 has 10 integer or pointer parameters after the 5 extra ones of kind STANDARD_CONTINUATION; "
     "convention 21 has registers for 9"},
    {"CallWithAllRegisters", [] { return transferOf(false, 11, 16); }, nullptr},
    {"CallWith12Arguments", [] { return transferOf(false, 12); },
     "LLVM ERROR: call of a code address in entry1 has 12 integer or pointer arguments after the 3 extra ones of "
     "kind STANDARD_FUNCTION; convention 21 has registers for 11"},
    {"CallWith12ArgumentsInACaseNoPathTakes", [] { return callInACaseNoPathTakes(12); },
     "LLVM ERROR: call of a code address in entry1 has 12 integer or pointer arguments after the 3 extra ones of "
     "kind STANDARD_FUNCTION; convention 21 has registers for 11"},
    // its 11 integers fit: refused for its doubles alone
    {"CallWith17Doubles", [] { return transferOf(false, 11, 17); },
     "LLVM ERROR: call of a code address in entry1 has 17 floating-point arguments; convention 21 has registers "
     "for 16"},
    {"ThrowWith9Arguments", [] { return transferOf(true, 9); }, nullptr},
    {"ThrowWith10Arguments", [] { return transferOf(true, 10); },
     "LLVM ERROR: throw to a code address in entry1 has 10 integer or pointer arguments after the 5 extra ones of "
     "kind STANDARD_CONTINUATION; convention 21 has registers for 9"},
    {"ThrowWith11Arguments", [] { return transferOf(true, 11); },
     "LLVM ERROR: throw to a code address in entry1 has 11 integer or pointer arguments after the 5 extra ones of "
     "kind STANDARD_CONTINUATION; convention 21 has registers for 9"},
    {"ValuesLiveAcrossACollection", [] { return liveAcrossACollectionOf(100); }, nullptr},
    {"MoreLiveValuesThanTheSpillAreaHolds", [] { return liveAcrossACollectionOf(1100); },
     "LLVM ERROR: kvtcc function 'entry1' needs [0-9]+ bytes of stack, more than the 8192-byte spill area: its "
     "stack pointer must stay at the ML frame base"},
};

class Shapes : public InChild, public testing::WithParamInterface<Shape> {};

TEST_P(Shapes, CompileOrAreRefusedByName)
{
    // The context is made here, once: every child starts with it.
    Generate("pristine.sml", pickle(*std::unique_ptr<CFG::comp_unit>(identityUnit())));
    const std::string unit = pickle(*std::unique_ptr<CFG::comp_unit>(GetParam().make()));
    std::string err;
    const int status = GenerateInChild(unit, err);
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status) << ": " << err;
        return;
    }
    EXPECT_EQ(ChildExitCode(status), 1) << DescribeWaitStatus(status) << ": " << err;
    EXPECT_TRUE(std::regex_match(FirstLine(err), std::regex(GetParam().refusal))) << err;
}

INSTANTIATE_TEST_SUITE_P(Fixed, Shapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

}  // namespace
