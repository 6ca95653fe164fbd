// Programs of the current format and the values they build.
#include <gtest/gtest.h>

#include <cstring>

#include "heap-check.h"
#include "lit-asm.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

// The program bytes stay in a's vector, outside the ML heap, so a must live until the call
// returns.
MLValue Build(TestHeap& h, const LitAsm& a)
{
    return BuildLiterals(h.msp, a.code.data(), int(a.code.size()));
}

// A program and the exact text that Show must give for its result.
struct ProgramCase {
    const char* name;
    LitAsm program;
    const char* shows;
};

// The argument becomes the last header word, the number of save slots; a program that uses Save or
// Load must ask for enough of them.
LitAsm P(uint32_t saves = 0) { return LitAsm(saves); }

const std::vector<ProgramCase>& Programs()
{
    // Some rows rest on small points. The operand 0x8000 of op 0x11 reads as -32768, while 0x1234
    // of op 0x18 has its top bit clear and stays positive. Op 0x43 must skip its two operand
    // bytes: taken as an opcode, the first 0xff would be a return and the result 1. In "save and
    // load" slot 0 is loaded without a save and gives 0. Slot 0xffff is the last of 0x10000 and
    // the highest a 16-bit operand can name.
    static const std::vector<ProgramCase> cases = {
        {"immediate ints", P().op(0x00).op(0x0a).op(0x0b).op(0x0d).op(0x0f).Record(5).Ret(),
         "(0, 10, -1, -3, -5)"},
        {"int widths", P().Int(-100).Int(30000).Int(-2000000000).Int(int64_t(1) << 40).Record(4).Ret(),
         "(-100, 30000, -2000000000, 1099511627776)"},
        {"int formats sign-extend", P().op(0x10).u8(0xff).op(0x11).u16(0x8000).op(0x12).u32(0xffffffff)
                                        .Record(3).Ret(),
         "(-1, -32768, -1)"},
        {"boxed word widths", P().op(0x17).u8(0xfe).op(0x18).u16(0x1234).op(0x19).u32(0x80000000)
                                  .Word(0x0123456789abcdef).Record(4).Ret(),
         "(raw[0xfffffffffffffffe], raw[0x1234], raw[0xffffffff80000000], raw[0x123456789abcdef])"},
        {"real in a record", P().Real(1.5).Record(1).Ret(), "(raw64[0x3ff8000000000000])"},
        {"strings", P().Str("abc").Str("").Str("12345678").Record(3).Ret(), "(\"abc\", \"\", \"12345678\")"},
        {"long string form", P().op(0x2d).u64(5).chars("hello").Ret(), "\"hello\""},
        {"record of three", P().Int(1).Int(2).Int(3).Record(3).Ret(), "(1, 2, 3)"},
        {"record 0 is unit", P().Record(0).Ret(), "0"},
        {"long record form", P().Int(7).Int(8).op(0x38).u32(2).Ret(), "(7, 8)"},
        {"nested", P().Str("a").Int(1).Record(2).Int(2).Vector(2).Ret(), "#[(\"a\", 1), 2]"},
        {"vector 0", P().Vector(0).Ret(), "#[]"},
        {"long vector form", P().Int(4).op(0x3a).u32(1).Ret(), "#[4]"},
        {"raw immediates", P().Raw({5}).Raw({6, 7}).Record(2).Ret(), "(raw[0x5], raw[0x6, 0x7])"},
        {"raw sized", P().Raw({1, 2, 3}).op(0x3e).u32(1).u64(9).Record(2).Ret(), "(raw[0x1, 0x2, 0x3], raw[0x9])"},
        {"raw 0 keeps a word", P().op(0x3d).u8(0).Ret(), "raw[0x0]"},
        {"raw64", P().Raw64({0x3ff0000000000000, 2}).Ret(), "raw64[0x3ff0000000000000, 0x2]"},
        {"no-operations", P().Int(1).op(0x2e).op(0x2f).op(0x48).op(0x80).op(0xfe).op(0x43).u16(0xffff)
                              .Int(2).Record(2).Ret(),
         "(1, 2)"},
        {"save and load", P(2).Str("s").Save(1).Int(3).Load(1).Load(0).Record(4).Ret(), "(\"s\", 3, \"s\", 0)"},
        {"long save and load", P(300).Int(9).Save(299).Load(299).Record(2).Ret(), "(9, 9)"},
        {"the greatest number of slots", P(0x10000).Int(9).Save(0xffff).Load(0xffff).Record(2).Ret(), "(9, 9)"},
        {"result is the top", P().Int(1).Int(2).Ret(), "2"},
    };
    return cases;
}

TEST(BuildLiterals, ProgramsBuildTheirValues)
{
    for (const ProgramCase& c : Programs()) {
        SCOPED_TRACE(c.name);
        // A heap for each case, so that no case depends on what an earlier one allocated or put on
        // the store list.
        TestHeap h;
        EXPECT_EQ(Show(Build(h, c.program)), c.shows);
        EXPECT_EQ(CheckHeap(h.msp), "");
    }
}

TEST(BuildLiterals, ShortProgramIsUnitWithoutHeader)
{
    TestHeap h;
    // Eight bytes are less than the 16-byte header, and these do not start with a known magic; the
    // result is unit all the same, with no message.
    uint8_t junk[8] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4};
    Word* before = h.msp->allocPtr;
    EXPECT_EQ(BuildLiterals(h.msp, junk, 8), MLUnit);
    EXPECT_EQ(BuildLiterals(h.msp, nullptr, 0), MLUnit);
    // An unmoved allocation pointer shows that neither call allocated there.
    EXPECT_EQ(h.msp->allocPtr, before);
}

TEST(BuildLiterals, EmptySequencesAreTheStaticOnes)
{
    TestHeap h;
    MLValue r = Build(h, P().Str("").Vector(0).Record(2).Ret());
    // Compares the pointers themselves; Show would print a freshly built empty string just the
    // same.
    EXPECT_EQ(RecSel(r, 0), StaticValue(_ML_string0));
    EXPECT_EQ(RecSel(r, 1), StaticValue(_ML_vector0));
}

TEST(BuildLiterals, StringDataEndsInAZeroByte)
{
    TestHeap h;
    // The two lengths lie on either side of a word boundary: 7 characters and the zero byte fill
    // one word, while 8 characters push the zero byte into a second.
    for (const char* s : {"1234567", "12345678"}) {
        SCOPED_TRACE(s);
        MLValue str = Build(h, P().Str(s).Ret());
        EXPECT_EQ(ObjDesc(str), DescString);
        Word* data = PtrOf(SeqData(str));
        // 7 / 8 + 1 = 1 word and 8 / 8 + 1 = 2 words.
        size_t words = strlen(s) / 8 + 1;
        // The descriptor is the word just before the data, and its length counts words; the
        // character count is in the string's header.
        EXPECT_EQ(data[-1], MakeDesc(words, TagRaw));
        EXPECT_EQ(reinterpret_cast<char*>(data)[strlen(s)], 0);
        if (words == 2) {
            // The whole second word must be zero, not just the byte that ends the string.
            EXPECT_EQ(data[1], 0u);
        }
    }
}

TEST(BuildLiterals, RealIsABoxedDouble)
{
    TestHeap h;
    MLValue r = Build(h, P().Real(-2.25).Ret());
    EXPECT_EQ(ObjDesc(r), DescBoxedReal);
    // -2.25 has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(GetReal(r), -2.25);
    MLValue w = Build(h, P().Word(42).Ret());
    EXPECT_EQ(ObjDesc(w), DescBoxedWord);
}

// The save slots are an array: each SAVE notes its slot on the store list
// once, and leaves the value on the stack.
TEST(BuildLiterals, SaveAddsOneStoreListCell)
{
    TestHeap h;
    ASSERT_EQ(h.msp->storePtr, MLNil);
    MLValue r = Build(h, P(3).Int(5).Save(2).Record(1).Ret());
    EXPECT_EQ(Show(r), "(5)");
    MLValue cell = h.msp->storePtr;
    ASSERT_NE(cell, MLNil);
    // The list ends after this cell, so the one SAVE added no second entry.
    EXPECT_EQ(RecSel(cell, 1), MLNil);
    Word* slot = PtrOf(RecSel(cell, 0));
    EXPECT_EQ(*slot, MkInt(5));
    // Two words back from slot 2 is slot 0, and one further is the array's descriptor, hence -3.
    EXPECT_EQ(slot[-3], MakeDesc(3, TagArrayData));  // slot 2 of the array
    EXPECT_EQ(CheckHeap(h.msp), "");
}

TEST(BuildLiterals, OldMagicRunsTheOldFormat)
{
    TestHeap h;
    // The old magic in the header makes BuildLiterals run the old format, so the program is passed
    // whole, with its 8 header bytes.
    LitAsmV1 a;
    a.op(1, 7).Ret();
    EXPECT_EQ(Show(BuildLiterals(h.msp, a.code.data(), int(a.code.size()))), "7");
}

// Larger than what the allocation pointer may take at once: the object
// goes to generation 1, and its header stays young.
TEST(BuildLiterals, LargeObjectsGoToGeneration1)
{
    TestHeap h;
    // With its zero byte the string takes 6000 / 8 + 1 = 751 words; the raw object below takes
    // 700.
    std::string s(6000, 'x');
    std::vector<uint64_t> words(700, 3);
    MLValue r = Build(h, P().Str(s).Raw(words).Record(2).Ret());
    MLValue str = RecSel(r, 0);
    EXPECT_EQ(GetString(str), s);
    // A string is a header that points to its data, so the data's address is checked here; the raw
    // object has no such header and is checked itself.
    EXPECT_EQ(AddrToAid(SeqData(str)), MakeAid(1, StringKind));
    EXPECT_EQ(AddrToAid(RecSel(r, 1)), MakeAid(1, StringKind));
    EXPECT_EQ(GetDescLen(ObjDesc(RecSel(r, 1))), 700u);
    EXPECT_EQ(CheckHeap(h.msp), "");
}

}  // namespace
