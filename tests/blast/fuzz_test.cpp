// A seeded mutation run of BlastIn: mutated blasts are either refused or
// read into a heap that stays sound and collectable.
#include <gtest/gtest.h>

#include <random>

#include "blast-test-util.h"
#include "blast.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

constexpr uint64_t Seed = 0x5eedb1a57ull;
constexpr int Iterations = 20000;

MLValue Sample(MLState* msp, int which)
{
    MLValue s = MkString(msp, "fuzzed");
    switch (which) {
    case 0: return MkTuple(msp, {s, MkList(msp, {MkInt(1), s, MkReal(msp, 1.5)}), MkRef(msp, s)});
    case 1: return MkTuple(msp, {MkArray(msp, {s, MkInt(2), MkWeak(msp, s)}), MkVector(msp, {MkInt(3), s}),
                                 MkWord(msp, 77), TestCObjectValue()});
    default: return MkList(msp, {MkInt(4), MkTuple(msp, {s, s, MkInt(5)}), MkInt(6)});
    }
}

// Every byte may be mutated, the externs table included.
struct Blast {
    std::vector<uint8_t> bytes;
};

Blast MakeBlast(MLState* msp, int which)
{
    msp->calleeSave[0] = Sample(msp, which);
    return Blast{BlastBytes(BlastOut(msp, msp->calleeSave[0]))};
}

uint64_t InterestingWord(std::mt19937_64& rng, size_t size)
{
    switch (rng() % 8) {
    case 0: return 0;
    case 1: return MkInt(int64_t(rng() % 100) - 50);
    case 2: return MakeExternal(rng() % 3);
    case 3: return MakeDesc(rng() % 8, uint32_t(rng() % 32));
    case 4: return MakeBlastAddress(int(rng() % 5), (rng() % (size + 16)) & ~uint64_t(7));
    case 5: return ~uint64_t(0);
    default: return rng();
    }
}

void Mutate(std::mt19937_64& rng, const Blast& b, std::vector<uint8_t>& out)
{
    out = b.bytes;
    int n = 1 + int(rng() % 4);
    for (int i = 0; i < n; i++) {
        if (out.empty()) break;
        size_t at = size_t(rng() % out.size());
        switch (rng() % 4) {
        case 0: out[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: out[at] = uint8_t(rng()); break;
        case 2: {
            at &= ~size_t(7);
            if (at + 8 <= out.size()) Set<uint64_t>(out, at, InterestingWord(rng, out.size()));
            break;
        }
        default:
            out.resize(at);
            break;
        }
    }
}

TEST(BlastInFuzz, MutatedBlastsAreRefusedOrSound)
{
    EnsureCSymbols();
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    std::vector<Blast> blasts;
    for (int i = 0; i < 3; i++) blasts.push_back(MakeBlast(msp, i));
    msp->calleeSave[0] = MLUnit;

    std::mt19937_64 rng(Seed);
    int accepted = 0, refused = 0;
    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    for (int i = 0; i < Iterations; i++) {
        Mutate(rng, blasts[size_t(i) % blasts.size()], bytes);
        int error = 0;
        msp->calleeSave[1] = BlastInCopy(msp, bytes, &error);
        if (error) {
            refused++;
            ASSERT_EQ(msp->calleeSave[1], MLUnit);
            continue;
        }
        accepted++;
        std::string problems = CheckHeap(msp);
        ASSERT_EQ(problems, "") << "iteration " << i;
        uint64_t fp = Fingerprint(msp->calleeSave[1]);
        InvokeGC(msp, i % 5 == 0 ? 2 : 0);
        ASSERT_EQ(CheckHeap(msp), "") << "iteration " << i << " after a collection";
        ASSERT_EQ(Fingerprint(msp->calleeSave[1]), fp) << "iteration " << i;
    }
    testing::internal::GetCapturedStderr();
    // Both outcomes occur, so the run tests both paths (most mutations of
    // the header or the externs table are refused).
    EXPECT_GT(accepted, Iterations / 50);
    EXPECT_GT(refused, Iterations / 4);
}

}  // namespace
