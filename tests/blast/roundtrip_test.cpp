// Values blasted out and read back: the graph (kinds, contents, sharing)
// survives, and blasting out leaves the heap as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "blast-test-util.h"
#include "blast.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

using Builder = std::function<MLValue(MLState*)>;

// The values run -7, -4, -1, 2 and so on, so both signs occur and no two elements are equal.
MLValue IntList(MLState* msp, int n)
{
    std::vector<MLValue> elems;
    for (int i = 0; i < n; i++) elems.push_back(MkInt(i * 3 - 7));
    return MkList(msp, elems);
}

// A tuple whose first field is a ref that leads back to the tuple, so a copier that did not
// recognise objects it had already copied would never finish.
MLValue Cycle(MLState* msp)
{
    // The ref must exist before the tuple that holds it, so it starts with unit as a placeholder.
    MLValue r = MkRef(msp, MLUnit);
    MLValue t = MkTuple(msp, {r, MkInt(1), MkString(msp, "loop")});
    // A plain store is enough while both objects are newly allocated. Storing a young value into
    // an older object needs StoreWithBarrier, as in GenerationsInOrder below.
    PtrOf(r)[0] = t;
    return t;
}

// The string is reached from fields 0 and 3 and through the pair, and the pair from fields 1 and
// 2, so a copy made per path would give a different graph.
MLValue Shared(MLState* msp)
{
    MLValue s = MkString(msp, "shared");
    MLValue p = MkTuple(msp, {s, MkInt(2)});
    return MkTuple(msp, {s, p, p, s});
}

MLValue Mixed(MLState* msp)
{
    MLValue bytes = ML_AllocBytearray(msp, 13);
    // Exactly 13 characters are copied, without the literal's zero byte.
    memcpy(StringChars(bytes), "byte array!!!", 13);
    MLValue reals = ML_AllocRealdarray(msp, 3);
    // Stores 0.25, 1.25 and 2.25, which doubles hold exactly.
    for (int i = 0; i < 3; i++) reinterpret_cast<double*>(PtrOf(SeqData(reals)))[i] = i + 0.25;
    MLValue target = MkString(msp, "weakly held");
    // The array and the last field hold the weak pointer's target strongly, so collections do not
    // null the weak pointer before or after the blast.
    return MkTuple(msp, {MkReal(msp, 2.5), MkWord(msp, 0xfeedface12345678ull), bytes, reals,
                         MkVector(msp, {MkInt(1), MkInt(2), MkInt(3)}), MkArray(msp, {MkInt(4), target}),
                         MkWeak(msp, target), target});
}

MLValue BigArray(MLState* msp)
{
    std::vector<MLValue> elems;
    // Every seventh element, starting with element 0, is unit; the others hold their own index.
    for (int i = 0; i < 2000; i++) elems.push_back(i % 7 ? MkInt(i) : MLUnit);
    return MkArray(msp, elems);
}

// A young record over data of generation 3: the blast collection flips
// generations 2 and 3 when it first meets their objects.
MLValue YoungOverOld(MLState* msp)
{
    MLValue old = MkTuple(msp, {MkString(msp, "old"), IntList(msp, 20), MkRef(msp, MkInt(1))});
    // Takes the address of the local, as the collections move the object and the local must follow
    // it.
    CollectUntilGen(msp, &old, 3, 3);
    // The old tuple appears twice, so the sharing of an object from another generation has to
    // survive as well.
    return MkTuple(msp, {MkString(msp, "young"), old, old});
}

// One value to blast and read back. The builder runs on a new heap, and the test puts its result
// in a register before any further collection.
struct RoundTrip {
    const char* name;
    Builder build;
    int gen;  // collected into this generation first; 0 leaves it in generation 1
};

// Rows with a generation above 0 repeat earlier kinds of value with the data already promoted, so
// that the blast has to copy out of older generations.
const RoundTrip Cases[] = {
    {"int", [](MLState*) { return MkInt(42); }, 0},
    {"negative int", [](MLState*) { return MkInt(-123456789); }, 0},
    {"unit", [](MLState*) { return MLUnit; }, 0},
    {"string", [](MLState* m) { return MkString(m, "hello, blast"); }, 0},
    {"empty string", [](MLState* m) { return MkString(m, ""); }, 0},
    {"long string", [](MLState* m) { return MkString(m, std::string(5000, 'q')); }, 0},
    {"tuple", [](MLState* m) { return MkTuple(m, {MkInt(1), MkString(m, "a"), MkReal(m, 3.5)}); }, 0},
    {"pair", [](MLState* m) { return MkTuple(m, {MkInt(1), MkInt(2)}); }, 0},
    {"int list", [](MLState* m) { return IntList(m, 1000); }, 0},
    {"string list", [](MLState* m) { return MkList(m, {MkString(m, "x"), MkString(m, "yy"), MkString(m, "zzz")}); }, 0},
    {"sharing", Shared, 0},
    {"cycle through a ref", Cycle, 0},
    {"every kind of object", Mixed, 0},
    {"big array", BigArray, 0},
    {"C object in a record", [](MLState* m) { return MkTuple(m, {TestCObjectValue(), StaticValue(_PervStruct)}); }, 0},
    {"C object", [](MLState*) { return TestCObjectValue(); }, 0},
    {"static empty string", [](MLState*) { return StaticValue(_ML_string0); }, 0},
    {"young record over old data", YoungOverOld, 0},
    {"list in generation 2", [](MLState* m) { return IntList(m, 300); }, 2},
    {"mixed in generation 3", Mixed, 3},
    {"cycle in generation 4", Cycle, 4},
};

class BlastRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(BlastRoundTrip, SameGraphBackAndHeapUnchanged)
{
    // Comes before BlastOut, which can name a C address only once it is registered.
    EnsureCSymbols();
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    msp->calleeSave[0] = GetParam().build(msp);
    if (GetParam().gen > 0) {
        ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], GetParam().gen, GetParam().gen));
    }
    // A minor collection before the snapshot, so that a newly built value already lies in
    // generation 1.
    InvokeGC(msp, 0);
    // The fingerprint is a plain number, so it can still be compared after the objects have moved.
    uint64_t fp = Fingerprint(msp->calleeSave[0]);
    HeapSnapshot before(msp);

    MLValue blast = BlastOut(msp, msp->calleeSave[0]);
    // Unit is how BlastOut reports failure. A blast of unit is itself an object, so the two cannot
    // be confused.
    ASSERT_NE(blast, MLUnit);
    EXPECT_TRUE(HeapSnapshot(msp) == before);
    EXPECT_EQ(CheckHeap(msp), "");
    // Blasting works by a collection that moves objects, so the register must lead to the same
    // graph again afterwards.
    EXPECT_EQ(Fingerprint(msp->calleeSave[0]), fp);

    std::vector<uint8_t> bytes = BlastBytes(blast);
    // Neither 0 nor 1, so the 0 asserted below must have been stored by the reader.
    int error = -1;
    // The copy goes into a second register, which keeps it alive next to the original through the
    // full collection.
    msp->calleeSave[1] = BlastInCopy(msp, bytes, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fp);
    EXPECT_EQ(CheckHeap(msp), "");

    // The objects read are ordinary heap objects: they survive collections.
    InvokeGC(msp, msp->heap->numGens);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(Fingerprint(msp->calleeSave[1]), fp);
}

INSTANTIATE_TEST_SUITE_P(Values, BlastRoundTrip, testing::ValuesIn(Cases),
                         [](const auto& info) { return CaseName(info.param.name); });

// ---- the bytes written ----

TEST(BlastFormat, TaggedValuesAreUnboxedBlastsOfThemselves)
{
    TestHeap th;
    for (MLValue v : {MkInt(0), MkInt(-5), MLUnit, MLTrue}) {
        MLValue blast = BlastOut(th.msp, v);
        ASSERT_NE(blast, MLUnit);
        std::vector<uint8_t> b = BlastBytes(blast);
        // 52 bytes of header and the 8-byte value. In whole words that is 64 bytes, so the last
        // 32-bit word, index 15, lies after the blast.
        ASSERT_EQ(b.size(), 60u);
        EXPECT_EQ(Get<uint32_t>(b, 0), ImageByteOrder);
        EXPECT_EQ(Get<uint32_t>(b, 4), BlastMagic);
        EXPECT_EQ(Get<uint32_t>(b, 8), uint32_t(KindBlastUnboxed));
        // The comparison as C strings also checks that each name ends in a zero byte.
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 12), "amd64");
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 24), "darwin");
        // These 16 bytes include the number of arenas at 36; the reader refuses an unboxed blast
        // where it is not zero.
        for (size_t i = 36; i < 52; i++) EXPECT_EQ(b[i], 0) << i;
        EXPECT_EQ(Get<uint64_t>(b, 52), v);
        // The object's last four bytes are written too.
        EXPECT_EQ(PtrOf<uint32_t>(SeqData(blast))[15], 0u);
        int error = -1;
        EXPECT_EQ(BlastInCopy(th.msp, b, &error), v);
        EXPECT_EQ(error, 0);
    }
}

TEST(BlastFormat, StringInGeneration1)
{
    TestHeap th;
    th.msp->calleeSave[0] = MkString(th.msp, "seventeen chars!!");
    MLValue blast = BlastOut(th.msp, th.msp->calleeSave[0]);
    std::vector<uint8_t> b = BlastBytes(blast);
    BlastView v = ViewBlast(b);
    EXPECT_EQ(v.kind, uint32_t(KindBlastBoxed));
    // The three-word header goes with the records and the characters with the strings, so even a
    // lone string takes two arenas.
    ASSERT_EQ(v.numArenas, 2u);
    EXPECT_EQ(v.infos[0].arena, 0u);
    EXPECT_EQ(v.infos[0].sizeB, 24u);
    EXPECT_EQ(v.infos[1].arena, 2u);
    EXPECT_EQ(v.infos[1].sizeB, 32u);  // descriptor and 17 + 1 bytes in 3 words
    for (const ArenaInfo& a : v.infos) {
        // An object blast has no use for these four fields, so they hold fixed values, and the
        // reader refuses others.
        EXPECT_EQ(a.gen, 0u);
        EXPECT_EQ(a.offset, ~uint64_t(0));
        EXPECT_EQ(a.baseAddr, 0u);
        EXPECT_EQ(a.roundedSzB, ~uint64_t(0));
    }
    EXPECT_EQ(v.root, MakeBlastAddress(0, 8));
    // The header, no names, two table entries of 40 bytes and the two arenas' data, 204 in all.
    EXPECT_EQ(b.size(), 68u + 80 + 24 + 32);
    // The blast object's bytes after the blast are written too.
    const uint8_t* data = PtrOf<uint8_t>(SeqData(blast));
    // 204 is not a multiple of 8, so bytes 204 to 207 are checked here.
    for (size_t i = b.size(); i % 8 != 0; i++) EXPECT_EQ(data[i], 0) << i;
    // The header's data pointer is the string's BlastAddress, past its descriptor.
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0]), DescString);
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0] + 8), MakeBlastAddress(2, 8));
    // The length counts the 17 characters and not the zero byte after them.
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0] + 16), uint64_t(INT_CtoML(17)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + v.dataOff[2] + 8)), "seventeen chars!!");
}

TEST(BlastFormat, CAddressesTravelByName)
{
    EnsureCSymbols();
    TestHeap th;
    th.msp->calleeSave[0] = MkTuple(th.msp, {TestCObjectValue(), MkInt(3), TestCObjectValue()});
    std::vector<uint8_t> b = BlastBytes(BlastOut(th.msp, th.msp->calleeSave[0]));
    BlastView v = ViewBlast(b);
    // The address occurs twice in the tuple but is numbered once, so there is one name and both
    // fields hold external 0.
    ASSERT_EQ(v.names, std::vector<std::string>{"blast-test.cobj"});
    // 15 characters and a zero byte, which already make two whole words.
    EXPECT_EQ(v.namesSzB, 16u);
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0] + 8), MakeExternal(0));
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0] + 24), MakeExternal(0));
    int error = -1;
    MLValue back = BlastInCopy(th.msp, b, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(RecSel(back, 0), TestCObjectValue());
    EXPECT_EQ(RecSel(back, 2), TestCObjectValue());
}

// A raw address would mean nothing in another process: the blast names it.
TEST(BlastFormat, CObjectIsABoxedBlastOfAnExternal)
{
    EnsureCSymbols();
    TestHeap th;
    std::vector<uint8_t> b = BlastBytes(BlastOut(th.msp, TestCObjectValue()));
    BlastView v = ViewBlast(b);
    EXPECT_EQ(v.kind, uint32_t(KindBlastBoxed));
    // The root is the external itself, so there is no object to copy: the blast is the header and
    // the 16 bytes of names.
    EXPECT_EQ(v.numArenas, 0u);
    EXPECT_EQ(v.root, MakeExternal(0));
    EXPECT_EQ(v.names, std::vector<std::string>{"blast-test.cobj"});
    EXPECT_EQ(b.size(), 68u + 16);
    int error = -1;
    EXPECT_EQ(BlastInCopy(th.msp, b, &error), TestCObjectValue());
    EXPECT_EQ(error, 0);
}

TEST(BlastFormat, UnregisteredCAddressFailsAndLeavesTheHeap)
{
    // Laid out like an ML object, a descriptor and one field, but outside the heap and never
    // registered. The value points past the descriptor, at the second word.
    static Word unregistered[2] = {MakeDesc(1, TagRecord), 1};
    TestHeap th;
    MLState* msp = th.msp;
    msp->calleeSave[0] = MkTuple(msp, {MkString(msp, "before"), PtrToML(&unregistered[1]), IntList(msp, 50)});
    InvokeGC(msp, 0);
    HeapSnapshot before(msp);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BlastOut(msp, msp->calleeSave[0]), MLUnit);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not registered"), std::string::npos);
    // The address is met while the graph is being copied, so a failure has to put back what was
    // already moved.
    EXPECT_TRUE(HeapSnapshot(msp) == before);
    EXPECT_EQ(CheckHeap(msp), "");
    // The same address as the root itself, with no record around it, fails as well.
    EXPECT_EQ(BlastOut(msp, PtrToML(&unregistered[1])), MLUnit);
}

// Generations 1 to 3 are flipped; generation 1's copies come first in
// each arena's data.
TEST(BlastFormat, GenerationsInOrder)
{
    TestHeap th(1 << 20);
    MLState* msp = th.msp;
    MLValue ref = MkRef(msp, MLUnit);
    // Two fields make this a pair, kept apart from the records, so the record data checked below
    // holds only the two 3-tuples.
    msp->calleeSave[0] = MkTuple(msp, {ref, MkInt(5)});
    msp->calleeSave[0] = MkTuple(msp, {msp->calleeSave[0], MkInt(6), MkInt(7)});
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 3, 3));
    // Looked up after the collections, since they moved the ref; field 0 of the root is the pair,
    // and its field 0 the ref.
    Word* slot = PtrOf(RecSel(RecSel(msp->calleeSave[0], 0), 0));
    ASSERT_EQ(GetObjGen(PtrToML(slot)), 3);
    // The ref is in generation 3 and the new tuple is young, so the store must be recorded for the
    // minor collection below to find the tuple and update the ref.
    StoreWithBarrier(msp, slot, MkTuple(msp, {MkInt(8), MkInt(9), MkInt(10)}));
    InvokeGC(msp, 0);
    ASSERT_EQ(GetObjGen(*slot), 1);
    uint64_t fp = Fingerprint(msp->calleeSave[0]);

    std::vector<uint8_t> b = BlastBytes(BlastOut(msp, msp->calleeSave[0]));
    BlastView v = ViewBlast(b);
    // Record data: the 3-tuple of generation 1 (32 bytes), then the root's.
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0]), MakeDesc(3, TagRecord));
    // The root is a 3-tuple too, with the same descriptor, so it is the first field, 8, that shows
    // which of the two comes first.
    EXPECT_EQ(Get<uint64_t>(b, v.dataOff[0] + 8), uint64_t(MkInt(8)));
    // The first tuple takes 32 bytes and the root's descriptor 8 more, which puts the root at
    // offset 40.
    EXPECT_EQ(v.root, MakeBlastAddress(0, 40));
    int error = -1;
    EXPECT_EQ(Fingerprint(BlastInCopy(msp, b, &error)), fp);
    EXPECT_EQ(error, 0);
}

}  // namespace
