// Instructions per second of the literal interpreter on the shapes that
// compilation units carry: many small integers, many short strings, and
// nested records with saved and loaded shared parts.  The heap is reused
// across iterations, so collections are part of the cost.
#include <benchmark/benchmark.h>

#include "lit-asm.h"
#include "test-heap.h"

namespace {

constexpr int N = 4096;

LitAsm Ints()
{
    LitAsm a;
    for (int i = 0; i < N; i++) a.Int(i * 37 - 1000);
    return a.Vector(N).Ret();
}

LitAsm Strings()
{
    LitAsm a;
    for (int i = 0; i < N; i++) a.Str("identifier_" + std::to_string(i));
    return a.Vector(N).Ret();
}

LitAsm Records()
{
    LitAsm a(1);
    a.Str("shared").Save(0);
    for (int i = 0; i < N; i++) a.Int(i).Load(0).Real(i * 0.5).Record(3);
    return a.Vector(N + 1).Ret();
}

void Run(benchmark::State& state, const LitAsm& program, int64_t instructions)
{
    TestHeap h;
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildLiterals(h.msp, program.code.data(), int(program.code.size())));
    state.SetItemsProcessed(state.iterations() * instructions);
    state.SetBytesProcessed(state.iterations() * int64_t(program.code.size()));
}

void BM_Ints(benchmark::State& state) { Run(state, Ints(), N + 2); }
void BM_Strings(benchmark::State& state) { Run(state, Strings(), N + 2); }
void BM_Records(benchmark::State& state) { Run(state, Records(), 4 * N + 4); }

BENCHMARK(BM_Ints);
BENCHMARK(BM_Strings);
BENCHMARK(BM_Records);

}  // namespace

BENCHMARK_MAIN();
