// Collector costs, printed as ratios to a baseline measured in the same
// run: minor-collection copy throughput against memcpy of the same bytes,
// for pairs, records and strings, with survivors that fit in cache and
// survivors that do not; the cost of a mostly dead nursery; major
// collection against live size; and the store list per cell.  Each ratio
// is given for the fastest round and for the median round; the baseline
// is measured in every round, right after the collection.
#include <cstdio>
#include <cstring>
#include <vector>

#include "../bench-stats.h"
#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

using bench::Samples;
using bench::Seconds;

// Best of a few runs of memcpy of n bytes between two warm buffers.
double MemcpySeconds(size_t n)
{
    std::vector<char> a(n, 1), b(n, 0);
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        double s = Seconds([&] { memcpy(b.data(), a.data(), n); });
        if (s < best) best = s;
    }
    if (b[n / 2] != 1) std::puts("");
    return best;
}

uint64_t Copied(HeapDesc* heap)
{
    uint64_t n = 0;
    for (int k = 0; k < NumArenas; k++) n += heap->numCopied[0][k];
    return n;
}

// Builds live data of about `bytes` in the nursery, all reachable from
// calleeSave[0]: a chain of objects of one kind.
enum Kind { Pairs, Records, Strings };

void BuildChain(MLState* msp, Kind kind, uint64_t bytes)
{
    HeapDesc* heap = msp->heap;
    Word* end = heap->allocBase + bytes / WordSzB;
    MLValue chain = MLNil;
    while (msp->allocPtr < end) {
        switch (kind) {
        case Pairs: chain = MkTuple(msp, {MkInt(1), chain}); break;
        case Records: chain = MkTuple(msp, {chain, MkInt(1), MkInt(2), MkInt(3), MkInt(4), MkInt(5), MkInt(6)}); break;
        case Strings: {
            // Mostly string bytes: 256-byte strings hung off a list.
            MLValue s = ML_AllocString(msp, 248);
            chain = MkTuple(msp, {s, chain});
            break;
        }
        }
    }
    msp->calleeSave[0] = chain;
}

// Touches generation 1's to-spaces, so that a measurement of copying does
// not count the first-touch page faults of fresh mappings.
void Prefault(HeapDesc* heap)
{
    for (ArenaDesc* a : heap->gen[0]->arena)
        if (ArenaHasTosp(a)) memset(a->nextw, 0, ArenaFreeB(a));
}

const char* KindName(Kind k) { return k == Pairs ? "pairs" : k == Records ? "records" : "strings"; }

void MinorCopyThroughput()
{
    std::puts("minor collection copy throughput (all survive; to-spaces touched beforehand)");
    std::puts("  kind      live      MB/s    memcpy MB/s  ratio gc / memcpy: fastest, median round");
    for (uint64_t live : {uint64_t(48) << 20, uint64_t(256) << 10}) {
        int rounds = live > (uint64_t(1) << 20) ? 5 : 21;
        for (Kind kind : {Pairs, Records, Strings}) {
            Samples gc, mc;
            uint64_t copied = 0;
            for (int rep = 0; rep < rounds; rep++) {
                TestHeap t(live + (1 << 20), 1);
                Prefault(t.heap());
                BuildChain(t.msp, kind, live);
                uint64_t before = Copied(t.heap());
                gc.Add(Seconds([&] { InvokeGC(t.msp, -1); }));
                copied = Copied(t.heap()) - before;
                mc.Add(MemcpySeconds(copied));
            }
            std::printf("  %-8s %6.1f MiB %8.0f %12.0f   %6.2f %6.2f\n", KindName(kind), double(live) / (1 << 20),
                        double(copied) / gc.Min() / 1e6, double(copied) / mc.Min() / 1e6, gc.Min() / mc.Min(),
                        gc.Median() / mc.Median());
        }
    }
}

void DeadNursery()
{
    std::puts("minor collection of a mostly dead nursery (1% of it live)");
    const uint64_t allocSzB = uint64_t(16) << 20;
    double best = 1e9, full = 1e9;
    {
    TestHeap t(allocSzB, 2);  // one heap at a time: the page map is global
    MLState* msp = t.msp;
    for (int rep = 0; rep < 5; rep++) {
        BuildChain(msp, Pairs, allocSzB / 100);
        while (!NeedGC(msp, 64)) MkTuple(msp, {MkInt(0), MkInt(0), MkInt(0)});
        double s = Seconds([&] { InvokeGC(msp, -1); });
        if (s < best) best = s;
        msp->calleeSave[0] = MLUnit;
        InvokeGC(msp, 2);
    }
    }
    for (int rep = 0; rep < 3; rep++) {
        TestHeap f(allocSzB, 1);
        Prefault(f.heap());
        BuildChain(f.msp, Pairs, allocSzB - AllocSlopSzB - 64);
        double s = Seconds([&] { InvokeGC(f.msp, -1); });
        if (s < full) full = s;
    }
    std::printf("  16 MiB nursery: %.3f ms; all live: %.3f ms; ratio %.3f\n", best * 1e3, full * 1e3, best / full);
}

void MajorAgainstLiveSize()
{
    std::puts("major collection of generation 1 against its live size (new to-spaces mapped fresh)");
    std::puts("  live MiB    ms      ms per MiB   ratio to memcpy of the live bytes: fastest, median round");
    for (uint64_t mb : {1, 4, 16, 64}) {
        Samples gc, mc;
        int rounds = mb < 64 ? 9 : 5;
        for (int rep = 0; rep < rounds; rep++) {
            TestHeap t((mb << 20) + (1 << 20), 2);
            BuildChain(t.msp, Records, mb << 20);
            InvokeGC(t.msp, -1);  // into generation 1, young
            gc.Add(Seconds([&] { InvokeGC(t.msp, 1); }));
            mc.Add(MemcpySeconds(mb << 20));
        }
        std::printf("  %5llu  %8.2f  %10.3f   %8.2f %8.2f\n", (unsigned long long)mb, gc.Min() * 1e3,
                    gc.Min() * 1e3 / double(mb), gc.Min() / mc.Min(), gc.Median() / mc.Median());
    }
}

void StoreListCost()
{
    std::puts("store list: minor collection per cell (slot in generation 2, value old)");
    const int cells = 100000;
    TestHeap t(uint64_t(8) << 20, 3);
    MLState* msp = t.msp;
    msp->calleeSave[0] = ML_AllocArray(msp, 400, MkInt(0));
    msp->calleeSave[1] = MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)});
    CollectUntilGen(msp, &msp->calleeSave[0], 2, 3);
    CollectUntilGen(msp, &msp->calleeSave[1], 2, 3);
    double empty = Seconds([&] { InvokeGC(msp, -1); });
    Word* data = PtrOf(SeqData(msp->calleeSave[0]));
    for (int i = 0; i < cells; i++) StoreWithBarrier(msp, data + (i % 400), msp->calleeSave[1]);
    double s = Seconds([&] { InvokeGC(msp, -1); });
    double perCell = (s - empty) / cells;
    // Baseline: copying one 16-byte word pair with memcpy, per pair.
    double perPair = MemcpySeconds(16 * size_t(cells)) / cells;
    std::printf("  %d cells: %.1f ns per cell; ratio to a 16-byte memcpy per pair %.1f\n", cells, perCell * 1e9,
                perCell / perPair);
}

}  // namespace

int main()
{
    MinorCopyThroughput();
    DeadNursery();
    MajorAgainstLiveSize();
    StoreListCost();
    return 0;
}
