// Generated code against the same programs in C compiled by gcc -O2: fib,
// a loop sum, a list built and summed, a dot product of real arrays and a
// switch dispatch loop.  Each ML program is compiled once by "generate",
// made a code object and applied through the glue and the run loop, its
// collections included; rounds alternate between ML and C, and the table
// gives the min and median of each and their ratios (ML / C).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench-util.h"
#include "cfg-programs.hpp"
#include "codegen/codegen.h"
#include "heap.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "native-programs.h"
#include "run-ml.h"
#include "test-heap.h"

namespace {

using namespace talvo::cfgtest;

// Inputs read through a volatile, so that gcc computes nothing ahead.
volatile int64_t fibN = 32;
volatile int64_t loopN = 200000000;
volatile int64_t listN = 1000000;
volatile int64_t dotN = 1000000;
constexpr int dotCalls = 50;
volatile int64_t switchN = 100000000;
constexpr int rounds = 5;

// The code object of the unit's generated code.
MLValue CodeObject(MLState* msp, CFG::comp_unit* unit, const char* name)
{
    MLValue code = RecSel(bench::Generate(msp, unit, name), 0);
    return ML_AllocCode(msp, PtrOf(SeqData(code)), size_t(SeqLen(code)));
}

struct Program {
    Program(std::string name, std::function<void()> ml, std::function<void()> c)
        : name(std::move(name)), ml(std::move(ml)), c(std::move(c))
    {
    }
    std::string name;
    std::function<void()> ml;
    std::function<void()> c;
    bench::Series mlTimes, cTimes;
    int64_t minors = 0;  // in one ML run
};

// A value held by the benchmark across ML runs, kept up to date by the
// collections (a CRoots slot).
struct Root {
    MLValue v;
    explicit Root(MLValue value) : v(value) { CRoots[NumCRoots++] = &v; }
    ~Root() { NumCRoots--; }
};

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        fprintf(stderr, "code_bench: %s gives a wrong result\n", what.c_str());
        exit(1);
    }
}

}  // namespace

int main()
{
    TestHeap h;
    MLState* msp = h.msp;
    // Code objects never move, so their addresses stay valid across runs.
    const MLValue fib = CodeObject(msp, fibUnit(), "fib.sml");
    const MLValue loop = CodeObject(msp, loopSumUnit(), "loop-sum.sml");
    const MLValue list = CodeObject(msp, sumListUnit(), "sum-list.sml");
    const MLValue dot = CodeObject(msp, dotProductUnit(), "dot-product.sml");
    const MLValue dispatch = CodeObject(msp, switchDispatchUnit(), "switch-dispatch.sml");
    auto apply = [&](MLValue code, MLValue arg) { return ApplyMLFn(msp, MkClosure(msp, code), arg, false); };

    const size_t dotLen = static_cast<size_t>(dotN);
    std::vector<double> a(dotLen), b(dotLen);
    for (int64_t i = 0; i < dotN; i++) {
        a[size_t(i)] = 1.0 + double(i % 7);
        b[size_t(i)] = 0.5 / double(1 + i % 13);
    }
    Root mlA(MkRealArray(msp, a));
    Root mlB(MkRealArray(msp, b));
    std::vector<uint64_t> arena(static_cast<size_t>(3 * listN));

    volatile int64_t sink = 0;
    volatile double fsink = 0;
    std::vector<Program> programs;
    programs.emplace_back("fib " + std::to_string(fibN),
                        [&] { sink = GetInt(apply(fib, MkInt(fibN))); },
                        [&] { sink = native::Fib(fibN); });
    programs.emplace_back("loop sum " + std::to_string(loopN),
                        [&] { sink = GetInt(apply(loop, MkInt(loopN))); },
                        [&] { sink = native::LoopSum(loopN) >> 1; });
    programs.emplace_back("list build+sum " + std::to_string(listN),
                        [&] { sink = GetInt(apply(list, MkInt(listN))); },
                        [&] { sink = native::SumList(listN, arena.data()); });
    programs.emplace_back("dot product " + std::to_string(dotN) + " x" + std::to_string(dotCalls),
                        [&] {
                            for (int k = 0; k < dotCalls; k++)
                                fsink = GetReal(apply(dot, MkTuple(msp, {mlA.v, mlB.v})));
                        },
                        [&] {
                            for (int k = 0; k < dotCalls; k++) fsink = native::DotProduct(a.data(), b.data(), dotN);
                        });
    programs.emplace_back("switch dispatch " + std::to_string(switchN),
                        [&] { sink = GetInt(apply(dispatch, MkInt(switchN))); },
                        [&] { sink = int64_t(native::SwitchDispatch(switchN) << 1) >> 1; });

    // The two sides agree before anything is timed.
    for (Program& p : programs) {
        p.ml();
        const int64_t mlResult = sink;
        const double mlReal = fsink;
        p.c();
        Check(mlResult == sink && mlReal == fsink, p.name);
    }

    for (int r = 0; r < rounds; r++) {
        for (Program& p : programs) {
            const int32_t before = h.heap()->numMinorGCs;
            p.mlTimes.add(bench::Seconds(p.ml));
            p.minors = h.heap()->numMinorGCs - before;
            p.cTimes.add(bench::Seconds(p.c));
        }
    }

    printf("generated code against gcc -O2 C: %d rounds, interleaved; times in ms\n", rounds);
    printf("%-28s %9s %9s %9s %9s %8s %8s %8s\n", "program", "ML min", "ML med", "C min", "C med", "min x",
           "med x", "minorGCs");
    for (const Program& p : programs) {
        printf("%-28s %9.2f %9.2f %9.2f %9.2f %8.2f %8.2f %8" PRId64 "\n", p.name.c_str(), 1e3 * p.mlTimes.min(),
               1e3 * p.mlTimes.median(), 1e3 * p.cTimes.min(), 1e3 * p.cTimes.median(),
               p.mlTimes.min() / p.cTimes.min(), p.mlTimes.median() / p.cTimes.median(), p.minors);
    }
    return 0;
}
