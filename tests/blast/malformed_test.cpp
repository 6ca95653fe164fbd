// Malformed blasts are refused with the error flag, and leave the heap as
// it was: a table of corruptions of one well-formed blast, every prefix of
// it, and malformed unboxed blasts.
#include <gtest/gtest.h>

#include <functional>

#include "blast-test-util.h"
#include "blast.h"
#include "c-globals.h"
#include "gc.h"
#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "test-heap.h"

namespace {

// A tuple of every arena's objects and a C address:
//   ("str", [1, 2], ref 3, weak "str", C object, #[4, 5])
MLValue Sample(MLState* msp)
{
    // The same string is both field 0 and the target of the weak pointer, so a collection keeps
    // the target alive and the blast holds a weak object that is not nulled, which two rows of the
    // table look for.
    MLValue s = MkString(msp, "str");
    // The corruptions go by position: field 0 is the string, 1 the list, 2 the ref and 4 the C
    // address. Reordering the fields would aim those rows at other words. The vector has three
    // elements, so the length 4 written by one row is just one too many.
    return MkTuple(msp, {s, MkList(msp, {MkInt(1), MkInt(2)}), MkRef(msp, MkInt(3)), MkWeak(msp, s),
                         TestCObjectValue(), MkVector(msp, {MkInt(4), MkInt(5), MkInt(6)})});
}

using Corrupt = std::function<void(std::vector<uint8_t>&, const BlastView&)>;

// One row of the table. The name serves both as the test's name and as the text shown on failure.
struct Case {
    const char* name;
    // Edits the bytes in place. The view is that of the good blast, so its offsets and sizes stay
    // usable even after the function has overwritten a count or a size.
    Corrupt corrupt;
};

// The offset of the first word of arena k's data equal to w.
size_t FindWord(const std::vector<uint8_t>& b, const BlastView& v, int k, uint64_t w)
{
    // Steps in whole words from the start of the arena's data and returns an offset into the
    // blast, not into the arena, so callers can add 8 or 16 to reach the words after a descriptor.
    for (size_t off = v.dataOff[k]; off < v.dataOff[k] + v.sizeB[k]; off += 8)
        if (Get<uint64_t>(b, off) == w) return off;
    // The failure is recorded but does not stop the test. Offset 0 is the byte-order word, so the
    // corruption then lands in the header and would be refused for another reason; the recorded
    // failure still fails the test.
    ADD_FAILURE() << "no word " << w << " in arena " << k;
    return 0;
}

// The table has entries only for arenas that hold data, so an entry's position need not be its
// arena's index, and the index has to be searched for.
size_t InfoOf(const BlastView& v, int k)
{
    // An entry takes 40 bytes. Within it the rows below use offset 4 for the arena index, 24 for
    // the size in bytes and 32 for the rounded size.
    for (size_t i = 0; i < v.infos.size(); i++)
        if (v.infos[i].arena == uint32_t(k)) return v.infoOff + 40 * i;
    ADD_FAILURE() << "no arena " << k;
    return 0;
}

// The sample's root record: its descriptor, then its six fields.
size_t RootField(const BlastView& v, int i) { return v.dataOff[0] + BlastAddrOffset(v.root) + 8 * i; }

// Each row gives the reader one thing to refuse. The plain header offsets are 36 for the number of
// arenas, 52 for the root, 60 for the number of names, 64 for the size of the names and 68 for the
// first name. Many rows stay close to a valid value: a size 8 too large is one word too many, and
// a root 8 too small falls on the descriptor before the object.
const Case Cases[] = {
    {"byte order", [](auto& b, auto&) { Set<uint32_t>(b, 0, 0x11111111); }},
    {"image magic", [](auto& b, auto&) { Set<uint32_t>(b, 4, ImageMagic); }},
    {"heap image kind", [](auto& b, auto&) { Set<uint32_t>(b, 8, KindHeapImage); }},
    {"kind 5", [](auto& b, auto&) { Set<uint32_t>(b, 8, 5); }},
    {"five arenas", [](auto& b, auto&) { Set<uint32_t>(b, 36, 5); }},
    {"two big-object kinds", [](auto& b, auto&) { Set<uint32_t>(b, 40, 2); }},
    {"more names than bytes", [](auto& b, auto& v) { Set<uint32_t>(b, 60, v.namesSzB + 1); }},
    {"names size not in words", [](auto& b, auto&) { Set<uint32_t>(b, 64, 12); }},
    {"names past the end", [](auto& b, auto&) { Set<uint32_t>(b, 64, 0x7ffffff8); }},
    {"name not terminated", [](auto& b, auto& v) { memset(b.data() + 68, 'x', v.namesSzB); }},
    {"external index past the table", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 4), MakeExternal(1)); }},
    {"no externs for an external word", [](auto& b, auto&) { Set<uint32_t>(b, 60, 0); }},
    {"arena index 4", [](auto& b, auto& v) { Set<uint32_t>(b, v.infoOff + 4, 4); }},
    {"arena twice", [](auto& b, auto& v) { Set<uint32_t>(b, v.infoOff + 40 + 4, v.infos[0].arena); }},
    {"generation field", [](auto& b, auto& v) { Set<uint32_t>(b, v.infoOff, 1); }},
    {"offset field", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 8, 0); }},
    {"base address field", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 16, 0x1000); }},
    {"rounded size field", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 32, 4096); }},
    {"size not in words", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 24, v.infos[0].sizeB - 4); }},
    {"size past the end", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 24, v.infos[0].sizeB + 8); }},
    {"huge size", [](auto& b, auto& v) { Set<uint64_t>(b, v.infoOff + 24, ~uint64_t(7)); }},
    {"pair size not in pairs", [](auto& b, auto& v) { Set<uint64_t>(b, InfoOf(v, 1) + 24, v.sizeB[1] - 8); }},
    {"empty arena", [](auto& b, auto& v) { Set<uint64_t>(b, InfoOf(v, 1) + 24, 0); }},
    {"root in arena 7", [](auto& b, auto& v) { Set<uint64_t>(b, 52, MakeBlastAddress(7, 8)); }},
    {"root in an absent arena", [](auto& b, auto& v) {
         // Offset 8 is just past the first descriptor of arena 0, so the root is well formed in
         // itself; the next line takes arena 0 away from under it.
         Set<uint64_t>(b, 52, MakeBlastAddress(0, 8));
         Set<uint32_t>(b, v.infoOff + 4, 3);  // record data now read as array data
     }},
    {"root past its arena", [](auto& b, auto& v) { Set<uint64_t>(b, 52, MakeBlastAddress(0, v.sizeB[0] + 8)); }},
    {"root on a descriptor", [](auto& b, auto& v) { Set<uint64_t>(b, 52, v.root - 8); }},
    {"root not in words", [](auto& b, auto& v) { Set<uint64_t>(b, 52, v.root + 4); }},
    {"tagged root", [](auto& b, auto&) { Set<uint64_t>(b, 52, MkInt(3)); }},
    {"pointer into an object", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 0), Get<uint64_t>(b, RootField(v, 0)) + 8); }},
    {"pointer past an arena", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 0), MakeBlastAddress(0, v.sizeB[0])); }},
    {"pointer to arena 9", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 2), MakeBlastAddress(9, 8)); }},
    {"pointer in the string data", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 2), MakeBlastAddress(2, 16)); }},
    {"odd pair", [](auto& b, auto& v) { Set<uint64_t>(b, RootField(v, 1), Get<uint64_t>(b, RootField(v, 1)) + 8); }},
    {"pair that looks forwarded", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[1], 0x86); }},
    {"forward descriptor", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[0], DescForward); }},
    {"external as a descriptor", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[0], MakeExternal(0)); }},
    {"raw descriptor in the record data", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[0], MakeDesc(2, TagRaw)); }},
    {"record without fields", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[0], MakeDesc(0, TagRecord)); }},
    {"record past its arena", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[0], MakeDesc(1 << 20, TagRecord)); }},
    {"not a descriptor", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[2], MkInt(1)); }},
    {"record descriptor in the string data", [](auto& b, auto& v) { Set<uint64_t>(b, v.dataOff[2], MakeDesc(1, TagRecord)); }},
    {"special of kind 7", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 3, DescWeak), MakeDesc(7, TagSpecial)); }},
    {"nulled weak pointer holding a pointer", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 3, DescWeak), DescNulledWeak); }},
    {"header of an unknown kind", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescString), MakeDesc(3, TagVectorHeader)); }},
    {"string longer than its data", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescString) + 16, MkInt(9)); }},
    {"string without a zero byte", [](auto& b, auto& v) { b[v.dataOff[2] + 8 + 3] = 'x'; }},
    {"negative length", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescString) + 16, MkInt(-1)); }},
    {"untagged length", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescString) + 16, 6); }},
    {"string header over records", [](auto& b, auto& v) {
         // A header is three words: the descriptor at h, the data pointer at h + 8 and the tagged
         // length at h + 16.
         size_t h = FindWord(b, v, 0, DescString);
         // The root is the address of a real object, so the pointer itself is good and only the
         // kind of object it reaches is wrong.
         Set<uint64_t>(b, h + 8, v.root);
     }},
    {"vector longer than its data", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescPolyVec) + 16, MkInt(4)); }},
    {"vector header over a string", [](auto& b, auto& v) {
         size_t h = FindWord(b, v, 0, DescPolyVec);
         // Offset 8 of the string arena is the start of the sample's string data, past its
         // descriptor.
         Set<uint64_t>(b, h + 8, MakeBlastAddress(2, 8));
         // The data of "str" is one word, three characters and a zero byte, so a length of 1 fits
         // it and the length cannot be what is refused.
         Set<uint64_t>(b, h + 16, MkInt(1));
     }},
    {"header data external", [](auto& b, auto& v) { Set<uint64_t>(b, FindWord(b, v, 0, DescString) + 8, MakeExternal(0)); }},
};

// Has no state of its own. Each row runs as a separate test that builds its own heap, so a row
// cannot disturb the next.
class MalformedBlast : public testing::TestWithParam<Case> {};

// A heap with the sample in it and the sample's good blast, for the tests to corrupt copies of.
// One object can serve many refusals, since each must leave the heap as it was.
struct Refusal {
    TestHeap th{1 << 20};
    std::vector<uint8_t> good;

    Refusal()
    {
        // Must come before the blast is written: the sample holds a C address, and BlastOut fails
        // on an address that is not registered.
        EnsureCSymbols();
        // Kept in a register that the collector treats as a root, so the sample survives and the
        // register follows it when it moves.
        th.msp->calleeSave[0] = Sample(th.msp);
        // The bytes are copied into a vector outside the ML heap, so the collection below cannot
        // move or free them.
        good = BlastBytes(BlastOut(th.msp, th.msp->calleeSave[0]));
        // A minor collection, so that the sample lies in generation 1 before the first snapshot is
        // taken.
        InvokeGC(th.msp, 0);
    }

    // Reads the bytes and checks all that a refusal promises: the flag, the unit result, the same
    // heap as before, and a heap that still passes the checker.
    void ExpectRefused(const std::vector<uint8_t>& bad, const std::string& what)
    {
        HeapSnapshot before(th.msp);
        // Starts at 0 so that the 1 expected below must have been stored by the reader.
        int error = 0;
        // Capturing keeps whatever the reader prints out of the test log; the text is dropped and
        // not compared.
        testing::internal::CaptureStderr();
        MLValue v = BlastInCopy(th.msp, bad, &error);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, 1) << what;
        // Unit alone would not show a refusal, as a good blast of unit gives the same value; that
        // is why the flag is checked too.
        EXPECT_EQ(v, MLUnit) << what;
        EXPECT_TRUE(HeapSnapshot(th.msp) == before) << what;
        EXPECT_EQ(CheckHeap(th.msp), "") << what;
    }
};

TEST_P(MalformedBlast, RefusedAndHeapUnchanged)
{
    Refusal r;
    BlastView v = ViewBlast(r.good);
    // The rows rely on this shape: they edit the second table entry and search the pair, string
    // and array data. The assertion ends the test before a corruption can run on a blast of
    // another shape.
    ASSERT_EQ(v.numArenas, 4u);
    // With one name, external 0 is valid and external 1 is the first index past the table, as the
    // rows assume.
    ASSERT_EQ(v.numExterns, 1u);
    std::vector<uint8_t> bad = r.good;
    GetParam().corrupt(bad, v);
    // Guards against a row that writes what is already there, which would hand the reader a good
    // blast.
    ASSERT_NE(bad, r.good);
    r.ExpectRefused(bad, GetParam().name);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them distinct,
// so no two rows may have names for which CaseName gives the same result.
INSTANTIATE_TEST_SUITE_P(Corruptions, MalformedBlast, testing::ValuesIn(Cases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(MalformedBlastPrefix, EveryPrefixIsRefused)
{
    Refusal r;
    int error = 0;
    // The whole blast must be accepted first; otherwise the refusals below could come from
    // something other than the length.
    BlastInCopy(r.th.msp, r.good, &error);
    ASSERT_EQ(error, 0);
    // Runs from the empty prefix to the blast less its last byte. One heap serves all of them,
    // with a new snapshot for each.
    for (size_t n = 0; n < r.good.size(); n++)
        r.ExpectRefused(std::vector<uint8_t>(r.good.begin(), r.good.begin() + n), "prefix of " + std::to_string(n));
}

TEST(MalformedBlastUnboxed, OnlyTaggedValuesAndRegisteredAddresses)
{
    // Its sample is not used here, but its constructor registers the C address that the last part
    // of the test needs.
    Refusal r;
    // An unboxed blast is 60 bytes with the value itself at offset 52, which is why the rows write
    // there, and why 59 bytes is one short.
    std::vector<uint8_t> good = BlastBytes(BlastOut(r.th.msp, MkInt(11)));
    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> cases[] = {
        {"unregistered address", [](auto& b) { Set<uint64_t>(b, 52, 0x10000); }},
        {"descriptor as root", [](auto& b) { Set<uint64_t>(b, 52, DescString); }},
        {"arenas in an unboxed blast", [](auto& b) { Set<uint32_t>(b, 36, 1); }},
        {"reserved word", [](auto& b) { Set<uint32_t>(b, 48, 1); }},
        {"short", [](auto& b) { b.resize(59); }},
    };
    for (const auto& [name, corrupt] : cases) {
        std::vector<uint8_t> bad = good;
        corrupt(bad);
        r.ExpectRefused(bad, name);
    }
    // A registered address is accepted, as the writer of another runtime
    // may have written one.
    std::vector<uint8_t> c = good;
    // Here the raw address stands in the root word, with no name; it is accepted because it is one
    // of this runtime's registered addresses.
    Set<uint64_t>(c, 52, TestCObjectValue());
    int error = 0;
    EXPECT_EQ(BlastInCopy(r.th.msp, c, &error), TestCObjectValue());
    EXPECT_EQ(error, 0);
}

// A string blast whose string arena is n words, a descriptor at word bad
// claiming one word more than the data holds: with n a multiple of 64 and
// bad at n - 1, the map of object starts would gain a word past its last.
// ASan sees a store past it.
TEST(MalformedBlastStrings, BadDescriptorAtTheEndOfAMapWord)
{
    Refusal r;
    // Each pair is the arena's size in words and the word of the second descriptor, chosen on both
    // sides of a multiple of 64.
    for (auto [n, bad] : {std::pair<uint64_t, uint64_t>{64, 62}, {64, 63}, {65, 64}, {128, 127}, {129, 128}}) {
        // With its zero byte the string takes 8n - 15 bytes, which fill n - 1 words, and the
        // descriptor makes n. For n = 64 that is 496 characters, 497 bytes, 63 words and the
        // descriptor.
        MLValue s = MkString(r.th.msp, std::string(8 * n - 16, 's'));
        std::vector<uint8_t> b = BlastBytes(BlastOut(r.th.msp, s));
        BlastView v = ViewBlast(b);
        ASSERT_EQ(v.sizeB[StringIndex], 8 * n);
        // Shortens the first object to bad - 1 data words, so it ends where the second descriptor
        // is placed and a walk through the arena arrives there.
        Set<uint64_t>(b, v.dataOff[StringIndex], MakeDesc(bad - 1, TagRaw));
        // Only n - bad - 1 words follow this descriptor. For n = 64 and bad = 63 it claims one
        // word where none is left.
        Set<uint64_t>(b, v.dataOff[StringIndex] + 8 * bad, MakeDesc(n - bad, TagRaw));
        r.ExpectRefused(b, "string arena of " + std::to_string(n) + " words, bad at " + std::to_string(bad));
    }
}

// Blasts in the other byte order, and names this runtime does not provide,
// come from peers too: refused, not fatal.
TEST(MalformedBlastFromPeer, ByteSwappedBlastIsRefused)
{
    Refusal r;
    std::vector<uint8_t> b = r.good;
    // Swaps the byte-order word, the magic and the kind; the rest stays in this machine's order.
    for (size_t off : {0, 4, 8}) Set<uint32_t>(b, off, __builtin_bswap32(Get<uint32_t>(b, off)));
    r.ExpectRefused(b, "byte-swapped");
}

// The good blast with its one extern name repeated n times.
std::vector<uint8_t> WithNameRepeated(const std::vector<uint8_t>& good, uint32_t n)
{
    BlastView v = ViewBlast(good);
    std::string name = v.names.at(0);
    std::vector<uint8_t> names;
    // The + 1 copies each name's zero byte, which ends it in the table.
    for (uint32_t i = 0; i < n; i++) names.insert(names.end(), name.c_str(), name.c_str() + name.size() + 1);
    // The table's size must be in whole words, so it is padded with zeros. A name of 15 characters
    // takes 16 bytes with its zero and needs no padding.
    names.resize((names.size() + 7) / 8 * 8, 0);
    std::vector<uint8_t> b(good.begin(), good.begin() + 68);
    b.insert(b.end(), names.begin(), names.end());
    // The arena table and data follow unchanged: blast addresses are offsets within an arena, so
    // moving the data does not affect them, and external 0 still finds the first copy.
    b.insert(b.end(), good.begin() + 68 + v.namesSzB, good.end());
    Set<uint32_t>(b, 60, n);
    Set<uint32_t>(b, 64, uint32_t(names.size()));
    return b;
}

// No writer names more externs than the runtime registers, as it numbers
// each address once; a table of more (a name repeated) is refused, since
// its addresses would take more room than its bytes.
TEST(MalformedBlastFromPeer, MoreNamesThanTheRuntimeRegistersAreRefused)
{
    Refusal r;
    int error = 0;
    // The largest table accepted, and it repeats one name throughout, so repetition by itself is
    // no reason to refuse.
    MLValue v = BlastInCopy(r.th.msp, WithNameRepeated(r.good, NumCSymbols()), &error);
    ASSERT_EQ(error, 0) << "as many names as the runtime registers";
    EXPECT_EQ(Fingerprint(v), Fingerprint(r.th.msp->calleeSave[0]));
    r.ExpectRefused(WithNameRepeated(r.good, NumCSymbols() + 1), "one name more than the runtime registers");
}

TEST(MalformedBlastFromPeer, NameTheRuntimeDoesNotProvideIsRefused)
{
    Refusal r;
    std::vector<uint8_t> b = r.good;
    // Only the first letter changes. The table's length and zero byte stay good, so it is the
    // lookup of the name that fails.
    b[68] = 'X';  // "Xlast-test.cobj"
    r.ExpectRefused(b, "unknown extern name");
}

}  // namespace
