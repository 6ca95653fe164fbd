// gcControl, gcCounterReset and gcCounterRead against a real heap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfun-test.h"
#include "gc.h"
#include "heap-check.h"
#include "heap.h"
#include "ml-alloc.h"
#include "ml-state.h"
#include "ml-values.h"
#include "runtime-globals.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

// Runs the collector's control and counter functions on a real heap and checks them against the
// heap's own records: collection counts, cache level and cached memory objects. Control passes one
// key with a ref, which carries the argument in and the answer out, and reads the ref back through
// a root because the call may collect. The counter tests reset first, then collect or allocate,
// then read. The message and heap-limit settings are globals, so the fixture saves and restores
// them, and it checks the heap after each test.
constexpr int NumGens = 3;

// A heap of three generations, the first two caching a memory object.
class GCControl : public CFunTest {
protected:
    // The last argument is the starting cache level; the SetVMCache tests expect 2 as the first
    // old level.
    GCControl() : CFunTest(0x40000, NumGens, 2) {}

    // One pair (key, ref value); the ref is also kept in calleeSave[1], so
    // that it can be read after a collection moved it.
    int64_t Control(const char* key, int64_t value)
    {
        MLValue ref = MkRef(msp_, MkInt(value));
        msp_->calleeSave[1] = ref;
        MLValue list = MkList(msp_, {MkTuple(msp_, {MkString(msp_, key), ref})});
        EXPECT_EQ(_ml_RunT_gc_ctl(msp_, list), MLUnit);
        // NumGens and NurserySize store their answer in the ref and SetVMCache stores the old
        // level. The other keys, known or not, leave the value that was passed in.
        return GetInt(RecSel(msp_->calleeSave[1], 0));
    }
    // A snapshot to compare before and after a call; index 0 is generation 1.
    std::vector<int32_t> GenGCs()
    {
        std::vector<int32_t> n;
        for (int g = 0; g < msp_->heap->numGens; g++)
            n.push_back(msp_->heap->gen[g]->numGCs);
        return n;
    }
    // Collects every generation a few times with something live, so that
    // each has had to-spaces and released from-spaces.
    void Churn()
    {
        msp_->calleeSave[0] = MkList(msp_, {MkString(msp_, "live"), MkInt(1)});
        for (int i = 0; i < 3; i++)
            InvokeGC(msp_, NumGens);
    }
    // Looks at indexes from up to, but not including, to: AnyCached(0, 2) covers generations 1 and
    // 2.
    bool AnyCached(int from, int to)
    {
        for (int i = from; i < to; i++)
            if (msp_->heap->gen[i]->cacheObj != nullptr)
                return true;
        return false;
    }

    void SetUp() override
    {
        savedMessages_ = GCMessages;
        savedUnlimited_ = UnlimitedHeap;
    }
    void TearDown() override
    {
        GCMessages = savedMessages_;
        UnlimitedHeap = savedUnlimited_;
        EXPECT_EQ(CheckHeap(msp_), "");
    }

    int savedMessages_ = 0;
    int savedUnlimited_ = 0;
};

TEST_F(GCControl, ReportsGenerationsAndNurserySize)
{
    EXPECT_EQ(Control("NumGens", 0), NumGens);
    EXPECT_EQ(Control("NurserySize", 0), int64_t(msp_->heap->allocSzB));
}

TEST_F(GCControl, EveryPairOfTheListIsServedInOrder)
{
    MLValue r1 = MkRef(msp_, MkInt(0)), r2 = MkRef(msp_, MkInt(0)), r3 = MkRef(msp_, MkInt(0));
    MLValue list = MkList(msp_, {MkTuple(msp_, {MkString(msp_, "NumGens"), r1}),
                                 MkTuple(msp_, {MkString(msp_, "SetVMCache"), r2}),
                                 MkTuple(msp_, {MkString(msp_, "SetVMCache"), r3})});
    // The refs get their inputs only now, through the same word in which the call leaves the old
    // level.
    PtrOf(r2)[0] = MkInt(5);
    PtrOf(r3)[0] = MkInt(1);
    _ml_RunT_gc_ctl(msp_, list);
    // Reading through the local refs works because neither key in this list collects; after a DoGC
    // or AllGC they could point to where the refs used to be.
    EXPECT_EQ(GetInt(RecSel(r1, 0)), NumGens);
    EXPECT_EQ(GetInt(RecSel(r2, 0)), 2);  // the level before the first change
    EXPECT_EQ(GetInt(RecSel(r3, 0)), 5);  // the level the first one set
    EXPECT_EQ(msp_->heap->cacheGen, 1);
}

TEST_F(GCControl, SetVMCacheClampsAndReleasesCachedObjects)
{
    // Caches fill only when collections release from-spaces, so without this there would be
    // nothing for SetVMCache to release.
    Churn();
    ASSERT_TRUE(AnyCached(0, 2)) << "no generation has a cached memory object to release";
    EXPECT_EQ(Control("SetVMCache", 20), 2);
    EXPECT_EQ(msp_->heap->cacheGen, MaxNumGens);

    // The old level comes back as it was clamped, MaxNumGens and not 20. The new one, -3, is
    // clamped to 0, which leaves no generation a cache.
    EXPECT_EQ(Control("SetVMCache", -3), MaxNumGens);
    EXPECT_EQ(msp_->heap->cacheGen, 0);
    EXPECT_FALSE(AnyCached(0, MaxNumGens));

    // Raising the level again finds the generations without a cache.
    EXPECT_EQ(Control("SetVMCache", 2), 0);
    EXPECT_EQ(msp_->heap->cacheGen, 2);
    EXPECT_FALSE(AnyCached(0, MaxNumGens));
}

TEST_F(GCControl, SetVMCacheKeepsTheCachesBelowTheNewLevel)
{
    Churn();
    MemObj* kept = msp_->heap->gen[0]->cacheObj;
    // A null pointer here would let the comparison after the call pass without showing that
    // anything was kept.
    ASSERT_NE(kept, nullptr);
    // Level 1 covers index 0 only, so generation 1 keeps the very same object and generation 2
    // loses its own.
    EXPECT_EQ(Control("SetVMCache", 1), 2);
    EXPECT_EQ(msp_->heap->gen[0]->cacheObj, kept);
    EXPECT_EQ(msp_->heap->gen[1]->cacheObj, nullptr);
}

// Which generations a collection by key collected: one more minor
// collection, and one more collection of each generation up to the level.
TEST_F(GCControl, CollectionsByKey)
{
    // The level is the highest generation that the call should collect: 0 is a minor collection
    // alone, -1 no collection.
    struct Case {
        const char* key;
        int64_t value;
        int level;
    };
    // DoGC clamps its value to 0 through NumGens, so 99 acts as 3 and -1 as 0, while AllGC ignores
    // its value. Keys match exactly: another case, a trailing space or an empty key does nothing.
    const Case cases[] = {
        {"DoGC", 99, NumGens}, {"DoGC", 2, 2}, {"DoGC", 1, 1}, {"DoGC", 0, 0},
        {"DoGC", -1, 0},       {"AllGC", 0, NumGens},         {"AllGC", -7, NumGens},
        {"dogc", 3, -1},       {"DoGC ", 3, -1},  {"allgc", 3, -1}, {"", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        std::vector<int32_t> before = GenGCs();
        int32_t minors = msp_->heap->numMinorGCs;
        EXPECT_EQ(Control(c.key, c.value), c.value) << "the ref changed";
        EXPECT_EQ(msp_->heap->numMinorGCs, minors + (c.level >= 0 ? 1 : 0));
        std::vector<int32_t> after = GenGCs();
        // With level 2, indexes 0 and 1 go up by one and index 2 stays.
        for (int g = 0; g < NumGens; g++)
            EXPECT_EQ(after[g], before[g] + (g < c.level ? 1 : 0)) << "generation " << g + 1;
    }
}

// The walk goes on with the rest of the list where the collection moved it.
TEST_F(GCControl, RestOfTheListSurvivesACollection)
{
    // This ref belongs to the last pair, behind two collections, so it gets its answer only if the
    // walk follows the moved list.
    MLValue ref = MkRef(msp_, MkInt(0));
    msp_->calleeSave[1] = ref;
    MLValue list = MkList(msp_, {MkTuple(msp_, {MkString(msp_, "AllGC"), MkRef(msp_, MkInt(0))}),
                                 MkTuple(msp_, {MkString(msp_, "DoGC"), MkRef(msp_, MkInt(1))}),
                                 MkTuple(msp_, {MkString(msp_, "NumGens"), ref})});
    int32_t gen1 = msp_->heap->gen[0]->numGCs;
    _ml_RunT_gc_ctl(msp_, list);
    EXPECT_NE(msp_->calleeSave[1], ref) << "the collections did not move the ref";
    EXPECT_EQ(GetInt(RecSel(msp_->calleeSave[1], 0)), NumGens);
    // Generation 1 is collected once by AllGC and once by DoGC with 1.
    EXPECT_EQ(msp_->heap->gen[0]->numGCs, gen1 + 2);
}

TEST_F(GCControl, SettingsByKey)
{
    // The last three columns are the settings expected after the call. Messages is on for a value
    // above 0 and off otherwise; LimitHeap works the other way round on UnlimitedHeap, so 0 and -2
    // set it and 3 clears it. A negative SigThreshold becomes 0, and a key that does not match
    // leaves all three alone.
    struct Case {
        const char* key;
        int64_t value;
        int messages, unlimited, threshold;
    };
    GCMessages = 0;
    UnlimitedHeap = 0;
    msp_->vproc->gcSigThreshold = 1;
    // Each row starts from the state the previous one left.
    const Case cases[] = {
        {"Messages", 1, 1, 0, 1},      {"Messages", 0, 0, 0, 1},       {"Messages", 7, 1, 0, 1},
        {"Messages", -1, 0, 0, 1},     {"LimitHeap", 0, 0, 1, 1},      {"LimitHeap", 1, 0, 0, 1},
        {"LimitHeap", -2, 0, 1, 1},    {"LimitHeap", 3, 0, 0, 1},      {"SigThreshold", 4, 0, 0, 4},
        {"SigThreshold", -5, 0, 0, 0}, {"SigThreshold", 2, 0, 0, 2},   {"messages", 1, 0, 0, 2},
        {"Sigthreshold", 9, 0, 0, 2},  {"NoSuchKey", 9, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        EXPECT_EQ(Control(c.key, c.value), c.value);
        EXPECT_EQ(GCMessages, c.messages);
        EXPECT_EQ(UnlimitedHeap, c.unlimited);
        EXPECT_EQ(msp_->vproc->gcSigThreshold, c.threshold);
    }
}

// Values are read as 32-bit numbers.
TEST_F(GCControl, ValuesAreThirtyTwoBit)
{
    // The value 2^32 + 1 is cut to 1. Were it read in full, it would be clamped to MaxNumGens
    // instead.
    EXPECT_EQ(Control("SetVMCache", (int64_t(1) << 32) + 1), 2);
    EXPECT_EQ(msp_->heap->cacheGen, 1);
}

TEST_F(GCControl, EmptyListDoesNothing)
{
    int32_t minors = msp_->heap->numMinorGCs;
    EXPECT_EQ(_ml_RunT_gc_ctl(msp_, MLNil), MLUnit);
    EXPECT_EQ(msp_->heap->numMinorGCs, minors);
}

// ---- counters ----

struct Counters {
    // In the order of the tuple's fields. The counts vary in length: minor collections first, then
    // the collections of generation 1, 2 and so on.
    int64_t wordBytes, allocWords, zero, alloc1stWords, copiedWords;
    std::vector<int64_t> counts;
};

Counters ReadCounters(MLState* msp)
{
    MLValue t = _ml_RunT_gc_counter_read(msp, MLUnit);
    EXPECT_EQ(ObjDesc(t), 0x302u);
    std::vector<MLValue> f = GetFields(t);
    Counters c{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4]), {}};
    for (MLValue n : GetList(f[5]))
        c.counts.push_back(GetInt(n));
    return c;
}

using Counts = std::vector<int64_t>;

TEST_F(GCControl, CountsSinceTheReset)
{
    struct Case {
        const char* what;
        int level;  // -1: no collection
        Counts counts;
    };
    // A collection of level n also counts as a minor one, so it gives n + 1 numbers: level 2 gives
    // {1, 1, 1}.
    const Case cases[] = {
        {"nothing", -1, {}},
        {"a minor collection", 0, {1}},
        {"a collection of generation 1", 1, {1, 1}},
        {"a collection of two generations", 2, {1, 1, 1}},
        {"a collection of all generations", NumGens, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes each row independent of the one before; the collection that the reset itself does
        // is not counted.
        _ml_RunT_gc_counter_reset(msp_, MLFalse);
        if (c.level >= 0)
            InvokeGC(msp_, c.level);
        Counters got = ReadCounters(msp_);
        EXPECT_EQ(got.wordBytes, 8);
        EXPECT_EQ(got.zero, 0);
        EXPECT_EQ(got.counts, c.counts);
    }
}

TEST_F(GCControl, ResetCollectsFirst)
{
    for (MLValue all : {MLFalse, MLTrue}) {
        SCOPED_TRACE(all == MLTrue ? "true" : "false");
        std::vector<int32_t> before = GenGCs();
        int32_t minors = msp_->heap->numMinorGCs;
        EXPECT_EQ(_ml_RunT_gc_counter_reset(msp_, all), MLUnit);
        EXPECT_EQ(msp_->heap->numMinorGCs, minors + 1);
        std::vector<int32_t> after = GenGCs();
        // False asks for a minor collection only, true for a collection of every generation.
        for (int g = 0; g < NumGens; g++)
            EXPECT_EQ(after[g], before[g] + (all == MLTrue ? 1 : 0)) << "generation " << g + 1;
        // An empty list shows that the counts are zeroed after the reset's collection; zeroed
        // before it, they would read {1}.
        EXPECT_EQ(ReadCounters(msp_).counts, Counts{});
    }
}

TEST_F(GCControl, CountsStopAtTheFirstGenerationWithoutAMajorCollection)
{
    _ml_RunT_gc_counter_reset(msp_, MLFalse);
    InvokeGC(msp_, 2);
    InvokeGC(msp_, 1);
    InvokeGC(msp_, 0);
    // All three collections are minor ones, two reach generation 1 and one reaches generation 2.
    // Generation 3 has none, so the list ends there instead of with a 0.
    EXPECT_EQ(ReadCounters(msp_).counts, (Counts{3, 2, 1}));
}

TEST_F(GCControl, WordCounters)
{
    _ml_RunT_gc_counter_reset(msp_, MLFalse);
    Counters first = ReadCounters(msp_);
    // Still 0, because the counter is read before the tuple that reports it is allocated.
    EXPECT_EQ(first.allocWords, 0);
    EXPECT_EQ(first.alloc1stWords, 0);
    EXPECT_EQ(first.copiedWords, 0);

    // The first read built its 7-word tuple; a 10-field record is 11 words.
    MkTuple(msp_, std::vector<MLValue>(10, MkInt(1)));
    // The tuple is six fields and a descriptor, and its list of counts is empty and takes no
    // space. Reading does not reset, so both allocations add up to 18.
    EXPECT_EQ(ReadCounters(msp_).allocWords, 7 + 11);

    // An array of 1000 words goes straight into generation 1.
    msp_->calleeSave[0] = ML_AllocArray(msp_, 1000, MkInt(0));
    // The 1000 elements and a descriptor make 1001 words; this is a lower bound.
    EXPECT_GE(ReadCounters(msp_).alloc1stWords, 1001);

    // A minor collection copies a live 100-field record into generation 1.
    msp_->calleeSave[1] = MkTuple(msp_, std::vector<MLValue>(100, MkInt(2)));
    // The record survives because calleeSave[1] is a root. Its 100 fields and descriptor are the
    // 101 words, and other live objects may add to them.
    InvokeGC(msp_, 0);
    EXPECT_GE(ReadCounters(msp_).copiedWords, 101);
}

}  // namespace
