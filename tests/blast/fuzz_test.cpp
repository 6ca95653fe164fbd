// A seeded mutation run of BlastIn: mutated blasts are either refused or
// read into a heap that stays sound and collectable, and the collection
// keeps the value read but for weak pointers that it may null (a mutant may
// leave an object held only weakly).
#include <gtest/gtest.h>

#include <random>

#include "blast-test-util.h"
#include "blast.h"
#include "fuzz-seed.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

constexpr uint64_t Seed = 0x5eedb1a57ull;   // unless TALVO_FUZZ_SEED gives another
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

// What a collection makes of a weak pointer whose target it finds
// unreachable.
void NullWeak(MLValue weak)
{
    PtrOf(weak)[-1] = DescNulledWeak;
    PtrOf(weak)[0] = MLUnit;
}

// The run's judge of a collection: of each change below, only the nulling
// of a weak pointer whose target nothing else holds is one a collection may
// make.  The graph: (s, weak t, weak s, weak r, a nulled weak pointer),
// with s a string, r a record of weak u, and t, u records that only weak
// pointers reach.
TEST(BlastInFuzz, ShapeChangeAllowsOnlyTheNullingOfWeakPointers)
{
    struct Case {
        const char* what;
        void (*edit)(MLState* msp, MLValue root);
        const char* change;
    };
    const Case cases[] = {
        {"no change", [](MLState*, MLValue) {}, ""},
        {"a weak pointer to what only it holds nulled", [](MLState*, MLValue r) { NullWeak(RecSel(r, 1)); }, ""},
        {"a weak pointer to what the graph holds nulled", [](MLState*, MLValue r) { NullWeak(RecSel(r, 2)); },
         "weak pointer 1 was nulled, though its target is held strongly"},
        {"an inner weak pointer nulled",
         [](MLState*, MLValue r) { NullWeak(RecSel(RecSel(RecSel(r, 3), 0), 0)); }, ""},
        {"an outer weak pointer nulled", [](MLState*, MLValue r) { NullWeak(RecSel(r, 3)); }, ""},
        {"a nulled weak pointer live", [](MLState* msp, MLValue r) {
             Word* w = PtrOf(RecSel(r, 4));
             w[-1] = DescWeak;
             w[0] = MkTuple(msp, {MkInt(1)});
         }, "weak pointer 3 was nulled and is live"},
        {"a weak pointer's target changed", [](MLState*, MLValue r) { PtrOf(RecSel(RecSel(r, 1), 0))[0] = MkInt(8); },
         "the target of weak pointer 0 changed"},
        {"a weak pointer retargeted at what the graph holds",
         [](MLState*, MLValue r) { PtrOf(RecSel(r, 1))[0] = RecSel(r, 0); }, "the target of weak pointer 0 changed"},
        {"an inner weak pointer's target changed",
         [](MLState*, MLValue r) { PtrOf(RecSel(RecSel(RecSel(RecSel(r, 3), 0), 0), 0))[0] = MkInt(0); },
         "the target of weak pointer 2 > 0 changed"},
        {"a byte of the string changed", [](MLState*, MLValue r) { PtrOf<char>(SeqData(RecSel(r, 0)))[0] = 'S'; },
         "the graph but for its weak pointers changed"},
        {"a weak pointer made a record", [](MLState*, MLValue r) { PtrOf(RecSel(r, 1))[-1] = MakeDesc(1, TagRecord); },
         "the graph but for its weak pointers changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHeap th;
        MLState* msp = th.msp;
        MLValue s = MkString(msp, "strong");
        MLValue inner = MkWeak(msp, MkTuple(msp, {MkInt(9)}));
        MLValue root = MkTuple(msp, {s, MkWeak(msp, MkTuple(msp, {MkInt(7)})), MkWeak(msp, s),
                                     MkWeak(msp, MkTuple(msp, {inner})), MkWeak(msp, MkInt(5))});
        NullWeak(RecSel(root, 4));
        GraphShape before = ShapeOf(root);
        c.edit(msp, root);
        EXPECT_EQ(ShapeChange(before, ShapeOf(root)), c.change);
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

    const uint64_t seed = FuzzSeed(Seed);
    std::mt19937_64 rng(seed);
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
        ASSERT_EQ(problems, "") << "seed " << seed << ", iteration " << i;
        GraphShape shape = ShapeOf(msp->calleeSave[1]);
        InvokeGC(msp, i % 5 == 0 ? 2 : 0);
        ASSERT_EQ(CheckHeap(msp), "") << "seed " << seed << ", iteration " << i << " after a collection";
        ASSERT_EQ(ShapeChange(shape, ShapeOf(msp->calleeSave[1])), "") << "seed " << seed << ", iteration " << i;
    }
    testing::internal::GetCapturedStderr();
    // Both outcomes occur, so the run tests both paths (most mutations of
    // the header or the externs table are refused).
    EXPECT_GT(accepted, Iterations / 50);
    EXPECT_GT(refused, Iterations / 4);
}

}  // namespace
