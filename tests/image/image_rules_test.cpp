// An image that the reader takes keeps the rules that the collections rely
// on between collections (the heap checker's): no record or pair points
// into a younger generation, an array slot that does has its card set, no
// weak pointer targets code, a nulled one holds unit, and sequence headers
// lie over data of their kind and length.  Each image below is the aged
// world as the writer wrote it, with one object edited; it is refused with
// the reader's message, or loads with the heap sound after the import and
// after each collection of CollectAfterALoad, the younger generations
// alone first, which read the cards that the reader lowered.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "heap-alloc.h"
#include "heap.h"
#include "image-format.h"
#include "image-test-util.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t YoungCodeB = 500;
// An array of as many slots spans several cards.
constexpr size_t LongArrayLen = 200;
// The slot of it that the rows edit, in its fourth card or later.
constexpr size_t FarSlot = 130;
static_assert(FarSlot * WordSzB >= 3 << CardShift && FarSlot < LongArrayLen);

// The sample world and a long array, collected into an older generation,
// and beside them young objects: a tuple of a string, a code object and a
// byte vector over that code object, as "mkCodeObj" makes one.
void BuildAgedWorld(MLState* msp)
{
    BuildSampleWorld(msp);
    msp->argReg = MkTuple(msp, {msp->argReg, MkArray(msp, std::vector<MLValue>(LongArrayLen, MkInt(0)))});
    ASSERT_TRUE(CollectUntilGen(msp, &msp->argReg, 3, MaxNumGens));
    MLValue code = MkCode(msp, YoungCodeB, "<young>", 0x90);
    MLValue vec = AllocSeqHeader(msp, DescString, PtrOf(code), YoungCodeB);
    msp->calleeSave[2] = MkTuple(msp, {MkString(msp, "young"), code, vec});
}

bool HasRecords(const Bytes& b, const ImageLayout& l, uint32_t g)
{
    return Get<uint64_t>(b, ArenaEntry(l, g, RecordIndex) + 24) > 0;
}

// The generations (from 0) of the aged and of the young objects.
uint32_t OldGen(const Bytes& b, const ImageLayout& l)
{
    for (uint32_t g = l.numGens; g-- > 0;)
        if (HasRecords(b, l, g))
            return g;
    ADD_FAILURE() << "no records";
    return 0;
}

uint32_t YoungGen(const Bytes& b, const ImageLayout& l)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        if (HasRecords(b, l, g)) {
            EXPECT_LT(g, OldGen(b, l)) << "the young objects lie with the old";
            return g;
        }
    return 0;
}

std::function<bool(uint64_t)> Is(Descriptor want)
{
    return [want](Descriptor d) { return d == want; };
}

bool IsRecord(Descriptor d) { return GetDescTag(d) == TagRecord; }

ImageObject OldRecord(const Bytes& b, const ImageLayout& l)
{
    return FindObject(b, l, RecordIndex, IsRecord, OldGen(b, l));
}

// The young string's header, and the byte vector over the young code object
// (the header of YoungCodeB bytes).
ImageObject YoungString(const Bytes& b, const ImageLayout& l)
{
    return FindObject(b, l, RecordIndex, Is(DescString), YoungGen(b, l));
}

ImageObject CodeVector(const Bytes& b, const ImageLayout& l)
{
    size_t e = ArenaEntry(l, YoungGen(b, l), RecordIndex);
    uint64_t off = Get<uint64_t>(b, e + 8), end = off + Get<uint64_t>(b, e + 24);
    for (size_t at = off + 8; at + 16 <= end; at += 8)
        if (Get<uint64_t>(b, at - 8) == DescString && Get<uint64_t>(b, at + 8) == uint64_t(MkInt(YoungCodeB)))
            return {at, Get<uint64_t>(b, e + 16) + (at - off)};
    ADD_FAILURE() << "no byte vector over code";
    return {0, 0};
}

// The writer's address of the first code object of generation g (from 0),
// or of any generation.
uint64_t CodeOf(const Bytes& b, const ImageLayout& l, uint32_t g = AnyGen)
{
    for (size_t h : CodeHeaders(b, l))
        if (g == AnyGen || Get<uint32_t>(b, h) == g + 1)
            return Get<uint64_t>(b, h + 8);
    ADD_FAILURE() << "no code object in generation " << g + 1;
    return 0;
}

// The long array's slot FarSlot.
size_t FarSlotOfTheLongArray(const Bytes& b, const ImageLayout& l)
{
    return FindObject(b, l, ArrayIndex, Is(MakeDesc(LongArrayLen, TagArrayData)), OldGen(b, l)).at + 8 * FarSlot;
}

ImageObject OldWeak(const Bytes& b, const ImageLayout& l)
{
    return FindObject(b, l, ArrayIndex, Is(DescWeak), OldGen(b, l));
}

// A header's data and length words, and where its data lie in the file.
size_t Data(const ImageObject& h) { return h.at; }
size_t Length(const ImageObject& h) { return h.at + 8; }
size_t DataAt(const Bytes& b, const ImageLayout& l, const ImageObject& h)
{
    return AtAddr(b, l, Get<uint64_t>(b, h.at));
}

// The old generation's record arena now lies at the writer's address
// 1 TiB, where no new heap lies: its base in the arena table moves, and so
// does every pointer into it, in the roots and in the arenas that hold
// pointers.
constexpr uint64_t FarBase = uint64_t(1) << 40;

void MoveOldRecords(Bytes& b, const ImageLayout& l)
{
    size_t e = ArenaEntry(l, OldGen(b, l), RecordIndex);
    uint64_t base = Get<uint64_t>(b, e + 16), size = Get<uint64_t>(b, e + 24);
    auto move = [&](size_t at) {
        uint64_t w = Get<uint64_t>(b, at);
        if ((w & 3) == 0 && w - base < size)
            Set<uint64_t>(b, at, w - base + FarBase);
    };
    for (size_t at : {l.heapHeader + 32, l.heapHeader + 40})
        move(at);
    for (size_t i = 0; i < 10; i++)
        move(l.vproc + 8 * i);
    for (uint32_t g = 0; g < l.numGens; g++)
        for (int k : {RecordIndex, PairIndex, ArrayIndex}) {
            uint64_t off = Get<uint64_t>(b, ArenaEntry(l, g, k) + 8), n = Get<uint64_t>(b, ArenaEntry(l, g, k) + 24);
            for (uint64_t at = off; at < off + n; at += 8)
                move(size_t(at));
        }
    Set<uint64_t>(b, e + 16, FarBase);
}

struct RuleCase {
    const char* name;
    ImageEdit edit;
    std::string message;    // a regular expression; empty: the image loads
};

const char* const Younger = "@ 0x[0-9a-f]+ of an immutable object in arena [0-9]+,[01] of heap image \"[^\"]+\" "
                            "points into the younger generation [0-9]+";
const char* const BadHeader = "sequence header 0x[0-9a-f]+ @ 0x[0-9a-f]+ in heap image \"[^\"]+\" lies over no data "
                              "of its kind and length";

const RuleCase Cases[] = {
    {"AsWritten", [](Bytes&, const ImageLayout&) {}, ""},
    // Pointers into younger generations.
    {"RecordAtAYoungerString",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, OldRecord(b, l).at, YoungString(b, l).addr); }, Younger},
    {"PairAtAYoungerString",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, Get<uint64_t>(b, ArenaEntry(l, OldGen(b, l), PairIndex) + 8), YoungString(b, l).addr);
     },
     Younger},
    {"RecordAtAYoungerCodeObject",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, OldRecord(b, l).at, CodeOf(b, l, YoungGen(b, l)) + 8); },
     Younger},
    {"ArraySlotAtAYoungerString",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FarSlotOfTheLongArray(b, l), YoungString(b, l).addr); },
     ""},
    {"RefAtAYoungerString",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, FindObject(b, l, ArrayIndex, Is(DescRef), OldGen(b, l)).at, YoungString(b, l).addr);
     },
     ""},
    // Weak pointers.
    {"WeakPointerAtAYoungerString",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, OldWeak(b, l).at, YoungString(b, l).addr); }, ""},
    {"NulledWeakPointer",
     [](Bytes& b, const ImageLayout& l) {
         ImageObject w = OldWeak(b, l);
         Set<uint64_t>(b, w.at - 8, DescNulledWeak);
         Set<uint64_t>(b, w.at, MLUnit);
     },
     ""},
    {"WeakPointerAtCode",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, OldWeak(b, l).at, CodeOf(b, l)); },
     "weak pointer @ 0x[0-9a-f]+ in heap image \"[^\"]+\" targets code object"},
    {"NulledWeakPointerHoldingItsTarget",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, OldWeak(b, l).at - 8, DescNulledWeak); },
     "nulled weak pointer @ 0x[0-9a-f]+ in heap image \"[^\"]+\" holds 0x[0-9a-f]+"},
    // Sequence headers.
    {"StringFullToItsLastByte",
     [](Bytes& b, const ImageLayout& l) {
         ImageObject h = YoungString(b, l);
         Set<uint64_t>(b, Length(h), MkInt(int64_t(8 * GetDescLen(Get<uint64_t>(b, DataAt(b, l, h) - 8)))));
     },
     ""},
    {"StringWithoutItsZeroByte",
     [](Bytes& b, const ImageLayout& l) {
         ImageObject h = YoungString(b, l);
         b[DataAt(b, l, h) + size_t(GetInt(Get<uint64_t>(b, Length(h))))] = 'x';
     },
     BadHeader},
    {"StringLongerThanItsData",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(YoungString(b, l)), MkInt(1 << 20)); }, BadHeader},
    {"StringOfNegativeLength",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(YoungString(b, l)), MkInt(-1)); }, BadHeader},
    {"StringOfAnUntaggedLength",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(YoungString(b, l)), 6); }, BadHeader},
    {"StringOverAnInteger",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Data(YoungString(b, l)), MkInt(3)); }, BadHeader},
    {"StringOverARecord",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Data(YoungString(b, l)), OldRecord(b, l).addr); },
     BadHeader},
    {"VectorOverAString",
     [](Bytes& b, const ImageLayout& l) {
         uint32_t g = OldGen(b, l);
         ImageObject v = FindObject(b, l, RecordIndex, Is(DescPolyVec), g);
         Set<uint64_t>(b, Data(v), Get<uint64_t>(b, Data(FindObject(b, l, RecordIndex, Is(DescString), g))));
         Set<uint64_t>(b, Length(v), MkInt(1));
     },
     BadHeader},
    {"ArrayOverRecordData",
     [](Bytes& b, const ImageLayout& l) {
         ImageObject a = FindObject(b, l, RecordIndex, Is(DescPolyArr), OldGen(b, l));
         Set<uint64_t>(b, Data(a), OldRecord(b, l).addr);
         Set<uint64_t>(b, Length(a), MkInt(1));
     },
     BadHeader},
    // The message gives the image's addresses, wherever the new heap lies.
    {"ArrayOverFarRecordData",
     [](Bytes& b, const ImageLayout& l) {
         MoveOldRecords(b, l);
         ImageObject a = FindObject(b, l, RecordIndex, Is(DescPolyArr), OldGen(b, l));
         Set<uint64_t>(b, Data(a), OldRecord(b, l).addr);
         Set<uint64_t>(b, Length(a), MkInt(1));
     },
     "sequence header 0x[0-9a-f]+ @ 0x100000[0-9a-f]{5} in heap image \"[^\"]+\" lies over no data of its kind "
     "and length \\(data 0x100000[0-9a-f]{5}, length 0x3\\)"},
    {"HeaderOfAnUnknownKind",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, YoungString(b, l).at - 8, MakeDesc(3, TagVectorHeader)); },
     BadHeader},
    {"ByteVectorPastItsCode",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(CodeVector(b, l)), MkInt(YoungCodeB + 1)); },
     BadHeader},
    // The vector over the young code (bytes 0x90, then the tag's name,
    // zero bytes and its length byte) ends short of the code's end: before
    // a byte that is no zero, or before one that is.  AsWritten fills it.
    {"ByteVectorShortOfItsCode",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(CodeVector(b, l)), MkInt(10)); }, BadHeader},
    {"ByteVectorOverItsCodeUpToAZero",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, Length(CodeVector(b, l)), MkInt(YoungCodeB - 8)); }, ""},
    {"PolyVectorOverCode",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, CodeVector(b, l).at - 8, DescPolyVec); }, BadHeader},
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ImageRulesDeathTest : public testing::TestWithParam<RuleCase> {};

TEST_P(ImageRulesDeathTest, RefusedOrSound)
{
    EnsureCSymbols();
    std::string path = EditedImage(BuildAgedWorld, GetParam().edit);
    ExpectReadAs(path, GetParam().message);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, ImageRulesDeathTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RuleCase>& p) { return std::string(p.param.name); });

}  // namespace
