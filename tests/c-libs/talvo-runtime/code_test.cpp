// Code objects from byte vectors, closures over them, and literals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bigobj.h"
#include "cfun-test.h"
#include "gc.h"
#include "heap-check.h"
#include "heap.h"
#include "lit-asm.h"
#include "ml-values.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

// size bytes of code: a byte pattern, then the tag (name, zeros, and the
// tag's length in words in the last byte).
std::string CodeBytes(size_t size, const std::string& name)
{
    size_t tagWords = (name.size() + 2 + 7) / 8;
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 * tagWords < size; i++)
        bytes[i] = char(0x90 + i % 7);
    memcpy(&bytes[size - 8 * tagWords], name.data(), name.size());
    bytes[size - 1] = char(tagWords);
    return bytes;
}

class CodeObjects : public CFunTest {};

TEST_F(CodeObjects, MkCodeObjCopiesBytesAndTagIntoACodeObject)
{
    struct Case {
        size_t size;
        const char* tag;
    };
    const Case cases[] = {
        {16, "a.sml"}, {1024, "exactly-one-page.sml"}, {1025, "one-byte-more.sml"}, {20000, "big/unit.sml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string bytes = CodeBytes(c.size, c.tag);
        MLValue vec = MkString(msp_, bytes);
        MLValue code = _ml_RunT_mk_code_obj(msp_, vec);
        EXPECT_EQ(ObjDesc(code), DescString);
        ASSERT_EQ(size_t(SeqLen(code)), c.size);
        MLValue data = SeqData(code);
        EXPECT_NE(data, SeqData(vec));
        EXPECT_EQ(std::string(PtrOf<char>(data), c.size), bytes);

        BigObjDesc* d = AddrToBigObjDesc(data);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(PtrToML(d->obj), data);
        EXPECT_EQ(d->objKind, BOCode);
        EXPECT_GE(d->sizeB, c.size);
        EXPECT_STREQ(BO_AddrToCodeObjTag(data), c.tag);
        EXPECT_STREQ(BO_AddrToCodeObjTag(data + c.size / 2), c.tag);
    }
    EXPECT_EQ(CheckHeap(msp_), "");
}

// The code object stays where it is while collections move the vector it
// was made from and the header over it.
TEST_F(CodeObjects, CodeObjectNeverMoves)
{
    std::string bytes = CodeBytes(3000, "stays.sml");
    msp_->calleeSave[0] = _ml_RunT_mk_code_obj(msp_, MkString(msp_, bytes));
    MLValue data = SeqData(msp_->calleeSave[0]);
    for (int level : {0, 1, MaxNumGens}) {
        InvokeGC(msp_, level);
        EXPECT_EQ(SeqData(msp_->calleeSave[0]), data);
        EXPECT_EQ(std::string(PtrOf<char>(data), bytes.size()), bytes);
        EXPECT_STREQ(BO_AddrToCodeObjTag(data), "stays.sml");
    }
    EXPECT_EQ(CheckHeap(msp_), "");
}

TEST_F(CodeObjects, EmptyVectorGivesAnEmptyVectorOverACodeObject)
{
    MLValue code = _ml_RunT_mk_code_obj(msp_, MkString(msp_, ""));
    EXPECT_EQ(SeqLen(code), 0);
    BigObjDesc* d = AddrToBigObjDesc(SeqData(code));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PtrToML(d->obj), SeqData(code));
    // A second code object does not share its address.
    MLValue other = _ml_RunT_mk_code_obj(msp_, MkString(msp_, CodeBytes(16, "b")));
    EXPECT_NE(SeqData(other), SeqData(code));
    EXPECT_EQ(CheckHeap(msp_), "");
}

TEST_F(CodeObjects, MkExecPointsIntoTheVector)
{
    MLValue code = _ml_RunT_mk_code_obj(msp_, MkString(msp_, CodeBytes(256, "exec.sml")));
    struct Case {
        int64_t offset;
        int64_t added;
    };
    // The offset is a 32-bit signed number.
    const Case cases[] = {{0, 0}, {48, 48}, {-8, -8}, {(int64_t(1) << 32) + 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        MLValue closure = _ml_RunT_mkexec(msp_, MkTuple(msp_, {code, MkInt(c.offset)}));
        EXPECT_EQ(ObjDesc(closure), MakeDesc(1, TagRecord));
        EXPECT_EQ(RecSel(closure, 0), SeqData(code) + c.added);
    }
}

TEST_F(CodeObjects, MkLiteralsBuildsTheProgramsValue)
{
    LitAsm program;
    program.Str("lit").Int(42).Real(2.5).Record(3).Ret();
    MLValue v = _ml_RunT_mkliterals(msp_, MkString(msp_, std::string(program.code.begin(), program.code.end())));
    EXPECT_EQ(Show(v), "(\"lit\", 42, raw64[0x4004000000000000])");
    // Shorter than a program header: unit.
    EXPECT_EQ(_ml_RunT_mkliterals(msp_, MkString(msp_, "abc")), MLUnit);
    EXPECT_EQ(CheckHeap(msp_), "");
}

// A program that collects while it runs from a vector in the heap.
TEST_F(CodeObjects, MkLiteralsFromAVectorThatMoves)
{
    LitAsm program;
    const int n = 3000;
    for (int i = 0; i < n; i++)
        program.Str("some string of literal text");
    program.Vector(n).Ret();
    MLValue v = _ml_RunT_mkliterals(msp_, MkString(msp_, std::string(program.code.begin(), program.code.end())));
    std::vector<MLValue> elems = GetSeq(v);
    ASSERT_EQ(elems.size(), size_t(n));
    EXPECT_EQ(GetString(elems[0]), "some string of literal text");
    EXPECT_EQ(GetString(elems[n - 1]), "some string of literal text");
    EXPECT_EQ(CheckHeap(msp_), "");
}

}  // namespace
