// The cost of "generate" itself:
//  - by phase (read the pickle, translate, verify, optimise, verify again
//    before emission, emit, load, copy into the heap) for chains of 1 to
//    1000 clusters, rounds interleaved over the sizes, against the whole
//    call;
//  - per function, emission against llc -O1 on the same optimised IR;
//  - by phase, once each, for a wide switch of 1000 to 20000 cases and a
//    chain of branches as deep as the reader allows;
//  - the growth of the process over 1000 calls, whose modules and
//    analysis results stay in the context.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"

#include "asdl/asdl-stream.hpp"
#include "bench-util.h"
#include "cfg-build.hpp"
#include "cfg-programs.hpp"
#include "cfg-read.hpp"
#include "codegen/codegen.h"
#include "context.hpp"
#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "object-file.hpp"
#include "objfile-stream.hpp"
#include "test-heap.h"

namespace {

using talvo::cfgcg::Context;
using talvo::cfgcg::ObjectFile;
using talvo::cfgcg::ObjfileStream;

constexpr int rounds = 5;
const int sizes[] = {1, 10, 100, 1000};
constexpr int phaseCount = 8;
const char* const phaseNames[phaseCount] = {"read", "translate", "verify", "optimise", "verify 2", "emit", "load", "copy"};
constexpr int verifyPhase = 2, verifyAgainPhase = 4, emitPhase = 5;

struct Timings {
    bench::Series phase[phaseCount];
    bench::Series whole;
    size_t imageBytes = 0;
};

// One compilation in the steps of llvm_codegen, each timed; the emission
// is MCGen::emitMC's, with the loading apart.
void GenerateInPhases(MLState* msp, Context* cx, const std::string& pickle, Timings& t)
{
    std::unique_ptr<CFG::comp_unit> unit;
    t.phase[0].add(bench::Seconds([&] {
        asdl::memory_instream is(pickle);
        unit.reset(CFG::comp_unit::read(is));
    }));
    t.phase[1].add(bench::Seconds([&] {
        unit->codegen(cx);
        unit.reset();
    }));
    // Context::optimize and Context::compile each verify the module first.
    t.phase[2].add(bench::Seconds([&] { cx->checkModule(); }));
    t.phase[3].add(bench::Seconds([&] { cx->mcGen->optimize(cx->module); }));
    t.phase[4].add(bench::Seconds([&] { cx->checkModule(); }));
    ObjfileStream stream;
    t.phase[5].add(bench::Seconds([&] {
        llvm::legacy::PassManager passes;
        llvm::MCContext* mc = nullptr;
        if (cx->mcGen->machine()->addPassesToEmitMC(passes, mc, stream, true)) abort();
        passes.run(*cx->module);
    }));
    std::unique_ptr<ObjectFile> obj;
    t.phase[6].add(bench::Seconds([&] { obj = std::make_unique<ObjectFile>(stream); }));
    t.imageBytes = obj->size();
    if (NeedGC(msp, CCallRoomSzB)) InvokeGC(msp, 0);
    t.phase[7].add(bench::Seconds([&] {
        const size_t total = obj->size() + WordSzB;
        if (int k = StringArenaNeedsGC(msp, total + 12); k > 0) InvokeGC(msp, k - 1);
        uint8_t* raw = PtrOf<uint8_t>(ML_AllocRaw(msp, total / WordSzB));
        memcpy(raw, obj->data(), obj->size());
        memset(raw + obj->size(), 0, WordSzB - 1);
        raw[total - 1] = 1;
        AllocSeqHeader(msp, DescString, reinterpret_cast<const Word*>(raw), total);
    }));
}

double ProcessSeconds(const std::string& command)
{
    double best = 1e9;
    for (int i = 0; i < rounds; i++) {
        double s = bench::Seconds([&] {
            if (std::system(command.c_str()) != 0) {
                fprintf(stderr, "generate_bench: failed: %s\n", command.c_str());
                exit(1);
            }
        });
        best = std::min(best, s);
    }
    return best;
}

// The optimised module of a chain of n clusters, as LLVM text in stem.ll.
void DumpChain(MLState* msp, Context* cx, int n, const std::string& stem)
{
    asdl::memory_instream is(talvo::cfgtest::pickle(*std::unique_ptr<CFG::comp_unit>(talvo::cfgtest::chainUnit(n))));
    std::unique_ptr<CFG::comp_unit> unit(CFG::comp_unit::read(is));
    unit->codegen(cx);
    cx->optimize();
    cx->dumpLL(stem);
}

uint64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main()
{
    TestHeap h;
    MLState* msp = h.msp;
    if (llvm_setTarget(nullptr) != MLFalse) abort();
    Context* cx = gContext;

    std::vector<std::string> pickles;
    for (int n : sizes) pickles.push_back(talvo::cfgtest::pickle(*std::unique_ptr<CFG::comp_unit>(talvo::cfgtest::chainUnit(n))));
    std::vector<Timings> timings(std::size(sizes));
    for (size_t i = 0; i < std::size(sizes); i++) GenerateInPhases(msp, cx, pickles[i], timings[i]);  // warm-up
    for (Timings& t : timings) t = Timings();
    for (int r = 0; r < rounds; r++) {
        for (size_t i = 0; i < std::size(sizes); i++) {
            GenerateInPhases(msp, cx, pickles[i], timings[i]);
            timings[i].whole.add(bench::Seconds([&] { bench::Generate(msp, pickles[i], "chain.sml"); }));
        }
    }

    printf("\"generate\" of a chain of n clusters, by phase: %d rounds interleaved over n; ms, min / median\n",
           rounds);
    printf("%-10s", "phase");
    for (int n : sizes) printf(" %17d", n);
    printf("\n");
    for (int p = 0; p < phaseCount; p++) {
        printf("%-10s", phaseNames[p]);
        for (const Timings& t : timings) printf(" %8.3f/%8.3f", 1e3 * t.phase[p].min(), 1e3 * t.phase[p].median());
        printf("\n");
    }
    printf("%-10s", "whole");
    for (const Timings& t : timings) printf(" %8.3f/%8.3f", 1e3 * t.whole.min(), 1e3 * t.whole.median());
    printf("\n%-10s", "image B");
    for (const Timings& t : timings) printf(" %17zu", t.imageBytes);
    printf("\n");
    const Timings& big = timings.back();
    double sum = 0;
    for (int p = 0; p < phaseCount; p++) sum += big.phase[p].min();
    printf("at %d clusters: %.1f us per cluster; the verifier is %.1f%% of the phases' sum before the "
           "optimiser and %.1f%% before emission\n",
           sizes[3], 1e6 * big.whole.min() / sizes[3], 100 * big.phase[verifyPhase].min() / sum,
           100 * big.phase[verifyAgainPhase].min() / sum);

    // Emission per function against llc -O1 (its parsing included) on the
    // same optimised IR, both from the difference of a chain of 1000 and of
    // 1 cluster.
    const std::string dir = "codegen-bench-ll";
    std::system(("mkdir -p " + dir).c_str());
    DumpChain(msp, cx, 1, dir + "/chain1");
    DumpChain(msp, cx, 1000, dir + "/chain1000");
    const std::string llc = std::string(TALVO_LLVM_BIN) + "/llc -O1 -filetype=obj -o /dev/null ";
    const double llc1 = ProcessSeconds(llc + dir + "/chain1.ll");
    const double llc1000 = ProcessSeconds(llc + dir + "/chain1000.ll");
    const double llcPerFn = (llc1000 - llc1) / 999;
    const double emitPerFn = (timings[3].phase[emitPhase].min() - timings[0].phase[emitPhase].min()) / 999;
    const double ourPerFn = (timings[3].whole.min() - timings[0].whole.min()) / 999;
    printf("per function: emit %.2f us, whole generate %.2f us; llc -O1 %.2f us; emit / llc %.2f, generate / llc %.2f\n",
           1e6 * emitPerFn, 1e6 * ourPerFn, 1e6 * llcPerFn, emitPerFn / llcPerFn, ourPerFn / llcPerFn);

    // Wide and deep units, by phase, once each: a switch of 20000 cases
    // takes minutes with an LLVM built with assertions.
    struct Shape {
        const char* name;
        int n;
        CFG::comp_unit* (*make)(int);
    };
    const Shape shapes[] = {
        {"switch", 1000, talvo::cfgtest::wideSwitchUnit},
        {"switch", 10000, talvo::cfgtest::wideSwitchUnit},
        {"switch", 20000, talvo::cfgtest::wideSwitchUnit},
        {"branches", talvo::cfgcg::maxReadNesting - 5, talvo::cfgtest::deepBranchUnit},
    };
    printf("\nwide and deep units, by phase, once each; ms\n%-16s", "unit");
    for (const char* p : phaseNames) printf(" %10s", p);
    printf(" %10s %10s\n", "sum", "us per arm");
    for (const Shape& s : shapes) {
        Timings t;
        GenerateInPhases(msp, cx, talvo::cfgtest::pickle(*std::unique_ptr<CFG::comp_unit>(s.make(s.n))), t);
        double total = 0;
        printf("%-8s %7d", s.name, s.n);
        for (const bench::Series& p : t.phase) {
            printf(" %10.1f", 1e3 * p.min());
            total += p.min();
        }
        printf(" %10.1f %10.1f\n", 1e3 * total, 1e6 * total / s.n);
    }

    // Growth over 1000 calls of a small unit (fib: three clusters).
    const std::string fib = talvo::cfgtest::pickle(*std::unique_ptr<CFG::comp_unit>(talvo::cfgtest::fibUnit()));
    for (int i = 0; i < 10; i++) bench::Generate(msp, fib, "fib.sml");
    const uint64_t before = ResidentBytes();
    double seconds = bench::Seconds([&] {
        for (int i = 0; i < 1000; i++) bench::Generate(msp, fib, "fib.sml");
    });
    // Signed: the process may also shrink, as the allocator gives back.
    const double grown = double(ResidentBytes()) - double(before);
    printf("1000 calls of \"generate\" of fib: %.1f us each; resident memory grew by %.1f MB, %.1f KB per call\n",
           1e3 * seconds, grown / 1048576.0, grown / 1024.0 / 1000);
    return 0;
}
