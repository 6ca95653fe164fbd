// Units the translation refuses: each ends the process through LLVM's
// fatal-error report with a message naming the case, where translating it
// would make broken IR or crash; and the declared types of bound names,
// refused or taken as a parameter's are.

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "test-operators.hpp"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;
using Kind = CFG::frag_kind;

// A namespace constant, so the captureless lambdas of the tables can use it. Messages show
// variables by number: kN.arg is the variable 13 named in VariableOfAnotherFragment.
const StdNames kN = stdNames(11);

// The entry cluster, labelled 1, runs body.
CFG::cluster* entryRunning(CFG::stm* body, CFG::ty* argTy = nullptr)
{
    // argTy sets the declared type of arg, the last of the seven parameters. Cases pass a float or
    // TAGt here to bring a value of the wrong type into the body; left null, arg is a ptr.
    return makeCluster({stdFunction(1, kN, body, argTy)});
}

CFG::stm* returning(CFG::exp* result)
{
    return stdReturn(kN, result);
}

CFG::stm* noEnd()
{
    // A switch without arms ends a fragment and uses no variable, so it fits fragments that bind
    // nothing and cases where the fault lies before the end.
    return new CFG::SWITCH(makeNum(0, 32), {});
}

CFG::comp_unit* unitOf(CFG::cluster* entry, std::vector<CFG::cluster*> others = {})
{
    return makeUnit("m", entry, std::move(others));
}

// The unit is held as a function and not as a tree, so nothing is built during static
// initialisation, and each run of a case gets a fresh tree that the fixture can own.
struct FatalCase {
    const char* name;
    std::function<CFG::comp_unit*()> unit;
    // Parentheses of the message have to be escaped, as in the RawCCall case.
    const char* message;  // a regular expression of the report
};

// GoogleTest finds this overload by argument-dependent look-up and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.name;
}

const FatalCase kFatalCases[] = {
    // names
    {"UnboundVariable", [] { return unitOf(entryRunning(returning(var(99)))); },
     "LLVM ERROR: variable 99 is not bound where entry1 uses it"},
    {"VariableOfAnotherFragment",
     [] {
         // The goto passes no arguments and fragment 2 declares no parameters, so the entry's
         // binding of 13 must not carry over. The message names the function, entry1, and not the
         // fragment.
         return unitOf(makeCluster({stdFunction(1, kN, new CFG::GOTO(2, {})),
                                    makeFrag(Kind::INTERNAL_FRAGMENT, 2, {}, returning(var(kN.arg)))}));
     },
     "LLVM ERROR: variable 13 is not bound where entry1 uses it"},
    {"VariableOfASiblingArm",
     [] {
         // Variable 30 is bound in the first arm and used in both. Only the second use is wrong,
         // so the translation has to drop an arm's bindings before it starts the next arm.
         return unitOf(entryRunning(new CFG::BRANCH(new CFG_Prim::PEQL(), {var(kN.arg), var(kN.closure)}, 0,
                                                    new CFG::LET(makeNum(1, 64), makeParam(30, new CFG::TAGt()),
                                                                 returning(var(30))),
                                                    returning(var(30)))));
     },
     "LLVM ERROR: variable 30 is not bound where entry1 uses it"},
    {"VariableOfAnotherCase",
     [] {
         // The same rule for the arms of a SWITCH: the first binds 30 and may return it, the
         // second may not.
         return unitOf(entryRunning(new CFG::SWITCH(var(kN.arg), {new CFG::LET(makeNum(1, 64), makeParam(30, new CFG::TAGt()),
                                                                               returning(var(30))),
                                                                 returning(var(30))})));
     },
     "LLVM ERROR: variable 30 is not bound where entry1 uses it"},
    // bound in an arm whose own splits follow: all of it is taken back
    {"VariableOfAnArmWithSplitsOfItsOwn",
     [] {
         // Both inner arms use 30 rightly, since the binding encloses the inner switch. Taking
         // back the bindings of the inner arms must leave 30 in place, and leaving the outer arm
         // must then remove it.
         CFG::stm* inner = new CFG::SWITCH(var(kN.arg), {returning(var(30)), returning(var(30))});
         return unitOf(entryRunning(new CFG::BRANCH(new CFG_Prim::PEQL(), {var(kN.arg), var(kN.closure)}, 0,
                                                    new CFG::LET(makeNum(1, 64), makeParam(30, new CFG::TAGt()), inner),
                                                    returning(var(30)))));
     },
     "LLVM ERROR: variable 30 is not bound where entry1 uses it"},
    {"LabelOfNoCluster",
     [] { return unitOf(entryRunning(new CFG::LET(new CFG::LABEL(42), makeParam(21, new CFG::PTRt()), noEnd()))); },
     "LLVM ERROR: label 42 in entry1 names no cluster of the unit"},
    {"CalleeLabelOfNoCluster", [] { return unitOf(entryRunning(stdCall(new CFG::LABEL(-42), stdVars(kN)))); },
     "LLVM ERROR: label -42 in entry1 names no cluster of the unit"},
    {"GotoToNoFragment", [] { return unitOf(entryRunning(new CFG::GOTO(42, {}))); },
     "LLVM ERROR: goto in entry1: label 42 names no fragment of the cluster"},
    {"GotoToAnotherClustersFragment",
     [] {
         // Label 3 does exist in the unit, but in the cluster of function 2. A goto looks only
         // among the fragments of its own cluster.
         return unitOf(entryRunning(new CFG::GOTO(3, {})),
                       {makeCluster({stdFunction(2, kN, noEnd()), makeFrag(Kind::INTERNAL_FRAGMENT, 3, {}, noEnd())})});
     },
     "LLVM ERROR: goto in entry1: label 3 names no fragment of the cluster"},
    {"GotoToTheEntryFragment", [] { return unitOf(entryRunning(new CFG::GOTO(1, {}))); },
     "LLVM ERROR: goto in entry1: fragment 1 is of kind STANDARD_FUNCTION; a goto enters only fragments of kind "
     "INTERNAL_FRAGMENT"},

    // clusters and fragments
    {"EntryClusterWithoutFragments", [] { return unitOf(makeCluster({})); },
     "LLVM ERROR: the entry cluster has no fragments"},
    {"ClusterWithoutFragments", [] { return unitOf(entryRunning(noEnd()), {makeCluster({})}); },
     "LLVM ERROR: a cluster has no fragments"},
    {"FirstFragmentInternal",
     [] { return unitOf(entryRunning(noEnd()), {makeCluster({makeFrag(Kind::INTERNAL_FRAGMENT, 5, {}, noEnd())})}); },
     "LLVM ERROR: cluster 5: its first fragment is of kind INTERNAL_FRAGMENT, which no call enters"},
    {"LaterFragmentNotInternal",
     [] {
         // A cluster is entered by calls at its first fragment alone, so a second fragment of a
         // callable kind is refused even though its own shape is in order.
         return unitOf(makeCluster({stdFunction(1, kN, noEnd()), stdContinuation(2, kN, noEnd())}));
     },
     "LLVM ERROR: cluster 1: fragment 2 is of kind STANDARD_CONTINUATION; the fragments after the first "
     "are of kind INTERNAL_FRAGMENT"},
    {"LaterFragmentOfNoKind",
     [] { return unitOf(makeCluster({stdFunction(1, kN, noEnd()), makeFrag(Kind(9), 2, {}, noEnd())})); },
     "LLVM ERROR: cluster 1: fragment 2 is of kind 9; the fragments after the first are of kind "
     "INTERNAL_FRAGMENT"},

    // argument lists
    {"CallOfALabelWithTooFewArguments",
     [] {
         // The list leaves out arg, so six arguments meet seven parameters. The extra ones, three
         // for this kind, are counted apart in the message: the callee takes 3 + 7 in all.
         std::vector<CFG::exp*> six = {var(kN.link), var(kN.closure), var(kN.cont), var(kN.calleeSaves[0]),
                                       var(kN.calleeSaves[1]), var(kN.calleeSaves[2])};
         return unitOf(entryRunning(new CFG::APPLY(new CFG::LABEL(1), six, {})));
     },
     "LLVM ERROR: call of entry1 in entry1 passes 6 arguments after the 3 extra ones of kind STANDARD_FUNCTION; "
     "it takes 7"},
    {"CallWhoseArgumentTypesAreTooFew",
     [] {
         // A code address has no declared parameters to compare with, so the expected count comes
         // from the list of argument types: two types for seven arguments.
         std::array<CFG::exp*, 7> args = stdVars(kN);
         return unitOf(entryRunning(new CFG::APPLY(var(kN.closure), {args.begin(), args.end()},
                                                   {new CFG::PTRt(), new CFG::PTRt()})));
     },
     "LLVM ERROR: call of a code address in entry1 passes 7 arguments after the 3 extra ones of kind "
     "STANDARD_FUNCTION; it takes 2"},
    {"ArgumentThatDoesNotConvert",
     [] {
         // Argument numbers in the messages start at 0 and leave out the extra arguments, so
         // argument 6 is arg, the seventh. The callee declares no type for it and so expects a
         // ptr.
         return unitOf(entryRunning(stdCall(new CFG::LABEL(7), stdVars(kN)), new CFG::FLTt(64)),
                       {makeCluster({stdFunction(7, stdNames(21), noEnd())})});
     },
     "LLVM ERROR: call of fn7 in entry1: argument 6 is double, which does not convert to its "
     "parameter's ptr"},
    {"IntegerOfAnotherWidth",
     [] {
         std::array<CFG::exp*, 7> args = stdVars(kN);
         // stdVars has already allocated a node for this slot. It is deleted before being
         // replaced, as no tree would own it afterwards.
         delete args[6];
         // The parameter is a TAGt, an i64. An i32 literal is refused and not widened, so integer
         // widths have to agree exactly.
         args[6] = makeNum(1, 32);
         return unitOf(entryRunning(stdCall(new CFG::LABEL(7), args)),
                       {makeCluster({stdFunction(7, stdNames(21), noEnd(), new CFG::TAGt())})});
     },
     "LLVM ERROR: call of fn7 in entry1: argument 6 is i32, which does not convert to its parameter's i64"},
    {"ThrowToAFunctionNotShapedAsAContinuation",
     [] {
         // Three integer parameters make the callee's type three pointers and three i64s, six in
         // all. The throw brings five extra arguments and one of its own, also six, so the count
         // agrees and the types alone have to reveal the mismatch.
         std::vector<CFG::param*> ints;
         for (LambdaVar::lvar n : {31, 32, 33}) {
             ints.push_back(makeParam(n, new CFG::TAGt()));
         }
         return unitOf(entryRunning(new CFG::THROW(new CFG::LABEL(7), {var(kN.arg)}, {})),
                       {makeCluster({makeFrag(Kind::KNOWN_FUNCTION, 7, std::move(ints), noEnd())})});
     },
     "LLVM ERROR: throw to fn7 in entry1: the extra arguments of kind STANDARD_CONTINUATION do not fit the "
     "callee's type void \\(ptr, ptr, ptr, i64, i64, i64\\)"},
    {"ThrowWithTooManyArguments",
     [] {
         std::array<CFG::exp*, 7> args = stdVars(kN);
         // The seven arguments of a standard call are thrown to a continuation, which takes five
         // after its five extra ones.
         return unitOf(entryRunning(new CFG::THROW(new CFG::LABEL(7), {args.begin(), args.end()}, {})),
                       {makeCluster({stdContinuation(7, stdNames(21), noEnd())})});
     },
     "LLVM ERROR: throw to fn7 in entry1 passes 7 arguments after the 5 extra ones of kind "
     "STANDARD_CONTINUATION; it takes 5"},
    {"CalleeThatIsNoMLValue",
     [] { return unitOf(entryRunning(stdCall(var(kN.arg), stdVars(kN)), new CFG::TAGt())); },
     "LLVM ERROR: call of a code address in entry1: the callee is i64, not an ML value"},
    {"GotoWithTooManyArguments",
     [] {
         // Fragment 2 declares one parameter and the goto passes two. A goto is checked like a
         // call, though it stays inside the function.
         return unitOf(makeCluster({stdFunction(1, kN, new CFG::GOTO(2, {var(kN.arg), var(kN.arg)})),
                                    makeFrag(Kind::INTERNAL_FRAGMENT, 2, {makeParam(21, new CFG::PTRt())},
                                             noEnd())}));
     },
     "LLVM ERROR: goto fragment 2 in entry1 passes 2 arguments after the 3 extra ones of kind "
     "INTERNAL_FRAGMENT; it takes 1"},
    {"GotoArgumentThatDoesNotConvert",
     [] {
         // The entry's arg is declared a 32-bit float and the fragment's parameter is an i64. The
         // count agrees, so the report is about the type of argument 0.
         return unitOf(makeCluster({stdFunction(1, kN, new CFG::GOTO(2, {var(kN.arg)}), new CFG::FLTt(32)),
                                    makeFrag(Kind::INTERNAL_FRAGMENT, 2, {makeParam(21, new CFG::TAGt())},
                                             noEnd())}));
     },
     "LLVM ERROR: goto fragment 2 in entry1: argument 0 is float, which does not convert to its "
     "parameter's i64"},

    // statements and expressions without a translation
    {"RawCCall",
     [] {
         // The prototype and the lists are as small as they can be, because the statement is
         // refused for its kind and not for its contents.
         return unitOf(entryRunning(new CFG::RCC(false, "f", CTypes::c_proto::make("", new CTypes::C_void(), {}),
                                                 {}, {}, {}, noEnd())));
     },
     "LLVM ERROR: raw C call \\(RCC\\) in entry1: raw C calls have no translation"},
    {"LiteralAbove64Bits",
     [] {
         // The digits are 32 bits wide with the most significant first, so {1, 0, 0} is 2^64, one
         // more than the largest unsigned 64-bit value.
         return unitOf(entryRunning(new CFG::LET(CFG::NUM::make(asdl::integer(false, {1, 0, 0}), 64),
                                                 makeParam(21, new CFG::TAGt()), noEnd())));
     },
     "LLVM ERROR: integer literal 18446744073709551616 in entry1 is outside the 64-bit range"},
    {"LiteralBelow64Bits",
     [] {
         // The flag makes the number negative and the digits give 0x80000000 * 2^32 + 1 = 2^63 +
         // 1, so the value is one below the least signed 64-bit integer. The literal's size is 8
         // bits, yet the report is about the 64-bit range.
         return unitOf(entryRunning(new CFG::LET(CFG::NUM::make(asdl::integer(true, {0x80000000u, 1}), 8),
                                                 makeParam(21, new CFG::TAGt()), noEnd())));
     },
     "LLVM ERROR: integer literal -9223372036854775809 in entry1 is outside the 64-bit range"},
    // sizes of integers are of 1 to 64 bits, not taken for an i8
    {"LiteralOf65Bits",
     [] { return unitOf(entryRunning(new CFG::LET(makeNum(1, 65), makeParam(21, new CFG::TAGt()), noEnd()))); },
     "LLVM ERROR: integer literal of 65 bits in entry1: an integer is of 1 to 64 bits"},
    {"LiteralOfZeroBits",
     [] { return unitOf(entryRunning(new CFG::LET(makeNum(0, 0), makeParam(21, new CFG::TAGt()), noEnd()))); },
     "LLVM ERROR: integer literal of 0 bits in entry1: an integer is of 1 to 64 bits"},
    {"ParameterOf65Bits", [] { return unitOf(entryRunning(noEnd(), new CFG::NUMt(65))); },
     "LLVM ERROR: NUMt of 65 bits: an integer is of 1 to 64 bits"},
    {"ParameterOfZeroBits", [] { return unitOf(entryRunning(noEnd(), new CFG::NUMt(0))); },
     "LLVM ERROR: NUMt of 0 bits: an integer is of 1 to 64 bits"},
    {"RootThatIsNoMLValue",
     [] {
         // All seven parameters serve as roots, and the declared float makes the last one, root 6,
         // the offender. The six before it are accepted.
         std::array<CFG::exp*, 7> roots = stdVars(kN);
         return unitOf(entryRunning(new CFG::CALLGC({roots.begin(), roots.end()}, {}, noEnd()), new CFG::FLTt(64)));
     },
     "LLVM ERROR: collector call in entry1: root 6 is double, expected ptr or an integer"},
    {"SelectOfAFloat",
     [] {
         // The declared result type, PTRt, is in order; the fault is in the operand, which is a
         // float and so can't serve as an address.
         return unitOf(entryRunning(new CFG::LET(new CFG::SELECT(0, var(kN.arg)), makeParam(21, new CFG::PTRt()), noEnd()),
                                    new CFG::FLTt(32)));
     },
     "LLVM ERROR: SELECT in entry1: operand 0 is float, expected ptr or an integer"},
    {"SwitchOnAFloat",
     [] { return unitOf(entryRunning(new CFG::SWITCH(var(kN.arg), {}), new CFG::FLTt(64))); },
     "LLVM ERROR: switch in entry1: the index is double, not an integer"},
};

using TranslateDeathTest = UnitTest;
// UnitTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RefusedUnit : public TranslateDeathTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(RefusedUnit, EndsTheProcessNamingTheCase)
{
    // The statement runs in a child process, which both builds and translates the unit. Exit code
    // 1 is required along with the message, so a process killed by a signal, as by a failed
    // assertion or a bad memory access, fails the test.
    EXPECT_EXIT(translate(GetParam().unit()), testing::ExitedWithCode(1), GetParam().message);
}

// The case name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Translate, RefusedUnit, testing::ValuesIn(kFatalCases),
                         [](const testing::TestParamInfo<FatalCase>& i) { return i.param.name; });

// The declared type of a LET or ARITH name is checked as a parameter's
// type is, and refused with the same message; every type that a unit may
// declare is taken.
struct Declaration {
    const char* name;
    // A plain function pointer is enough as the lambdas capture nothing. It is called once for
    // each unit, because a type node belongs to the tree it is put in and the test builds two
    // trees.
    CFG::ty* (*type)();
    // Null also chooses the path of the test: translation in the test's own process, followed by
    // verification.
    const char* refusal;  // a regular expression of the report; null: taken
};

void PrintTo(const Declaration& d, std::ostream* os)
{
    *os << d.name;
}

// The refused sizes, 0 and 65, lie just outside the range, and the accepted 1 and 64 are its two
// ends, so a bound that is off by one fails a case.
const Declaration kDeclarations[] = {
    {"NUMtOf65Bits", []() -> CFG::ty* { return new CFG::NUMt(65); },
     "LLVM ERROR: NUMt of 65 bits: an integer is of 1 to 64 bits"},
    {"NUMtOfZeroBits", []() -> CFG::ty* { return new CFG::NUMt(0); },
     "LLVM ERROR: NUMt of 0 bits: an integer is of 1 to 64 bits"},
    {"NUMtOf1Bit", []() -> CFG::ty* { return new CFG::NUMt(1); }, nullptr},
    {"NUMtOf64Bits", []() -> CFG::ty* { return new CFG::NUMt(64); }, nullptr},
    {"FLTtOf32Bits", []() -> CFG::ty* { return new CFG::FLTt(32); }, nullptr},
    {"FLTtOf64Bits", []() -> CFG::ty* { return new CFG::FLTt(64); }, nullptr},
    {"PTRt", []() -> CFG::ty* { return new CFG::PTRt(); }, nullptr},
    {"TAGt", []() -> CFG::ty* { return new CFG::TAGt(); }, nullptr},
    {"LABt", []() -> CFG::ty* { return new CFG::LABt(); }, nullptr},
};

// The entry binds name 21, declared of the type, by a LET or an ARITH, and
// returns its argument.
CFG::comp_unit* declaring(bool byArith, CFG::ty* type)
{
    CFG::param* p = makeParam(21, type);
    // The body returns arg and not name 21, so the declared type never meets a use that could fail
    // for a reason of its own.
    CFG::stm* next = returning(var(kN.arg));
    // The two statements are of unrelated pointer types to the conditional operator, so one is
    // cast to the common base. Only the chosen branch is evaluated, so p and next end up in
    // exactly one tree.
    CFG::stm* body =
        byArith ? static_cast<CFG::stm*>(new CFG::ARITH(new CFG_Prim::ARITH(CFG_Prim::arithop::IADD, 64),
                                                        {var(kN.arg), makeNum(1, 64)}, p, next))
                : new CFG::LET(makeNum(1, 64), p, next);
    return unitOf(entryRunning(body));
}

class BoundNameDeclaration : public TranslateDeathTest, public testing::WithParamInterface<Declaration> {};

TEST_P(BoundNameDeclaration, IsCheckedAsAParameterTypeIs)
{
    // Both binding forms run in one test, so the trace is what tells which of them failed.
    for (bool byArith : {false, true}) {
        SCOPED_TRACE(byArith ? "ARITH" : "LET");
        if (GetParam().refusal != nullptr) {
            // The declared type is built inside the statement, hence in the child process; the
            // fixture of the parent stays without a unit.
            EXPECT_EXIT(translate(declaring(byArith, GetParam().type())), testing::ExitedWithCode(1),
                        GetParam().refusal);
        } else {
            // The second pass translates through the same context, and translate deletes the first
            // unit before it generates code for the next. Verification follows each pass, as the
            // next one makes a new module.
            translate(declaring(byArith, GetParam().type()));
            expectVerified();
        }
    }
}

// These names are test names as well, so the entries of kDeclarations need distinct ones.
INSTANTIATE_TEST_SUITE_P(Translate, BoundNameDeclaration, testing::ValuesIn(kDeclarations),
                         [](const testing::TestParamInfo<Declaration>& i) { return i.param.name; });

} // namespace
