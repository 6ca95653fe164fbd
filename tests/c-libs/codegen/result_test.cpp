// What "generate" returns: the pair (code, the raw word 0), where code is
// a byte vector over one raw object holding the loaded image and then the
// code-object tag that names the source; read back from the code object
// that mkCodeObj makes of it, and run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bigobj.h"
#include "c-libraries.h"
#include "cfg-build.hpp"
#include "cfg-programs.hpp"
#include "codegen-test.h"
#include "codegen/codegen.h"
#include "gc.h"
#include "heap.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

using namespace talvo::cfgtest;

using CodeGenResult = CodeGenTest;

// The tag: the name (cut to what its length byte can count), zero bytes
// (at least one), and its length in words as the last byte.
TEST_F(CodeGenResult, TheTagNamesTheSourceAfterTheImage)
{
    const struct {
        size_t nameLen;
        size_t tagBytes;
        size_t keptLen;
    } cases[] = {
        {0, 8, 0}, {6, 8, 6}, {7, 16, 7}, {2038, 2040, 2038}, {2039, 2040, 2038}, {5000, 2040, 2038},
    };
    const std::string unit = pickle(*std::unique_ptr<CFG::comp_unit>(identityUnit()));
    std::string image;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameLen);
        std::string name;
        for (size_t i = 0; i < c.nameLen; i++) name += char('a' + i % 26);

        MLValue pair = Generate(name, unit);
        ASSERT_EQ(RecordLength(pair), 2u);
        EXPECT_EQ(RecSel(pair, 1), 0u) << "the second field is the raw word 0";
        MLValue code = RecSel(pair, 0);
        EXPECT_EQ(ObjDesc(code), DescString);
        const std::string bytes = Bytes(code);
        ASSERT_EQ(bytes.size() % WordSzB, 0u);
        ASSERT_GT(bytes.size(), c.tagBytes);
        EXPECT_EQ(ObjDesc(SeqData(code)), MakeDesc(bytes.size() / WordSzB, TagRaw));

        EXPECT_EQ(size_t(uint8_t(bytes.back())) * WordSzB, c.tagBytes);
        const std::string tag = bytes.substr(bytes.size() - c.tagBytes);
        EXPECT_EQ(tag.substr(0, c.keptLen), name.substr(0, c.keptLen));
        EXPECT_EQ(tag.substr(c.keptLen, c.tagBytes - c.keptLen - 1), std::string(c.tagBytes - c.keptLen - 1, '\0'));
        // Every result holds the same image of the same unit.
        const std::string thisImage = bytes.substr(0, bytes.size() - c.tagBytes);
        if (image.empty()) image = thisImage;
        EXPECT_EQ(thisImage, image);

        MLValue obj = CallRunT("mkCodeObj", code);
        const char* read = BO_AddrToCodeObjTag(SeqData(obj));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::string(read), name.substr(0, c.keptLen));

        MLValue closure = CallRunT("mkExec", Tup({obj, MkInt(0)}));
        Caught r = Apply(closure, MkInt(42));
        EXPECT_FALSE(r.raised);
        EXPECT_EQ(r.value, MkInt(42));
    }
}

// With the allocation space nearly full, "generate" collects before it
// allocates its result; the name, still in the allocation space, moves
// and the tag is copied from where it went.  The result then takes the
// emptied space from its start, over the name's old place, so a copy from
// there would not read as the name.
TEST_F(CodeGenResult, ACollectionInsideGenerateMovesTheName)
{
    const std::string name = "a source name longer than a word.sml";
    const CFunction* row = BindRow(CodeGen_Library.name, "generate");
    ASSERT_NE(row, nullptr);
    MLValue arg = Tup({Str(name), Str(pickle(*std::unique_ptr<CFG::comp_unit>(identityUnit())))});
    MLValue nameData = SeqData(RecSel(arg, 0));
    ASSERT_EQ(AddrToAid(nameData), AidNew);
    msp_->allocPtr = AllocLimit(h_.heap()) - 1;
    const int32_t minors = h_.heap()->numMinorGCs;

    MLValue pair = row->fn(msp_, arg);
    EXPECT_EQ(h_.heap()->numMinorGCs, minors + 1);
    // The header and the pair, 48 bytes at the allocation pointer.
    Word* p = PtrOf(pair);
    EXPECT_EQ(p[-4], DescString);
    EXPECT_EQ(p[-1], DescPair);
    EXPECT_EQ(RecSel(pair, 0), PtrToML(p - 3));
    EXPECT_EQ(RecSel(pair, 1), 0u);
    EXPECT_EQ(msp_->allocPtr, p + 2);
    EXPECT_NE(std::string(PtrOf<const char>(nameData), name.size()), name);
    const std::string bytes = Bytes(RecSel(pair, 0));
    const size_t tagBytes = size_t(uint8_t(bytes.back())) * WordSzB;
    EXPECT_EQ(std::string(bytes.c_str() + bytes.size() - tagBytes), name);
}

}  // namespace
