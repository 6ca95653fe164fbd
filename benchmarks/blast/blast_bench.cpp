// Blast throughput: BlastOut and BlastIn in bytes of blast per second, for
// a list of integers, records with strings, and arrays, each next to memcpy
// of the same number of bytes.  The counter x_memcpy is the blast's time
// over memcpy's (1 would be as fast as copying the bytes), given for the
// fastest (_min) and the median (_median) of five runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "blast.h"
#include "gc.h"
#include "ml-state.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t AllocSzB = 8 << 20;

enum Shape { List, RecordsWithStrings, Arrays };

MLValue Build(MLState* msp, Shape shape)
{
    MLValue v = MLNil;
    for (int i = 0; i < 40000; i++) {
        if (NeedGC(msp, 512)) InvokeGCWithRoots(msp, 0, &v, nullptr);
        switch (shape) {
        case List: v = MkTuple(msp, {MkInt(i), v}); break;
        case RecordsWithStrings:
            v = MkTuple(msp, {MkTuple(msp, {MkInt(i), MkString(msp, "name-" + std::to_string(i)), MkReal(msp, i)}), v});
            break;
        case Arrays:
            if (i % 8 == 0) v = MkTuple(msp, {MkArray(msp, std::vector<MLValue>(16, MkInt(i))), v});
            break;
        }
    }
    return v;
}

// Best of a few copies of n bytes between warm buffers.
double MemcpySeconds(size_t n)
{
    std::vector<char> a(n, 1), b(n, 0);
    double best = 1e9;
    for (int i = 0; i < 20; i++) {
        auto t0 = Clock::now();
        memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

void Report(benchmark::State& state, uint64_t blastSzB, double seconds)
{
    state.SetBytesProcessed(int64_t(state.iterations() * blastSzB));
    state.counters["blast_bytes"] = double(blastSzB);
    state.counters["x_memcpy"] = seconds / double(state.iterations()) / MemcpySeconds(blastSzB);
}

void BM_BlastOut(benchmark::State& state, Shape shape)
{
    TestHeap h(AllocSzB);
    MLState* msp = h.msp;
    msp->calleeSave[0] = Build(msp, shape);
    InvokeGC(msp, 0);
    uint64_t szB = uint64_t(SeqLen(BlastOut(msp, msp->calleeSave[0])));
    auto t0 = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(BlastOut(msp, msp->calleeSave[0]));
    Report(state, szB, std::chrono::duration<double>(Clock::now() - t0).count());
}

void BM_BlastIn(benchmark::State& state, Shape shape)
{
    TestHeap h(AllocSzB);
    MLState* msp = h.msp;
    msp->calleeSave[0] = Build(msp, shape);
    MLValue blast = BlastOut(msp, msp->calleeSave[0]);
    const uint8_t* p = PtrOf<uint8_t>(SeqData(blast));
    std::vector<uint8_t> bytes(p, p + SeqLen(blast));
    msp->calleeSave[0] = MLUnit;
    InvokeGC(msp, msp->heap->numGens);
    int error = 0;
    auto t0 = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(BlastIn(msp, bytes.data(), bytes.size(), &error));
    Report(state, bytes.size(), std::chrono::duration<double>(Clock::now() - t0).count());
    if (error) state.SkipWithError("malformed blast");
}

// The machines are shared and noisy: each case runs five times, and the
// fastest and the median run are reported.
void Rounds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK_CAPTURE(BM_BlastOut, list, List)->Apply(Rounds);
BENCHMARK_CAPTURE(BM_BlastOut, records_with_strings, RecordsWithStrings)->Apply(Rounds);
BENCHMARK_CAPTURE(BM_BlastOut, arrays, Arrays)->Apply(Rounds);
BENCHMARK_CAPTURE(BM_BlastIn, list, List)->Apply(Rounds);
BENCHMARK_CAPTURE(BM_BlastIn, records_with_strings, RecordsWithStrings)->Apply(Rounds);
BENCHMARK_CAPTURE(BM_BlastIn, arrays, Arrays)->Apply(Rounds);

}  // namespace

BENCHMARK_MAIN();
