// The allocation entries of RunVec: inline below 512 words or elements,
// through the run loop's allocation requests above, at the boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

enum class Entry { String, ByteArray, RealArray, Array, Vector };

struct AllocCase {
    const char* name;
    Entry entry;
    int64_t n;
    bool isInline;
    uint64_t dataWords;     // the data object's descriptor length
};

// The case's name, so that test listings stay the same from run to run.
void PrintTo(const AllocCase& c, std::ostream* os) { *os << c.name; }

// What ml_probe reports about one call of an entry.
struct Probe {
    MLValue result;
    int64_t headerOff;
    int64_t dataOff;
    int64_t advance;
    bool viaRunLoop;
};

Probe ProbeEntry(MLState* msp, const MLStaticWord& entry, MLValue arg)
{
    std::vector<MLValue> f = GetFields(ApplyVia(msp, ml_probe, StaticValue(entry), arg));
    return {f[0], RawOffset(f[2]), RawOffset(f[3]), RawOffset(f[4]), f[5] == MLTrue};
}

const MLStaticWord& EntryClosure(Entry e)
{
    switch (e) {
    case Entry::String: return create_s_v;
    case Entry::ByteArray: return create_b_v;
    case Entry::RealArray: return create_r_v;
    case Entry::Array: return array_v;
    default: return create_v_v;
    }
}

Descriptor HeaderDesc(Entry e)
{
    switch (e) {
    case Entry::String: return DescString;
    case Entry::ByteArray: return DescWord8Arr;
    case Entry::RealArray: return DescRealArr;
    case Entry::Array: return DescPolyArr;
    default: return DescPolyVec;
    }
}

Descriptor DataDesc(Entry e, uint64_t words)
{
    switch (e) {
    case Entry::String:
    case Entry::ByteArray: return MakeDesc(words, TagRaw);
    case Entry::RealArray: return MakeDesc(words, TagRaw64);
    case Entry::Array: return MakeDesc(words, TagArrayData);
    default: return MakeDesc(words, TagRecord);
    }
}

std::vector<MLValue> Elements(int64_t n)
{
    std::vector<MLValue> v;
    for (int64_t i = 0; i < n; i++)
        v.push_back(MkInt(1000 + i));
    return v;
}

MLValue Argument(MLState* msp, const AllocCase& c, MLValue initVal)
{
    switch (c.entry) {
    case Entry::Array: return MkTuple(msp, {MkInt(c.n), initVal});
    case Entry::Vector: return MkTuple(msp, {MkInt(c.n), MkList(msp, Elements(c.n))});
    default: return MkInt(c.n);
    }
}

class InlineAlloc : public ::testing::TestWithParam<AllocCase> {};

TEST_P(InlineAlloc, BuildsTheSequenceInlineOrThroughTheRunLoop)
{
    const AllocCase& c = GetParam();
    TestHeap h(4 << 20);
    MLState* msp = h.msp;
    MLValue initVal = MkString(msp, "init");
    MLValue arg = Argument(msp, c, initVal);
    // Free space that is not zero, so that the words an entry must set are
    // seen to be set by it.
    memset(msp->allocPtr, 0xa5, 64 * 1024);
    Probe p = ProbeEntry(msp, EntryClosure(c.entry), arg);

    EXPECT_EQ(p.viaRunLoop, !c.isInline);
    if (c.isInline) {
        EXPECT_EQ(p.dataOff, 8) << "data at the allocation pointer";
        EXPECT_EQ(p.headerOff, int64_t(8 * (1 + c.dataWords) + 8)) << "header right after the data";
        EXPECT_EQ(p.advance, int64_t(8 * (1 + c.dataWords) + 24));
    }
    ASSERT_EQ(ObjDesc(p.result), HeaderDesc(c.entry));
    EXPECT_EQ(SeqLen(p.result), c.n);
    EXPECT_EQ(ObjDesc(SeqData(p.result)), DataDesc(c.entry, c.dataWords));

    const Word* data = PtrOf(SeqData(p.result));
    switch (c.entry) {
    case Entry::String:
        EXPECT_EQ(data[c.dataWords - 1], 0u) << "a zero byte follows the characters";
        break;
    case Entry::Array:
        if (c.n == 0) {
            EXPECT_EQ(data[0], MLUnit);
        }
        for (MLValue v : GetSeq(p.result))
            ASSERT_EQ(GetString(v), "init");
        break;
    case Entry::Vector:
        if (c.n == 0) {
            EXPECT_EQ(data[0], MLUnit);
        }
        EXPECT_EQ(GetSeq(p.result), Elements(c.n));
        break;
    default:
        break;
    }
}

// Strings have room for a zero byte after the characters: (n + 8) / 8
// words; byte arrays (n + 7) / 8; an empty sequence still has one word.
const AllocCase Cases[] = {
    {"string_0", Entry::String, 0, true, 1},
    {"string_7", Entry::String, 7, true, 1},
    {"string_8", Entry::String, 8, true, 2},
    {"string_4087", Entry::String, 4087, true, 511},
    {"string_4088", Entry::String, 4088, false, 512},
    {"string_4096", Entry::String, 4096, false, 513},
    {"bytearray_0", Entry::ByteArray, 0, true, 1},
    {"bytearray_9", Entry::ByteArray, 9, true, 2},
    {"bytearray_4088", Entry::ByteArray, 4088, true, 511},
    {"bytearray_4089", Entry::ByteArray, 4089, false, 512},
    {"realarray_0", Entry::RealArray, 0, true, 1},
    {"realarray_511", Entry::RealArray, 511, true, 511},
    {"realarray_512", Entry::RealArray, 512, false, 512},
    {"array_0", Entry::Array, 0, true, 1},
    {"array_3", Entry::Array, 3, true, 3},
    {"array_511", Entry::Array, 511, true, 511},
    {"array_512", Entry::Array, 512, false, 512},
    {"array_600", Entry::Array, 600, false, 600},
    {"vector_0", Entry::Vector, 0, true, 1},
    {"vector_3", Entry::Vector, 3, true, 3},
    {"vector_511", Entry::Vector, 511, true, 511},
    {"vector_512", Entry::Vector, 512, false, 512},
    {"vector_600", Entry::Vector, 600, false, 600},
};

INSTANTIATE_TEST_SUITE_P(Entries, InlineAlloc, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list shorter than the count it comes with is read to its end and no
// further; the words it has no element for hold unit.
TEST(InlineAllocVector, ShortListIsNotReadPastItsEnd)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue arg = MkTuple(msp, {MkInt(4), MkList(msp, {MkInt(1), MkInt(2)})});
    Probe p = ProbeEntry(msp, create_v_v, arg);
    EXPECT_FALSE(p.viaRunLoop);
    EXPECT_EQ(GetSeq(p.result), (std::vector<MLValue>{MkInt(1), MkInt(2), MLUnit, MLUnit}));
}

// The allocation pointer at the limit: the entry collects first, then
// builds the object inline in the emptied allocation space.
TEST(InlineAllocLimit, CollectsBeforeBuilding)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue arg = MkInt(10);
    uint64_t minorBefore = msp->heap->numMinorGCs;
    msp->limitPtr = msp->allocPtr;
    MLValue r = ApplyVia(msp, ml_tail_call, StaticValue(create_s_v), arg);
    EXPECT_EQ(SeqLen(r), 10);
    EXPECT_GE(msp->heap->numMinorGCs, minorBefore + 2) << "one for the limit, one at the return";
}

}  // namespace
