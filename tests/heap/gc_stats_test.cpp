/*
 * Checks the word counts that GetGCStats reports for allocation and copying, and the generation
 * that GetObjGen finds for a value, with a new heap for each test.
 */
#include <gtest/gtest.h>

#include "heap.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

TEST(GCStats, ReadingTwiceWithoutAllocationGivesTheSame)
{
    TestHeap t;
    MkTuple(t.msp, {MkInt(1), MkInt(2), MkInt(3)});
    GCStats a, b;
    GetGCStats(t.msp, &a);
    GetGCStats(t.msp, &b);
    // Three fields and one descriptor make 4 words.
    EXPECT_EQ(a.allocWords, 4u);
    EXPECT_EQ(b.allocWords, a.allocWords);
    EXPECT_EQ(a.wordBytes, 8);
}

TEST(GCStats, CountsGenerationOneAllocationAndResets)
{
    TestHeap t(0, 3);
    ML_AllocRaw(t.msp, 600);
    // The counter holds bytes and the report whole words, rounded up: 17 / 8 gives 3.
    t.heap()->numCopied[1][StringIndex] = 17;
    GCStats s;
    GetGCStats(t.msp, &s);
    EXPECT_EQ(s.alloc1stWords, 601u);
    EXPECT_EQ(s.allocWords, 0u);
    EXPECT_EQ(s.copiedWords[1], 3u);
    EXPECT_EQ(s.majorGCs[4], 0);
    ResetGCStats(t.heap());
    GetGCStats(t.msp, &s);
    EXPECT_EQ(s.alloc1stWords, 0u);
    EXPECT_EQ(s.copiedWords[1], 0u);
}

TEST(GetObjGen, TellsTheSpaceOfAValue)
{
    TestHeap t;
    static Word staticObj[2] = {DescRef, MLUnit};
    MLValue young = MkRef(t.msp, MkInt(0));
    MLValue old = ML_AllocRaw(t.msp, 600);
    unsigned char code[64] = {0};
    code[63] = 1;
    MLValue codeObj = ML_AllocCode(t.msp, code, sizeof code);
    EXPECT_EQ(GetObjGen(MkInt(5)), -1);
    // A static object is a pointer too, but outside the heap, so it has no generation, like an
    // integer.
    EXPECT_EQ(GetObjGen(PtrToML(&staticObj[1])), -1);
    EXPECT_EQ(GetObjGen(young), 0);
    EXPECT_EQ(GetObjGen(old), 1);
    EXPECT_EQ(GetObjGen(codeObj), 2);
}

}  // namespace
