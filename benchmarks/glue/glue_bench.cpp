// Costs of the ways between ML code and the runtime, printed in one run:
// a C call of a function that does nothing, a collector-entry round trip
// with an empty allocation space, and inline allocation through create_s
// and array next to a plain loop in ML code that writes every word of the
// same objects (create_s leaves the characters unset, so it writes fewer).
#include <chrono>
#include <cstdio>

#include "c-library.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"
#include "test-heap.h"

extern "C" {
void bench_apply_loop();
void bench_gc_loop();
void bench_plain_alloc_loop();
}

namespace {

using Clock = std::chrono::steady_clock;

MLValue Nothing(MLState*, MLValue) { return MLUnit; }
const CFunction NothingRow = {"nothing", Nothing};

// Nanoseconds per iteration of the ML loop `code` run n times over arg,
// best of three runs.
template <typename MakeArg>
double NsPer(MLCode code, int64_t n, MakeArg makeArg)
{
    double best = 1e30;
    for (int run = 0; run < 3; run++) {
        TestHeap h;
        MLState* msp = h.msp;
        MLValue f = MkClosure(msp, code);
        MLValue arg = makeArg(msp, n);
        auto t0 = Clock::now();
        ApplyMLFn(msp, f, arg, false);
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(n);
        if (ns < best) best = ns;
    }
    return best;
}


}  // namespace

int main()
{
    constexpr int64_t N = 2000000;
    double callc = NsPer(bench_apply_loop, N, [](MLState* msp, int64_t k) {
        MLValue call = MkTuple(msp, {CFunValue(NothingRow), MLUnit});
        return MkTuple(msp, {StaticValue(callc_v), call, MkInt(k)});
    });
    double gc = NsPer(bench_gc_loop, N / 10, [](MLState*, int64_t k) { return MkInt(k); });
    printf("callc round trip to a C function that does nothing: %8.1f ns\n", callc);
    printf("collector-entry round trip, empty allocation space:  %8.1f ns\n", gc);

    for (int chars : {16, 200, 4000}) {
        int64_t words = (chars + 8) / 8;
        double inlined = NsPer(bench_apply_loop, N, [chars](MLState* msp, int64_t k) {
            return MkTuple(msp, {StaticValue(create_s_v), MkInt(chars), MkInt(k)});
        });
        double plain = NsPer(bench_plain_alloc_loop, N,
                             [words](MLState* msp, int64_t k) { return MkTuple(msp, {MkInt(words), MkInt(k)}); });
        printf("create_s of %4d characters: %8.1f ns   plain loop, every word: %8.1f ns\n", chars, inlined, plain);
    }
    for (int n : {2, 64, 500}) {
        double inlined = NsPer(bench_apply_loop, N, [n](MLState* msp, int64_t k) {
            return MkTuple(msp, {StaticValue(array_v), MkTuple(msp, {MkInt(n), MkInt(0)}), MkInt(k)});
        });
        double plain = NsPer(bench_plain_alloc_loop, N,
                             [n](MLState* msp, int64_t k) { return MkTuple(msp, {MkInt(n), MkInt(k)}); });
        printf("array of %4d elements:      %8.1f ns   plain loop, every word: %8.1f ns\n", n, inlined, plain);
    }
    return 0;
}
