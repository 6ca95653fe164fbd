// What the context refuses: each case ends the process through LLVM's
// fatal-error report with a message naming it, instead of making broken IR
// or crashing.

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"

#include "context-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using Kind = CFG::frag_kind;

// One refused call. The action runs in the child process of a death test, so whatever state it
// leaves in the context never reaches the test process.
struct FatalCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(Context&)> action;
    const char* message;  // a regular expression of the report
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.name;
}

// The seven roots of a collector call: the entry's parameters 11 to 17.
std::vector<llvm::Value*> roots(Context& cx, std::size_t n)
{
    std::vector<llvm::Value*> r;
    // Only 11 to 17 are bound by the test's entry, so n may be at most 7.
    for (std::size_t i = 0; i < n; ++i) {
        r.push_back(cx.varMap.at(11 + static_cast<LambdaVar::lvar>(i)));
    }
    return r;
}

// The table is built before main runs, when there is no context yet; the lambdas touch one only
// when the test body calls them.
const FatalCase kFatalCases[] = {
    {"CastIntegerToOtherInteger",
     [](Context& cx) { cx.castTy(cx.i32Type, cx.i64Type, cx.builder.getInt32(1)); },
     "LLVM ERROR: no conversion from i32 to i64"},
    {"CastPointerToDouble",
     [](Context& cx) { cx.castTy(cx.ptrType, cx.floatTypes[1], cx.varMap.at(11)); },
     "LLVM ERROR: no conversion from ptr to double"},
    {"CastDoubleToPointer",
     [](Context& cx) {
         cx.castTy(cx.floatTypes[1], cx.ptrType, llvm::ConstantFP::get(cx.floatTypes[1], 1.5));
     },
     "LLVM ERROR: no conversion from double to ptr"},
    {"DoubleAsPointer",
     [](Context& cx) { cx.asPtr(llvm::ConstantFP::get(cx.floatTypes[1], 1.5)); },
     "LLVM ERROR: no conversion from double to ptr"},
    {"CollectorCallWithTooFewRoots",
     [](Context& cx) { cx.callGC(stdArgs(cx, Kind::STANDARD_FUNCTION, roots(cx, 6)), {}); },
     "LLVM ERROR: collector call with 6 roots; the collector takes 7"},
    {"CollectorCallWithTooManyRoots",
     [](Context& cx) {
         // The entry has just seven parameters to offer, so the eighth root repeats the first.
         std::vector<llvm::Value*> r = roots(cx, 7);
         r.push_back(r[0]);
         cx.callGC(stdArgs(cx, Kind::STANDARD_FUNCTION, r), {});
     },
     "LLVM ERROR: collector call with 8 roots; the collector takes 7"},
    {"CollectorCallWithMoreNewRootsThanResults",
     [](Context& cx) {
         // The root count is the right one here, so the report can only be about the names: 21 to
         // 28 are eight.
         cx.callGC(stdArgs(cx, Kind::STANDARD_FUNCTION, roots(cx, 7)), {21, 22, 23, 24, 25, 26, 27, 28});
     },
     "LLVM ERROR: collector call binds 8 new roots; the collector returns 7"},
    {"CollectorCallRebindsABoundName",
     [](Context& cx) { cx.callGC(stdArgs(cx, Kind::STANDARD_FUNCTION, roots(cx, 7)), {21, 13}); },
     "LLVM ERROR: collector call rebinds variable 13, bound before the collection"},
    {"FragmentKindZero",
     [](Context& cx) { cx.createFnTy(Kind(0), {}); },
     "LLVM ERROR: fragment kind 0 is not one of 1 to 4"},
    {"FragmentKindFive",
     [](Context& cx) { cx.createArgs(Kind(5), 0); },
     "LLVM ERROR: fragment kind 5 is not one of 1 to 4"},
};

class FatalError : public ContextTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(FatalError, EndsTheProcessNamingTheCase)
{
    // Binds 11 to 17 in varMap, which roots and the pointer cast read; it must come before the
    // action.
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {11, 12, 13, 14, 15, 16, 17})}));
    EXPECT_EXIT(GetParam().action(*cx), testing::ExitedWithCode(1), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Context, FatalError, testing::ValuesIn(kFatalCases),
                         [](const testing::TestParamInfo<FatalCase>& i) { return i.param.name; });

// A row that LLVM has no target for stops the making of its MCGen.
TEST(MCGenDeathTest, UnknownTargetIsFatal)
{
    initNativeTarget();
    // A copy, so that the shared row keeps its name for other tests.
    talvo::cfgcg::TargetInfo row = talvo::cfgcg::X86_64Info;
    row.targetName = "nosuch";
    // Anchored at both ends, unlike the table's messages: the two-line report must be all that the
    // child writes to stderr.
    EXPECT_EXIT(talvo::cfgcg::MCGen gen(&row), testing::ExitedWithCode(1),
                "^\\*\\*\\*\\* Fatal error: unable to find target for \"nosuch\"\n    \\[.+\\]\n$");
}

} // namespace
