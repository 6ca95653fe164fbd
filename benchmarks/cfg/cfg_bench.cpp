// Reading and deleting synthetic compilation units of about 10 KB, 1 MB and
// 10 MB of pickle, as "generate" does: a memory stream over a copy of the
// bytes, the unit's reader, then delete.  Reports MB/s of pickle and nodes
// (sum and product values) per second.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "cfg-build.hpp"

namespace {

struct Synthetic {
    std::string bytes;
    std::size_t nodes;
};

// One unit per size, made once: random clusters of moderate depth until
// the pickle reaches the size.
const Synthetic& synthetic(std::size_t size)
{
    static std::map<std::size_t, Synthetic> made;
    auto it = made.find(size);
    if (it == made.end()) {
        talvo::cfgtest::RandomSource r(size);
        std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::randomUnit(r, size, 8));
        it = made.emplace(size, Synthetic{talvo::cfgtest::pickle(*unit),
                                          talvo::cfgtest::countNodes(*unit)})
                 .first;
    }
    return it->second;
}

void report(benchmark::State& state, const Synthetic& s)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
    state.counters["nodes"] = static_cast<double>(s.nodes);
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.nodes), benchmark::Counter::kIsRate);
}

void BM_ReadAndDelete(benchmark::State& state)
{
    const Synthetic& s = synthetic(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        asdl::memory_instream is(s.bytes);
        CFG::comp_unit* unit = CFG::comp_unit::read(is);
        benchmark::DoNotOptimize(unit);
        delete unit;
    }
    report(state, s);
}

void BM_Read(benchmark::State& state)
{
    const Synthetic& s = synthetic(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        asdl::memory_instream is(s.bytes);
        CFG::comp_unit* unit = CFG::comp_unit::read(is);
        benchmark::DoNotOptimize(unit);
        state.PauseTiming();
        delete unit;
        state.ResumeTiming();
    }
    report(state, s);
}

void BM_Delete(benchmark::State& state)
{
    const Synthetic& s = synthetic(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        asdl::memory_instream is(s.bytes);
        CFG::comp_unit* unit = CFG::comp_unit::read(is);
        state.ResumeTiming();
        delete unit;
    }
    report(state, s);
}

constexpr int64_t kB10 = 10 * 1000;
constexpr int64_t MB1 = 1000 * 1000;
constexpr int64_t MB10 = 10 * 1000 * 1000;

BENCHMARK(BM_ReadAndDelete)->Arg(kB10)->Arg(MB1)->Arg(MB10)->Unit(benchmark::kMicrosecond);
// pausing the clock costs about a microsecond: these two only for the big units
BENCHMARK(BM_Read)->Arg(MB1)->Arg(MB10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Arg(MB1)->Arg(MB10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
