// Programs of the old format.
#include <gtest/gtest.h>

#include "heap-check.h"
#include "lit-asm.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

// Execution starts at offset 8, past the header that LitAsmV1 writes. The length still counts the
// header, because offsets are taken from the start of the program.
MLValue Build(TestHeap& h, const LitAsmV1& a)
{
    return BuildLiteralsV1(h.msp, a.code.data(), 8, int(a.code.size()));
}

struct ProgramCase {
    const char* name;
    LitAsmV1 program;
    const char* shows;
};

LitAsmV1 P() { return LitAsmV1(); }

TEST(BuildLiteralsV1, ProgramsBuildTheirValues)
{
    // Op 7 counts down from the top of the stack, starting at 0: with 1, 2, 3 pushed, argument 2
    // reaches the 1, and the record of four becomes (1, 2, 3, 1). The argument of op 2 is signed,
    // so the 32-bit pattern of -7 comes back as -7. The argument of op 5 counts 8-byte values, not
    // bytes.
    const ProgramCase cases[] = {
        {"ints", P().op(1, 5).op(2, uint32_t(-7)).op(9, 2).Ret(), "(5, -7)"},
        {"real", P().Real(0.5).op(9, 1).Ret(), "(raw64[0x3fe0000000000000])"},
        {"64-bit raw", P().op(5, 2).be(1, 8).be(0xffffffffffffffff, 8).Ret(), "raw64[0x1, 0xffffffffffffffff]"},
        {"strings", P().Str("hi").Str("").op(9, 2).Ret(), "(\"hi\", \"\")"},
        {"lit 0 duplicates the top", P().op(1, 4).op(7, 0).op(9, 2).Ret(), "(4, 4)"},
        {"lit reaches down", P().op(1, 1).op(1, 2).op(1, 3).op(7, 2).op(9, 4).Ret(), "(1, 2, 3, 1)"},
        {"vector", P().op(1, 1).op(1, 2).op(8, 2).Ret(), "#[1, 2]"},
        {"empty record and vector", P().op(9, 0).op(8, 0).op(9, 2).Ret(), "(0, #[])"},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap h;
        EXPECT_EQ(Show(Build(h, c.program)), c.shows);
        EXPECT_EQ(CheckHeap(h.msp), "");
    }
}

// The 32-bit values fill the first half of an object of as many words.
TEST(BuildLiteralsV1, Raw32ValuesFillTheFirstHalf)
{
    TestHeap h;
    MLValue r = Build(h, P().op(3, 2).be(0x11223344, 4).be(0xaabbccdd, 4).Ret());
    // The length is 2 words for 8 bytes of values, so the second word is not filled from the
    // program; the test leaves its content open.
    EXPECT_EQ(ObjDesc(r), MakeDesc(2, TagRaw));
    // Read as host integers: the program holds big-endian bytes, which the interpreter has to
    // convert.
    const uint32_t* v = PtrOf<uint32_t>(r);
    EXPECT_EQ(v[0], 0x11223344u);
    EXPECT_EQ(v[1], 0xaabbccddu);
}

TEST(BuildLiteralsV1, EmptySequencesAreTheStaticOnes)
{
    TestHeap h;
    // Length 0 must give the shared static objects for both kinds, as in the current format.
    MLValue r = Build(h, P().Str("").op(8, 0).op(9, 2).Ret());
    EXPECT_EQ(RecSel(r, 0), StaticValue(_ML_string0));
    EXPECT_EQ(RecSel(r, 1), StaticValue(_ML_vector0));
}

TEST(BuildLiteralsV1, EmptyProgramIsUnit)
{
    TestHeap h;
    // Length 0 counts as an empty program with the result unit, whereas a non-empty program
    // without a return ends the process.
    EXPECT_EQ(BuildLiteralsV1(h.msp, nullptr, 0, 0), MLUnit);
}

}  // namespace
